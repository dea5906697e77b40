// SPDX-License-Identifier: MIT
// libFuzzer: arbitrary text as a replay script (see checkReplayScript).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/fuzz/FuzzTarget.h"
#include "tests/reliability/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace swishy::reliability;
    require(checkReplayScript(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
