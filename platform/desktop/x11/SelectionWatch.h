// SPDX-License-Identifier: MIT
// Tells when an X selection of the default screen changes hands: the compositing manager's
// _NET_WM_CM_Sn, the tray host's _NET_SYSTEM_TRAY_Sn. XFixes reports every change of owner (a
// new owner, and an owner that quits or crashes) as an event on Qt's own connection, picked out
// here by a native event filter: nothing polls. The callback runs from the event loop, never
// from inside Qt's event dispatch.
//
// Without an X11 display with XFixes (Qt's offscreen platform in tests) it watches nothing.
#pragma once

#include <functional>
#include <string>

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace platform::x11 {

class SelectionWatch : public QObject, public QAbstractNativeEventFilter {
public:
    // Watches the selection `prefix` followed by the default screen's number.
    SelectionWatch(const std::string& prefix, std::function<void()> onChange);
    ~SelectionWatch() override;

    bool isWatching() const { return atom_ != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::string selection_;
    std::function<void()> onChange_;
    unsigned long atom_ = 0;
    int notifyEvent_ = -1;  // the XFixes selection-notify event code on this server
    bool queued_ = false;
};

}  // namespace platform::x11
