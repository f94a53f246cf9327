#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QPushButton;

// Leads the user through the service's authorization: "Authorize..." opens the authorization page
// in the browser (https addresses only) and becomes "Complete Authorization", whose press ends the
// dialog with OK. Cancel, Escape and the close box end it with Cancel.
class CFlickrAuthorizationDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFlickrAuthorizationDlg(QWidget* parent = nullptr);

    std::string m_strUrl;

private:
    void OnAuthorize();

    QPushButton* m_authorize = nullptr;
};

// The client's authorization callback: runs the dialog on the user-interface thread (from any
// thread) and returns true when it ended with OK.
bool ShowFlickrAuthorization(void* userData, const std::string& url);
