#include "tests/reliability/AllocationTracker.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define SWISHY_NO_ALLOCATION_TRACKING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define SWISHY_NO_ALLOCATION_TRACKING 1
#endif
#endif

namespace swishy::reliability {
namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
std::atomic<long long> held{0};
std::atomic<long long> peak{0};

[[maybe_unused]] void noteAllocation(std::size_t requested, void* p) {
    if (!watching.load(std::memory_order_relaxed) || !p) return;
    std::size_t big = largest.load(std::memory_order_relaxed);
    while (requested > big && !largest.compare_exchange_weak(big, requested, std::memory_order_relaxed)) {
    }
    const long long now = held.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                          static_cast<long long>(malloc_usable_size(p));
    long long top = peak.load(std::memory_order_relaxed);
    while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
    }
}

[[maybe_unused]] void noteRelease(void* p) {
    if (!watching.load(std::memory_order_relaxed) || !p) return;
    held.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

#ifdef SWISHY_NO_ALLOCATION_TRACKING
bool allocationTrackingAvailable() { return false; }
#else
bool allocationTrackingAvailable() { return true; }
#endif

void startAllocationWatch() {
    largest = 0;
    held = 0;
    peak = 0;
    watching = true;
}

AllocationStats stopAllocationWatch() {
    watching = false;
    return {largest.load(), peak.load()};
}

}  // namespace swishy::reliability

#ifndef SWISHY_NO_ALLOCATION_TRACKING
// glibc's own allocator entry points, which its malloc family forwards to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    void* p = __libc_malloc(size);
    swishy::reliability::noteAllocation(size, p);
    return p;
}

void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    swishy::reliability::noteAllocation(count * size, p);
    return p;
}

void* realloc(void* old, std::size_t size) {
    swishy::reliability::noteRelease(old);
    void* p = __libc_realloc(old, size);
    if (p) {
        swishy::reliability::noteAllocation(size, p);
    } else if (old && size) {
        // The old block is still there.
        swishy::reliability::noteAllocation(0, old);
    }
    return p;
}

void free(void* p) {
    swishy::reliability::noteRelease(p);
    __libc_free(p);
}
}
#endif
