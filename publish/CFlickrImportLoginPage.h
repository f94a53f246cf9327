#pragma once

#include "publish/FlickrWizardPage.h"

class QLineEdit;
class QPushButton;

// "Import Photos from Flickr - Login": the account and the destination folder.
class CFlickrImportLoginPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrImportLoginPage();

    void OnSetActive() override;
    bool OnWizardNext() override;
    void OnKillActive() override;
    int nextId() const override;
    // "Change User?": signs out and in again; a failed sign-in is told with its reason.
    void ChangeUser();

    QLabel* m_status = nullptr;
    CVektLinkCtrl* m_changeUser = nullptr;
    CVektLinkCtrl* m_signUp = nullptr;
    QLineEdit* m_destination = nullptr;
    QPushButton* m_change = nullptr;

private:
    void OnChange();
};
