#pragma once

#include <QDialog>
#include <QString>

class BrowserControl;
class CVektLinkCtrl;
class QLineEdit;

// Asks for the characters of the blog service's challenge picture. The caller sets the prompt (the
// address of the service's page that removes word verification) and the picture, runs DoModal and
// reads the typed word, which is kept after Cancel too. Texts from the web are shown as plain text
// and the link opens only http(s) addresses.
class CWordVerificationDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 165, IDC_LINK = 1129, IDC_WORD = 1048 };

    explicit CWordVerificationDlg(QWidget* parent = nullptr);

    int DoModal();
    // Shows the picture and sets up the link (DoModal calls it first).
    void OnInitDialog();

    QString m_strPrompt;
    QString m_strWord;
    QString m_strPicture; // local picture file; empty: none could be loaded

    BrowserControl* Browser() const { return m_browser; }
    CVektLinkCtrl* Link() const { return m_link; }
    QLineEdit* WordEdit() const { return m_word; }

public slots:
    void accept() override;
    void reject() override;

private:
    BrowserControl* m_browser = nullptr;
    CVektLinkCtrl* m_link = nullptr;
    QLineEdit* m_word = nullptr;
};
