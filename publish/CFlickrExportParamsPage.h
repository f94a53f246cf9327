#pragma once

#include "publish/FlickrWizardPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Export Photos To Flickr": the folder (or the organizer's selection), the set and the resize.
class CFlickrExportParamsPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrExportParamsPage();

    void OnSetActive() override;
    bool OnWizardNext() override;
    void OnKillActive() override;
    int nextId() const override;
    void FillSetList();
    // The selection form: the chosen files listed instead of the folder controls.
    void ShowSelectionMode();

    FlickrAccountControls* m_account = nullptr;
    QLabel* m_fromLabel = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_change = nullptr;
    CVektLinkCtrl* m_openFolder = nullptr;
    QCheckBox* m_subfolders = nullptr;
    QComboBox* m_resize = nullptr;
    QPlainTextEdit* m_selection = nullptr;

private:
    void StoreFolder();
    void OnChange();
};
