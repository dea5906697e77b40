// SPDX-License-Identifier: MIT
// A remote control for the end-to-end tests, off unless the environment variable
// SWISHY_TEST_CONTROL names a socket path. The program then listens on that Unix socket (mode
// 0600) and answers one command per connection, only to peers running as the same user:
//
//   state          key=value lines: window frame, layer, input flag, ball, hoop, score, tray...
//   menu           one line per menu item: index, title, enabled, checkable, checked, key,
//                  and its on-screen rectangle while the menu is open
//   menu PARENT    the same for the items of the submenu titled PARENT, indexed "P.N" after
//                  their parent's index and titled "PARENT/ITEM TITLE"
//   trigger TITLE  triggers the menu item with that exact title (leading spaces optional); a
//                  submenu's item as "PARENT TITLE/ITEM TITLE" or "PARENT TITLE/ITEM DATA" (the
//                  Screen menu's items by output name: "Screen/HDMI-1")
//
// It reads the delegate's state and presses menu items as a user would; it adds no behaviour.
//
// The socket never costs the program anything it does not own: whatever stands at the path and
// is not a socket left by an earlier run (a file, a directory, a live socket of another program)
// is left alone and the control stays off, with one line; at exit the path is removed only while
// it still is the socket this control made. Clients never block the event loop: reads and the
// answer are non-blocking, a client that sends its line a byte at a time is served as its bytes
// come, one that goes away early costs nothing (no SIGPIPE), and at most maxClients wait at once
// (the oldest is dropped for a new one).
#pragma once

#include <sys/types.h>

#include <deque>
#include <memory>
#include <string>

#include <QObject>

class QSocketNotifier;

namespace swishy {

class AppDelegate;

class TestControl : public QObject {
public:
    static constexpr const char* environmentVariable = "SWISHY_TEST_CONTROL";
    static constexpr std::size_t maxClients = 16;
    static constexpr std::size_t maxLine = 4096;

    TestControl(AppDelegate& delegate, std::string path);
    ~TestControl() override;

    bool isListening() const { return fd_ >= 0; }
    // The answer to one command line (also used directly by tests).
    std::string answer(const std::string& command);

    // Clients connected and not yet answered.
    std::size_t pendingClients() const { return clients_.size(); }

private:
    struct Client {
        int fd = -1;
        std::string line;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    void acceptAll();
    void acceptOne(int client);
    // Reads what the client has sent; answers and closes it once its line is complete.
    void serve(int fd);
    void drop(int fd);

    AppDelegate& delegate_;
    std::string path_;
    int fd_ = -1;
    dev_t socketDevice_ = 0;  // the socket file this control made, to remove only that one
    ino_t socketInode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::deque<Client> clients_;
    int beeps_ = 0;  // beeps the delegate sounded
};

}  // namespace swishy
