#pragma once

#include <QUrl>
#include <QWizardPage>

class CBlogUploadWizard;
class CVektLinkCtrl;
class QLabel;

// The finished page: a link to the blog that received the post and, for the classic blog service's
// account, a help link and a note on editing the posts. Cancel is disabled here.
class CPageSucceeded : public QWizardPage {
    Q_OBJECT
public:
    enum { IDD = 160, IDC_HEAD = 1047, IDC_BLOG_LINK = 1129, IDC_HELP_LINK = 1051, IDC_NOTE = 1054 };
    // The help page's section on editing published posts.
    static constexpr const char* kHelpAnchor = "editing-blog-posts";

    explicit CPageSucceeded(CBlogUploadWizard* sheet);

    void initializePage() override;
    // The shipped help page at the section; empty when the page is missing.
    static QUrl HelpUrl();
    int nextId() const override { return -1; }

    QLabel* m_pHead = nullptr;
    CVektLinkCtrl* m_pBlogLink = nullptr;
    CVektLinkCtrl* m_pHelpLink = nullptr;
    QLabel* m_pNote = nullptr;

private:
    void OpenHelp();

    CBlogUploadWizard* m_sheet;
};
