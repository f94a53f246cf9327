/*
 * Base wizard for the gallery exports. It sets up a classic-style QWizard with a reset button and
 * its own back button, and adds the progress, complete and cancel pages after the setting pages.
 * Each page change lays out the buttons again and refits the pages. Closing the wizard during a
 * run asks the progress page to stop it, and destroying the wizard stops the run and waits for it
 * to end.
 */
#include "export/GalleryWizard.h"

#include "app/shell/StringTable.h"
#include "app/widgets/WizardPageSizes.h"
#include "export/CHtmlExportCancelPage.h"
#include "export/CHtmlExportCompletePage.h"
#include "export/CHtmlExportProgressPage.h"
#include "export/GalleryWizardPage.h"

#include <QAbstractButton>

GalleryWizard::GalleryWizard(const QString& title, QWidget* parent) : QWizard(parent) {
    setWindowTitle(title);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setOption(QWizard::HaveFinishButtonOnEarlyPages);
    setOption(QWizard::HaveCustomButton1);
    setOption(QWizard::HaveCustomButton2);
    setButtonText(QWizard::CustomButton1, LoadString(IDS_GALLERY_RESET));
    // QWizard's own back button is never placed in a layout. CustomButton2 stands in for it, so
    // the current page can refuse to be left (see OnBack).
    setButtonText(QWizard::CustomButton2, LoadString(IDS_GALLERY_BACK));
    button(QWizard::CustomButton1)->setObjectName(QStringLiteral("1088"));
    button(QWizard::CustomButton2)->setObjectName(QStringLiteral("back"));
    button(QWizard::NextButton)->setObjectName(QStringLiteral("next"));
    button(QWizard::FinishButton)->setObjectName(QStringLiteral("finish"));
    button(QWizard::CancelButton)->setObjectName(QStringLiteral("2"));
    connect(this, &QWizard::currentIdChanged, this, &GalleryWizard::UpdateButtons);
    // Both handlers run on every page change.
    connect(this, &QWizard::currentIdChanged, this, [this] { FitEveryWizardPage(this); });
    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
        if (which == QWizard::CustomButton1)
            OnReset();
        else if (which == QWizard::CustomButton2)
            OnBack();
    });
}

GalleryWizard::~GalleryWizard() {
    // Stops any running export and waits for it before the wizard and its pages are torn down.
    StopRun();
}

void GalleryWizard::AddRunPages() {
    // setPage gives QWizard ownership of the pages. m_progress keeps a plain pointer to the
    // progress page for StopRun and reject.
    m_progress = new CHtmlExportProgressPage(IsRegions());
    setPage(ProgressPageId(), m_progress);
    setPage(CompletePageId(), new CHtmlExportCompletePage(IsRegions()));
    setPage(CancelPageId(), new CHtmlExportCancelPage(IsRegions()));
}

void GalleryWizard::StopRun() {
    if (m_progress)
        m_progress->StopAndWait();
}

void GalleryWizard::ShowResetButton(bool show) {
    // The reset button is never shown in a region export, whatever is asked.
    m_resetVisible = show && !IsRegions();
    UpdateButtons(currentId());
}

void GalleryWizard::reject() {
    // While the export runs, closing only asks it to stop; it moves to the cancel page itself.
    if (m_progress && currentId() == ProgressPageId() && m_progress->IsRunOpen()) {
        m_progress->OnQueryCancel();
        return;
    }
    QWizard::reject();
}

void GalleryWizard::setVisible(bool visible) {
    if (visible && !isVisible())
        FitWizardBeforeFirstShow(this);
    QWizard::setVisible(visible);
}

void GalleryWizard::UpdateButtons(int id) {
    QList<QWizard::WizardButton> layout;
    const bool first = id == startId();
    if (id == ProgressPageId()) {
        layout = {QWizard::Stretch, QWizard::FinishButton, QWizard::CancelButton};
    } else if (id == CompletePageId() || id == CancelPageId()) {
        layout = {QWizard::Stretch, QWizard::FinishButton};
    } else {
        if (m_resetVisible)
            layout << QWizard::CustomButton1;
        layout << QWizard::Stretch;
        if (!first)
            layout << QWizard::CustomButton2;
        layout << QWizard::NextButton << QWizard::CancelButton;
    }
    setButtonLayout(layout);
    // Reaching the progress page or a later one clears the reset flag, so the button stays hidden
    // until ShowResetButton turns it on again.
    if (id >= ProgressPageId())
        m_resetVisible = false; // the progress page cannot be left backwards
}

void GalleryWizard::OnBack() {
    // A page whose OnKillActive refuses keeps the wizard where it is. Pages that are not
    // GalleryWizardPage go back without being asked.
    if (auto* page = dynamic_cast<GalleryWizardPage*>(currentPage()); page && !page->OnKillActive())
        return;
    back();
}

void GalleryWizard::OnReset() {
    if (auto* page = dynamic_cast<GalleryWizardPage*>(currentPage()))
        page->OnReset();
}

#include "moc_GalleryWizard.cpp"
