#include "platform/desktop/LoginItem.h"

#include "platform/desktop/XdgDirs.h"

#include <pwd.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

namespace {

QString qstr(const std::string& s) { return QString::fromStdString(s); }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Whether the [Desktop Entry] group of `text` says Hidden=true.
bool saysHidden(std::string_view text) {
    bool inEntryGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inEntryGroup || eq == std::string_view::npos) continue;
        if (trimmed(line.substr(0, eq)) == "Hidden" && trimmed(line.substr(eq + 1)) == "true") return true;
    }
    return false;
}

}  // namespace

LoginItem::LoginItem() : LoginItem(defaultEntryPath(), runningProgram()) {}

LoginItem::LoginItem(std::string entryPath, std::string program)
    : entryPath_(std::move(entryPath)), program_(std::move(program)) {}

LoginItem::State LoginItem::state() const {
    QFile file(qstr(entryPath_));
    if (!QFileInfo(file).isFile()) return State::notRegistered;
    // An entry we cannot read still starts nothing we know of; it counts as there and enabled
    // unless it says otherwise, as the session's autostart would read it.
    if (!file.open(QIODevice::ReadOnly)) return State::enabled;
    const QByteArray bytes = file.readAll();
    return saysHidden(std::string_view(bytes.constData(), std::size_t(bytes.size()))) ? State::disabled
                                                                                       : State::enabled;
}

bool LoginItem::registerItem(std::string* error) {
    auto fail = [&](const std::string& reason) {
        if (error) *error = "cannot write " + entryPath_ + ": " + reason;
        return false;
    };
    if (program_.empty()) return fail("the program's own path is unknown");
    const QFileInfo info(qstr(entryPath_));
    if (!QDir().mkpath(info.absolutePath())) return fail("cannot create the folder " + info.absolutePath().toStdString());

    QSaveFile out(info.absoluteFilePath());
    if (!out.open(QIODevice::WriteOnly)) return fail(out.errorString().toStdString());
    const std::string text = entryText();
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        const std::string reason = out.errorString().toStdString();
        out.cancelWriting();
        return fail(reason);
    }
    if (!out.commit()) return fail(out.errorString().toStdString());
    return true;
}

bool LoginItem::unregisterItem(std::string* error) {
    std::error_code ec;
    const std::filesystem::path path(entryPath_);
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
    if (std::filesystem::remove(path, ec)) return true;
    if (error) *error = "cannot remove " + entryPath_ + ": " + (ec ? ec.message() : std::string("unknown error"));
    return false;
}

std::string LoginItem::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Swishy\n"
           "Comment=A basketball hoop and a ball that live on your desktop\n"
           "Exec=" + execValue(program_) + "\n"
           "Icon=swishy\n"
           "Terminal=false\n"
           "StartupNotify=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string LoginItem::execValue(const std::string& program) {
    // Characters that make an argument need quotes.
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = program.empty() || program.find_first_of(reserved) != std::string::npos;

    std::string argument;
    if (quote) argument += '"';
    for (char c : program) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        if (c == '%') argument += '%';  // a single % would start a field code
        argument += c;
    }
    if (quote) argument += '"';

    // The value is a string: its own escapes apply before the argument is unquoted.
    std::string value;
    for (char c : argument) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string LoginItem::defaultEntryPath() {
    return (xdg::configHome() / "autostart" / "swishy.desktop").string();
}

std::string LoginItem::runningProgram() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

}  // namespace platform
