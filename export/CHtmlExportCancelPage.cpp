/*
 * The page shown after a cancelled export: a message and a link to the destination folder. The
 * link's target is read when the page is entered, not when it is built, so it reflects the
 * wizard's destination at that time.
 */
#include "export/CHtmlExportCancelPage.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "export/CHtmlExportCompletePage.h"
#include "export/GalleryWizard.h"

#include <QLabel>
#include <QVBoxLayout>

CHtmlExportCancelPage::CHtmlExportCancelPage(bool regionsMode) : m_bRegionsMode(regionsMode) {
    setObjectName(QStringLiteral("245"));
    setTitle(LoadString(IDS_GALLERY_PAGE_COMPLETE));
    auto* text = new QLabel(LoadString(IDS_GALLERY_CANCELLED), this);
    text->setWordWrap(true);
    m_pFolderLink = MakeLocalLink(this, "1101");
    auto* empty = new QLabel(this);
    empty->setObjectName(QStringLiteral("1107"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(12);
    layout->addWidget(m_pFolderLink);
    layout->addWidget(empty);
    layout->addStretch(1);
}

void CHtmlExportCancelPage::initializePage() {
    // Passing false asks for the destination as already set, without recomputing it.
    SetLocalLink(m_pFolderLink, QString::fromStdString(Sheet()->GetDestination(false)),
                 LoadString(IDS_GALLERY_OPEN_DESTINATION));
}

#include "moc_CHtmlExportCancelPage.cpp"
