// SPDX-License-Identifier: MIT
#include "platform/core/StartupTrace.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {

namespace {

double clockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

void traceFirstFrame(const char* program) {
    if (!std::getenv("SWISHY_TRACE_STARTUP")) return;
    const double monotonic = clockSeconds(CLOCK_MONOTONIC);
    double sinceStart = -1;
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22, counted after the command name's closing parenthesis (field 2 may hold spaces).
    if (const auto close = text.rfind(')'); close != std::string::npos) {
        const char* p = text.c_str() + close + 2;
        for (int field = 3; field < 22 && *p; ++field) {
            while (*p && *p != ' ') ++p;
            if (*p) ++p;
        }
        const double started = std::strtod(p, nullptr) / double(sysconf(_SC_CLK_TCK));
        sinceStart = clockSeconds(CLOCK_BOOTTIME) - started;
    }
    std::fprintf(stderr, "%s: first frame painted %.0f ms after start (monotonic %.6f s)\n", program,
                 sinceStart * 1000, monotonic);
    std::fflush(stderr);
}

}  // namespace platform
