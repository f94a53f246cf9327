#pragma once

#include "publish/CFlickrWExportFileThread.h"
#include "publish/CFlickrWExportThread.h"
#include "publish/CFlickrWImportThread.h"
#include "publish/core/Flickr.h"

#include <QWizard>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CFlickrExportErrorPage;
class CFlickrExportFileFinishPage;
class CFlickrExportFileParamsPage;
class CFlickrExportFileProgressPage;
class CFlickrExportParamsPage;
class CFlickrExportProgressPage;
class CFlickrExportSucceedPage;
class CFlickrImportErrorPage;
class CFlickrImportFinishPage;
class CFlickrImportImagesPage;
class CFlickrImportLoginPage;
class CFlickrImportProgressPage;
class CFlickrImportSetPage;
class CFlickrOperationPage;
class FlickrWizardPage;

// The photo-sharing wizard: exports a folder, an organizer selection or the current picture to the
// service and imports photos of a set into a folder. It owns the one service client that its pages,
// the wait dialog's query thread and its three workers use one at a time, the members the pages
// fill, and the workers. It signs in after it is shown, behind the wait dialog; no service call
// runs on the user-interface thread. Its workers reach the pages only by queued calls, so stopping
// a worker from the user-interface thread never waits on that thread.
class CFlickrWizard : public QWizard {
    Q_OBJECT
public:
    // Page ids: the order in which the full mode adds them.
    enum PageId {
        kOperationPage = 0,
        kExportParamsPage = 1,
        kExportProgressPage = 2,
        kExportSucceedPage = 3,
        kExportErrorPage = 4,
        kImportLoginPage = 5,
        kImportSetPage = 6,
        kImportImagesPage = 7,
        kImportProgressPage = 8,
        kImportFinishPage = 9,
        kImportErrorPage = 10,
        kExportFileParamsPage = 11,
        kExportFileProgressPage = 12,
        kExportFileFinishPage = 13,
    };
    // Worker kinds of ShowResultPage.
    enum WorkerKind { kFolderExport = 0, kFileExport = 1, kImport = 2 };
    // Queries of the wait dialog; 0 and 4 sign in (4 signs out first), the others are the lists.
    enum QueryKind { kSignIn = 0, kSetList = 1, kNotInSet = 2, kSetPhotos = 3, kChangeUser = 4 };
    static constexpr int kMaxImport = 1000;

    // Mode 1 adds the four pages of the current-picture export, any other mode all fourteen.
    CFlickrWizard(const QString& caption, QWidget* parent, int startPage, int mode);
    ~CFlickrWizard() override;

    // Drops the operation and export pages; the import login page comes first.
    void SetImportOnly();
    // Drops the operation page; the export page comes first.
    void StartAtExportParams();
    // From a worker's thread: shows the finish page of the kind on a non-zero result, else its
    // error page. Ignored once the progress page is no longer shown.
    void ShowResultPage(int kind, int result);

    void StartExportWorker();
    void StartExportFileWorker();
    void StartImportWorker();
    // Stops the worker of a progress page and waits for its thread; the client stays usable.
    void StopWorker(int pageId);
    bool IsWorkerRunning() const;

    void AddSelectedIndex(int index);
    // The wait dialog's queries; each runs on the dialog's thread.
    bool LoadSetList();
    bool LoadPhotosNotInSet();
    bool LoadSetPhotos();
    bool SignIn(bool changeUser);
    // After a sign-in query, on the user-interface thread: keeps the words for its failure (empty when
    // signed in, or when the user gave up) and returns them.
    QString NoteSignInResult();
    // "Connected as ..." or "Not logged in", with the last sign-in's failure under it.
    QString SignInStatus(const std::string& userName) const;
    // Runs a query behind the wait dialog; false when it failed or was cancelled.
    bool RunQuery(int kind);
    void OpenFolderInOrganizer();

    // Worker bodies: 1 when the work was done, 0 otherwise.
    int ExportPhotos();
    int ExportCurrentPhoto();
    int ImportPhotos();

    // Set from the user-interface thread to end the client's exchange (within ~100 ms).
    std::atomic<bool>& CancelFlag() { return m_cancel; }
    bool HasSelection() const { return !m_selection.empty(); }
    bool IsFileMode() const { return m_mode == 1; }
    FlickrWizardPage* Page(int id) const;

    Flickr m_flickr;
    std::string m_strFilePath;
    std::string m_strTitle;
    std::string m_strDescription;
    std::string m_strTags;
    std::string m_strUserName;
    std::vector<std::string> m_selection;
    std::string m_strFolder;
    // The import destination chosen on the login page; the set page's subfolder goes below it.
    std::string m_strImportBase;
    std::string m_strSetId = "-1";
    std::vector<int> m_photosToImport;
    std::string m_strFirstDownloadedFile;
    bool m_bIncludeSubfolders = false;
    std::string m_strNewSetTitle;
    std::string m_strNewSetDescription;
    std::int8_t m_nSizeChoice = 0;

    CFlickrOperationPage* m_pOperationPage = nullptr;
    CFlickrExportParamsPage* m_pExportParamsPage = nullptr;
    CFlickrExportProgressPage* m_pExportProgressPage = nullptr;
    CFlickrExportSucceedPage* m_pExportSucceedPage = nullptr;
    CFlickrExportErrorPage* m_pExportErrorPage = nullptr;
    CFlickrImportLoginPage* m_pImportLoginPage = nullptr;
    CFlickrImportSetPage* m_pImportSetPage = nullptr;
    CFlickrImportImagesPage* m_pImportImagesPage = nullptr;
    CFlickrImportProgressPage* m_pImportProgressPage = nullptr;
    CFlickrImportFinishPage* m_pImportFinishPage = nullptr;
    CFlickrImportErrorPage* m_pImportErrorPage = nullptr;
    CFlickrExportFileParamsPage* m_pExportFileParamsPage = nullptr;
    CFlickrExportFileProgressPage* m_pExportFileProgressPage = nullptr;
    CFlickrExportFileFinishPage* m_pExportFileFinishPage = nullptr;

    // Where the progress pages go when their worker ends (read by their nextId).
    int m_nResultPage = -1;

    void reject() override;
    // Every page takes the least size of the largest before the first shows: the window holds them all.
    void setVisible(bool visible) override;
    // Ends the run from a page (the closing links of the import's finish page).
    void EndWizard(int result) { done(result); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void InitClient();
    void Activate(int id);
    void UpdateButtons(int id);
    // The address recorded for uploads: the edit address, else the upload page of the service.
    std::string UploadHistoryUrl(bool currentPicture) const;
    // The set step after an upload; false when the client's error flag is set.
    void AddToSet();
    void AddUploadRow(const std::string& path, const std::string& url, const std::string& error, int result);
    // A stop point of a worker body: true when the body must end.
    bool MustStop(const STDThread& worker) const;
    void PostMessage(const QString& text, const QString& caption, bool owned);
    void RemoveUploadCopies();

    int m_mode = 0;
    bool m_started = false;
    QString m_strSignInFailure;
    // Signed in (or refused): the pages may fill themselves.
    bool m_ready = false;
    bool m_querying = false;
    std::atomic<bool> m_cancel{false};
    std::mutex m_copiesLock;
    std::vector<std::string> m_uploadCopies;
    CFlickrWExportThread m_exportThread;
    CFlickrWExportFileThread m_exportFileThread;
    CFlickrWImportThread m_importThread;
};
