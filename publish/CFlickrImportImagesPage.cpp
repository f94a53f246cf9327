/*
 * Lets the user pick photos from the chosen set. Each time the page appears, it links to the set's
 * page, runs the wizard's set-photos query and refills the picker with one entry per photo, keyed
 * by that photo's index, then starts the square-image downloads. Leaving the page stops those
 * downloads. OnWizardNext passes the checked indices to the wizard before the import progress
 * page.
 */
#include "publish/CFlickrImportImagesPage.h"

#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/CFlickrWizard.h"
#include "publish/CSelectImagesWnd.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CFlickrImportImagesPage::CFlickrImportImagesPage()
    : FlickrWizardPage(181, QStringLiteral("Import Photos from Flickr - Choose Pictures - Step 3 of 5")) {
    m_setLink = MakeLink(QString(), QString(), this, "1129");
    m_picker = new CSelectImagesWnd(this);
    // Several photos may be checked at once; Select All and Unselect All act on this picker
    // through its CheckAll and UncheckAll slots.
    m_picker->m_bMultipleChoice = true;
    m_selectAll = new QPushButton(QStringLiteral("Select All"), this);
    m_selectAll->setObjectName(QStringLiteral("1133"));
    m_unselectAll = new QPushButton(QStringLiteral("Unselect All"), this);
    m_unselectAll->setObjectName(QStringLiteral("1134"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(MakeLabel(QStringLiteral("Set:"), this), 0, 0);
    grid->addWidget(m_setLink, 0, 1, 1, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Choose photos:"), this), 1, 0, 1, 3);
    grid->addWidget(m_picker, 2, 0, 1, 3);
    grid->addWidget(m_selectAll, 3, 1);
    grid->addWidget(m_unselectAll, 3, 2);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(0, 1);
    connect(m_selectAll, &QPushButton::clicked, m_picker, &CSelectImagesWnd::CheckAll);
    connect(m_unselectAll, &QPushButton::clicked, m_picker, &CSelectImagesWnd::UncheckAll);
}

void CFlickrImportImagesPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    // Any back-only state from an earlier failed visit is cleared before the query runs again.
    SetOnlyBack(false);
    sheet->setSizeGripEnabled(true);
    // Downloads still running from a previous visit are stopped before the list is rebuilt.
    m_picker->StopDownloads();
    const FlickrPhotoSet set = sheet->m_flickr.FindSet(sheet->m_strSetId);
    const QString title = QString::fromStdString(set.title);
    m_setLink->SetLinkText(title);
    m_setLink->SetToolTipText(title);
    // A set without an id gets no URL, so the link shows the title but has nowhere to go.
    m_setLink->SetURL(set.id.empty() ? QString() : QString::fromStdString(set.GetPageUrl()));
    // A failed query returns before Clear, so the picker keeps its old entries and no downloads
    // start.
    if (!sheet->RunQuery(CFlickrWizard::kSetPhotos)) {
        Message(IDS_FLICKR_PHOTOS_FAILED, IDS_FLICKR_PHOTOS_FAILED_CAPTION);
        SetOnlyBack(true);
        return;
    }
    m_picker->Clear();
    for (int i = 0; i < sheet->m_flickr.GetPhotoCount(); ++i) {
        const FlickrPhoto photo = sheet->m_flickr.GetPhotoAt(i);
        // Each item's data is the photo's index i in the session's list, and GetCheckedData later
        // returns these same indices.
        m_picker->AddItemForDownload(QString::fromStdString(photo.title), photo.GetSquareUrl(), i);
    }
    m_picker->StartDownloads();
}

bool CFlickrImportImagesPage::OnWizardNext() {
    CFlickrWizard* sheet = Sheet();
    // kMaxImport is passed as GetCheckedData's limit. No checked photo, or no wizard, blocks Next
    // with a message.
    const std::vector<int> checked = m_picker->GetCheckedData(CFlickrWizard::kMaxImport);
    if (!sheet || checked.empty()) {
        Message(IDS_FLICKR_NO_IMAGES, IDS_FLICKR_NO_IMAGES_CAPTION);
        return false;
    }
    for (int index : checked)
        sheet->AddSelectedIndex(index);
    return true;
}

void CFlickrImportImagesPage::OnKillActive() {
    m_picker->StopDownloads();
}

int CFlickrImportImagesPage::nextId() const {
    return CFlickrWizard::kImportProgressPage;
}

#include "moc_CFlickrImportImagesPage.cpp"
