/*
 * Shows the end of a finished export: a headline, a link to the gallery's index file, a link to
 * its folder, and the run's statistics. The constructor only builds and lays out the widgets.
 * initializePage fills them from the wizard's settings each time the page is shown, so they always
 * describe the run that just ended. MakeLocalLink and SetLocalLink are free functions declared in
 * the header, so code outside this class can use them.
 */
#include "export/CHtmlExportCompletePage.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "export/GalleryWizard.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

CVektLinkCtrl* MakeLocalLink(QWidget* parent, const char* objectName) {
    auto* link = new CVektLinkCtrl(parent);
    link->setObjectName(QString::fromLatin1(objectName));
    // The control opens web addresses only; a local file or folder is handed to the desktop here.
    QObject::connect(link, &CVektLinkCtrl::notify, link, [link](int code, int& value) {
        // Every other notification passes through untouched; only the before-open notice is
        // answered here.
        if (code != CVektLinkCtrl::NM_BEFORE_OPEN)
            return;
        // The reply through value is 0 on every before-open notice, even when the link has no
        // address; an empty address then opens nothing at all.
        value = 0;
        if (!link->URL().isEmpty())
            OpenWithDesktop(QUrl::fromLocalFile(link->URL()));
    });
    return link;
}

void SetLocalLink(CVektLinkCtrl* link, const QString& path, const QString& text) {
    link->SetURL(path);
    link->SetToolTipText(path);
    link->SetLinkText(text);
}

CHtmlExportCompletePage::CHtmlExportCompletePage(bool regionsMode) : m_bRegionsMode(regionsMode) {
    setObjectName(QStringLiteral("238"));
    setTitle(LoadString(IDS_GALLERY_PAGE_COMPLETE));
    m_pDone = new QLabel(LoadString(IDS_GALLERY_DONE), this);
    m_pDone->setObjectName(QStringLiteral("GalleryDone"));
    m_pIndexLink = MakeLocalLink(this, "1098");
    m_pFolderLink = MakeLocalLink(this, "1101");
    m_pStatistics = new QLabel(this);
    m_pStatistics->setObjectName(QStringLiteral("1107"));
    m_pStatistics->setAlignment(Qt::AlignCenter);
    m_pStatistics->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pDone);
    layout->addSpacing(12);
    layout->addWidget(m_pIndexLink);
    layout->addWidget(m_pFolderLink);
    layout->addSpacing(12);
    layout->addWidget(m_pStatistics);
    layout->addStretch(1);
}

// Runs each time the page is entered, so both links and the headline are rebuilt from the sheet
// rather than kept from an earlier run.
void CHtmlExportCompletePage::initializePage() {
    GalleryWizard* sheet = Sheet();
    SetLocalLink(m_pIndexLink, QString::fromStdString(sheet->GetIndexPath()), LoadString(IDS_GALLERY_OPEN_INDEX));
    SetLocalLink(m_pFolderLink, QString::fromStdString(sheet->GetDestination(false)),
                 LoadString(IDS_GALLERY_OPEN_DESTINATION));
    // never a bare success when pictures are missing from the gallery
    m_pDone->setText(
        LoadString(sheet->m_settings.leftOut.empty() ? IDS_GALLERY_DONE : IDS_GALLERY_DONE_WITH_GAPS));
    // Line ends are normalised to LF before display: "a\r\nb" becomes "a\nb", so the plain-text
    // label shows two lines with no stray carriage return.
    m_strStatistics = QString::fromStdString(sheet->m_settings.statistics);
    m_strStatistics.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_pStatistics->setText(m_strStatistics);
}

#include "moc_CHtmlExportCompletePage.cpp"
