// SPDX-License-Identifier: MIT
// The desktop services the program's core reads through small interfaces: resources, image
// decoding, the system log, clocks and the process environment. The core never includes Qt or
// X11; the shell installs the real implementations (platform/desktop/DesktopServices.h) and tests
// install fakes. Everything runs on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Bitmap.h"
#include "platform/desktop/SettingsStore.h"

namespace platform {

// Finds the application's resource files by name and suffix ("hoop-sor", "png").
class Resources {
public:
    virtual ~Resources() = default;
    virtual std::optional<std::string> find(const std::string& name, const std::string& suffix) const = 0;
};

// An image's size in pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
};

// Decodes an image file into a premultiplied RGBA bitmap. An unreadable or undecodable file,
// a zero-size image or one larger than 4096 x 4096 pixels yields nothing.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    virtual std::optional<Bitmap> decode(const std::string& path) const = 0;
    // The size the file says its image has, read without decoding it, so that a caller with a
    // smaller limit can refuse it before any pixel is allocated; nothing when that cannot be told.
    virtual std::optional<PixelSize> sizeOf(const std::string&) const { return std::nullopt; }
};

// One line to the system log (and stderr).
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void line(const std::string& text) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since a fixed reference date (wall clock).
    virtual double wallSeconds() const = 0;
    // Seconds on a monotonic clock with an arbitrary start.
    virtual double monotonicSeconds() const = 0;
};

class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
};

// The set of services in use. Each pointer is non-owning and never null once installed;
// the defaults are harmless stand-ins (no resources, no images, log to nowhere, a clock at 0,
// an empty environment, settings in memory).
struct Services {
    SettingsStore* settings;
    Resources* resources;
    ImageDecoder* images;
    SystemLog* log;
    Clock* clock;
    Environment* environment;
};

// The services the program uses now.
Services& services();
// Replaces the services; returns the previous set (tests restore it).
Services installServices(const Services& s);
// The harmless stand-ins, for tests that want a clean slate.
Services defaultServices();

// Plain implementations without Qt, usable anywhere.
class ProcessEnvironment : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override;
};

// The process environment's value of `name`, empty when unset: for start-up decisions made
// before the services are installed.
std::string processEnv(const std::string& name);

class SystemClock : public Clock {
public:
    double wallSeconds() const override;
    double monotonicSeconds() const override;
};

// Writes each line through syslog(3) and to stderr.
class SyslogLog : public SystemLog {
public:
    explicit SyslogLog(std::string ident = "swishy");
    void line(const std::string& text) override;

private:
    std::string ident_;
};

// A clock that reads whatever the caller sets: the headless mode's virtual clock and tests.
class ManualClock : public Clock {
public:
    double wall = 0;
    double monotonic = 0;
    double wallSeconds() const override { return wall; }
    double monotonicSeconds() const override { return monotonic; }
};

}  // namespace platform
