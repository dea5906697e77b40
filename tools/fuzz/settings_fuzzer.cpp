// SPDX-License-Identifier: MIT
// libFuzzer: arbitrary bytes as the settings file (see checkSettingsFile).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/fuzz/FuzzTarget.h"
#include "tests/reliability/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace swishy::reliability;
    require(checkSettingsFile(std::string(reinterpret_cast<const char*>(data), size), fuzzDir().path()));
    return 0;
}
