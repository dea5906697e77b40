// SPDX-License-Identifier: MIT
// Matching what a person typed against the program's own ids and titles.
#pragma once

#include <string_view>

namespace swishy {

// Equal apart from the case of ASCII letters ("Game Boy" and "game boy"); other bytes compare
// exactly.
inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace swishy
