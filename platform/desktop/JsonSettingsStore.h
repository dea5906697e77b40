// SPDX-License-Identifier: MIT
// The user's settings as a JSON object file, by default $XDG_CONFIG_HOME/swishy/settings.json.
//
// Booleans, doubles and strings map to JSON true/false, numbers and strings; a key holding any
// other JSON type (null, array, object) reads as missing but is kept and written back untouched,
// as are keys this program does not know. The file is read at construction; every write updates
// the in-memory values, reads the file again (keys added or changed there by hand meanwhile are
// kept, except for the keys this store has set) and then replaces the whole file atomically
// (temporary file, then rename), so a crash or a full disk never leaves a half-written file behind.
//
// Environment problems never stop the program:
// - a missing file is an empty store, silently;
// - a file that cannot be read (no permission, an I/O error) or is not a regular file (a FIFO,
//   a device, a directory, a socket, also through a symbolic link) is left where it is, untouched:
//   the store starts empty, keeps every change in memory only for this run (a save never replaces
//   that file) and says so in one line on stderr. Unreadable is not corrupt: the file may hold
//   good settings the user can still recover by fixing its permissions.
// - a corrupt file (not JSON, JSON that is not an object, or bigger than maxFileBytes) is an
//   empty store; the bad file is moved aside to "settings.json.corrupt-<date>-<time>.<usec>"
//   (never over an earlier one; of the names of exactly that shape, only the newest
//   keptCorruptCopies are kept; any other name is the user's) and one line on
//   stderr names the path and the reason; the next write creates a good file. Nothing past
//   maxFileBytes is read.
// - a failed save (full disk, file size limit: SIGXFSZ must be ignored by the program) logs one
//   line on stderr and returns false, with the value kept in memory, so the session goes on with
//   it and a later save retries; the same failure repeated back to back is not logged again.
// A save writes "settings.json.swishy-tmp-XXXXXX" beside the file and renames it into place.
// Such temporaries that a killed save left behind are removed when the store is made, once they
// are a minute old; apart from those and the oldest corrupt copies no file there is ever removed.
// JSON has no NaN or infinity: writing a non-finite double is refused (returns false, logs one
// line) and leaves both the stored value and the file as they were.
#pragma once

#include <QJsonObject>

#include <string>

#include "platform/desktop/SettingsStore.h"

namespace platform {

class JsonSettingsStore : public SettingsStore {
public:
    // The store at defaultPath().
    JsonSettingsStore();
    // The store on an explicit file; its directory is created on the first write.
    explicit JsonSettingsStore(std::string path);

    std::optional<SettingValue> value(const std::string& key) const override;
    bool setValue(const std::string& key, const SettingValue& value) override;

    const std::string& path() const { return path_; }

    // Files larger than this are not settings this program wrote: read as corrupt. A save that
    // would make a larger file fails instead.
    static constexpr long long maxFileBytes = 1 << 20;
    // Corrupt files moved aside beyond this many are removed, oldest first.
    static constexpr int keptCorruptCopies = 5;
    // The name a save's temporary file starts with, after the settings file's own name.
    static constexpr const char* temporaryMarker = ".swishy-tmp-";

    // $XDG_CONFIG_HOME/swishy/settings.json, or ~/.config/swishy/settings.json when
    // XDG_CONFIG_HOME is unset, empty or not an absolute path.
    static std::string defaultPath();

private:
    void load();
    void removeStaleTemporaries() const;
    // Moves the corrupt file aside; says where in a few words for the message.
    std::string moveAside() const;
    bool save();
    std::string writeFile(const std::string& bytes) const;
    void report(const std::string& text) const;

    std::string path_;
    QJsonObject root_;        // every key of the file, including ones this program ignores
    QJsonObject written_;     // the values this store has set: they win over the file's at a save
    bool inSync_ = false;     // the file holds exactly root_ (so an unchanged write can be skipped)
    bool memoryOnly_ = false; // an unreadable file stands at path_: saves leave it alone
    std::string lastFailure_; // the last save failure logged, to keep a repeated one quiet
};

}  // namespace platform
