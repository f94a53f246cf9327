/*
 * First step of the import: shows who is signed in, lets the user switch account and picks the
 * destination folder. OnSetActive fills the box from the saved import base, or from the wizard's
 * folder when there is none. ChangeUser runs the change-user query and reports any failure, and
 * OnWizardNext requires a signed-in user. OnKillActive creates the chosen folder tree and stores
 * it as both m_strFolder and m_strImportBase, and under the LastImportFolder setting, which the
 * export parameters page also writes.
 */
#include "publish/CFlickrImportLoginPage.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/CFlickrWizard.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CFlickrImportLoginPage::CFlickrImportLoginPage()
    : FlickrWizardPage(178, QStringLiteral("Import Photos from Flickr - Login - Step 1 of 5")) {
    m_status = MakeLabel(QString(), this, "1061");
    m_changeUser = MakeLink(QStringLiteral("Change User?"), QStringLiteral("Change User?"), this, "1062");
    m_signUp = MakeLink(QStringLiteral("Create a new Flickr account"),
                        QStringLiteral("Create a new Flickr account"), this, "1076");
    m_destination = new QLineEdit(this);
    m_destination->setObjectName(QStringLiteral("1056"));
    m_change = new QPushButton(QStringLiteral("Change"), this);
    m_change->setObjectName(QStringLiteral("1004"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(MakeLogo(this), 0, 0);
    grid->addWidget(m_status, 0, 1, 1, 2);
    grid->addWidget(m_changeUser, 1, 1);
    grid->addWidget(m_signUp, 1, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Destination:"), this), 2, 0);
    grid->addWidget(m_destination, 2, 1);
    grid->addWidget(m_change, 2, 2);
    grid->setRowStretch(3, 1);
    OnLinkClick(m_changeUser, this, [this] { ChangeUser(); });
    connect(m_change, &QPushButton::clicked, this, &CFlickrImportLoginPage::OnChange);
}

void CFlickrImportLoginPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    m_destination->setText(
        QString::fromStdString(sheet->m_strImportBase.empty() ? sheet->m_strFolder : sheet->m_strImportBase));
    m_status->setText(sheet->SignInStatus(sheet->m_strUserName));
    // The sign-up address is rebuilt from the session's web host on every activation.
    m_signUp->SetURL(
        QString::fromStdString(ServiceSettings::Url(sheet->m_flickr.Settings().webHost, "/signup/")));
}

void CFlickrImportLoginPage::ChangeUser() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    // The status is blanked while the query runs, then redrawn from the session's user name once
    // the query returns.
    m_status->setText(StatusText({}));
    sheet->RunQuery(CFlickrWizard::kChangeUser);
    // The sign-in result is collected right after the query. A non-empty text means a failure, and
    // it is shown only after the status line has been updated.
    const QString failure = sheet->NoteSignInResult();
    m_status->setText(sheet->SignInStatus(sheet->m_flickr.GetUserName()));
    if (!failure.isEmpty())
        ShowFailure(failure);
}

bool CFlickrImportLoginPage::OnWizardNext() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet || sheet->m_flickr.GetUserName().empty()) {
        Message(IDS_FLICKR_LOGIN_NEEDED, IDS_FLICKR_LOGIN_NEEDED_CAPTION);
        return false;
    }
    return true;
}

void CFlickrImportLoginPage::OnKillActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    std::string folder = m_destination->text().toStdString();
    // An empty box leaves the wizard's folders and the saved setting unchanged.
    if (folder.empty())
        return;
    AddTrailingSlash(folder);
    // The folder tree is created before the path is stored, so later steps get a folder that
    // exists.
    CreateFolderTree(folder);
    sheet->m_strFolder = folder;
    sheet->m_strImportBase = folder;
    // This is the same key StoreFolder writes on the export page, so both flows remember one
    // shared last folder.
    WriteSettingString("LastImportFolder", folder.c_str());
}

int CFlickrImportLoginPage::nextId() const {
    return CFlickrWizard::kImportSetPage;
}

void CFlickrImportLoginPage::OnChange() {
    const QString start = QString::fromStdString(GetDocumentsFolder());
    const QString picked =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for folder to import into:"), start);
    // Cancel returns an empty string, which leaves the destination box unchanged.
    if (picked.isEmpty())
        return;
    std::string folder = picked.toStdString();
    AddTrailingSlash(folder);
    m_destination->setText(QString::fromStdString(folder));
}

#include "moc_CFlickrImportLoginPage.cpp"
