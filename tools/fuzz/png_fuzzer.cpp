// SPDX-License-Identifier: MIT
// libFuzzer: arbitrary bytes as a PNG texture, decoded and recoloured (see checkImageFile).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/fuzz/FuzzTarget.h"
#include "tests/reliability/FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace swishy::reliability;
    static const std::vector<swishy::Palette> palettes = standardPalettes();
    require(checkImageFile(std::string(reinterpret_cast<const char*>(data), size), fuzzDir().path(), palettes));
    return 0;
}
