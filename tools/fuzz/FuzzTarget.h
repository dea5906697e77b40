// SPDX-License-Identifier: MIT
// What every libFuzzer target here shares: a scratch directory in memory for the files a check
// writes, and the abort that turns a broken property into a reported crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/reliability/Reliability.h"

namespace swishy::reliability {

inline const ScratchDir& fuzzDir() {
    static const ScratchDir dir("swishy-libfuzzer", true);
    return dir;
}

inline void require(const std::string& problem) {
    if (problem.empty()) return;
    std::fprintf(stderr, "property broken: %s\n", problem.c_str());
    std::abort();
}

}  // namespace swishy::reliability
