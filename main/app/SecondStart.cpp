#include "main/app/SecondStart.h"

#include <QSocketNotifier>

#include "main/app/SingleInstanceGuard.h"

namespace swishy {

SecondStart::SecondStart(const std::vector<std::filesystem::path>& directories, const platform::Clock& clock,
                         std::function<void()> onKnock)
    : clock_(clock), onKnock_(std::move(onKnock)) {
    if (directories.empty()) return;
    std::string problem;
    channel_ = platform::InstanceChannel::listen(directories, &problem);
    if (!channel_) {
        platform::services().log->line("swishy: a second start will not show here: " + problem);
        return;
    }
    recordSecondStartSocket(channel_->path());
    notifier_ = std::make_unique<QSocketNotifier>(channel_->fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { takeKnocks(); });
}

SecondStart::~SecondStart() {
    notifier_.reset();  // before the socket it watches closes
    channel_.reset();
}

const std::filesystem::path& SecondStart::socketPath() const {
    static const std::filesystem::path none;
    return channel_ ? channel_->path() : none;
}

void SecondStart::takeKnocks() {
    if (!channel_ || channel_->takeKnocks() == 0) return;
    const double now = clock_.monotonicSeconds();
    if (lastAnswer_ && now - *lastAnswer_ < answerInterval) return;
    lastAnswer_ = now;
    if (onKnock_) onKnock_();
}

}  // namespace swishy
