// SPDX-License-Identifier: MIT
// One QApplication on Qt's offscreen platform for a test program, made on first use and deleted
// after the last test (so that leak checks stay quiet).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

namespace swishy::testing {

class ApplicationTeardown : public ::testing::Environment {
public:
    void TearDown() override { delete QCoreApplication::instance(); }
};
inline ::testing::Environment* const applicationTeardown =
    ::testing::AddGlobalTestEnvironment(new ApplicationTeardown);

inline void ensureApplication() {
    if (qApp) return;
    static int argc = 1;
    static char name[] = "swishy_shell_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
}

}  // namespace swishy::testing
