// A remote control for the end-to-end tests, off unless the environment variable
// SWISHY_TEST_CONTROL names a socket path. The program then listens on that Unix socket (mode
// 0600) and answers one command per connection, only to peers running as the same user:
//
//   state          key=value lines: window frame, layer, input flag, ball, hoop, score, tray...
//   menu           one line per menu item: index, title, enabled, checkable, checked, key,
//                  and its on-screen rectangle while the menu is open
//   trigger TITLE  triggers the menu item with that exact title (leading spaces optional)
//
// It reads the delegate's state and presses menu items as a user would; it adds no behaviour.
#pragma once

#include <memory>
#include <string>

#include <QObject>

class QSocketNotifier;

namespace swishy {

class AppDelegate;

class TestControl : public QObject {
public:
    static constexpr const char* environmentVariable = "SWISHY_TEST_CONTROL";

    TestControl(AppDelegate& delegate, std::string path);
    ~TestControl() override;

    bool isListening() const { return fd_ >= 0; }
    // The answer to one command line (also used directly by tests).
    std::string answer(const std::string& command);

private:
    void acceptOne();

    AppDelegate& delegate_;
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace swishy
