#pragma once

#include "publish/FlickrWizardPage.h"

#include <string>

class QProgressBar;

// "Downloading Files": starts the import worker when shown; its Show and Set functions may be
// called from the worker (queued to the controls). The worker's done call presses Next only while
// this page shows, so the finish page is reached once.
class CFlickrImportProgressPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrImportProgressPage();

    void OnSetActive() override;
    bool IsProgressPage() const override { return true; }
    int nextId() const override;

    void ShowCurrentFile(const std::string& name);
    void ShowFileCount(int done, int total);
    void SetFilePos(int percent);
    // WM_FLICKR_IMPORT_DONE, posted by the worker after its last photo.
    void PostImportDone();
    void OnImportDone();

    QLabel* m_file = nullptr;
    QLabel* m_count = nullptr;
    QProgressBar* m_fileBar = nullptr;
    QProgressBar* m_overallBar = nullptr;
};
