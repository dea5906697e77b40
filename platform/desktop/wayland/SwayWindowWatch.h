// SPDX-License-Identifier: MIT
// The user's windows on sway (and other compositors speaking its IPC), for Bounce on Windows: the
// tree from GET_TREE over $SWAYSOCK gives each output's visible workspace and its windows'
// rectangles (title bar and borders included), tiled ones first and floating ones above them in
// their stacking order; a subscription to window and workspace events says when to ask again.
// The subscription listens on a connection of its own, read from the event loop; nothing polls.
// A burst of events gives one new tree and one callback, and only when the list changed. sway
// (1.7) sends no event when a floating window is only moved or resized (by the pointer or by a
// command): such a window's new place is read with the next window or workspace event.
//
// Left out: windows on hidden workspaces and the scratchpad, and this process's own windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "platform/desktop/WindowWatch.h"

class QSocketNotifier;

namespace platform::wayland {

class SwayWindowWatch : public QObject, public WindowWatch {
public:
    // The IPC socket's path ($SWAYSOCK).
    explicit SwayWindowWatch(std::string socketPath);
    ~SwayWindowWatch() override;

    void setWatching(bool on) override;
    std::vector<PixelRect> windows() const override { return windows_; }

    // The ordinary windows of a GET_TREE reply (JSON), bottom to top; `self`: this process's id.
    static std::vector<PixelRect> windowsOfTree(const std::string& json, long long self);

private:
    void readEvents();
    void changed();
    std::vector<PixelRect> read();
    void stop();

    std::string path_;
    int events_ = -1;  // the subscribed connection
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string pending_;  // bytes of events read so far
    std::vector<PixelRect> windows_;
    bool queued_ = false;
};

}  // namespace platform::wayland
