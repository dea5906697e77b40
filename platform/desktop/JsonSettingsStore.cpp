#include "platform/desktop/JsonSettingsStore.h"

#include "platform/desktop/XdgDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

QString qstr(const std::string& s) { return QString::fromStdString(s); }

QJsonValue toJson(const SettingValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return QJsonValue(*b);
    if (const double* d = std::get_if<double>(&v)) return QJsonValue(*d);
    return QJsonValue(qstr(std::get<std::string>(v)));
}

}  // namespace

JsonSettingsStore::JsonSettingsStore() : JsonSettingsStore(defaultPath()) {}

JsonSettingsStore::JsonSettingsStore(std::string path) : path_(std::move(path)) { load(); }

std::string JsonSettingsStore::defaultPath() {
    return (xdg::configHome() / "swishy" / "settings.json").string();
}

void JsonSettingsStore::report(const std::string& text) const {
    std::fprintf(stderr, "swishy: %s\n", text.c_str());
    std::fflush(stderr);
}

void JsonSettingsStore::removeStaleTemporaries() const {
    // A save killed between writing its temporary file and the rename leaves
    // "settings.json.XXXXXX" behind. Ones older than a minute belong to no save still running.
    const std::filesystem::path target{path_};
    const std::string prefix = target.filename().string() + ".";
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        // Qt's random suffix is six letters and digits; asking for a digit or a capital too keeps
        // a user's own "settings.json.backup" safe (and leaves the rare all-lowercase stray).
        const auto suffixBegin = name.begin() + long(prefix.size());
        const bool randomSuffix =
            std::all_of(suffixBegin, name.end(), [](unsigned char c) { return std::isalnum(c) != 0; }) &&
            std::any_of(suffixBegin, name.end(), [](unsigned char c) { return std::isdigit(c) || std::isupper(c); });
        std::error_code entryError;
        if (!randomSuffix || !entry.is_regular_file(entryError)) continue;
        const auto written = entry.last_write_time(entryError);
        if (entryError || now - written < std::chrono::minutes(1)) continue;
        std::filesystem::remove(entry.path(), entryError);
    }
}

void JsonSettingsStore::load() {
    removeStaleTemporaries();
    const QString file = qstr(path_);
    if (!QFileInfo::exists(file)) return;  // first run: nothing stored yet

    std::string reason;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        reason = in.errorString().toStdString();
    } else {
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError) {
            reason = in.errorString().toStdString();
        } else {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
            if (error.error != QJsonParseError::NoError) {
                reason = "not JSON: " + error.errorString().toStdString() + " at byte " +
                         std::to_string(error.offset);
            } else if (!doc.isObject()) {
                reason = "not a JSON object";
            } else {
                root_ = doc.object();
                inSync_ = true;
                return;
            }
        }
    }

    // Keep the bad file for the user to look at; the next save writes a fresh one in its place.
    // rename(2) replaces an older .corrupt file in one step.
    const std::string aside = path_ + ".corrupt";
    std::error_code ec;
    std::filesystem::rename(path_, aside, ec);
    std::string kept = ec ? "could not move it to " + aside + ": " + ec.message() : "moved to " + aside;
    report("settings file " + path_ + " is unreadable (" + reason + "); starting with empty settings, " +
           kept);
}

std::optional<SettingValue> JsonSettingsStore::value(const std::string& key) const {
    const auto it = root_.constFind(qstr(key));
    if (it == root_.constEnd()) return std::nullopt;
    const QJsonValue v = it.value();
    switch (v.type()) {
    case QJsonValue::Bool:
        return SettingValue{v.toBool()};
    case QJsonValue::Double:
        return SettingValue{v.toDouble()};
    case QJsonValue::String:
        return SettingValue{v.toString().toStdString()};
    default:
        return std::nullopt;
    }
}

bool JsonSettingsStore::setValue(const std::string& key, const SettingValue& v) {
    if (const double* d = std::get_if<double>(&v); d && !std::isfinite(*d)) {
        report("settings: not storing \"" + key + "\" in " + path_ + ": " + std::to_string(*d) +
               " is not a finite number");
        return false;
    }
    const QString k = qstr(key);
    const QJsonValue j = toJson(v);
    const auto it = root_.constFind(k);
    // Unchanged values need no write, unless the file is behind memory (a failed save or a bad file).
    if (inSync_ && it != root_.constEnd() && it.value() == j) return true;
    root_.insert(k, j);
    return save();
}

bool JsonSettingsStore::save() {
    inSync_ = false;
    std::string failure;
    const QString file = qstr(path_);
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir)) {
        failure = "cannot create the directory " + dir.toStdString();
    } else {
        QSaveFile out(file);  // writes a temporary file beside the target, renamed over it on commit
        const QByteArray bytes = QJsonDocument(root_).toJson(QJsonDocument::Indented);
        if (!out.open(QIODevice::WriteOnly)) {
            failure = out.errorString().toStdString();
        } else if (out.write(bytes) != bytes.size() || !out.flush()) {
            // The explicit flush matters: QSaveFile::commit() in Qt 6.4 ignores a failed flush of
            // its write buffer (disk full, file size limit), renames the truncated file into place
            // and reports success. Flushing here catches the short write while the old file is
            // still intact.
            failure = out.errorString().toStdString();
            out.cancelWriting();
        } else if (!out.commit()) {
            failure = out.errorString().toStdString();
        }
    }
    if (failure.empty()) {
        inSync_ = true;
        lastFailure_.clear();
        return true;
    }
    if (failure != lastFailure_) {
        report("cannot save settings to " + path_ + ": " + failure);
        lastFailure_ = failure;
    }
    return false;
}

}  // namespace platform
