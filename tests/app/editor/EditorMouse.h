#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace edittest {

// A mouse event sent straight to `target`, as the window system would deliver it; a move carries no
// button of its own.
inline void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace edittest
