#include "platform/desktop/RemoveAtExit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

struct Entry {
    std::string path;
    dev_t device;
    ino_t inode;
};

// Never destroyed: the handler runs after static destructors may have run.
std::vector<Entry>& entries() {
    static auto* list = new std::vector<Entry>;
    return *list;
}

void removeRegistered() {
    for (const Entry& e : entries()) {
        struct stat st{};
        if (::lstat(e.path.c_str(), &st) == 0 && st.st_dev == e.device && st.st_ino == e.inode)
            ::unlink(e.path.c_str());
    }
    entries().clear();
}

}  // namespace

void removeAtExit(const std::filesystem::path& path, dev_t device, ino_t inode) {
    static const bool registered = std::atexit(removeRegistered) == 0;
    (void)registered;
    forgetAtExit(path);
    entries().push_back({path.string(), device, inode});
}

void forgetAtExit(const std::filesystem::path& path) {
    auto& list = entries();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.path == path.string(); }),
               list.end());
}

}  // namespace platform
