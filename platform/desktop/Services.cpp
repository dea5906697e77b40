#include "platform/desktop/Services.h"

#include <syslog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

class NoResources : public Resources {
public:
    std::optional<std::string> find(const std::string&, const std::string&) const override { return std::nullopt; }
};

class NoImages : public ImageDecoder {
public:
    std::optional<Bitmap> decode(const std::string&) const override { return std::nullopt; }
};

class NoLog : public SystemLog {
public:
    void line(const std::string&) override {}
};

class EmptyEnvironment : public Environment {
public:
    std::optional<std::string> get(const std::string&) const override { return std::nullopt; }
};

Services makeDefaults() {
    static NoResources resources;
    static NoImages images;
    static NoLog log;
    static ManualClock clock;
    static EmptyEnvironment environment;
    static MemorySettingsStore settings;
    return {&settings, &resources, &images, &log, &clock, &environment};
}

Services& current() {
    static Services s = makeDefaults();
    return s;
}

}  // namespace

Services& services() { return current(); }

Services installServices(const Services& s) {
    Services previous = current();
    current() = s;
    return previous;
}

Services defaultServices() { return makeDefaults(); }

std::optional<std::string> ProcessEnvironment::get(const std::string& name) const {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string processEnv(const std::string& name) { return ProcessEnvironment().get(name).value_or(""); }

double SystemClock::wallSeconds() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonicSeconds() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

SyslogLog::SyslogLog(std::string ident) : ident_(std::move(ident)) {}

void SyslogLog::line(const std::string& text) {
    // openlog(3) keeps the ident pointer, so it must outlive every log object: keep a copy for
    // the life of the process. The first log to write names the process in the system log.
    static const std::string ident = ident_;
    static const bool opened = (openlog(ident.c_str(), LOG_PID, LOG_USER), true);
    (void)opened;
    syslog(LOG_NOTICE, "%s", text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace platform
