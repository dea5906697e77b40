#include "main/app/SecondStart.h"

#include <QSocketNotifier>

#include "platform/desktop/Services.h"

namespace swishy {

SecondStart::SecondStart(const std::filesystem::path& lockDirectory, std::function<void()> onKnock)
    : onKnock_(std::move(onKnock)) {
    if (lockDirectory.empty()) return;
    std::string problem;
    channel_ = platform::InstanceChannel::listen(lockDirectory, &problem);
    if (!channel_) {
        platform::services().log->line("swishy: a second start will not show here: " + problem);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(channel_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        for (int n = channel_->takeKnocks(); n > 0; --n)
            if (onKnock_) onKnock_();
    });
}

SecondStart::~SecondStart() {
    notifier_.reset();  // before the socket it watches closes
    channel_.reset();
}

}  // namespace swishy
