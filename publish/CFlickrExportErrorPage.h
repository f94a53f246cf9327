#pragma once

#include "publish/FlickrWizardPage.h"

// "Export Photos To Flickr - Error": the client's error code and the server's message.
class CFlickrExportErrorPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrExportErrorPage();

    void OnSetActive() override;
    bool IsResultPage() const override { return true; }
    int nextId() const override { return -1; }

    QLabel* m_headline = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_message = nullptr;

protected:
    CFlickrExportErrorPage(int resourceId, const QString& caption, const QString& headline);
};
