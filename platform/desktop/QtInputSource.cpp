#include "platform/desktop/QtInputSource.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

namespace platform {

InputRecord QtInputSource::read() {
    const QPoint local = window_.mapFromGlobal(QCursor::pos());
    InputRecord record;
    record.pointerInWindow = QRect(QPoint(0, 0), window_.size()).contains(local);
    record.pointer = {double(local.x()), double(window_.height()) - local.y()};
    record.secondary = QGuiApplication::mouseButtons() & Qt::RightButton;
    record.option = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    return record;
}

}  // namespace platform
