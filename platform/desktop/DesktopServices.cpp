#include "platform/desktop/DesktopServices.h"

#include "platform/desktop/FileResources.h"
#include "platform/desktop/JsonSettingsStore.h"
#include "platform/desktop/QtImageDecoder.h"

namespace platform {

Services installDesktopServices() {
    static JsonSettingsStore settings;
    static FileResources resources;
    static QtImageDecoder images;
    static SyslogLog log("swishy");
    static SystemClock clock;
    static ProcessEnvironment environment;
    const Services s{&settings, &resources, &images, &log, &clock, &environment};
    installServices(s);
    return s;
}

}  // namespace platform
