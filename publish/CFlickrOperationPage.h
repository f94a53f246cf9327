#pragma once

#include "publish/FlickrWizardPage.h"

class QRadioButton;

// "Choose Desired Flickr Operation": export the current picture, export pictures or import.
class CFlickrOperationPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrOperationPage();

    // Without an open picture there is no current image to export: that choice is not offered.
    void initializePage() override;
    int nextId() const override;

    QRadioButton* m_exportCurrent = nullptr;
    QRadioButton* m_exportImages = nullptr;
    QRadioButton* m_importImages = nullptr;
};
