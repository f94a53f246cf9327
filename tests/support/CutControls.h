#pragma once

// Which buttons, fields and texts of a window are not wholly shown in the size it first showed at.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace pvtest {

// The controls of window that are not wholly shown in a window of the size it first showed at,
// with where they are.
inline QString CutControls(QWidget* window, QSize firstShown) {
    QStringList cut;
    if (window->size() != firstShown)
        cut << QStringLiteral("the window grew from %1x%2").arg(firstShown.width()).arg(firstShown.height());
    for (QWidget* control : window->findChildren<QWidget*>()) {
        const bool button = qobject_cast<QAbstractButton*>(control) != nullptr;
        const auto* label = qobject_cast<QLabel*>(control);
        const bool field = qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                           qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QPlainTextEdit*>(control);
        if (!control->isVisible() || !(button || field || (label && !label->text().isEmpty())))
            continue;
        const QRect whole(control->mapTo(window, QPoint(0, 0)), control->size());
        QRect shown = whole & QRect(QPoint(0, 0), firstShown);
        for (const QWidget* holder = control->parentWidget(); holder && holder != window;
             holder = holder->parentWidget())
            shown &= QRect(holder->mapTo(window, QPoint(0, 0)), holder->size());
        const QSize least = control->minimumSizeHint();
        const bool squeezed = (button || (label && !label->wordWrap())) && least.isValid() &&
                              (control->width() < least.width() || control->height() < least.height());
        if (shown != whole || squeezed)
            cut << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 in %7x%8")
                       .arg(QString::fromLatin1(control->metaObject()->className()),
                            control->property("text").toString().left(30))
                       .arg(whole.x())
                       .arg(whole.y())
                       .arg(whole.width())
                       .arg(whole.height())
                       .arg(window->width())
                       .arg(window->height());
    }
    return cut.join(QStringLiteral(", "));
}


} // namespace pvtest
