// SPDX-License-Identifier: MIT
// Watches the heap while a piece of code runs: the largest single request and the peak of bytes
// held above the level at the start. Works by replacing malloc, calloc, realloc and free in the
// executable that links AllocationTracker.cpp (they forward to glibc's own allocator), so only
// the image fuzz test links it. Under AddressSanitizer, which owns the allocator, it is off.
#pragma once

#include <cstddef>

namespace swishy::reliability {

struct AllocationStats {
    std::size_t largest = 0;  // bytes of the largest single request
    long long peak = 0;       // most bytes held at once above the level at start()
};

// Whether this build can watch allocations (false under AddressSanitizer).
bool allocationTrackingAvailable();
// Starts a watch (no nesting).
void startAllocationWatch();
// Ends the watch and returns what it saw.
AllocationStats stopAllocationWatch();

}  // namespace swishy::reliability
