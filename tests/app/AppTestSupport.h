// SPDX-License-Identifier: MIT
// Helpers for the shell tests: a scoped environment variable, file access, and a guard that
// makes a test run as root meet file permissions like any other user.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/platform/desktop/TestSupport.h"

namespace swishy::testing {

// The desktop service tests' scoped environment variable and file access.
using platform::testing::ScopedEnv;
inline std::string readText(const std::filesystem::path& p) { return platform::testing::readBytes(p); }
inline void writeText(const std::filesystem::path& p, const std::string& text) { platform::testing::writeBytes(p, text); }

// While alive, the process has no CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH in its effective set,
// so a read-only folder is read-only even for root (CI runs as root). Restored afterwards.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutPermissionOverride() {
        if (active_) syscall(SYS_capset, &header_, saved_);
    }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
};

}  // namespace swishy::testing
