#pragma once

#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

// Text that comes from outside the program (a server, a service's answer, a file name, a tag, a
// caption, a comment, EXIF or IPTC data) is shown as text: never as markup, so it can show no
// picture, no heading and no link. Every message box, label and tooltip that may show such text
// goes through these.
namespace platform {

// Tooltip markup that shows text exactly as it is (line breaks kept); empty for empty text, so no
// tooltip shows. Qt takes any tooltip that looks like markup for markup.
QString PlainToolTip(const QString& text);

// A label that shows its text as text.
QLabel* NewPlainLabel(const QString& text, QWidget* parent = nullptr);
void SetPlainText(QLabel* label, const QString& text);

// A message box whose text is shown as text; returns the button pressed (as QMessageBox::exec).
QMessageBox::StandardButton
ShowPlainMessage(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

} // namespace platform
