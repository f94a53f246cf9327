/*
 * Edits the gallery's picture, thumbnail, index and slide-show options, for the folder wizard and,
 * with the resize and quality rows hidden, for the regions wizard. Values move sheet → fields
 * (LoadFromSheet) → widgets (ShowMembers) on entry. On leaving they go widgets → fields
 * (ReadControls, which checks them) → sheet (WriteToSheet). OnKillActive, which validatePage also
 * calls, runs that return path and stops at the first refused value. The resize combo's index
 * picks whether the custom max-size field is visible.
 */
#include "export/CHtmlExportImagePage.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "export/GalleryWizard.h"
#include "export/core/TextConversions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

namespace {

QCheckBox* Check(QWidget* parent, unsigned text, const char* id) {
    auto* box = new QCheckBox(LoadString(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    return box;
}

QLineEdit* Edit(QWidget* parent, const char* id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    return edit;
}

QString Num(int value) {
    return QString::number(value);
}

// A name typed into the page that becomes one path component.
bool IsOneComponent(const QString& name) {
    // Empty is refused here; callers that allow an empty name test for it before calling.
    return !name.isEmpty() && IsValidFileName(name.toStdString(), true);
}

} // namespace

// The public constructor builds the folder wizard's version.
CHtmlExportImagePage::CHtmlExportImagePage() : CHtmlExportImagePage(false) {}

CHtmlExportImagePage::CHtmlExportImagePage(bool regions) : m_bRegions(regions) {
    setObjectName(QStringLiteral("%1").arg(regions ? 351 : 232));
    setTitle(LoadString(regions ? IDS_REGIONS_PAGE_IMAGE : IDS_GALLERY_PAGE_IMAGE));

    auto* general = new QGroupBox(LoadString(IDS_GALLERY_GENERAL_OPTIONS), this);
    auto* g = new QGridLayout(general);
    int row = 0;
    m_pResize = new QComboBox(general);
    m_pResize->setObjectName(QStringLiteral("1079"));
    // Index 0 means no resize, indexes 1 to 3 are the fixed sizes 800, 1024 and 1600, and index 4
    // is the custom size that ApplySizeRule ties to the max-size field.
    m_pResize->addItems({LoadString(IDS_GALLERY_DO_NOT_RESIZE), QStringLiteral("800"), QStringLiteral("1024"),
                         QStringLiteral("1600"), LoadString(IDS_GALLERY_CUSTOM)});
    m_pMaxSizeLabel = new QLabel(LoadString(IDS_GALLERY_MAX_SIZE), general);
    m_pMaxSizeLabel->setObjectName(QStringLiteral("1090"));
    m_pMaxSize = Edit(general, "1138");
    m_pQuality = Edit(general, "1024");
    if (!regions) {
        g->addWidget(new QLabel(LoadString(IDS_GALLERY_RESIZE), general), row, 0);
        g->addWidget(m_pResize, row, 1);
        g->addWidget(m_pMaxSizeLabel, row, 2);
        // row advances after the last widget of each row, so the rows added below start under
        // whatever rows were used.
        g->addWidget(m_pMaxSize, row++, 3);
        g->addWidget(new QLabel(LoadString(IDS_GALLERY_QUALITY), general), row, 0);
        g->addWidget(m_pQuality, row++, 1);
    } else {
        // In regions mode these widgets are still created and filled, but they are never laid out
        // and stay hidden.
        for (QWidget* w : {static_cast<QWidget*>(m_pResize), static_cast<QWidget*>(m_pMaxSizeLabel),
                           static_cast<QWidget*>(m_pMaxSize), static_cast<QWidget*>(m_pQuality)})
            w->hide();
    }
    m_pSubfolder = Edit(general, "1122");
    g->addWidget(new QLabel(LoadString(IDS_GALLERY_IMAGES_SUBFOLDER), general), row, 0);
    g->addWidget(m_pSubfolder, row++, 1);
    m_pDelay = Edit(general, "1102");
    g->addWidget(new QLabel(LoadString(IDS_GALLERY_DELAY), general), row, 0);
    g->addWidget(m_pDelay, row, 1);
    g->addWidget(new QLabel(LoadString(IDS_GALLERY_SECONDS), general), row++, 2);

    auto* imageCaption = new QGroupBox(LoadString(IDS_GALLERY_IMAGE_CAPTION_GROUP), this);
    auto* ic = new QHBoxLayout(imageCaption);
    m_pImageCaption = Check(imageCaption, IDS_GALLERY_LABEL_CAPTION, "1092");
    m_pImageFile = Check(imageCaption, IDS_GALLERY_LABEL_FILE, "1093");
    m_pImageDate = Check(imageCaption, IDS_GALLERY_LABEL_DATE, "1094");
    ic->addWidget(m_pImageCaption);
    ic->addWidget(m_pImageFile);
    ic->addWidget(m_pImageDate);

    auto* thumbs = new QGroupBox(LoadString(IDS_GALLERY_THUMBNAIL_OPTIONS), this);
    auto* t = new QGridLayout(thumbs);
    m_pThumbnailSize = Edit(thumbs, "1099");
    m_pColumns = Edit(thumbs, "1142");
    m_pIndexName = Edit(thumbs, "1005");
    m_pIndexTitle = Edit(thumbs, "1006");
    t->addWidget(new QLabel(LoadString(IDS_GALLERY_THUMBNAIL_SIZE), thumbs), 0, 0);
    t->addWidget(m_pThumbnailSize, 0, 1);
    t->addWidget(new QLabel(LoadString(IDS_GALLERY_COLUMNS), thumbs), 1, 0);
    t->addWidget(m_pColumns, 1, 1);
    t->addWidget(new QLabel(LoadString(IDS_GALLERY_INDEX_NAME), thumbs), 2, 0);
    t->addWidget(m_pIndexName, 2, 1);
    t->addWidget(new QLabel(LoadString(IDS_GALLERY_INDEX_TITLE), thumbs), 3, 0);
    t->addWidget(m_pIndexTitle, 3, 1);

    auto* thumbCaption = new QGroupBox(LoadString(IDS_GALLERY_THUMBNAIL_CAPTION_GROUP), this);
    auto* tc = new QHBoxLayout(thumbCaption);
    m_pThumbCaption = Check(thumbCaption, IDS_GALLERY_LABEL_CAPTION, "1095");
    m_pThumbFile = Check(thumbCaption, IDS_GALLERY_LABEL_FILE, "1121");
    m_pThumbDate = Check(thumbCaption, IDS_GALLERY_LABEL_DATE, "1097");
    tc->addWidget(m_pThumbCaption);
    tc->addWidget(m_pThumbFile);
    tc->addWidget(m_pThumbDate);

    auto* layout = new QGridLayout(this);
    layout->addWidget(general, 0, 0);
    layout->addWidget(imageCaption, 1, 0);
    layout->addWidget(thumbs, 0, 1);
    layout->addWidget(thumbCaption, 1, 1);
    layout->setRowStretch(2, 1);

    // Reacts live, so choosing Custom shows the max-size field at once.
    connect(m_pResize, &QComboBox::currentIndexChanged, this, [this] { ApplySizeRule(); });
}

void CHtmlExportImagePage::initializePage() {
    // The regions wizard's page shows no reset button.
    if (!m_bRegions)
        Sheet()->ShowResetButton(true);
    LoadFromSheet();
    ShowMembers();
    // Called explicitly because setCurrentIndex emits no change signal when the index is already
    // the stored one, and the field visibility would then stay stale.
    ApplySizeRule();
}

int CHtmlExportImagePage::nextId() const {
    // Both wizards go from this page straight to the progress page.
    return Sheet()->ProgressPageId();
}

void CHtmlExportImagePage::LoadFromSheet() {
    const GallerySettings& s = Sheet()->m_settings;
    // A stored value above 4 selects the Custom entry, for example 7 becomes 4.
    m_nResize = std::min(s.ResizeOptions, 4);
    m_nMaxSize = s.MaxSize;
    m_nQuality = s.Quality;
    m_strSubfolder = QString::fromStdString(s.ImagesSubfolder);
    m_bImageCaption = s.UseCaptionForImage;
    m_bImageFile = s.UseFileForImage;
    m_bImageDate = s.UseDateForImage;
    m_nThumbnailSize = s.ThumbnailSize;
    m_nColumns = s.Columns;
    m_strIndexName = QString::fromStdString(s.IndexName);
    m_strIndexTitle = QString::fromStdString(s.IndexTitle);
    m_bThumbCaption = s.UseCaptionForThumbnail;
    m_bThumbFile = s.UseFileForThumbnail;
    m_bThumbDate = s.UseDateForThumbnail;
    m_nDelay = s.Delay;
}

void CHtmlExportImagePage::ShowMembers() {
    m_pResize->setCurrentIndex(m_nResize);
    m_pMaxSize->setText(Num(m_nMaxSize));
    m_pQuality->setText(Num(m_nQuality));
    m_pSubfolder->setText(m_strSubfolder);
    m_pImageCaption->setChecked(m_bImageCaption);
    m_pImageFile->setChecked(m_bImageFile);
    m_pImageDate->setChecked(m_bImageDate);
    m_pThumbnailSize->setText(Num(m_nThumbnailSize));
    m_pColumns->setText(Num(m_nColumns));
    m_pIndexName->setText(m_strIndexName);
    m_pIndexTitle->setText(m_strIndexTitle);
    m_pThumbCaption->setChecked(m_bThumbCaption);
    m_pThumbFile->setChecked(m_bThumbFile);
    m_pThumbDate->setChecked(m_bThumbDate);
    m_pDelay->setText(Num(m_nDelay));
}

bool CHtmlExportImagePage::ReadControls() {
    // m_nResize is taken even in regions mode, but WriteToSheet does not store it there.
    m_nResize = m_pResize->currentIndex();
    // Each ReadNumber is given its widget, a label and an allowed range. The checks run in order
    // and the first failure returns false. Fields read before it keep their new values, but none
    // of them reach the sheet.
    if (!m_bRegions && (!ReadNumber(m_pMaxSize, IDS_GALLERY_MAX_SIZE, kPictureSizeRange, m_nMaxSize) ||
                        !ReadNumber(m_pQuality, IDS_GALLERY_QUALITY, kQualityRange, m_nQuality)))
        return false;
    if (!ReadNumber(m_pThumbnailSize, IDS_GALLERY_THUMBNAIL_SIZE, kPictureSizeRange, m_nThumbnailSize) ||
        !ReadNumber(m_pColumns, IDS_GALLERY_COLUMNS, kColumnsRange, m_nColumns) ||
        !ReadNumber(m_pDelay, IDS_GALLERY_DELAY, kDelayRange, m_nDelay))
        return false;
    m_strSubfolder = m_pSubfolder->text();
    // The subfolder may be left empty; a non-empty name must be a single path component.
    if (!m_strSubfolder.isEmpty() && !IsOneComponent(m_strSubfolder)) {
        Refuse(LoadString(IDS_GALLERY_BAD_SUBFOLDER));
        return false;
    }
    m_strIndexName = m_pIndexName->text();
    // Unlike the subfolder, the index name may never be empty.
    if (!IsOneComponent(m_strIndexName)) {
        Refuse(LoadString(IDS_GALLERY_BAD_INDEX_NAME));
        return false;
    }
    m_strIndexTitle = m_pIndexTitle->text();
    m_bImageCaption = m_pImageCaption->isChecked();
    m_bImageFile = m_pImageFile->isChecked();
    m_bImageDate = m_pImageDate->isChecked();
    m_bThumbCaption = m_pThumbCaption->isChecked();
    m_bThumbFile = m_pThumbFile->isChecked();
    m_bThumbDate = m_pThumbDate->isChecked();
    return true;
}

bool CHtmlExportImagePage::OnKillActive() {
    if (!ReadControls())
        return false;
    // The extension is whatever follows the last dot: "index.htm" gives "htm", "a.b.html" gives
    // "html", "index" gives an empty string. The comparison is case-sensitive, so "INDEX.HTM" also
    // brings up the question.
    const int dot = m_strIndexName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : m_strIndexName.mid(dot + 1);
    // Any other extension asks first; a No keeps the user on the page with nothing written.
    if (extension != QLatin1String("htm") && extension != QLatin1String("html") &&
        ShowPrompt(this, LoadString(IDS_GALLERY_INDEX_EXTENSION), LoadString(IDS_GALLERY_INDEX_EXTENSION_CAPTION),
                   PromptButtons::YesNo) != IDYES)
        return false;
    WriteToSheet();
    return true;
}

void CHtmlExportImagePage::WriteToSheet() {
    GallerySettings& s = Sheet()->m_settings;
    // In regions mode the sheet's resize, max size and quality settings are left as they were.
    if (!m_bRegions) {
        s.ResizeOptions = m_nResize;
        s.MaxSize = m_nMaxSize;
        s.Quality = m_nQuality;
    }
    s.ImagesSubfolder = m_strSubfolder.toStdString();
    s.UseCaptionForImage = m_bImageCaption;
    s.UseFileForImage = m_bImageFile;
    s.UseDateForImage = m_bImageDate;
    s.ThumbnailSize = m_nThumbnailSize;
    s.Columns = m_nColumns;
    // Index name and title pass through QuotesToBackquotes on the way into the sheet.
    s.IndexName = QuotesToBackquotes(m_strIndexName.toStdString());
    s.IndexTitle = QuotesToBackquotes(m_strIndexTitle.toStdString());
    s.UseCaptionForThumbnail = m_bThumbCaption;
    s.UseFileForThumbnail = m_bThumbFile;
    s.UseDateForThumbnail = m_bThumbDate;
    s.Delay = m_nDelay;
}

// Only the page's fields and widgets are reset; the sheet changes when the page is left. The
// Resize index 1 is the "800" entry, so ApplySizeRule then hides the custom field.
void CHtmlExportImagePage::OnReset() {
    m_bImageCaption = true;
    m_bImageFile = false;
    m_bImageDate = false;
    m_nResize = 1;
    m_nMaxSize = 800;
    m_nQuality = 70;
    m_bThumbCaption = m_bThumbFile = m_bThumbDate = false;
    m_nColumns = 3;
    m_nDelay = 3;
    m_strIndexName = QStringLiteral("index.htm");
    m_strIndexTitle = QStringLiteral("Index");
    m_nThumbnailSize = 100;
    m_strSubfolder = QStringLiteral("images");
    ShowMembers();
    ApplySizeRule();
}

void CHtmlExportImagePage::ApplySizeRule() {
    // The regions page never shows the max-size field, whatever the combo holds.
    const bool custom = !m_bRegions && m_pResize->currentIndex() == 4;
    m_pMaxSizeLabel->setVisible(custom);
    m_pMaxSize->setVisible(custom);
}

#include "moc_CHtmlExportImagePage.cpp"
