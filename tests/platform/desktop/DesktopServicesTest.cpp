#include "platform/desktop/DesktopServices.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/desktop/FileResources.h"
#include "platform/desktop/JsonSettingsStore.h"
#include "platform/desktop/QtImageDecoder.h"
#include "tests/platform/desktop/TestSupport.h"

namespace platform {
namespace {

TEST(DesktopServicesTest, InstallsTheRealServicesOnce) {
    QTemporaryDir tmp;
    // The settings store must not read the real home of whoever runs the tests.
    platform::testing::ScopedEnv xdg("XDG_CONFIG_HOME", tmp.path().toStdString());
    const Services previous = services();

    const Services s = installDesktopServices();
    EXPECT_EQ(services().settings, s.settings);
    EXPECT_EQ(services().images, s.images);
    const auto* settings = dynamic_cast<JsonSettingsStore*>(s.settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->path(), tmp.path().toStdString() + "/swishy/settings.json");
    EXPECT_NE(dynamic_cast<FileResources*>(s.resources), nullptr);
    EXPECT_NE(dynamic_cast<QtImageDecoder*>(s.images), nullptr);
    EXPECT_NE(dynamic_cast<SyslogLog*>(s.log), nullptr);
    EXPECT_NE(dynamic_cast<SystemClock*>(s.clock), nullptr);
    EXPECT_NE(dynamic_cast<ProcessEnvironment*>(s.environment), nullptr);

    installServices(previous);
    const Services again = installDesktopServices();
    EXPECT_EQ(again.settings, s.settings) << "the same objects, not new ones";
    EXPECT_EQ(again.resources, s.resources);
    EXPECT_EQ(services().log, s.log);
    installServices(previous);
}

}  // namespace
}  // namespace platform
