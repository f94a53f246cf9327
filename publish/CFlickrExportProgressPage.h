#pragma once

#include "publish/FlickrWizardPage.h"

#include <QImage>

#include <string>

class QProgressBar;

// "Exporting Photos To Flickr...": starts the folder-export worker when shown. The Show and Set
// functions may be called from the worker: they reach the controls by queued calls, and the preview
// is decoded on the caller's thread at 100 by 100 pixels.
class CFlickrExportProgressPage : public FlickrWizardPage {
    Q_OBJECT
public:
    CFlickrExportProgressPage();

    void OnSetActive() override;
    bool IsProgressPage() const override { return true; }
    int nextId() const override;

    void ShowCurrentFile(const std::string& path);
    void ShowFileCount(int done, int total);
    void SetFilePos(int percent);
    void SetUploadStatus(const std::string& text);
    // The preview's rectangle for a picture of that size: fitted into 100 by 100 at (200, 200).
    static QRect PreviewRect(int width, int height);

    QLabel* m_file = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_fileBar = nullptr;
    QProgressBar* m_overallBar = nullptr;
    QImage m_preview;

protected:
    void paintEvent(QPaintEvent* e) override;
};
