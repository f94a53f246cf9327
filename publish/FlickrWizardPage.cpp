/*
 * Maps QWizard's hooks onto the page callbacks and builds the controls the pages share.
 * FlickrAccountControls keeps a page's account and set controls, and reaches the client through
 * Sheet(). Its queries run behind the wizard's wait dialog, and its set list stores indexes into
 * the client's sets, -1 for "Not in set" and -2 for a new set.
 */
#include "publish/FlickrWizardPage.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/CFlickrWizard.h"
#include "publish/CNewSetDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

FlickrWizardPage::FlickrWizardPage(int resourceId, const QString& caption) : m_resourceId(resourceId) {
    setObjectName(QString::number(resourceId));
    setTitle(caption);
}

CFlickrWizard* FlickrWizardPage::Sheet() const {
    // Null when the page is not in a CFlickrWizard, which every caller checks.
    return qobject_cast<CFlickrWizard*>(wizard());
}

bool FlickrWizardPage::validatePage() {
    // When OnWizardNext refuses, the page stays and OnKillActive is not run.
    if (!OnWizardNext())
        return false;
    OnKillActive();
    return true;
}

void FlickrWizardPage::cleanupPage() {
    OnKillActive();
}

bool FlickrWizardPage::isComplete() const {
    // False disables Next and Finish, both while a progress page runs and when only Back is
    // offered.
    return !m_onlyBack && !IsProgressPage();
}

void FlickrWizardPage::Message(unsigned textId, unsigned captionId, const QString& arg) const {
    // A null arg loads the text as it is; any other arg, even an empty one, is formatted in.
    const QString text = arg.isNull() ? LoadString(textId) : FormatString(textId, arg);
    ShowPrompt(const_cast<FlickrWizardPage*>(this), text, LoadString(captionId), PromptButtons::Ok);
}

void FlickrWizardPage::ShowFailure(const QString& text) const {
    ShowPrompt(const_cast<FlickrWizardPage*>(this), text, LoadString(IDS_FLICKR_SIGN_IN_FAILED),
               PromptButtons::Ok);
}

void FlickrWizardPage::SetOnlyBack(bool onlyBack) {
    m_onlyBack = onlyBack;
    // completeChanged makes the wizard ask isComplete again and update its buttons.
    emit completeChanged();
}

QString FlickrWizardPage::StatusText(const std::string& userName) {
    if (userName.empty())
        return QStringLiteral("Not logged in");
    return QStringLiteral("Connected as %1").arg(QString::fromStdString(userName));
}

QLabel* FlickrWizardPage::MakeLabel(const QString& text, QWidget* parent, const char* id) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Texts from the service are shown as they are.
    label->setTextFormat(Qt::PlainText);
    if (id)
        label->setObjectName(QString::fromLatin1(id));
    return label;
}

CVektLinkCtrl* FlickrWizardPage::MakeLink(const QString& text, const QString& tip, QWidget* parent,
                                          const char* id) {
    auto* link = new CVektLinkCtrl(parent);
    link->setObjectName(QString::fromLatin1(id));
    link->SetLinkText(text);
    link->SetToolTipText(tip);
    return link;
}

QLabel* FlickrWizardPage::MakeHeadline(const QString& text, QWidget* parent) {
    // Every headline gets the object name "1047".
    QLabel* label = MakeLabel(text, parent, "1047");
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QLabel* FlickrWizardPage::MakeLogo(QWidget* parent) {
    // The logo is drawn at run time: two 24-pixel discs on a transparent 96x40 pixmap.
    QPixmap logo(96, 40);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 99, 220));
    painter.drawEllipse(QRect(22, 8, 24, 24));
    painter.setBrush(QColor(255, 0, 132));
    painter.drawEllipse(QRect(50, 8, 24, 24));
    painter.end();
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("207"));
    label->setPixmap(logo);
    return label;
}

QComboBox* FlickrWizardPage::MakeResizeList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QStringLiteral("1079"));
    const char* entries[] = {"Do not resize original image", "800 pixels", "1280 pixels", "1600 pixels"};
    for (int i = 0; i < 4; ++i)
        list->addItem(QString::fromLatin1(entries[i]), i);
    list->setCurrentIndex(0);
    return list;
}

void FlickrWizardPage::OnLinkClick(CVektLinkCtrl* link, QObject* context,
                                   const std::function<void()>& action) {
    // Only the NM_BEFORE_OPEN notification runs action; other codes and the int& argument are
    // ignored.
    QObject::connect(link, &CVektLinkCtrl::notify, context, [action](int code, int&) {
        if (code == CVektLinkCtrl::NM_BEFORE_OPEN)
            action();
    });
}

// ---- account and set controls ------------------------------------------------------------------

FlickrAccountControls::FlickrAccountControls(FlickrWizardPage* page) : QObject(page), m_page(page) {
    m_status = FlickrWizardPage::MakeLabel(QString(), page, "1061");
    m_changeUser = FlickrWizardPage::MakeLink(QStringLiteral("Change User"), QStringLiteral("Change User"),
                                              page, "1062");
    m_signUp = FlickrWizardPage::MakeLink(QStringLiteral("Create a new Flickr account"),
                                          QStringLiteral("Create a new Flickr account"), page, "1076");
    m_sets = new QComboBox(page);
    m_sets->setObjectName(QStringLiteral("1073"));
    m_createSet = new QPushButton(QStringLiteral("Create Set"), page);
    m_createSet->setObjectName(QStringLiteral("1072"));
    FlickrWizardPage::OnLinkClick(m_changeUser, this, [this] { ChangeUser(); });
    connect(m_createSet, &QPushButton::clicked, this, &FlickrAccountControls::CreateSet);
}

void FlickrAccountControls::ShowStatus(const std::string& userName) {
    CFlickrWizard* sheet = m_page->Sheet();
    // The wizard's status text is used when there is one, else the plain StatusText.
    m_status->setText(sheet ? sheet->SignInStatus(userName) : FlickrWizardPage::StatusText(userName));
    if (sheet) {
        const ServiceHost& web = sheet->m_flickr.Settings().webHost;
        // The sign-up address is the service's web host with "/signup/".
        m_signUp->SetURL(QString::fromStdString(ServiceSettings::Url(web, "/signup/")));
    }
}

void FlickrAccountControls::AddSortedEntry(const QString& text, int data) {
    int at = 0;
    // Entries are compared with localeAwareCompare, and a new entry goes after equal ones, so
    // equal titles keep the order they were added in.
    while (at < m_sets->count() && QString::localeAwareCompare(m_sets->itemText(at), text) <= 0)
        ++at;
    m_sets->insertItem(at, text, data);
}

void FlickrAccountControls::FillSetList() {
    CFlickrWizard* sheet = m_page->Sheet();
    // A failed query returns before clear, so the old entries stay.
    if (!sheet || !sheet->RunQuery(CFlickrWizard::kSetList))
        return;
    m_sets->clear();
    for (int i = 0; i < sheet->m_flickr.GetSetCount(); ++i) {
        const FlickrPhotoSet set = sheet->m_flickr.GetSetAt(i);
        AddSortedEntry(
            QStringLiteral("%1 (%2 photos)").arg(QString::fromStdString(set.title)).arg(set.photoCount), i);
    }
    // "Not in set" is sorted in with the sets and chosen by default.
    AddSortedEntry(QStringLiteral("Not in set"), -1);
    m_sets->setCurrentIndex(m_sets->findData(-1));
}

void FlickrAccountControls::ChangeUser() {
    CFlickrWizard* sheet = m_page->Sheet();
    if (!sheet)
        return;
    // The page's OnKillActive runs before the new sign-in starts.
    m_page->OnKillActive();
    // The status reads "Not logged in" while the sign-in query runs.
    m_status->setText(FlickrWizardPage::StatusText({}));
    sheet->RunQuery(CFlickrWizard::kChangeUser);
    const QString failure = sheet->NoteSignInResult();
    ShowStatus(sheet->m_flickr.GetUserName());
    if (!failure.isEmpty()) {
        m_page->ShowFailure(failure);
        return; // no set list to ask for
    }
    // Only a sign-in without failure asks for the new user's sets.
    FillSetList();
}

void FlickrAccountControls::CreateSet() {
    CFlickrWizard* sheet = m_page->Sheet();
    CNewSetDialog dialog(m_page);
    if (dialog.exec() != QDialog::Accepted || !sheet)
        return;
    // The new set is shown with data -2 and chosen. Its title and description wait in the wizard
    // until the upload creates it.
    AddSortedEntry(QStringLiteral("%1 (new set)").arg(QString::fromStdString(dialog.m_strTitle)), -2);
    m_sets->setCurrentIndex(m_sets->findData(-2));
    sheet->m_strNewSetTitle = dialog.m_strTitle;
    sheet->m_strNewSetDescription = dialog.m_strDescription;
}

std::string FlickrAccountControls::SetChoice() const {
    const int index = m_sets->currentIndex();
    // No selection counts as "Not in set".
    if (index < 0)
        return "-1";
    const int data = m_sets->itemData(index).toInt();
    if (data == -1)
        return "-1";
    if (data == -2)
        return "-2";
    CFlickrWizard* sheet = m_page->Sheet();
    // Otherwise the data indexes the client's sets and gives that set's id; without the wizard the
    // answer is "-1".
    return sheet ? sheet->m_flickr.GetSetAt(data).id : std::string("-1");
}

#include "moc_FlickrWizardPage.cpp"
