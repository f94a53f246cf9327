#pragma once

#include "publish/FlickrWizardPage.h"

#include <string>

class QProgressBar;

// "Exporting Photo To Flickr...": starts the current-picture worker when shown; its Set functions
// may be called from the worker (queued to the controls).
class CFlickrExportFileProgressPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrExportFileProgressPage();

    void OnSetActive() override;
    bool IsProgressPage() const override { return true; }
    int nextId() const override;

    void SetFilePos(int percent);
    void SetUploadStatus(const std::string& text);

    QLabel* m_file = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_fileBar = nullptr;
};
