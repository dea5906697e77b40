// SPDX-License-Identifier: MIT
// The program's login item on Linux desktops: an XDG autostart entry, by default
// $XDG_CONFIG_HOME/autostart/swishy.desktop (~/.config/autostart when XDG_CONFIG_HOME is unset,
// empty or relative), that starts the running program at the next login.
//
// The item is enabled when the entry exists and does not say Hidden=true (how desktops record
// an entry the user switched off). Registering writes the entry atomically (a temporary file
// renamed over the old one), so an interrupted write never leaves half an entry; unregistering
// removes it. Both can fail (a read-only folder, a path blocked by a file): they then report
// the reason and leave the entry as it was. Needs QtCore only; no application object.
#pragma once

#include <string>

namespace platform {

class LoginItem {
public:
    enum class State {
        enabled,        // the entry exists and is not hidden
        notRegistered,  // no entry
        disabled,       // an entry with Hidden=true: registering replaces it
    };

    // The entry at defaultEntryPath() starting runningProgram().
    LoginItem();
    // An explicit entry file and program path (tests).
    LoginItem(std::string entryPath, std::string program);

    State state() const;
    bool isEnabled() const { return state() == State::enabled; }

    // Writes the entry (creating the autostart folder if needed). On failure returns false
    // with the reason in `error` (if given) and leaves any existing entry untouched.
    bool registerItem(std::string* error = nullptr);
    // Removes the entry; no entry is success. On failure returns false with the reason.
    bool unregisterItem(std::string* error = nullptr);

    const std::string& entryPath() const { return entryPath_; }
    const std::string& program() const { return program_; }

    // The whole text of the entry this item writes.
    std::string entryText() const;

    // The program path as the value of an Exec= key: quoted as one argument when it holds a
    // reserved character, with '"', '`', '$' and '\' escaped inside the quotes, '%' doubled,
    // and then the string-value escapes (\\, \n, \t, \r) applied.
    static std::string execValue(const std::string& program);

    // $XDG_CONFIG_HOME/autostart/swishy.desktop, or ~/.config/autostart/swishy.desktop.
    static std::string defaultEntryPath();
    // The absolute path of the running executable (/proc/self/exe resolved); empty if unknown.
    static std::string runningProgram();

private:
    std::string entryPath_;
    std::string program_;
};

}  // namespace platform
