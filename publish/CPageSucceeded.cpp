/*
 * Shows a successful publication. On activation it looks up the blog the post went to, shows its
 * address as a link, and records that address and the account name in the wizard's result. A help
 * link and a note appear only for the account whose name matches the classic service's. The help
 * link opens a shipped local help file at a fixed section through the desktop, not through the
 * link control.
 */
#include "publish/CPageSucceeded.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "index/ShippedFiles.h"
#include "platform/FileNames.h"
#include "publish/BlogPageWidgets.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BlogProvider.h"
#include "publish/core/BlogServiceLinks.h"

#include <QFile>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr const char* kHelpFile = "plumavista_help.htm";

} // namespace

CPageSucceeded::CPageSucceeded(CBlogUploadWizard* sheet) : m_sheet(sheet) {
    setObjectName(QString::number(IDD));
    setTitle(LoadString(IDS_BLOG_PAGE_SUCCEEDED));
    setFinalPage(true);
    m_pHead = PlainLabel(IDS_BLOG_PUBLISHED, this);
    m_pHead->setObjectName(QString::number(IDC_HEAD));
    m_pBlogLink = new CVektLinkCtrl(this);
    m_pBlogLink->setObjectName(QString::number(IDC_BLOG_LINK));
    m_pHelpLink = new CVektLinkCtrl(this);
    m_pHelpLink->setObjectName(QString::number(IDC_HELP_LINK));
    m_pNote = PlainLabel(IDS_BLOG_EDITING_NOTE, this);
    m_pNote->setObjectName(QString::number(IDC_NOTE));

    OpenOnlyWebLinks(m_pBlogLink);
    // The help page is a local file with an anchor, which the link itself does not open.
    connect(m_pHelpLink, &CVektLinkCtrl::notify, this, [this](int code, int& value) {
        // Only the notification sent before opening is handled; other codes are left unanswered.
        if (code != CVektLinkCtrl::NM_BEFORE_OPEN)
            return;
        value = 0;
        OpenHelp();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pHead);
    layout->addWidget(PlainLabel(IDS_BLOG_ON_YOUR_BLOG, this));
    layout->addWidget(PlainLabel(IDS_BLOG_VIEW_OR_MODIFY, this));
    layout->addWidget(m_pBlogLink, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(m_pHelpLink, 0, Qt::AlignLeft);
    layout->addWidget(m_pNote);
}

void CPageSucceeded::initializePage() {
    // Without a provider or a blog list the link gets an empty address; an id missing from the
    // list falls back to the blog at index 0.
    const auto blogs = g_pCurrentBlogProvider ? g_pCurrentBlogProvider->GetBlogs() : nullptr;
    const Blog* blog = blogs ? blogs->FindBlog(g_BlogId) : nullptr;
    if (blogs && !blog)
        blog = blogs->GetBlog(0); // the blog the worker published to
    const QString url = blog ? QString::fromStdString(blog->GetUrl()) : QString();
    m_pBlogLink->SetURL(url);
    m_pBlogLink->SetToolTipText(url);
    m_pBlogLink->SetLinkText(LoadString(IDS_BLOG_VIEW_LINK));
    m_sheet->m_result.url = url;

    const std::string account = g_pCurrentBlogProvider ? g_pCurrentBlogProvider->GetName() : std::string();
    m_sheet->m_result.accountName = QString::fromStdString(account);

    // The help link and the note show only when the provider's name is non-empty and equals the
    // classic account's name.
    const bool classic = !account.empty() && account == BlogServiceLinks::ClassicAccountName();
    m_pHelpLink->SetURL(HelpUrl().toString());
    m_pHelpLink->SetLinkText(LoadString(IDS_BLOG_HELP_LINK));
    m_pHelpLink->SetToolTipText(LoadString(IDS_BLOG_HELP_TIP));
    m_pHelpLink->setVisible(classic);
    m_pNote->setVisible(classic);

    MakeBold(m_pHead);
}

QUrl CPageSucceeded::HelpUrl() {
    const std::string page = FindShippedFile(kHelpFile);
    // A missing help file gives an empty URL, which the link still receives and OpenHelp ignores.
    if (page.empty())
        return {};
    QUrl url = QUrl::fromLocalFile(platform::PathText(page));
    url.setFragment(QString::fromLatin1(kHelpAnchor));
    return url;
}

void CPageSucceeded::OpenHelp() {
    const QUrl url = HelpUrl();
    if (!url.isEmpty())
        OpenWithDesktop(url);
}

#include "moc_CPageSucceeded.cpp"
