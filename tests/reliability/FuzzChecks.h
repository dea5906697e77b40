// SPDX-License-Identifier: MIT
// The properties every fuzz input must keep, one function per input kind. The seeded fuzz tests
// (GoogleTest) and the optional libFuzzer targets (tools/fuzz) run the same checks. Each returns
// an empty string when every property holds, else a description of the first one broken.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "main/model/Palette.h"
#include "platform/desktop/SettingsStore.h"

namespace swishy::reliability {

// `bytes` as the settings file in `dir` (which the check owns: it clears its settings files).
// - The store reads it without crashing, whatever it holds.
// - A file that is a JSON object: every Boolean, number and string in it reads back with its type
//   and value, other JSON types read as missing; a write keeps all of them and every unknown key
//   (null, array, object) unchanged in the file.
// - Anything else: an empty store, the bytes kept unchanged in settings.json.corrupt-<time>, and the next
//   write makes a file that is a JSON object.
// `expected` lists values the caller knows the file holds (from a generator that built the file):
// each must read back, before and after a write.
std::string checkSettingsFile(const std::string& bytes, const std::filesystem::path& dir,
                              const std::vector<std::pair<std::string, platform::SettingValue>>& expected = {});

// `bytes` as a PNG file in `dir`, decoded by QtImageDecoder. Whatever decodes is 1...4096 pixels
// on each side, its buffer matches its size and it is properly premultiplied (no colour byte above
// its alpha). Each palette then recolours it: same size, alpha unchanged, pixels with alpha 0 or 1
// left exactly alone, still premultiplied. `decoded` (optional) learns whether anything decoded.
std::string checkImageFile(const std::string& bytes, const std::filesystem::path& dir,
                           const std::vector<Palette>& palettes, bool* decoded = nullptr);

// `text` as a replay script. A refused script names a line inside the text and keeps no commands.
// An accepted one has commands on increasing lines with values inside their documented ranges,
// and written back as text it parses to the same commands.
std::string checkReplayScript(const std::string& text);

// The palettes the image check uses by default: every built-in theme's, and two edge cases
// (two stops, posterised and not).
std::vector<Palette> standardPalettes();

}  // namespace swishy::reliability
