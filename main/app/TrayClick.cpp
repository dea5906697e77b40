// SPDX-License-Identifier: MIT
#include "main/app/TrayClick.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>

#include <cstring>

namespace swishy {

namespace {

constexpr const char* kTrayCategory = "qt.qpa.tray";

std::optional<QPoint> lastClick;
QtMessageHandler previousHandler = nullptr;
int instances = 0;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::strcmp(context.category, kTrayCategory) == 0 && type == QtDebugMsg) {
        if (const std::optional<QPoint> at = TrayClick::positionIn(message)) lastClick = at;
        return;  // Qt's tray chatter is not the user's business
    }
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

TrayClick::TrayClick() {
    if (instances++ > 0) return;
    previousHandler = qInstallMessageHandler(handle);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.tray.debug=true"));
}

TrayClick::~TrayClick() {
    if (--instances > 0) return;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.tray.debug=false"));
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    lastClick.reset();
}

std::optional<QPoint> TrayClick::take() {
    std::optional<QPoint> at = lastClick;
    lastClick.reset();
    return at;
}

std::optional<QPoint> TrayClick::positionIn(const QString& line) {
    // The adaptor logs the two coordinates of Activate, ContextMenu and SecondaryActivate as
    // they came, and nothing else in this form.
    static const QRegularExpression pair(QStringLiteral("^\\s*(-?\\d{1,6})\\s+(-?\\d{1,6})\\s*$"));
    const QRegularExpressionMatch m = pair.match(line);
    if (!m.hasMatch()) return std::nullopt;
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

}  // namespace swishy
