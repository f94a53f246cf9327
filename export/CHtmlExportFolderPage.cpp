/*
 * Collects the folder wizard's source, destination and run flags. Page fields sit between the
 * widgets and the sheet's shared settings: initializePage loads them from the sheet, ShowMembers
 * pushes them into the widgets, ReadControls pulls them back, and WriteToSheet stores them. When
 * the wizard carries a file list, the source widgets are hidden once and a read-only list takes
 * their place (list mode). validatePage checks the input before writing it, while OnKillActive
 * writes without checks. The folder dialog goes through a replaceable function pointer.
 */
#include "export/CHtmlExportFolderPage.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "app/widgets/DialogResults.h"
#include "export/CExportFolderWizard.h"
#include "export/CHtmlExportCompletePage.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Opens in the documents folder; a cancelled dialog returns an empty string, which every caller
// treats as "keep the old value".
QString ChooseFolder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString::fromStdString(GetDocumentsFolder()));
}

// One pointer at file scope, shared by every instance of the page; it stays set until
// SetFolderChooser changes it again.
QString (*g_chooser)(QWidget*, const QString&) = ChooseFolder;

std::string Std(const QString& text) {
    return text.toStdString();
}

// Adds one trailing slash: "/pics" becomes "/pics/", "/pics/" is left as it is, and "" stays empty
// so the empty-field checks in validatePage still fire.
QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QCheckBox* Check(QWidget* parent, unsigned text, const char* id) {
    auto* box = new QCheckBox(LoadString(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    return box;
}

} // namespace

void CHtmlExportFolderPage::SetFolderChooser(QString (*chooser)(QWidget*, const QString&)) {
    // Passing null restores the real folder dialog.
    g_chooser = chooser ? chooser : ChooseFolder;
}

CHtmlExportFolderPage::CHtmlExportFolderPage() {
    setObjectName(QStringLiteral("231"));
    setTitle(LoadString(IDS_GALLERY_PAGE_FOLDER));
    m_pFromLabel = new QLabel(LoadString(IDS_GALLERY_FROM_FOLDER), this);
    m_pFromLabel->setObjectName(QStringLiteral("1120"));
    m_pSource = new QLineEdit(this);
    m_pSource->setObjectName(QStringLiteral("1137"));
    m_pSourceBrowse = new QPushButton(LoadString(IDS_GALLERY_CHANGE), this);
    m_pSourceBrowse->setObjectName(QStringLiteral("1086"));
    m_pOpenSource = new CVektLinkCtrl(this);
    m_pOpenSource->setObjectName(QStringLiteral("1087"));
    m_pSubfolders = Check(this, IDS_GALLERY_INCLUDE_SUBFOLDERS, "1064");
    auto* toLabel = new QLabel(LoadString(IDS_GALLERY_TO_FOLDER), this);
    m_pDestination = new QLineEdit(this);
    m_pDestination->setObjectName(QStringLiteral("1130"));
    m_pDestinationBrowse = new QPushButton(LoadString(IDS_GALLERY_CHANGE), this);
    m_pDestinationBrowse->setObjectName(QStringLiteral("1144"));
    m_pTagged = Check(this, IDS_GALLERY_ONLY_TAGGED, "1089");
    m_pOverwrite = Check(this, IDS_GALLERY_OVERWRITE_NO_PROMPT, "1084");
    m_pMatte = Check(this, IDS_GALLERY_AUTO_MATTE, "1091");
    m_pSkip = Check(this, IDS_GALLERY_SKIP_STEPS, "1139");
    m_pRemember = Check(this, IDS_GALLERY_REMEMBER, "1103");
    m_pList = new QPlainTextEdit(this);
    m_pList->setObjectName(QStringLiteral("1145"));
    m_pList->setReadOnly(true);
    m_pList->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pList->hide();
    auto* note = new QLabel(LoadString(IDS_GALLERY_DISK_NOTE), this);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pFromLabel, 0, 0, 1, 3);
    grid->addWidget(m_pSource, 1, 0, 1, 2);
    grid->addWidget(m_pSourceBrowse, 1, 2);
    // The list covers the same cells as the source edit, its browse button, the subfolder box and
    // the open link; it is shown only in list mode, where those widgets are hidden.
    grid->addWidget(m_pList, 1, 0, 2, 3);
    grid->addWidget(m_pSubfolders, 2, 0);
    grid->addWidget(m_pOpenSource, 2, 1, Qt::AlignRight);
    grid->addWidget(toLabel, 3, 0, 1, 3);
    grid->addWidget(m_pDestination, 4, 0, 1, 2);
    grid->addWidget(m_pDestinationBrowse, 4, 2);
    grid->addWidget(m_pTagged, 5, 0, 1, 3);
    grid->addWidget(m_pOverwrite, 6, 0, 1, 3);
    grid->addWidget(m_pMatte, 7, 0, 1, 3);
    grid->addWidget(m_pSkip, 8, 0, 1, 3);
    grid->addWidget(m_pRemember, 9, 0, 1, 3);
    grid->addWidget(note, 10, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(11, 1);

    connect(m_pSourceBrowse, &QPushButton::clicked, this, &CHtmlExportFolderPage::OnBrowseSource);
    connect(m_pDestinationBrowse, &QPushButton::clicked, this, &CHtmlExportFolderPage::OnBrowseDestination);
    connect(m_pSource, &QLineEdit::textEdited, this, &CHtmlExportFolderPage::OnSourceEdited);
    connect(m_pOpenSource, &CVektLinkCtrl::notify, this, [this](int code, int& value) {
        if (code != CVektLinkCtrl::NM_BEFORE_OPEN)
            return;
        value = 0; // the control opens web addresses only
        // Reads the widgets first, so the link opens the folder currently typed rather than the
        // last stored one; an empty field opens nothing.
        ReadControls();
        if (!m_strSource.isEmpty())
            OpenWithDesktop(QUrl::fromLocalFile(m_strSource));
    });
}

CExportFolderWizard* CHtmlExportFolderPage::Wizard() const {
    // Assumes the page sits in a CExportFolderWizard; the cast is not checked.
    return static_cast<CExportFolderWizard*>(wizard());
}

void CHtmlExportFolderPage::OnInitDialog() {
    m_pOpenSource->SetURL(QString());
    m_pOpenSource->SetLinkText(LoadString(IDS_GALLERY_OPEN_THIS_FOLDER));
    m_pOpenSource->SetToolTipText(LoadString(IDS_GALLERY_OPEN_THIS_FOLDER));
    Sheet()->ShowResetButton(true);
    const GallerySettings& s = Sheet()->m_settings;
    // Without a file list the page stays in folder mode and the rest of the setup is skipped.
    if (!Wizard()->HasFileList())
        return;
    m_pFromLabel->setText(
        LoadString(s.sourceKind == GallerySettings::Album ? IDS_GALLERY_ALBUM_CONTENT : IDS_GALLERY_SELECTED_FILES));
    for (QWidget* w : {static_cast<QWidget*>(m_pSource), static_cast<QWidget*>(m_pSourceBrowse),
                       static_cast<QWidget*>(m_pOpenSource), static_cast<QWidget*>(m_pSubfolders),
                       static_cast<QWidget*>(m_pTagged)})
        w->hide();
    QStringList paths;
    for (const std::string& path : *s.fileList)
        paths << QString::fromStdString(path);
    // Paths are joined one per line; the list is display only and is never read back.
    m_pList->setPlainText(paths.join(QStringLiteral("\r\n")));
    m_pList->show();
    m_pList->setFocus();
    // Set only here and never cleared, so once the page enters list mode it stays there for the
    // wizard's lifetime.
    m_bListMode = true;
}

void CHtmlExportFolderPage::initializePage() {
    // The widget setup runs on the first visit only; later visits just reload the values.
    if (!m_bInitialised) {
        OnInitDialog();
        m_bInitialised = true;
    }
    Sheet()->ShowResetButton(true);
    GallerySettings& s = Sheet()->m_settings;
    // Every visit overwrites the fields from the sheet, so typing that never reached WriteToSheet
    // is lost when the page is shown again.
    m_strSource = QString::fromStdString(s.SourceFolder);
    m_strDestination = QString::fromStdString(Sheet()->GetDestination(true));
    m_bSubfolders = s.SourceSubfoldersFlag;
    m_bTagged = s.TaggedFlag;
    m_bOverwrite = s.OverwriteFlag;
    m_bMatte = s.MatteAutoResizeFlag;
    m_bSkip = s.SkipFlag;
    m_bRemember = s.Remember;
    ShowMembers();
}

void CHtmlExportFolderPage::ReadControls() {
    m_strSource = m_pSource->text();
    m_strDestination = m_pDestination->text();
    m_bSubfolders = m_pSubfolders->isChecked();
    m_bTagged = m_pTagged->isChecked();
    m_bOverwrite = m_pOverwrite->isChecked();
    m_bMatte = m_pMatte->isChecked();
    m_bSkip = m_pSkip->isChecked();
    m_bRemember = m_pRemember->isChecked();
}

void CHtmlExportFolderPage::ShowMembers() {
    m_pSource->setText(m_strSource);
    m_pDestination->setText(m_strDestination);
    m_pSubfolders->setChecked(m_bSubfolders);
    m_pTagged->setChecked(m_bTagged);
    m_pOverwrite->setChecked(m_bOverwrite);
    m_pMatte->setChecked(m_bMatte);
    m_pSkip->setChecked(m_bSkip);
    m_pRemember->setChecked(m_bRemember);
}

void CHtmlExportFolderPage::WriteToSheet() {
    GallerySettings& s = Sheet()->m_settings;
    s.SourceFolder = Std(m_strSource);
    // The destination is handed to the wizard instead of being written straight into the settings,
    // unlike the other fields. The source is written even in list mode.
    Wizard()->SetDestination(Std(m_strDestination));
    s.SourceSubfoldersFlag = m_bSubfolders;
    s.TaggedFlag = m_bTagged;
    s.OverwriteFlag = m_bOverwrite;
    s.MatteAutoResizeFlag = m_bMatte;
    s.SkipFlag = m_bSkip;
    s.Remember = m_bRemember;
}

bool CHtmlExportFolderPage::SameFolders() const {
    // Identical text counts as the same folder without touching the disk.
    if (m_strSource == m_strDestination)
        return true;
    struct stat a {};
    struct stat b {};
    // Otherwise the two paths match only if both exist and share device and inode, which catches
    // the same folder reached under two spellings; if either stat fails the answer is "different".
    return ::stat(Std(m_strSource).c_str(), &a) == 0 && ::stat(Std(m_strDestination).c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool CHtmlExportFolderPage::validatePage() {
    ReadControls();
    // Both paths are normalised first, so "/a" and "/a/" compare as equal text in SameFolders.
    m_strSource = WithSlash(m_strSource);
    m_strDestination = WithSlash(m_strDestination);
    if (!m_bListMode && m_strSource.isEmpty()) {
        Refuse(LoadString(IDS_GALLERY_NO_SOURCE));
        return false;
    }
    if (m_strDestination.isEmpty()) {
        Refuse(LoadString(IDS_GALLERY_NO_DESTINATION));
        return false;
    }
    // Puts the normalised text, with its slashes, back into the edits before any prompt appears.
    ShowMembers();
    // Only an explicit Yes goes on; in list mode no source folder is compared.
    if (!m_bListMode && SameFolders() &&
        ShowPrompt(window(), LoadString(IDS_GALLERY_SAME_FOLDERS), LoadString(IDS_GALLERY_SAME_FOLDERS_CAPTION),
                   PromptButtons::YesNo) != IDYES)
        return false;
    // The settings are written before the wizard's source check, so a failed check leaves them
    // stored while the page stays open.
    WriteToSheet();
    if (!m_bListMode && !Wizard()->ValidateSourceFolder(window()))
        return false;
    return true;
}

int CHtmlExportFolderPage::nextId() const {
    // Reads the checkbox directly, so ticking it changes the route at once: straight to the
    // progress page instead of page 1.
    return m_pSkip->isChecked() ? Sheet()->ProgressPageId() : 1;
}

bool CHtmlExportFolderPage::OnKillActive() {
    ReadControls();
    // Unlike validatePage, the source gets its slash only outside list mode, and nothing is
    // checked; leaving the page always succeeds.
    if (!m_bListMode)
        m_strSource = WithSlash(m_strSource);
    m_strDestination = WithSlash(m_strDestination);
    WriteToSheet();
    return true;
}

void CHtmlExportFolderPage::OnReset() {
    // Reads the widgets first so the Remember box keeps its current state, because it is the one
    // flag not reset here and ShowMembers writes every field back.
    ReadControls();
    m_strSource = QString::fromStdString(GetCurrentPictureFolder());
    m_strDestination = QString::fromStdString(Wizard()->GetResetDestination());
    m_bSubfolders = false;
    m_bTagged = true;
    m_bOverwrite = false;
    m_bMatte = true;
    m_bSkip = false;
    ShowMembers();
}

void CHtmlExportFolderPage::AutoDestination() {
    // In list mode, or with Remember ticked, a destination the user set is never replaced.
    if (m_bListMode || m_bRemember)
        return;
    m_strDestination = QString::fromStdString(GallerySettings::AutomaticDestination(Std(m_strSource)));
}

void CHtmlExportFolderPage::OnBrowseSource() {
    // The other fields are read before the dialog opens, so edits made there survive the
    // ShowMembers that follows.
    ReadControls();
    const QString folder = g_chooser(this, LoadString(IDS_GALLERY_BROWSE_SOURCE));
    if (folder.isEmpty())
        return;
    m_strSource = WithSlash(folder);
    // The destination is derived after the new source is stored, so it follows the chosen folder.
    AutoDestination();
    ShowMembers();
}

void CHtmlExportFolderPage::OnBrowseDestination() {
    ReadControls();
    const QString folder = g_chooser(this, LoadString(IDS_GALLERY_BROWSE_DESTINATION));
    if (folder.isEmpty())
        return;
    m_strDestination = WithSlash(folder);
    ShowMembers();
}

void CHtmlExportFolderPage::OnSourceEdited() {
    // textEdited fires only for typing by the user, not for setText, so the setText calls here and
    // in ShowMembers do not call this handler again.
    ReadControls();
    AutoDestination();
    m_pDestination->setText(m_strDestination); // the source keeps its cursor
}

#include "moc_CHtmlExportFolderPage.cpp"
