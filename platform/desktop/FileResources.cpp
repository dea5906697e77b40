#include "platform/desktop/FileResources.h"

#include <cstdlib>
#include <system_error>

// The installed data directory, passed in by the build (e.g. "/usr/local/share/swishy").
#ifndef SWISHY_DATA_DIR
#define SWISHY_DATA_DIR ""
#endif

namespace platform {

namespace {

bool isSafeComponent(const std::string& s) {
    return s.find('/') == std::string::npos && s.find("..") == std::string::npos &&
           s.find('\0') == std::string::npos;
}

}  // namespace

std::optional<std::filesystem::path> FileResources::executableRoot() {
    // The executable does not move while it runs: look it up once.
    static const std::optional<std::filesystem::path> root = []() -> std::optional<std::filesystem::path> {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec || exe.empty()) return std::nullopt;
        return exe.parent_path() / "resources";
    }();
    return root;
}

std::optional<std::filesystem::path> FileResources::relocatedRoot() {
    // An installed tree moved elsewhere (a DESTDIR staging copy, a tarball unpacked anywhere):
    // <prefix>/bin/swishy finds <prefix>/share/swishy/resources.
    static const std::optional<std::filesystem::path> root = []() -> std::optional<std::filesystem::path> {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec || exe.empty()) return std::nullopt;
        return exe.parent_path().parent_path() / "share" / "swishy" / "resources";
    }();
    return root;
}

std::optional<std::filesystem::path> FileResources::installedRoot() {
    const std::filesystem::path dir{SWISHY_DATA_DIR};
    if (dir.empty()) return std::nullopt;
    return dir / "resources";
}

std::vector<std::filesystem::path> FileResources::searchRoots() const {
    std::vector<std::filesystem::path> roots;
    if (!root_.empty()) roots.push_back(root_);
    if (const char* env = std::getenv("SWISHY_RESOURCES"); env && *env) roots.emplace_back(env);
    if (auto r = executableRoot()) roots.push_back(*r);
    if (auto r = relocatedRoot()) roots.push_back(*r);
    if (auto r = installedRoot()) roots.push_back(*r);
    return roots;
}

std::optional<std::string> FileResources::find(const std::string& name, const std::string& suffix) const {
    if (name.empty() || name == "." || !isSafeComponent(name) || !isSafeComponent(suffix)) return std::nullopt;
    const std::string file = suffix.empty() ? name : name + "." + suffix;
    for (const auto& root : searchRoots()) {
        const std::filesystem::path candidate = root / file;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

}  // namespace platform
