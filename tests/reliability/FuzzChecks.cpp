#include "tests/reliability/FuzzChecks.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QVariant>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <fstream>
#include <sstream>
#include <system_error>

#include "main/model/Theme.h"
#include "main/sim/ReplayScript.h"
#include "platform/desktop/JsonSettingsStore.h"
#include "platform/desktop/QtImageDecoder.h"

namespace swishy::reliability {

namespace {

namespace fs = std::filesystem;
using platform::SettingValue;

// The key a settings check writes; a file may hold it too, so comparisons skip it.
const char* const kMarker = "fuzz.marker";

bool writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string show(const SettingValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
    if (const double* d = std::get_if<double>(&v)) {
        char buf[40];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *d);
        return ec == std::errc() ? std::string(buf, p) : "?";
    }
    return "\"" + std::get<std::string>(v) + "\"";
}

std::string show(const std::optional<SettingValue>& v) { return v ? show(*v) : "missing"; }

// What the store should answer for a JSON value: Booleans, numbers and strings, else nothing.
// Worked out through QVariant, not through QJsonValue's own accessors as the store reads them,
// so that a slip in the store's reading shows here instead of being copied.
std::optional<SettingValue> readable(const QJsonValue& v) {
    const QVariant value = v.toVariant();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return SettingValue{value.toBool()};
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
        return SettingValue{value.toDouble()};
    case QMetaType::QString:
        return SettingValue{value.toString().toUtf8().toStdString()};
    default:
        return std::nullopt;
    }
}

std::optional<QJsonObject> parseObject(const std::string& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                                      &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// Keys the checks leave out:
// - a key that does not survive the trip to std::string and back: a lone surrogate (no UTF-8 for
//   it) or a leading U+FEFF (QString::fromUtf8 drops it as a byte-order mark; SettingsFuzzTest.cpp
//   shows it);
// - in Qt 6.4, a key with characters from U+D800 up in an object that mixes keys with characters
//   in U+E000...U+FFFF and keys beyond U+FFFF: Qt's parser sorts keys in one order and its lookup
//   searches in another, and these checks compare the saved file through such lookups (the store
//   itself walks its keys and finds them).
bool addressable(const QString& key) { return QString::fromStdString(key.toStdString()) == key; }

bool high(const QString& key, bool astral) {
    for (QChar c : key) {
        if (astral ? c.isSurrogate() : c.unicode() >= 0xE000) return true;
    }
    return false;
}

bool mixesHighKeys(const QJsonObject& o) {
    bool bmp = false, astral = false;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        bmp = bmp || high(it.key(), false);
        astral = astral || high(it.key(), true);
    }
    return bmp && astral;
}

bool lookupSafe(const QString& key, bool mixed) {
    return key != kMarker && addressable(key) && !(mixed && (high(key, false) || high(key, true)));
}

// A string that does not survive the trip to std::string and back (a leading U+FEFF or a lone
// surrogate), anywhere in a value.
bool holdsUnsafeString(const QJsonValue& v) {
    if (v.isString()) return v != QJsonValue(v.toString()) || !addressable(v.toString());
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            if (holdsUnsafeString(e)) return true;
    }
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (mixesHighKeys(o)) return true;  // compared by lookups, which miss some of its keys
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            if (!addressable(it.key()) || holdsUnsafeString(it.value())) return true;
    }
    return false;
}

// Every readable value of `object` reads back from `store`; other types read as missing.
std::string compareStore(const platform::SettingsStore& store, const QJsonObject& object, const char* when) {
    const bool mixed = mixesHighKeys(object);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const std::string key = it.key().toStdString();
        if (!lookupSafe(it.key(), mixed)) continue;
        const std::optional<SettingValue> want = readable(it.value());
        const std::optional<SettingValue> got = store.value(key);
        if (want != got) return std::string(when) + ": key \"" + key + "\" reads " + show(got) + ", file holds " + show(want);
    }
    return {};
}

std::string compareExpected(const platform::SettingsStore& store,
                            const std::vector<std::pair<std::string, SettingValue>>& expected, bool mixed,
                            const char* when) {
    for (const auto& [key, want] : expected) {
        if (!lookupSafe(QString::fromStdString(key), mixed)) continue;
        const std::optional<SettingValue> got = store.value(key);
        if (got != want) return std::string(when) + ": key \"" + key + "\" reads " + show(got) + ", generated " + show(want);
    }
    return {};
}

bool premultiplied(const platform::Bitmap& b) {
    for (std::size_t i = 0; i + 3 < b.pixels.size(); i += 4) {
        const std::uint8_t a = b.pixels[i + 3];
        if (b.pixels[i] > a || b.pixels[i + 1] > a || b.pixels[i + 2] > a) return false;
    }
    return true;
}

std::string num(double v) {
    char buf[40];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

// A parsed command written back as a script line.
std::string toLine(const ReplayCommand& c) {
    using Kind = ReplayCommand::Kind;
    std::string point = " ";
    point.append(num(c.x)).append(" ").append(num(c.y));
    std::string line;
    switch (c.kind) {
    case Kind::Size: line.append("size").append(point); break;
    case Kind::Frames: line.append("frames ").append(std::to_string(c.count)); break;
    case Kind::State: line.append("state"); break;
    case Kind::Snapshot: line.append("snapshot ").append(c.text); break;
    case Kind::Theme: line.append("theme ").append(c.text); break;
    case Kind::Air: line.append("air ").append(c.text); break;
    case Kind::Press: line.append("press").append(point); break;
    case Kind::Drag: line.append("drag").append(point); break;
    case Kind::Release: line.append("release").append(point); break;
    case Kind::RightPress: line.append("rpress").append(point); break;
    case Kind::OtherPress: line.append("opress").append(point); break;
    case Kind::Pointer: line.append("pointer").append(point); break;
    case Kind::Key:
        line.append("key ").append(c.key == ReplayCommand::Key::Space ? "space"
                                   : c.key == ReplayCommand::Key::Alt ? "alt"
                                                                      : "right");
        break;
    case Kind::Flip: line.append("flip"); break;
    case Kind::Stand: line.append("stand"); break;
    case Kind::ResetBall: line.append("reset-ball"); break;
    case Kind::ResetScore: line.append("reset-score"); break;
    case Kind::Window:
        line.append("window").append(point).append(" ").append(num(c.width)).append(" ").append(num(c.height));
        break;
    case Kind::ClearWindows: line.append("windows clear"); break;
    case Kind::BounceOnWindows: line.append("bounce-on-windows"); break;
    }
    return line;
}

bool hasPoint(ReplayCommand::Kind k) {
    using Kind = ReplayCommand::Kind;
    return k == Kind::Press || k == Kind::Drag || k == Kind::Release || k == Kind::RightPress ||
           k == Kind::OtherPress || k == Kind::Pointer;
}

bool hasSpace(const std::string& s) {
    for (unsigned char c : s)
        if (std::isspace(c) || c == '#') return true;
    return false;
}

}  // namespace

std::string checkSettingsFile(const std::string& bytes, const fs::path& dir,
                              const std::vector<std::pair<std::string, SettingValue>>& expected) {
    const fs::path file = dir / "settings.json";
    // The copies of corrupt files the store keeps ("settings.json.corrupt-<time>").
    const auto asides = [&dir] {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) found.push_back(e.path());
        return found;
    };
    std::error_code ec;
    fs::remove(file, ec);
    for (const fs::path& p : asides()) fs::remove(p, ec);
    if (!writeFile(file, bytes)) return "cannot write the test file " + file.string();

    const std::optional<QJsonObject> object = parseObject(bytes);
    const bool mixed = object && mixesHighKeys(*object);
    {
        platform::JsonSettingsStore store(file.string());
        if (object) {
            if (auto e = compareStore(store, *object, "after reading"); !e.empty()) return e;
            if (!asides().empty()) return "a JSON object was moved aside as corrupt";
        } else {
            if (fs::exists(file)) return "a file that is not a JSON object was left in place";
            const std::vector<fs::path> kept = asides();
            if (kept.size() != 1 || readFile(kept.front()) != bytes)
                return "the unreadable file was not kept byte for byte";
        }
        if (auto e = compareExpected(store, expected, mixed, "after reading"); !e.empty()) return e;

        if (!store.setString(kMarker, "written")) return "a write into a writable directory failed";
        if (store.stringValue(kMarker) != "written") return "a written value does not read back";
    }

    // A second store reads what the first one saved: the written key, every value the original
    // file held, and each key of another type exactly as it was.
    const std::optional<QJsonObject> saved = parseObject(readFile(file));
    if (!saved) return "the saved file is not a JSON object";
    platform::JsonSettingsStore reread(file.string());
    if (reread.stringValue(kMarker) != "written") return "the written value was not saved";
    if (auto e = compareExpected(reread, expected, mixed, "after a save"); !e.empty()) return e;
    if (object) {
        if (auto e = compareStore(reread, *object, "after a save"); !e.empty()) return e;
        for (auto it = object->constBegin(); it != object->constEnd(); ++it) {
            if (!lookupSafe(it.key(), mixed) || holdsUnsafeString(it.value())) continue;
            if (!saved->contains(it.key()) || saved->value(it.key()) != it.value())
                return "after a save: key \"" + it.key().toStdString() + "\" was lost or changed in the file";
        }
    }
    return {};
}

std::string checkImageFile(const std::string& bytes, const fs::path& dir, const std::vector<Palette>& palettes,
                           bool* decoded) {
    if (decoded) *decoded = false;
    const fs::path file = dir / "case.png";
    if (!writeFile(file, bytes)) return "cannot write the test file " + file.string();

    const std::optional<platform::Bitmap> bitmap = platform::QtImageDecoder().decode(file.string());
    if (!bitmap) return {};
    if (decoded) *decoded = true;
    const platform::Bitmap& b = *bitmap;
    const int side = platform::QtImageDecoder::maxSide;
    if (b.width < 1 || b.height < 1 || b.width > side || b.height > side)
        return "decoded a " + std::to_string(b.width) + "x" + std::to_string(b.height) + " image";
    if (b.pixels.size() != b.rowBytes() * static_cast<std::size_t>(b.height)) return "the pixel buffer does not match the size";
    if (!premultiplied(b)) return "the decoded image is not premultiplied (a colour byte above its alpha)";

    for (std::size_t p = 0; p < palettes.size(); ++p) {
        const std::string which = "palette " + std::to_string(p) + ": ";
        const std::optional<platform::Bitmap> out = palettes[p].apply(b);
        if (palettes[p].stops.size() < 2) {
            if (out) return which + "fewer than two stops still recoloured";
            continue;
        }
        if (!out) return which + "a decoded image was not recoloured";
        if (out->width != b.width || out->height != b.height || out->pixels.size() != b.pixels.size())
            return which + "the recoloured image changed size";
        for (std::size_t i = 0; i < b.pixels.size(); i += 4) {
            const std::uint8_t a = b.pixels[i + 3];
            if (out->pixels[i + 3] != a) return which + "alpha changed at byte " + std::to_string(i);
            if (a <= 1) {
                for (int k = 0; k < 3; ++k)
                    if (out->pixels[i + k] != b.pixels[i + k])
                        return which + "a pixel with alpha " + std::to_string(a) + " was recoloured";
            }
            if (out->pixels[i] > a || out->pixels[i + 1] > a || out->pixels[i + 2] > a)
                return which + "the recoloured image is not premultiplied at byte " + std::to_string(i);
        }
    }
    return {};
}

std::string checkReplayScript(const std::string& text) {
    std::istringstream in(text);
    const ReplayParseResult r = parseReplayScript(in);

    std::int64_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;

    if (r.error) {
        if (!r.commands.empty()) return "a refused script kept commands";
        if (r.error->line < 1 || r.error->line > lines + 1)
            return "the error names line " + std::to_string(r.error->line) + " of " + std::to_string(lines);
        if (r.error->message.empty()) return "the error has no message";
        // The message quotes the script in short excerpts only, and never a control character
        // (a terminal would act on an escape sequence).
        if (r.error->message.size() > 400) return "the error message is " + std::to_string(r.error->message.size()) + " bytes";
        for (const unsigned char ch : r.error->message)
            if (ch < 0x20 || ch == 0x7f) return "the error message holds control character " + std::to_string(ch);
        return {};
    }

    using Kind = ReplayCommand::Kind;
    std::int64_t previous = 0;
    std::string rewritten;
    for (const ReplayCommand& c : r.commands) {
        const std::string at = "line " + std::to_string(c.line) + ": ";
        if (c.line <= previous || c.line > lines) return at + "out of order or beyond the text";
        previous = c.line;
        if (c.kind == Kind::Size && !(c.x > 0 && c.y > 0 && c.x <= 16384 && c.y <= 16384))
            return at + "size out of range: " + num(c.x) + " x " + num(c.y);
        if (c.kind == Kind::Frames && (c.count < 0 || c.count > 5184000))
            return at + "frame count out of range: " + std::to_string(c.count);
        if (hasPoint(c.kind) && !(std::abs(c.x) <= maxReplayCoordinate && std::abs(c.y) <= maxReplayCoordinate))
            return at + "a point that is not finite or too far out: " + num(c.x) + ", " + num(c.y);
        if (c.kind == Kind::Snapshot && (c.text.size() <= 4 || c.text.compare(c.text.size() - 4, 4, ".png") != 0))
            return at + "a snapshot file not ending in .png: '" + c.text + "'";
        if ((c.kind == Kind::Snapshot || c.kind == Kind::Theme || c.kind == Kind::Air) &&
            (c.text.empty() || hasSpace(c.text)))
            return at + "a word with a blank or a '#' in it: '" + c.text + "'";
        rewritten += toLine(c) + "\n";
    }

    std::istringstream again(rewritten);
    const ReplayParseResult r2 = parseReplayScript(again);
    if (r2.error) return "the script written back is refused at line " + std::to_string(r2.error->line) + ": " + r2.error->message;
    if (r2.commands.size() != r.commands.size()) return "the script written back has another number of commands";
    for (std::size_t i = 0; i < r.commands.size(); ++i) {
        const ReplayCommand& a = r.commands[i];
        const ReplayCommand& b = r2.commands[i];
        const bool same = a.kind == b.kind && a.count == b.count && a.text == b.text && a.key == b.key &&
                          (!hasPoint(a.kind) && a.kind != Kind::Size ? true : a.x == b.x && a.y == b.y);
        if (!same) return "command " + std::to_string(i) + " (line " + std::to_string(a.line) + ") reads back differently";
    }
    return {};
}

std::vector<Palette> standardPalettes() {
    std::vector<Palette> out;
    for (const Theme& t : Theme::all())
        if (t.palette) out.push_back(*t.palette);
    out.push_back(Palette{{platform::Color::black(), platform::Color::white()}, false});
    out.push_back(Palette{{platform::Color::srgb(1, 0, 0), platform::Color::srgb(0, 0, 1)}, true});
    return out;
}

}  // namespace swishy::reliability
