#pragma once

#include <QString>
#include <QStringList>
#include <QWizardPage>

class CBlogUploadWizard;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The wizard's second page: the blog of the account, the title (from the picture's caption) and the
// text of the post. Leaving it, by Next or Back, keeps the text and the chosen blog for the upload.
class CPageData : public QWizardPage {
    Q_OBJECT
public:
    enum { IDD = 156, IDC_BLOG = 1040, IDC_TITLE = 1037, IDC_TEXT = 1127 };
    static constexpr int kMaxTitle = 70;
    static constexpr int kMaxText = 10000;
    static constexpr int kMaxBlogs = 100;

    explicit CPageData(CBlogUploadWizard* sheet);

    void initializePage() override;
    bool isComplete() const override;
    bool validatePage() override;
    // Back: the text and the blog are kept as on Next.
    void cleanupPage() override;

    // The caption's first 70 characters with each CR and LF made a blank.
    static QString TitleFromCaption(const QString& caption);

    QComboBox* m_pBlog = nullptr;
    QLineEdit* m_pTitle = nullptr;
    QPlainTextEdit* m_pText = nullptr;
    // The ids of the account's blogs (at most 100); each list item carries an index into it.
    QStringList m_blogIds;

private:
    void OnKillActive();
    void LimitText();

    CBlogUploadWizard* m_sheet;
    bool m_hasBlogs = false;
};
