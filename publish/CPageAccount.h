#pragma once

#include "annotation/STDThread.h"

#include <QWizardPage>

#include <atomic>
#include <memory>

class BlogProvider;
class CBlogUploadWizard;
class CVektLinkCtrl;
class QComboBox;
class QLabel;
class QLineEdit;

// The wizard's first page: the account, its user name and password, and the login. Next stores the
// credentials through the account model and logs in on a worker; meanwhile Next is disabled, a
// "Logging in..." line shows and Cancel aborts the login. A login that lists blogs goes on to the
// data page.
class CPageAccount : public QWizardPage {
    Q_OBJECT
public:
    enum { IDD = 154, IDC_PROVIDER = 1052, IDC_USER = 1036, IDC_PASSWORD = 1126, IDC_SIGN_UP = 1042,
           IDC_JOURNAL_SIGN_UP = 1053, IDC_INTRO = 1041 };

    explicit CPageAccount(CBlogUploadWizard* sheet);
    ~CPageAccount() override;

    void initializePage() override;
    bool isComplete() const override;
    // Starts the login and stays; true once the login has found blogs.
    bool validatePage() override;

    // The selection of the account list changed: its stored credentials come into the page.
    void OnSelChangeProvider();
    bool IsLoggingIn() const { return m_loginOpen; }
    // Aborts a running login and waits for its worker while events are processed.
    void AbortLogin();

    QComboBox* m_pProvider = nullptr;
    QLineEdit* m_pUser = nullptr;
    QLineEdit* m_pPassword = nullptr;
    CVektLinkCtrl* m_pSignUp = nullptr;
    CVektLinkCtrl* m_pJournalSignUp = nullptr;
    QLabel* m_pBusy = nullptr;

private:
    // The login of one account, off the user-interface thread.
    class LoginThread : public STDThread {
    public:
        int Run() override;
        int Stop() override;
        std::shared_ptr<BlogProvider> m_provider;
        std::atomic<bool> m_cancel{false};
        CPageAccount* m_pPage = nullptr;
        unsigned m_run = 0;
    };

    void StartLogin();
    // User-interface thread: the worker's result arrived.
    void OnLoginEnded(unsigned run, bool connected);
    // Joins the ended worker and clears the busy state.
    void EndLogin();
    // The message of a failed login or of an account without blogs; otherwise on to the data page.
    void ReportLogin(bool connected);
    void SetBusy(bool busy);
    CBlogUploadWizard* Sheet() const { return m_sheet; }

    CBlogUploadWizard* m_sheet;
    LoginThread m_login;
    bool m_loginOpen = false;
    bool m_loggedIn = false;
};
