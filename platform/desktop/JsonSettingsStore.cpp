#include "platform/desktop/JsonSettingsStore.h"

#include "platform/desktop/XdgDirs.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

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
    // A save killed between writing its temporary file and the rename leaves one behind. Only
    // names with this program's marker are candidates: "settings.json.BACKUP" or
    // "settings.json.2024" are the user's, whatever they look like. Ones older than a minute
    // belong to no save still running.
    const std::filesystem::path target{path_};
    const std::string prefix = target.filename().string() + temporaryMarker;
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st{};
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        std::error_code entryError;
        const auto written = entry.last_write_time(entryError);
        if (entryError || now - written < std::chrono::minutes(1)) continue;
        std::filesystem::remove(entry.path(), entryError);
    }
}

namespace {

enum class ReadOutcome { missing, read, unreadable, corrupt };

// Reads at most `limit` bytes of a regular file without ever blocking: a FIFO, a device or a
// socket at the path (or behind a symbolic link there) is refused before any read.
ReadOutcome readSettingsFile(const std::string& path, long long limit, QByteArray& bytes, std::string& reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        // Nothing there: also a dangling symbolic link, or a file where a directory should be.
        if (e == ENOENT || e == ENOTDIR) return ReadOutcome::missing;
        reason = std::strerror(e);
        return ReadOutcome::unreadable;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return ReadOutcome::unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode)    ? "a directory, not a file"
                 : S_ISFIFO(st.st_mode) ? "a named pipe, not a file"
                 : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device, not a file"
                                                              : "not a regular file";
        ::close(fd);
        return ReadOutcome::unreadable;
    }
    if (st.st_size > limit) {
        reason = "larger than " + std::to_string(limit) + " bytes";
        ::close(fd);
        return ReadOutcome::corrupt;
    }
    // The size may change under us: read one byte past the limit at most to notice.
    bytes.resize(qsizetype(limit + 1));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            ::close(fd);
            return ReadOutcome::unreadable;
        }
        if (n == 0) break;
        done += n;
    }
    ::close(fd);
    if (done > limit) {
        reason = "larger than " + std::to_string(limit) + " bytes";
        return ReadOutcome::corrupt;
    }
    bytes.truncate(done);
    return ReadOutcome::read;
}

// "20261216-231502.123456", local time to the microsecond, for the names of files moved aside:
// they sort by time, and a name freed by removing an old copy is never taken again.
std::string timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%06ld", long(now.tv_nsec / 1000));
    return text;
}

// Whether `text` is what moveAside puts after ".corrupt-": timestamp() exactly, then nothing or
// "-NN" (two digits).
bool isCorruptCopyStamp(const std::string& text) {
    static constexpr const char* shape = "dddddddd-dddddd.dddddd";  // d: a digit; else itself
    const std::size_t n = std::strlen(shape);
    if (text.size() != n && text.size() != n + 3) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char want = i < n ? shape[i] : (i == n ? '-' : 'd');
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (want == 'd' ? !digit : text[i] != want) return false;
    }
    return true;
}

// rename(2) that never replaces an existing file: false with errno EEXIST when `to` exists.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

std::string JsonSettingsStore::moveAside() const {
    const std::string base = path_ + ".corrupt-" + timestamp();
    std::string aside;
    bool moved = false;
    int error = 0;
    for (int n = 1; n <= 99 && !moved; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "-%02d", n);  // two digits: names keep sorting by time
        aside = n == 1 ? base : base + suffix;
        moved = renameNoReplace(path_, aside);
        error = errno;
        if (!moved && error != EEXIST) break;
    }
    if (!moved) return "could not move it to " + aside + ": " + std::strerror(error);

    // Keep the newest few: the names sort by time (a same-second suffix sorts after its base).
    // Only names this store gives are candidates: "settings.json.corrupt-2019-notes-KEEP" is the
    // user's, whatever it starts with.
    const std::filesystem::path target{path_};
    const std::string prefix = target.filename().string() + ".corrupt-";
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> copies;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        std::error_code entryError;
        if (name.compare(0, prefix.size(), prefix) != 0 || !isCorruptCopyStamp(name.substr(prefix.size())) ||
            entry.is_symlink(entryError) || !entry.is_regular_file(entryError))
            continue;
        copies.emplace_back(entry.last_write_time(entryError), entry.path());
    }
    if (copies.size() > std::size_t(keptCorruptCopies)) {
        std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
            return a.second.filename().string() < b.second.filename().string();
        });
        for (std::size_t i = 0; i + keptCorruptCopies < copies.size(); ++i) {
            if (copies[i].second.string() == aside) continue;
            std::filesystem::remove(copies[i].second, ec);
        }
    }
    return "moved to " + aside;
}

void JsonSettingsStore::load() {
    removeStaleTemporaries();
    QByteArray bytes;
    std::string reason;
    switch (readSettingsFile(path_, maxFileBytes, bytes, reason)) {
    case ReadOutcome::missing:
        return;  // first run: nothing stored yet
    case ReadOutcome::unreadable:
        // Not evidence of a bad file: leave it for the user, and never save over it this run.
        memoryOnly_ = true;
        report("cannot read the settings file " + path_ + " (" + reason +
               "); starting with default settings and leaving that file as it is; changes are not saved this "
               "session");
        return;
    case ReadOutcome::corrupt:
        break;
    case ReadOutcome::read: {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError) {
            reason = "not JSON: " + error.errorString().toStdString() + " at byte " + std::to_string(error.offset);
        } else if (!doc.isObject()) {
            reason = "not a JSON object";
        } else {
            root_ = doc.object();
            inSync_ = true;
            return;
        }
        break;
    }
    }
    // Keep the bad file for the user to look at; the next save writes a fresh one in its place.
    report("settings file " + path_ + " is corrupt (" + reason + "); starting with empty settings, " + moveAside());
}

namespace {

// The entry named `key`, found by walking the keys: Qt 6.4's QJsonObject::constFind misses some
// keys of an object that mixes keys beyond U+FFFF with keys in U+E000...U+FFFF (its parser sorts
// them in one order and its lookup searches in another). A settings file holds a handful of keys.
QJsonObject::const_iterator findKey(const QJsonObject& object, const QString& key) {
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (it.key() == key) return it;
    return object.constEnd();
}

}  // namespace

std::optional<SettingValue> JsonSettingsStore::value(const std::string& key) const {
    const auto it = findKey(root_, qstr(key));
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
    const auto it = findKey(root_, k);
    // Unchanged values need no write, unless the file is behind memory (a failed save or a bad file).
    if (inSync_ && it != root_.constEnd() && it.value() == j) return true;
    root_.insert(k, j);
    written_.insert(k, j);
    return save();
}

std::string JsonSettingsStore::writeFile(const std::string& bytes) const {
    // A temporary file with this program's marker beside the target, synced and renamed over
    // it: the target is always either the old file or the new one, whole.
    std::string temporary = path_ + temporaryMarker + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::string("cannot create a temporary file beside it: ") + std::strerror(errno);
    std::string failure;
    std::size_t done = 0;
    while (done < bytes.size() && failure.empty()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failure = std::strerror(n < 0 ? errno : EIO);
        else done += std::size_t(n);
    }
    if (failure.empty() && ::fsync(fd) != 0) failure = std::strerror(errno);
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    if (failure.empty() && ::rename(temporary.c_str(), path_.c_str()) != 0) failure = std::strerror(errno);
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
        return failure;
    }
    // The rename itself is durable once the directory is synced.
    const std::string dir = std::filesystem::path(path_).parent_path().string();
    if (const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

bool JsonSettingsStore::save() {
    inSync_ = false;
    if (memoryOnly_) return false;  // said once at load: the unreadable file there stays
    std::string failure;
    const std::filesystem::path dir = std::filesystem::path(path_).parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec) {
        failure = "cannot create the directory " + dir.string() + ": " + ec.message();
    } else {
        // The file as it is now, with this run's own values over it: a key added by hand (or by
        // another version) since the file was read is kept, and so is every key this program
        // does not know.
        QByteArray current;
        std::string reason;
        if (readSettingsFile(path_, maxFileBytes, current, reason) == ReadOutcome::read) {
            const QJsonDocument doc = QJsonDocument::fromJson(current);
            if (doc.isObject()) {
                root_ = doc.object();
                for (auto w = written_.constBegin(); w != written_.constEnd(); ++w) root_.insert(w.key(), w.value());
            }
        }
        // Never write a file this store would refuse to read back.
        const QByteArray bytes = QJsonDocument(root_).toJson(QJsonDocument::Indented);
        failure = bytes.size() > maxFileBytes
                      ? "the settings would take " + std::to_string(bytes.size()) + " bytes, more than " +
                            std::to_string(maxFileBytes)
                      : writeFile(bytes.toStdString());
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
