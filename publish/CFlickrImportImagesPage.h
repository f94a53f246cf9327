#pragma once

#include "publish/FlickrWizardPage.h"

class CSelectImagesWnd;
class QPushButton;

// "Import Photos from Flickr - Choose Pictures": the photos of the chosen set in a multiple-choice
// picker whose pictures arrive on its download worker.
class CFlickrImportImagesPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrImportImagesPage();

    void OnSetActive() override;
    bool OnWizardNext() override;
    void OnKillActive() override;
    int nextId() const override;

    CVektLinkCtrl* m_setLink = nullptr;
    CSelectImagesWnd* m_picker = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_unselectAll = nullptr;
};
