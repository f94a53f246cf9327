#pragma once

#include "publish/FlickrWizardPage.h"

class QRadioButton;

// "Choose Desired Flickr Operation": export the current picture, export pictures or import.
class CFlickrOperationPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrOperationPage();

    int nextId() const override;

    QRadioButton* m_exportCurrent = nullptr;
    QRadioButton* m_exportImages = nullptr;
    QRadioButton* m_importImages = nullptr;
};
