/*
 * Shows the upload of one picture. When the page appears it resets the bar, names the file and
 * asks the wizard to start the single-picture export worker. The worker reports back through
 * SetFilePos and SetUploadStatus, which post each change to the page's thread instead of touching
 * the controls directly. The page that follows is whatever the wizard has put in m_nResultPage.
 */
#include "publish/CFlickrExportFileProgressPage.h"

#include "platform/ThreadHandover.h"
#include "publish/CFlickrWizard.h"

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QVBoxLayout>

CFlickrExportFileProgressPage::CFlickrExportFileProgressPage()
    : FlickrWizardPage(218, QStringLiteral("Exporting Photo To Flickr...")) {
    m_file = MakeLabel(QString(), this, "1065");
    m_fileBar = new QProgressBar(this);
    m_fileBar->setObjectName(QStringLiteral("1060"));
    m_status = MakeLabel(QString(), this, "1067");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_file);
    layout->addWidget(m_fileBar);
    layout->addWidget(m_status);
    layout->addStretch();
}

void CFlickrExportFileProgressPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    // The bar is reset before the sheet check, so even a page with no wizard starts at 0 of 100.
    m_fileBar->setRange(0, 100);
    m_fileBar->setValue(0);
    if (!sheet)
        return;
    m_file->setText(QStringLiteral("Uploading \"%1\"...").arg(QString::fromStdString(sheet->m_strFilePath)));
    sheet->StartExportFileWorker();
}

int CFlickrExportFileProgressPage::nextId() const {
    CFlickrWizard* sheet = Sheet();
    return sheet ? sheet->m_nResultPage : -1;
}

void CFlickrExportFileProgressPage::SetFilePos(int percent) {
    // QProgressBar ignores values outside the 0 to 100 range that OnSetActive sets, so a stray
    // percent leaves the bar unchanged.
    platform::PostTo(this, [this, percent] { m_fileBar->setValue(percent); });
}

void CFlickrExportFileProgressPage::SetUploadStatus(const std::string& text) {
    // The text is converted before posting, so the queued lambda owns its own QString and never
    // reads the caller's string after this call returns.
    const QString status = QString::fromStdString(text);
    platform::PostTo(this, [this, status] { m_status->setText(status); });
}

#include "moc_CFlickrExportFileProgressPage.cpp"
