// SPDX-License-Identifier: MIT
// The running toy's ear for a second start: listens on the instance channel (in the cache
// folder, else the runtime folder) and calls `onKnock` on the main thread when Swishy is started
// again by the same user while this one runs (started from an application menu there is no
// terminal to read "already running" in). Starts in quick succession are one answer: at most one
// a second on the clock handed in, however many knocks arrive (a script starting the program in a
// loop must not cost the toy its frame rate). The socket's place goes into the lock file, where a
// second start with other folders finds it. When the channel cannot be made, it listens to
// nothing and says why in one line.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>

#include "platform/desktop/InstanceChannel.h"
#include "platform/desktop/Services.h"

class QSocketNotifier;

namespace swishy {

class SecondStart : public QObject {
public:
    // The shortest time between two answers, in seconds.
    static constexpr double answerInterval = 1.0;

    // Listens in the first usable of `directories`; with none given, listens to nothing. The
    // clock must outlive this object.
    SecondStart(const std::vector<std::filesystem::path>& directories, const platform::Clock& clock,
                std::function<void()> onKnock);
    ~SecondStart() override;

    bool listening() const { return channel_.has_value(); }
    const std::filesystem::path& socketPath() const;
    // Takes the knocks waiting and answers them once, unless an answer was given less than
    // answerInterval ago (then they are dropped). Called when the socket is readable.
    void takeKnocks();

private:
    std::optional<platform::InstanceChannel> channel_;
    std::unique_ptr<QSocketNotifier> notifier_;
    const platform::Clock& clock_;
    std::function<void()> onKnock_;
    std::optional<double> lastAnswer_;  // monotonic seconds
};

}  // namespace swishy
