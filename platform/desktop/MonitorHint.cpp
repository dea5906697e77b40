#include "platform/desktop/MonitorHint.h"

#include <cmath>
#include <string_view>

namespace platform {

std::string monitorHint(const std::string& model, int widthMm, int heightMm, int widthPx, int heightPx) {
    std::string hint = model;
    auto add = [&hint](const std::string& part) {
        if (!hint.empty()) hint += ", ";
        hint += part;
    };
    // Projectors and some virtual outputs report 0, or a size that is the aspect ratio in
    // centimetres (16 by 9): neither says anything about the monitor.
    if (widthMm >= 100 && heightMm >= 100 && widthMm <= 3000 && heightMm <= 3000) {
        const double inches = std::hypot(double(widthMm), double(heightMm)) / 25.4;
        add(std::to_string(long(std::lround(inches))) + "\"");
    }
    if (widthPx > 0 && heightPx > 0) add(std::to_string(widthPx) + "\xC3\x97" + std::to_string(heightPx));
    return hint;
}

std::string edidModelName(const unsigned char* edid, std::size_t size) {
    // Four 18-byte descriptors from byte 54; a display descriptor starts with three zero bytes and
    // its tag, and its text (13 bytes from byte 5) ends at a line feed.
    constexpr std::size_t first = 54, length = 18;
    if (!edid || size < first + 4 * length) return {};
    for (std::size_t d = first; d < first + 4 * length; d += length) {
        if (edid[d] != 0 || edid[d + 1] != 0 || edid[d + 2] != 0 || edid[d + 3] != 0xFC) continue;
        std::string name;
        for (std::size_t i = d + 5; i < d + length && edid[i] != '\n'; ++i)
            if (edid[i] >= 0x20 && edid[i] < 0x7F) name += char(edid[i]);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        return name;
    }
    return {};
}

}  // namespace platform
