// The user's settings as a JSON object file, by default $XDG_CONFIG_HOME/swishy/settings.json.
//
// Booleans, doubles and strings map to JSON true/false, numbers and strings; a key holding any
// other JSON type (null, array, object) reads as missing but is kept and written back untouched,
// as are keys this program does not know. The file is read once, at construction; every write
// updates the in-memory values and then replaces the whole file atomically (temporary file, then
// rename), so a crash or a full disk never leaves a half-written file behind.
//
// Environment problems never stop the program:
// - a missing file is an empty store, silently;
// - an unreadable or corrupt file (not JSON, or JSON that is not an object) is an empty store,
//   the bad file is moved aside to "settings.json.corrupt" (replacing an older one) and one line
//   on stderr names the path and the reason; the next write creates a good file;
// - a failed save logs one line on stderr and returns false, with the value kept in memory, so
//   the session goes on with it and a later save retries; the same failure repeated back to
//   back is not logged again.
// Temporary files that a killed save left beside the file are removed when the store is made,
// once they are a minute old.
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

    // $XDG_CONFIG_HOME/swishy/settings.json, or ~/.config/swishy/settings.json when
    // XDG_CONFIG_HOME is unset, empty or not an absolute path.
    static std::string defaultPath();

private:
    void load();
    void removeStaleTemporaries() const;
    bool save();
    void report(const std::string& text) const;

    std::string path_;
    QJsonObject root_;        // every key of the file, including ones this program ignores
    bool inSync_ = false;     // the file holds exactly root_ (so an unchanged write can be skipped)
    std::string lastFailure_; // the last save failure logged, to keep a repeated one quiet
};

}  // namespace platform
