// SPDX-License-Identifier: MIT
// With SWISHY_TRACE_STARTUP set, one line on stderr when a program has shown its first frame:
// the time since the process started (from its start time in /proc, in clock ticks since boot)
// and the monotonic clock's reading, for tools that noted the clock when they started it
// (bench/measure.py --startup). Nothing without the variable.
#pragma once

namespace platform {

// Prints "<program>: first frame painted N ms after start (monotonic S s)".
void traceFirstFrame(const char* program);

}  // namespace platform
