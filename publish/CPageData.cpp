/*
 * Data page of the blog upload wizard. It lists the current provider's blogs sorted by title,
 * takes the title from the sheet's caption and the text from g_BlogText, and caps the text at
 * kMaxText code points. Leaving the page by Next or Back writes the text, the chosen blog id and
 * the account's last blog. Next also needs a non-empty title.
 */
#include "publish/CPageData.h"

#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "publish/BlogPageWidgets.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/core/BlogCollection.h"
#include "publish/core/BlogProvider.h"
#include "publish/core/ProviderFactory.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The first n characters (code points, so a pair of surrogates is never split).
QString FirstCharacters(const QString& text, int n) {
    qsizetype end = 0;
    // Counts code points, not UTF-16 units. A high surrogate followed by another unit advances by
    // two, so "a😀b" with n = 2 ends at 3 and keeps "a😀".
    for (int count = 0; end < text.size() && count < n; ++count)
        end += text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
    return text.left(end);
}

int CharacterCount(const QString& text) {
    // Counts code points as FirstCharacters does, so the limit check and the cut agree.
    return int(text.toUcs4().size());
}

} // namespace

CPageData::CPageData(CBlogUploadWizard* sheet) : m_sheet(sheet) {
    setObjectName(QString::number(IDD));
    setTitle(LoadString(IDS_BLOG_PAGE_DATA));
    m_pBlog = new QComboBox(this);
    m_pBlog->setObjectName(QString::number(IDC_BLOG));
    m_pTitle = new QLineEdit(this);
    m_pTitle->setObjectName(QString::number(IDC_TITLE));
    m_pTitle->setMaxLength(kMaxTitle);
    m_pText = new QPlainTextEdit(this);
    m_pText->setObjectName(QString::number(IDC_TEXT));
    connect(m_pText, &QPlainTextEdit::textChanged, this, &CPageData::LimitText);

    auto* head = PlainLabel(IDS_BLOG_DATA_HEAD, this);
    MakeBold(head);
    auto* fields = new QFormLayout;
    fields->addRow(LoadString(IDS_BLOG_BLOG), m_pBlog);
    fields->addRow(LoadString(IDS_BLOG_TITLE), m_pTitle);
    fields->addRow(LoadString(IDS_BLOG_TEXT), m_pText);
    auto* notes = new QHBoxLayout;
    notes->addWidget(PlainLabel(IDS_BLOG_TEXT_LIMIT, this));
    notes->addWidget(PlainLabel(IDS_BLOG_NO_HTML, this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addWidget(PlainLabel(IDS_BLOG_DATA_LINE, this));
    layout->addLayout(fields, 1);
    layout->addLayout(notes);
}

QString CPageData::TitleFromCaption(const QString& caption) {
    // Cut before the replacements, so the title stays within 70 code points. A CR LF pair becomes
    // two blanks: "a\r\nb" gives "a  b".
    QString title = FirstCharacters(caption, kMaxTitle);
    title.replace(QLatin1Char('\r'), QLatin1Char(' '));
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return title;
}

void CPageData::initializePage() {
    m_pBlog->clear();
    m_blogIds.clear();
    const auto blogs = g_pCurrentBlogProvider ? g_pCurrentBlogProvider->GetBlogs() : nullptr;
    const int count = blogs ? blogs->GetCount() : 0;
    // Only the first 100 ids are kept. A blog whose id is not among them still appears in the
    // list, carrying index 0.
    for (int i = 0; i < count && m_blogIds.size() < kMaxBlogs; ++i)
        m_blogIds << QString::fromStdString(blogs->GetBlog(i)->GetId());
    // Titles come from the service: the list shows them as plain text.
    for (int i = 0; i < count; ++i) {
        const Blog* blog = blogs->GetBlog(i);
        const int index = int(m_blogIds.indexOf(QString::fromStdString(blog->GetId())));
        m_pBlog->addItem(QString::fromStdString(blog->GetTitle()), index >= 0 ? index : 0);
    }
    // Sorting by title moves each item's data with it, so the stored index still points at the
    // item's own id.
    m_pBlog->model()->sort(0);

    const std::string account = g_pCurrentBlogProvider ? g_pCurrentBlogProvider->GetName() : std::string();
    const int last = int(m_blogIds.indexOf(QString::fromStdString(GetProviderFactory().ReadLastBlog(account))));
    // The account's last blog is found through its index. An unknown last blog falls back to index
    // 0, and a missing item to the first row.
    const int item = m_pBlog->findData(last >= 0 ? last : 0);
    m_pBlog->setCurrentIndex(item >= 0 ? item : 0);

    m_pTitle->setText(TitleFromCaption(m_sheet->m_strCaption));
    m_pText->setPlainText(QString::fromStdString(g_BlogText));
    m_pTitle->setFocus();

    // No blogs: a prompt, and Next stays disabled through isComplete.
    m_hasBlogs = count > 0;
    if (!m_hasBlogs)
        ShowPrompt(nullptr, LoadString(IDS_BLOG_NO_BLOGS), LoadString(IDS_BLOG_NO_BLOGS_CAPTION), PromptButtons::Ok);
    emit completeChanged();
}

bool CPageData::isComplete() const {
    return m_hasBlogs;
}

void CPageData::LimitText() {
    const QString text = m_pText->toPlainText();
    if (CharacterCount(text) <= kMaxText)
        return;
    // setPlainText fires textChanged again, but the text is then within the limit, so the check
    // returns at once. It also resets the cursor, which is why the cursor is moved to the end.
    m_pText->setPlainText(FirstCharacters(text, kMaxText));
    m_pText->moveCursor(QTextCursor::End);
}

bool CPageData::validatePage() {
    // The title is stored even when it is empty and Next is refused.
    g_BlogTitle = m_pTitle->text().toStdString();
    if (g_BlogTitle.empty()) {
        ShowPrompt(this, LoadString(IDS_BLOG_EMPTY_TITLE), LoadString(IDS_BLOG_EMPTY_TITLE_CAPTION), PromptButtons::Ok);
        return false;
    }
    OnKillActive();
    return true;
}

void CPageData::cleanupPage() {
    OnKillActive();
}

void CPageData::OnKillActive() {
    g_BlogText = m_pText->toPlainText().toStdString();
    // The current item's data is an index into m_blogIds. With no item, or an index out of range,
    // the id becomes empty.
    const int index = m_pBlog->currentIndex() >= 0 ? m_pBlog->currentData().toInt() : -1;
    g_BlogId = index >= 0 && index < m_blogIds.size() ? m_blogIds.at(index).toStdString() : std::string();
    if (g_pCurrentBlogProvider)
        GetProviderFactory().WriteLastBlog(g_pCurrentBlogProvider->GetName(), g_BlogId);
}

#include "moc_CPageData.cpp"
