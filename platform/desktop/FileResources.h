// SPDX-License-Identifier: MIT
// Finds the application's resource files ("hoop-sor" + "png" -> <root>/hoop-sor.png) on disk.
//
// Roots are searched in this order, the first existing regular file winning:
//   1. a root set explicitly (constructor argument or setRoot), for tests and tools;
//   2. $SWISHY_RESOURCES, when set and not empty: points a run at another set of textures
//      without rebuilding (read at each lookup);
//   3. resources/ next to the running executable (the build tree), found through
//      /proc/self/exe so no Qt application object is needed;
//   4. ../share/swishy/resources from the executable's folder: an installed tree that was moved
//      (staged with DESTDIR, unpacked under another prefix) still finds its textures;
//   5. resources/ in the installed data directory chosen at configure time.
// Names and suffixes come from the program, yet one holding a '/', "..", or a NUL byte is refused
// so a lookup can never leave its root. An empty suffix looks for the bare name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/Services.h"

namespace platform {

class FileResources : public Resources {
public:
    FileResources() = default;
    explicit FileResources(std::filesystem::path root) : root_(std::move(root)) {}

    void setRoot(std::filesystem::path root) { root_ = std::move(root); }

    std::optional<std::string> find(const std::string& name, const std::string& suffix) const override;

    // Every root a lookup tries now, in order (the explicit one first when set).
    std::vector<std::filesystem::path> searchRoots() const;

    // resources/ next to the running executable, when the executable can be found.
    static std::optional<std::filesystem::path> executableRoot();
    // <executable's folder>/../share/swishy/resources.
    static std::optional<std::filesystem::path> relocatedRoot();
    // resources/ in the installed data directory, when one was configured.
    static std::optional<std::filesystem::path> installedRoot();

private:
    std::filesystem::path root_;  // empty: none set
};

}  // namespace platform
