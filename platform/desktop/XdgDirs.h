// SPDX-License-Identifier: MIT
// The user's base directories as the XDG base directory rules define them: a variable holding a
// relative path is ignored, and the home directory comes from $HOME when it is an absolute path,
// else the password database.
#pragma once

#include <filesystem>
#include <optional>

namespace platform::xdg {

std::filesystem::path home();
// The directory named by the environment variable, when it is set to an absolute path.
std::optional<std::filesystem::path> fromEnvironment(const char* name);
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configHome();
// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path cacheHome();

}  // namespace platform::xdg
