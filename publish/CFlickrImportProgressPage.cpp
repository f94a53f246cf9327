/*
 * Shows the import's download progress. When the page becomes active it resets both bars to 0–100
 * and asks the wizard to start the import worker. The worker reports through ShowCurrentFile,
 * ShowFileCount and SetFilePos. Each of these copies its arguments into a lambda and posts it to
 * this page's thread, so the controls are only touched there. When the worker ends, OnImportDone
 * presses Next only while this page is current.
 */
#include "publish/CFlickrImportProgressPage.h"

#include "platform/ThreadHandover.h"
#include "publish/CFlickrWizard.h"

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QVBoxLayout>

CFlickrImportProgressPage::CFlickrImportProgressPage()
    : FlickrWizardPage(182, QStringLiteral("Import Photos from Flickr - Downloading Files - Step 4 of 5")) {
    m_file = MakeLabel(QString(), this, "1069");
    m_fileBar = new QProgressBar(this);
    m_fileBar->setObjectName(QStringLiteral("1039"));
    m_count = MakeLabel(QString(), this, "1077");
    m_overallBar = new QProgressBar(this);
    m_overallBar->setObjectName(QStringLiteral("1078"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_file);
    layout->addWidget(m_fileBar);
    layout->addWidget(m_count);
    layout->addWidget(m_overallBar);
    layout->addStretch();
}

void CFlickrImportProgressPage::OnSetActive() {
    m_fileBar->setRange(0, 100);
    m_overallBar->setRange(0, 100);
    m_fileBar->setValue(0);
    m_overallBar->setValue(0);
    if (CFlickrWizard* sheet = Sheet())
        sheet->StartImportWorker();
}

int CFlickrImportProgressPage::nextId() const {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return -1;
    // The wizard resets m_nResultPage to -1 when the worker starts, so until a result is set, Next
    // leads to the import finish page.
    return sheet->m_nResultPage >= 0 ? sheet->m_nResultPage : int(CFlickrWizard::kImportFinishPage);
}

void CFlickrImportProgressPage::ShowCurrentFile(const std::string& name) {
    const QString text = QString::fromStdString(name);
    platform::PostTo(this, [this, text] { m_file->setText(text); });
}

void CFlickrImportProgressPage::ShowFileCount(int done, int total) {
    platform::PostTo(this, [this, done, total] {
        m_count->setText(QStringLiteral("%1 files of %2 imported").arg(done).arg(total));
        if (total != 0)
            m_overallBar->setValue(done * 100 / total);
    });
}

void CFlickrImportProgressPage::SetFilePos(int percent) {
    platform::PostTo(this, [this, percent] { m_fileBar->setValue(percent); });
}

void CFlickrImportProgressPage::PostImportDone() {
    platform::PostTo(this, [this] { OnImportDone(); });
}

void CFlickrImportProgressPage::OnImportDone() {
    CFlickrWizard* sheet = Sheet();
    // A done call that arrives after the user left the page is dropped, so next() never advances
    // some other page.
    if (!sheet || sheet->currentPage() != this)
        return;
    sheet->m_nResultPage = CFlickrWizard::kImportFinishPage;
    sheet->next();
}

#include "moc_CFlickrImportProgressPage.cpp"
