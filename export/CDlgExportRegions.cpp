/*
 * Gathers the folder and options for exporting regions. The caller sets the public members, then
 * exec copies them into the controls, and accept copies the controls back before the checks.
 * ReadControls and ShowMembers are the two directions of that copy. The open-in-organizer and HTML
 * boxes each disable the other when clicked.
 */
#include "export/CDlgExportRegions.h"

#include "app/document/DocumentPrompts.h"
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

// Makes a check box with its text from the string table and the given id as its object name.
QCheckBox* Check(QWidget* parent, unsigned text, const char* id) {
    auto* box = new QCheckBox(LoadString(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    return box;
}

} // namespace

CDlgExportRegions::CDlgExportRegions(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("350"));
    setWindowTitle(LoadString(IDS_EXPORT_REGIONS_DLG_TITLE));
    m_pFolder = new QLineEdit(this);
    m_pFolder->setObjectName(QStringLiteral("1145"));
    m_pBrowse = new QPushButton(LoadString(IDS_EXPORT_BROWSE_BUTTON), this);
    m_pBrowse->setObjectName(QStringLiteral("1042"));
    m_pOpenInOrganizer = Check(this, IDS_EXPORT_OPEN_IN_ORGANIZER, "1115");
    m_pOverwrite = Check(this, IDS_EXPORT_REGIONS_OVERWRITE, "1116");
    m_pHtml = Check(this, IDS_EXPORT_REGIONS_HTML, "1117");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(LoadString(IDS_EXPORT_REGIONS_FOLDER), this), 0, 0, 1, 2);
    grid->addWidget(m_pFolder, 1, 0);
    grid->addWidget(m_pBrowse, 1, 1);
    grid->addWidget(m_pOpenInOrganizer, 2, 0, 1, 2);
    grid->addWidget(m_pOverwrite, 3, 0, 1, 2);
    grid->addWidget(m_pHtml, 4, 0, 1, 2);
    grid->addWidget(buttons, 5, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    setMinimumWidth(420);

    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgExportRegions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgExportRegions::reject);
    connect(m_pBrowse, &QPushButton::clicked, this, &CDlgExportRegions::OnBrowse);
    // Each toggle first updates the members, then disables the other box while its own is checked,
    // which keeps the two choices apart.
    connect(m_pOpenInOrganizer, &QCheckBox::clicked, this, [this] {
        ReadControls();
        m_pHtml->setEnabled(!m_bOpenInOrganizer);
    });
    connect(m_pHtml, &QCheckBox::clicked, this, [this] {
        ReadControls();
        m_pOpenInOrganizer->setEnabled(!m_bHtml);
    });
    connect(m_pOverwrite, &QCheckBox::clicked, this, [this] { ReadControls(); });
}

// Copies the members into the controls first, so values the caller set after construction are what
// the user sees.
int CDlgExportRegions::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CDlgExportRegions::OnInitDialog() {
    ShowMembers();
}

void CDlgExportRegions::ReadControls() {
    m_strFolder = m_pFolder->text();
    m_bOpenInOrganizer = m_pOpenInOrganizer->isChecked();
    m_bOverwrite = m_pOverwrite->isChecked();
    m_bHtml = m_pHtml->isChecked();
}

void CDlgExportRegions::ShowMembers() {
    m_pFolder->setText(m_strFolder);
    m_pOpenInOrganizer->setChecked(m_bOpenInOrganizer);
    m_pOverwrite->setChecked(m_bOverwrite);
    m_pHtml->setChecked(m_bHtml);
}

// Reads the controls first so that ShowMembers afterwards does not undo edits the user has not yet
// confirmed.
void CDlgExportRegions::OnBrowse() {
    ReadControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString folder =
        QFileDialog::getExistingDirectory(nullptr, LoadString(IDS_EXPORT_REGIONS_BROWSE));
    QApplication::restoreOverrideCursor();
    if (folder.isEmpty())
        return;
    // For example, "/home/a/pics" becomes "/home/a/pics/", while a path that already ends in '/'
    // is kept as it is.
    m_strFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    ShowMembers();
}

// An empty folder or one containing '*' shows a prompt and leaves the dialog open. Any other text
// is accepted exactly as typed, with no slash added.
void CDlgExportRegions::accept() {
    ReadControls();
    if (m_strFolder.isEmpty()) {
        ShowPrompt(this, LoadString(IDS_GALLERY_NO_DESTINATION), windowTitle(), PromptButtons::Ok);
        return;
    }
    if (m_strFolder.contains(QLatin1Char('*'))) {
        ShowPrompt(this, LoadString(IDS_FOLDER_NOT_CREATED), m_strFolder, PromptButtons::Ok);
        return;
    }
    QDialog::accept();
}

#include "moc_CDlgExportRegions.cpp"
