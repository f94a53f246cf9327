#include "app/boxes/AnnotationOwner.h"

#include "platform/widgets/PlainText.h"

#include <QApplication>
#include <QMessageBox>

void AnnotationOwner::ShowMessage(const QString& text) {
    platform::ShowPlainMessage(OwnerWindow(), QMessageBox::Warning, QApplication::applicationName(), text,
                               QMessageBox::Ok);
}
