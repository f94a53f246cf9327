#pragma once

#include "publish/FlickrWizardPage.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// "Export Image To Flickr": title, description, tags and set of the current picture.
class CFlickrExportFileParamsPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrExportFileParamsPage();

    void OnSetActive() override;
    bool OnWizardNext() override;
    void OnKillActive() override;
    int nextId() const override;
    void FillSetList();

    FlickrAccountControls* m_account = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLineEdit* m_tags = nullptr;
    QComboBox* m_resize = nullptr;
};
