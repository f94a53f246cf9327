#include "app/widgets/WizardPageSizes.h"

#include <QLayout>
#include <QWizard>

void FitEveryWizardPage(QWizard* wizard) {
    QSize least(0, 0);
    for (int id : wizard->pageIds())
        least = least.expandedTo(wizard->page(id)->minimumSizeHint());
    for (int id : wizard->pageIds())
        wizard->page(id)->setMinimumSize(least);
}

void FitWizardBeforeFirstShow(QWizard* wizard) {
    FitEveryWizardPage(wizard);
    for (QWidget* child : wizard->findChildren<QWidget*>()) {
        if (child->layout())
            child->layout()->invalidate();
        child->updateGeometry();
    }
}
