// The running toy's ear for a second start: listens on the instance channel beside the lock and
// calls `onKnock` on the main thread for each start of Swishy by the same user while this one
// runs (started from an application menu there is no terminal to read "already running" in).
// Without a lock directory, or when the channel cannot be made, it listens to nothing and says
// why in one line.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>

#include "platform/desktop/InstanceChannel.h"

class QSocketNotifier;

namespace swishy {

class SecondStart : public QObject {
public:
    SecondStart(const std::filesystem::path& lockDirectory, std::function<void()> onKnock);
    ~SecondStart() override;

    bool listening() const { return channel_.has_value(); }

private:
    std::optional<platform::InstanceChannel> channel_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onKnock_;
};

}  // namespace swishy
