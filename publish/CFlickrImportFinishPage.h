#pragma once

#include "publish/FlickrWizardPage.h"

// "Import Photos from Flickr - Finished": links to the destination in the organizer, to the first
// imported picture in the editor and to the folder on the desktop.
class CFlickrImportFinishPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrImportFinishPage();

    void OnSetActive() override;
    bool IsResultPage() const override { return true; }
    int nextId() const override { return -1; }

    CVektLinkCtrl* m_organizer = nullptr;
    CVektLinkCtrl* m_firstFile = nullptr;
    CVektLinkCtrl* m_folder = nullptr;
};
