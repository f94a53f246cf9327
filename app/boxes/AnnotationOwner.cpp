#include "app/boxes/AnnotationOwner.h"

#include <QApplication>
#include <QMessageBox>

void AnnotationOwner::ShowMessage(const QString& text) {
    QMessageBox::warning(OwnerWindow(), QApplication::applicationName(), text, QMessageBox::Ok);
}
