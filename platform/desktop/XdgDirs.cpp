#include "platform/desktop/XdgDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::xdg {

std::filesystem::path home() {
    // A relative $HOME ("HOME=relhome") would put the settings under whatever folder the program
    // was started in: like a relative XDG variable, it is ignored.
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return ".";
}

std::optional<std::filesystem::path> fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path dir{value};
    if (!dir.is_absolute()) return std::nullopt;
    return dir;
}

std::filesystem::path configHome() { return fromEnvironment("XDG_CONFIG_HOME").value_or(home() / ".config"); }

std::filesystem::path cacheHome() { return fromEnvironment("XDG_CACHE_HOME").value_or(home() / ".cache"); }

}  // namespace platform::xdg
