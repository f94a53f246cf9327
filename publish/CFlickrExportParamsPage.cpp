/*
 * Chooses what a multi-photo export sends: either a folder, optionally with its subfolders, or the
 * files already selected in the wizard, together with the target set and the resize choice. When
 * the wizard holds a selection, ShowSelectionMode swaps the folder controls for a read-only list
 * of the paths. OnWizardNext checks the sign-in and, in folder mode, that FolderHasJpeg finds
 * pictures in the folder. OnKillActive and StoreFolder copy the choices into the wizard and
 * remember the folder in settings.
 */
#include "publish/CFlickrExportParamsPage.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/CFlickrWizard.h"
#include "publish/FlickrWizardFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

CFlickrExportParamsPage::CFlickrExportParamsPage() : FlickrWizardPage(200, QStringLiteral("Export Photos To Flickr")) {
    m_account = new FlickrAccountControls(this);
    m_fromLabel = MakeLabel(QStringLiteral("From folder:"), this, "1120");
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("1056"));
    m_change = new QPushButton(QStringLiteral("Change"), this);
    m_change->setObjectName(QStringLiteral("1004"));
    m_openFolder = MakeLink(QStringLiteral("Open this folder in Explorer"), QStringLiteral("Open this folder in Explorer"),
                            this, "1071");
    m_subfolders = new QCheckBox(QStringLiteral("Include subfolders"), this);
    m_subfolders->setObjectName(QStringLiteral("1064"));
    m_resize = MakeResizeList(this);
    m_selection = new QPlainTextEdit(this);
    m_selection->setObjectName(QStringLiteral("1145"));
    m_selection->setReadOnly(true);
    // The list starts hidden; ShowSelectionMode shows it in place of the folder row when the
    // wizard has a selection.
    m_selection->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(MakeLogo(this), 0, 0);
    grid->addWidget(m_account->m_status, 0, 1, 1, 2);
    grid->addWidget(m_account->m_changeUser, 1, 1);
    grid->addWidget(m_account->m_signUp, 1, 2);
    grid->addWidget(m_fromLabel, 2, 0);
    grid->addWidget(m_folder, 2, 1);
    grid->addWidget(m_change, 2, 2);
    grid->addWidget(m_selection, 3, 0, 1, 3);
    grid->addWidget(m_openFolder, 4, 1);
    grid->addWidget(m_subfolders, 5, 1);
    grid->addWidget(MakeLabel(QStringLiteral("To Flickr set:"), this), 6, 0);
    grid->addWidget(m_account->m_sets, 6, 1);
    grid->addWidget(m_account->m_createSet, 6, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Resize image:"), this), 7, 0);
    grid->addWidget(m_resize, 7, 1);
    grid->setRowStretch(8, 1);

    connect(m_change, &QPushButton::clicked, this, &CFlickrExportParamsPage::OnChange);
    // An empty folder box does nothing; otherwise the typed path, as it stands, is opened with the
    // desktop's handler.
    OnLinkClick(m_openFolder, this, [this] {
        if (!m_folder->text().isEmpty())
            OpenWithDesktop(QUrl::fromLocalFile(m_folder->text()));
    });
}

void CFlickrExportParamsPage::ShowSelectionMode() {
    CFlickrWizard* sheet = Sheet();
    // Without a selection the folder controls are left exactly as they are.
    if (!sheet || !sheet->HasSelection())
        return;
    m_fromLabel->setText(QStringLiteral("Selected files:"));
    // These widgets are only hidden. Nothing in this page shows them again, so the page stays in
    // selection form from then on.
    for (QWidget* w : std::initializer_list<QWidget*>{m_folder, m_change, m_openFolder, m_subfolders})
        w->hide();
    QStringList lines;
    for (const std::string& path : sheet->m_selection)
        lines << QString::fromStdString(path);
    // Each path goes on its own line; for example, two selected files a.jpg and b.jpg become
    // "a.jpg\r\nb.jpg".
    m_selection->setPlainText(lines.join(QStringLiteral("\r\n")));
    m_selection->show();
    m_selection->setFocus();
}

void CFlickrExportParamsPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    if (sheet->HasSelection() && !m_selection->isVisible())
        ShowSelectionMode();
    // The folder box is filled even in selection form, where it is hidden and StoreFolder is not
    // called.
    m_folder->setText(QString::fromStdString(sheet->m_strFolder));
    m_subfolders->setChecked(sheet->m_bIncludeSubfolders);
    m_account->ShowStatus(sheet->m_strUserName);
    FillSetList();
}

void CFlickrExportParamsPage::FillSetList() {
    m_account->FillSetList();
}

void CFlickrExportParamsPage::StoreFolder() {
    CFlickrWizard* sheet = Sheet();
    // AddTrailingSlash is applied only to a non-empty path; an empty box is stored and saved as an
    // empty string.
    std::string folder = m_folder->text().toStdString();
    if (!folder.empty())
        AddTrailingSlash(folder);
    sheet->m_strFolder = folder;
    sheet->m_bIncludeSubfolders = m_subfolders->isChecked();
    WriteSettingString("LastImportFolder", folder.c_str());
}

bool CFlickrExportParamsPage::OnWizardNext() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return false;
    if (sheet->m_flickr.GetUserName().empty()) {
        Message(IDS_FLICKR_LOGIN_NEEDED, IDS_FLICKR_LOGIN_NEEDED_CAPTION);
        return false;
    }
    // A selection skips the folder check, because its files were already chosen.
    if (sheet->HasSelection())
        return true;
    // The folder is stored before the check, so FolderHasJpeg sees the normalized path and the
    // subfolder flag. A refused folder still stays stored and saved.
    StoreFolder();
    if (FolderHasJpeg(sheet->m_strFolder, sheet->m_bIncludeSubfolders))
        return true;
    Message(IDS_GALLERY_NO_JPEG, IDS_GALLERY_WRONG_FOLDER, QString::fromStdString(sheet->m_strFolder));
    return false;
}

void CFlickrExportParamsPage::OnKillActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    // Folder values are written back only in folder mode, so a selection leaves the wizard's
    // folder untouched.
    if (!sheet->HasSelection())
        StoreFolder();
    sheet->m_strSetId = m_account->SetChoice();
    // The resize entry's data is narrowed to int8_t; its values come from MakeResizeList.
    sheet->m_nSizeChoice = std::int8_t(m_resize->currentData().toInt());
}

int CFlickrExportParamsPage::nextId() const {
    return CFlickrWizard::kExportProgressPage;
}

void CFlickrExportParamsPage::OnChange() {
    const QString start = QString::fromStdString(GetDocumentsFolder());
    // Browsing starts in the documents folder, not at the typed path. Cancel returns an empty
    // string, which leaves the box as it was.
    const QString picked = QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for folder to export:"), start);
    if (picked.isEmpty())
        return;
    std::string folder = picked.toStdString();
    AddTrailingSlash(folder);
    m_folder->setText(QString::fromStdString(folder));
}

#include "moc_CFlickrExportParamsPage.cpp"
