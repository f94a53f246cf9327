/*
 * Gathers where a picture's HTML export goes and which extras come with it. The caller fills the
 * public members, including the region count and whether the export came from the organizer. exec
 * shows the members and applies the enabling rules, the click handlers keep those rules as boxes
 * change, and accept validates the entries. Only an accepted dialog creates the folder and stores
 * the overwrite choice. The folder chooser goes through a replaceable function pointer.
 */
#include "export/CExportDlg.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Opens in the documents folder with a wait cursor; the result is empty when the user cancels.
QString ChooseFolder(QWidget* parent, const QString& title) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString folder =
        QFileDialog::getExistingDirectory(parent, title, QString::fromStdString(GetDocumentsFolder()));
    QApplication::restoreOverrideCursor();
    return folder;
}

// Used by OnBrowse; SetFolderChooser swaps it out.
QString (*g_chooser)(QWidget*, const QString&) = ChooseFolder;

QCheckBox* Check(QWidget* parent, unsigned text, const char* id) {
    auto* box = new QCheckBox(LoadString(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    return box;
}

} // namespace

// For example, "page.htm" passes, while "..", "x*.jpg" and "a/b.htm" are refused.
bool IsExportFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char('/'));
}

void CExportDlg::SetFolderChooser(QString (*chooser)(QWidget*, const QString&)) {
    // Passing null brings back the default chooser.
    g_chooser = chooser ? chooser : ChooseFolder;
}

CExportDlg::CExportDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("173"));
    setWindowTitle(LoadString(IDS_EXPORT_DLG_TITLE));
    // Read when the dialog is built, so a caller can still override it before exec.
    m_bOverwrite = ReadSettingDword("Overwrite") != 0;
    m_pFolder = new QLineEdit(this);
    m_pFolder->setObjectName(QStringLiteral("1056"));
    m_pBrowse = new QPushButton(LoadString(IDS_EXPORT_BROWSE_BUTTON), this);
    m_pBrowse->setObjectName(QStringLiteral("1004"));
    m_pHtmlName = new QLineEdit(this);
    m_pHtmlName->setObjectName(QStringLiteral("1128"));
    m_pImageName = new QLineEdit(this);
    m_pImageName->setObjectName(QStringLiteral("1034"));
    m_pOverwrite = Check(this, IDS_EXPORT_OVERWRITE, "1084");
    m_pRegionsHtml = Check(this, IDS_EXPORT_REGIONS_HTML, "1117");
    m_pRegionsImages = Check(this, IDS_EXPORT_REGIONS_IMAGES, "1115");
    m_pOpenInOrganizer = Check(this, IDS_EXPORT_OPEN_IN_ORGANIZER, "1116");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadString(IDS_EXPORT_REGIONS_FOLDER), this), 0, 0, 1, 2);
    grid->addWidget(m_pFolder, 1, 0);
    grid->addWidget(m_pBrowse, 1, 1);
    grid->addWidget(new QLabel(LoadString(IDS_EXPORT_HTML_NAME), this), 2, 0, 1, 2);
    grid->addWidget(m_pHtmlName, 3, 0, 1, 2);
    grid->addWidget(new QLabel(LoadString(IDS_EXPORT_IMAGE_NAME), this), 4, 0, 1, 2);
    grid->addWidget(m_pImageName, 5, 0, 1, 2);
    grid->addWidget(m_pOverwrite, 6, 0, 1, 2);
    grid->addWidget(m_pRegionsHtml, 7, 0, 1, 2);
    grid->addWidget(m_pRegionsImages, 8, 0, 1, 2);
    grid->addWidget(m_pOpenInOrganizer, 9, 0, 1, 2);
    grid->addWidget(buttons, 10, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    setMinimumWidth(420);

    connect(buttons, &QDialogButtonBox::accepted, this, &CExportDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExportDlg::reject);
    connect(m_pBrowse, &QPushButton::clicked, this, &CExportDlg::OnBrowse);
    connect(m_pRegionsImages, &QCheckBox::clicked, this, &CExportDlg::OnOtherOptions);
    connect(m_pOpenInOrganizer, &QCheckBox::clicked, this, &CExportDlg::OnOtherOptions);
    connect(m_pRegionsHtml, &QCheckBox::clicked, this, &CExportDlg::OnRegionsHtml);
}

int CExportDlg::exec() {
    OnInitDialog();
    return QDialog::exec();
}

// With no regions, both region boxes are disabled. When the export came from the organizer, the
// region-images box and the open-in-organizer box are disabled whatever the region count.
void CExportDlg::OnInitDialog() {
    ShowMembers();
    m_pRegionsImages->setEnabled(!m_bFromOrganizer && m_nRegions > 0);
    m_pOpenInOrganizer->setEnabled(!m_bFromOrganizer);
    m_pRegionsHtml->setEnabled(m_nRegions > 0);
}

void CExportDlg::ReadControls() {
    m_strFolder = m_pFolder->text();
    m_strHtmlName = m_pHtmlName->text();
    m_strImageName = m_pImageName->text();
    m_bOverwrite = m_pOverwrite->isChecked();
    m_bRegionsHtml = m_pRegionsHtml->isChecked();
    m_bRegionsImages = m_pRegionsImages->isChecked();
    m_bOpenInOrganizer = m_pOpenInOrganizer->isChecked();
}

void CExportDlg::ShowMembers() {
    m_pFolder->setText(m_strFolder);
    m_pHtmlName->setText(m_strHtmlName);
    m_pImageName->setText(m_strImageName);
    m_pOverwrite->setChecked(m_bOverwrite);
    m_pRegionsHtml->setChecked(m_bRegionsHtml);
    m_pRegionsImages->setChecked(m_bRegionsImages);
    m_pOpenInOrganizer->setChecked(m_bOpenInOrganizer);
}

void CExportDlg::OnOtherOptions() {
    ReadControls();
    // Exporting regions as HTML stays available only while neither region images nor
    // open-in-organizer is checked and at least one region exists.
    m_pRegionsHtml->setEnabled(!m_bRegionsImages && !m_bOpenInOrganizer && m_nRegions > 0);
}

void CExportDlg::OnRegionsHtml() {
    ReadControls();
    // Checking HTML regions disables the other two. Unchecking it enables them again, except that
    // open-in-organizer stays off for an organizer export and region images stays off when there
    // are no regions.
    const bool others = !m_bRegionsHtml && !m_bFromOrganizer;
    m_pOpenInOrganizer->setEnabled(others);
    m_pRegionsImages->setEnabled(others && m_nRegions > 0);
}

void CExportDlg::OnBrowse() {
    ReadControls();
    const QString folder = g_chooser(this, LoadString(IDS_EXPORT_BROWSE_TITLE));
    if (folder.isEmpty())
        return;
    m_strFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    ShowMembers();
}

// Always returns false, so a refusal can be returned directly.
bool CExportDlg::Refuse(const QString& text, const QString& caption) {
    ShowPrompt(this, text, caption, PromptButtons::Ok);
    return false;
}

// Checks come first and side effects come last, so a refused OK neither creates a folder nor
// changes the stored overwrite choice.
void CExportDlg::accept() {
    ReadControls();
    if (m_strFolder.isEmpty()) {
        Refuse(LoadString(IDS_GALLERY_NO_DESTINATION), windowTitle());
        return;
    }
    if (m_strFolder.contains(QLatin1Char('*'))) {
        Refuse(LoadString(IDS_FOLDER_NOT_CREATED), m_strFolder);
        return;
    }
    // Both names are checked in order, and the first bad one is shown as the prompt's caption.
    for (const QString* name : {&m_strHtmlName, &m_strImageName}) {
        if (!IsExportFileName(*name)) {
            Refuse(LoadString(IDS_EXPORT_BAD_FILE), *name);
            return;
        }
    }
    // Unlike CDlgExportRegions, this dialog normalises the folder to end in '/', for example
    // "/tmp/out" to "/tmp/out/", and shows the result.
    if (!m_strFolder.endsWith(QLatin1Char('/')))
        m_strFolder += QLatin1Char('/');
    ShowMembers();
    const std::string folder = m_strFolder.toStdString();
    CreateFolderTree(folder);
    // The result of creating the folder tree is not looked at; whether the folder exists
    // afterwards is what decides.
    if (!FileExists(folder)) {
        Refuse(LoadString(IDS_FOLDER_MISSING), LoadString(IDS_FOLDER_MISSING_CAPTION));
        return;
    }
    WriteSettingDword("Overwrite", m_bOverwrite ? 1 : 0);
    QDialog::accept();
}

#include "moc_CExportDlg.cpp"
