/*
 * Collects the title, description, tags, target set and resize choice for one picture, and moves
 * them between the controls and the wizard's shared fields. OnSetActive fills the controls from
 * the wizard, and falls back to the caption stored with the picture when no description is kept
 * yet. OnWizardNext will not advance until the Flickr session has a user name. OnKillActive writes
 * the edits back, so the wizard's fields hold what was last typed. The account status, change-user
 * and sign-up links, set list and create-set button all come from FlickrAccountControls.
 */
#include "publish/CFlickrExportFileParamsPage.h"

#include "annotation/CQuillNote.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/CFlickrWizard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

CFlickrExportFileParamsPage::CFlickrExportFileParamsPage()
    : FlickrWizardPage(217, QStringLiteral("Export Image To Flickr")) {
    // The account helper supplies the status label, both links, the set list and the create-set
    // button placed in the grid below.
    m_account = new FlickrAccountControls(this);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("1037"));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("1058"));
    m_tags = new QLineEdit(this);
    m_tags->setObjectName(QStringLiteral("1059"));
    m_resize = MakeResizeList(this);
    // A single picture is never resized here; the disabled list still supplies m_nSizeChoice in
    // OnKillActive.
    m_resize->setEnabled(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(MakeLogo(this), 0, 0);
    grid->addWidget(m_account->m_status, 0, 1, 1, 2);
    grid->addWidget(m_account->m_changeUser, 1, 1);
    grid->addWidget(m_account->m_signUp, 1, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Describe your image for Flickr (optional):"), this), 2, 0, 1, 3);
    grid->addWidget(MakeLabel(QStringLiteral("Title:"), this), 3, 0);
    grid->addWidget(m_title, 3, 1, 1, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Description:"), this), 4, 0);
    grid->addWidget(m_description, 4, 1, 1, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Tags:"), this), 5, 0);
    grid->addWidget(m_tags, 5, 1, 1, 2);
    grid->addWidget(MakeLabel(QStringLiteral("To Flickr set:"), this), 6, 0);
    grid->addWidget(m_account->m_sets, 6, 1);
    grid->addWidget(m_account->m_createSet, 6, 2);
    grid->addWidget(MakeLabel(QStringLiteral("Resize image:"), this), 7, 0);
    grid->addWidget(m_resize, 7, 1);
}

void CFlickrExportFileParamsPage::OnSetActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    m_account->ShowStatus(sheet->m_strUserName);
    FillSetList();
    m_title->setText(QString::fromStdString(sheet->m_strTitle));
    // A description already kept in the wizard wins. Only when it is empty is the picture's own
    // caption loaded from its file, and a failed load or a missing caption leaves the box empty.
    std::string description = sheet->m_strDescription;
    if (description.empty()) {
        CQuillNote note;
        CaptionInfo caption;
        if (note.LoadFromFile(sheet->m_strFilePath, false) && note.GetCaption(caption))
            description = caption.text;
    }
    m_description->setPlainText(QString::fromStdString(description));
    m_tags->setText(QString::fromStdString(sheet->m_strTags));
}

void CFlickrExportFileParamsPage::FillSetList() {
    m_account->FillSetList();
}

bool CFlickrExportFileParamsPage::OnWizardNext() {
    CFlickrWizard* sheet = Sheet();
    // Next is blocked with a message while the session has no user name, and also when the page is
    // not inside a wizard.
    if (!sheet || sheet->m_flickr.GetUserName().empty()) {
        Message(IDS_FLICKR_LOGIN_NEEDED, IDS_FLICKR_LOGIN_NEEDED_CAPTION);
        return false;
    }
    return true;
}

void CFlickrExportFileParamsPage::OnKillActive() {
    CFlickrWizard* sheet = Sheet();
    if (!sheet)
        return;
    // Runs whenever the page is left, so the wizard's fields always hold the latest edits and
    // OnSetActive shows them again on a later visit.
    sheet->m_strSetId = m_account->SetChoice();
    // The list is fixed at "Do not resize original image": the picture goes as it is.
    sheet->m_nSizeChoice = std::int8_t(m_resize->currentData().toInt());
    sheet->m_strTitle = m_title->text().toStdString();
    sheet->m_strDescription = m_description->toPlainText().toStdString();
    sheet->m_strTags = m_tags->text().toStdString();
}

int CFlickrExportFileParamsPage::nextId() const {
    // Always continues to the single-picture progress page; nothing here branches on the user's
    // input.
    return CFlickrWizard::kExportFileProgressPage;
}

#include "moc_CFlickrExportFileParamsPage.cpp"
