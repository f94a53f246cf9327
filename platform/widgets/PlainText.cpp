/*
 * Shows outside text literally: a tooltip becomes HTML that reproduces the text, while labels and
 * message boxes are set to plain-text format before the text is used.
 */
#include "platform/widgets/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace platform {

QString PlainToolTip(const QString& text) {
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QLabel* NewPlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    SetPlainText(label, text);
    return label;
}

void SetPlainText(QLabel* label, const QString& text) {
    // The format is set before the text, so Qt's automatic rich-text detection never applies to
    // it.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QMessageBox::StandardButton ShowPlainMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace platform
