#pragma once

#include "publish/FlickrWizardPage.h"

// "Export Photos To Flickr - Finished": the headline, and the link to the photos' edit page.
class CFlickrExportSucceedPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrExportSucceedPage();

    void OnSetActive() override;
    bool IsResultPage() const override { return true; }
    int nextId() const override { return -1; }

    QLabel* m_headline = nullptr;
    CVektLinkCtrl* m_view = nullptr;

protected:
    CFlickrExportSucceedPage(int resourceId, const QString& caption, const QString& headline,
                             const QString& where, const QString& view);
};
