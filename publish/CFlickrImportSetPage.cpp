/*
 * Lets the user pick one photo set, or the photos in no set, and hands the choice to the wizard.
 * On activation it queries the set list and the not-in-set photos behind the wait dialog, then
 * fills the picker with thumbnails. Next requires a checked item and makes the set subfolder if
 * asked. With the whole-set box checked, it loads the set's photos and marks them all for import,
 * so m_bSkipImages makes nextId skip the images page. Leaving the page stores the set id,
 * destination folder and size choice on the wizard.
 */
#include "publish/CFlickrImportSetPage.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/StringTable.h"
#include "platform/OutputFolder.h"
#include "publish/CFlickrWizard.h"
#include "publish/CSelectImagesWnd.h"
#include "publish/FlickrWizardFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

CFlickrImportSetPage::CFlickrImportSetPage()
    : FlickrWizardPage(180, QStringLiteral("Import Photos from Flickr - Choose Set - Step 2 of 5")) {
    m_picker = new CSelectImagesWnd(this);
    m_wholeSet = new QCheckBox(QStringLiteral("Import whole set (skip image selection screen)"), this);
    m_wholeSet->setObjectName(QStringLiteral("1074"));
    m_subfolder = new QCheckBox(QStringLiteral("In destination folder create subfolder named as my set"), this);
    m_subfolder->setObjectName(QStringLiteral("1075"));
    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("1079"));
    const char* sizes[] = {"Original image", "Large", "Medium", "Small", "Thumbnail", "Small square"};
    // Item data counts down from 5 for "Original image" to 0 for "Small square". OnKillActive
    // stores this data, not the index, in m_nSizeChoice.
    for (int i = 0; i < 6; ++i)
        m_size->addItem(QString::fromLatin1(sizes[i]), 5 - i);
    m_size->setCurrentIndex(0);
    QLabel* sizeLabel = MakeLabel(QStringLiteral("Import size:"), this);
    // The size choice is hidden, so it stays at its first entry and data 5 always reaches the
    // wizard.
    m_size->hide();
    sizeLabel->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel(QStringLiteral("Choose a set and click Next:"), this));
    layout->addWidget(m_picker, 1);
    layout->addWidget(m_wholeSet);
    layout->addWidget(m_subfolder);
    layout->addWidget(sizeLabel);
    layout->addWidget(m_size);
}

void CFlickrImportSetPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    SetOnlyBack(false);
    m_bSkipImages = false;
    // Thumbnail downloads from an earlier visit are stopped before the picker is cleared and
    // refilled.
    m_picker->StopDownloads();
    if (!sheet->RunQuery(CFlickrWizard::kSetList)) {
        Message(IDS_FLICKR_SETS_FAILED, IDS_FLICKR_SETS_FAILED_CAPTION);
        // Without a set list the only way on is Back.
        SetOnlyBack(true);
        return;
    }
    m_picker->Clear();
    for (int i = 0; i < sheet->m_flickr.GetSetCount(); ++i) {
        const FlickrPhotoSet set = sheet->m_flickr.GetSetAt(i);
        // Sets with no photos are not listed. Each item's data is the set's index in the client's
        // list, which CheckedSetId and SetFolderName read back.
        if (set.photoCount <= 0)
            continue;
        m_picker->AddItemForDownload(
            QStringLiteral("%1 (%2 photos)").arg(QString::fromStdString(set.title)).arg(set.photoCount),
            set.thumbnailUrl, i);
    }
    // The photos in no set get data -1 and the first photo's square thumbnail. If this query
    // fails, the failure is only reported and the listed sets stay usable.
    if (sheet->RunQuery(CFlickrWizard::kNotInSet)) {
        if (sheet->m_flickr.GetPhotoCount() > 0)
            m_picker->AddItemForDownload(QStringLiteral("Not in set (%1 photos)").arg(sheet->m_flickr.GetPhotoCount()),
                                         sheet->m_flickr.GetPhotoAt(0).GetSquareUrl(), -1);
    } else {
        Message(IDS_FLICKR_NOT_IN_SET_FAILED, IDS_FLICKR_NOT_IN_SET_FAILED_CAPTION);
    }
    m_picker->StartDownloads();
}

std::string CFlickrImportSetPage::CheckedSetId() const {
    const int data = m_picker->GetFirstCheckedData();
    CFlickrWizard* sheet = Sheet();
    if (data == -1 || !sheet)
        return "-1";
    // Any data other than -1 is an index into the set list loaded by OnSetActive.
    return sheet->m_flickr.GetSetAt(data).id;
}

bool CFlickrImportSetPage::OnWizardNext() {
    CFlickrWizard* sheet = Sheet();
    // Cleared first, so a refused Next leaves nextId on the images page.
    m_bSkipImages = false;
    if (!sheet)
        return false;
    if (m_picker->CountChecked() == 0) {
        Message(IDS_FLICKR_NO_SET, IDS_FLICKR_NO_SET_CAPTION);
        return false;
    }
    // The subfolder is made before the whole-set query, so a link or a failed folder stops the
    // step before any photo is selected.
    if (!MakeSetFolder())
        return false;
    if (!m_wholeSet->isChecked())
        return true;
    m_picker->StopDownloads();
    // The set id must be stored before the query, because the wizard's LoadSetPhotos reads
    // m_strSetId.
    sheet->m_strSetId = CheckedSetId();
    if (!sheet->RunQuery(CFlickrWizard::kSetPhotos)) {
        Message(IDS_FLICKR_PHOTOS_FAILED, IDS_FLICKR_PHOTOS_FAILED_CAPTION);
        return false;
    }
    // AddSelectedIndex caps the list at kMaxImport, so a set of 1500 photos adds only indexes 0 to
    // 999.
    for (int i = 0; i < sheet->m_flickr.GetPhotoCount(); ++i)
        sheet->AddSelectedIndex(i);
    m_bSkipImages = true;
    return true;
}

void CFlickrImportSetPage::OnKillActive() {
    CFlickrWizard* sheet = Sheet();
    m_picker->StopDownloads();
    if (!sheet)
        return;
    const int data = m_picker->GetFirstCheckedData();
    sheet->m_strSetId = CheckedSetId();
    // The subfolder goes below the chosen destination, however often the page is left.
    std::string folder = sheet->m_strImportBase.empty() ? sheet->m_strFolder : sheet->m_strImportBase;
    // Only the first leaving records the base. For example, with base "/photos/" and set "Trip",
    // the stored folder becomes "/photos/Trip/". Leaving again starts from "/photos/" and not
    // "/photos/Trip/", so the folder does not grow to "/photos/Trip/Trip/".
    if (sheet->m_strImportBase.empty())
        sheet->m_strImportBase = folder;
    if (m_subfolder->isChecked() && !folder.empty()) {
        folder += SetFolderName(data) + "/";
        platform::MakeOutputFolder(folder, {}); // a link there was refused by Next
    }
    sheet->m_strFolder = folder;
    // The combo's item data, from 5 down to 0, is narrowed to the wizard's 8-bit field.
    sheet->m_nSizeChoice = std::int8_t(m_size->currentData().toInt());
}

std::string CFlickrImportSetPage::SetFolderName(int data) const {
    CFlickrWizard* sheet = Sheet();
    const std::string title =
        data == -1 || !sheet ? std::string("Not in set") : sheet->m_flickr.GetSetAt(data).title;
    return PhotoNameComponent(title);
}

bool CFlickrImportSetPage::MakeSetFolder() {
    CFlickrWizard* sheet = Sheet();
    if (!m_subfolder->isChecked() || !sheet)
        return true;
    const std::string base = sheet->m_strImportBase.empty() ? sheet->m_strFolder : sheet->m_strImportBase;
    // With no destination there is nothing to make, and Next proceeds.
    if (base.empty())
        return true;
    const platform::OutputFolderResult made =
        platform::MakeOutputFolder(base, SetFolderName(m_picker->GetFirstCheckedData()));
    // The result tests true on success. On failure its code tells a link apart from any other
    // failure, and its path names the folder in the message.
    if (made)
        return true;
    Message(made.code == platform::OutputFolderResult::Link ? IDS_OUTPUT_FOLDER_IS_LINK
                                                            : IDS_OUTPUT_FOLDER_NOT_MADE,
            IDS_GALLERY_ERROR, QString::fromStdString(made.path));
    return false;
}

int CFlickrImportSetPage::nextId() const {
    // m_bSkipImages is true only after a Next that completed the whole-set query.
    return m_bSkipImages ? CFlickrWizard::kImportProgressPage : CFlickrWizard::kImportImagesPage;
}

#include "moc_CFlickrImportSetPage.cpp"
