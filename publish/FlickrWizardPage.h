#pragma once

#include <QString>
#include <QWizardPage>

#include <functional>

class CFlickrWizard;
class CVektLinkCtrl;
class QComboBox;
class QLabel;
class QPushButton;

// A page of the photo-sharing wizard. The wizard calls OnSetActive each time the page is shown;
// Next runs OnWizardNext (false stays) and then OnKillActive, Back runs OnKillActive. Pages keep
// nothing of their own between activations beyond their controls.
class FlickrWizardPage : public QWizardPage {
    Q_OBJECT
public:
    explicit FlickrWizardPage(int resourceId, const QString& caption);

    virtual void OnSetActive() {}
    virtual bool OnWizardNext() { return true; }
    virtual void OnKillActive() {}
    // Progress pages run a worker while they show; Cancel stops it.
    virtual bool IsProgressPage() const { return false; }
    // Finish and error pages.
    virtual bool IsResultPage() const { return false; }
    // The page offers only Back (its list failed to load).
    bool OnlyBack() const { return m_onlyBack; }

    bool validatePage() override;
    void cleanupPage() override;
    bool isComplete() const override;

    int ResourceId() const { return m_resourceId; }

    CFlickrWizard* Sheet() const;
    // An OK message owned by the page.
    void Message(unsigned textId, unsigned captionId, const QString& arg = QString()) const;
    // An OK message with a sign-in failure's words.
    void ShowFailure(const QString& text) const;
    void SetOnlyBack(bool onlyBack);

    // "Connected as %s" or "Not logged in" in a status label.
    static QString StatusText(const std::string& userName);
    static QLabel* MakeLabel(const QString& text, QWidget* parent, const char* id = nullptr);
    static CVektLinkCtrl* MakeLink(const QString& text, const QString& tip, QWidget* parent, const char* id);
    // A bold headline label.
    static QLabel* MakeHeadline(const QString& text, QWidget* parent);
    // The service's logo in the page's corner.
    static QLabel* MakeLogo(QWidget* parent);
    // The export pages' resize list 1079: entries 0 to 3, "Do not resize original image" chosen.
    static QComboBox* MakeResizeList(QWidget* parent);
    // Runs action when a link without an address is clicked.
    static void OnLinkClick(CVektLinkCtrl* link, QObject* context, const std::function<void()>& action);

private:
    int m_resourceId;
    bool m_onlyBack = false;
};

// The account and set controls of the two export pages: status line, "Change User", the sign-up
// link, the sorted set list and "Create Set".
class FlickrAccountControls : public QObject {
    Q_OBJECT
public:
    explicit FlickrAccountControls(FlickrWizardPage* page);

    // Fills the set list from the client behind the wait dialog; a failed query keeps the entries.
    void FillSetList();
    // Signs out and in again behind the wait dialog, then refills the set list.
    void ChangeUser();
    void CreateSet();
    void ShowStatus(const std::string& userName);
    // "-1", "-2" or the id of the chosen set.
    std::string SetChoice() const;
    void AddSortedEntry(const QString& text, int data);

    QLabel* m_status = nullptr;
    CVektLinkCtrl* m_changeUser = nullptr;
    CVektLinkCtrl* m_signUp = nullptr;
    QComboBox* m_sets = nullptr;
    QPushButton* m_createSet = nullptr;

private:
    FlickrWizardPage* m_page;
};
