// The photo-sharing wizard's worker bodies: they run on the workers' threads, use the sheet's client
// alone while they run, and reach the pages only through their queued Show and Set functions.

#include "annotation/CQuillNote.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/StringTable.h"
#include "app/widgets/FormatText.h"
#include "index/CFilesDB.h"
#include "platform/HTTPRequest.h"
#include "platform/ThreadHandover.h"
#include "publish/CFlickrExportFileProgressPage.h"
#include "publish/CFlickrExportProgressPage.h"
#include "publish/CFlickrImportProgressPage.h"
#include "publish/CFlickrWizard.h"
#include "publish/FlickrWizardFiles.h"
#include "publish/core/ServiceSettings.h"

#include <QMetaObject>

#include <cstdio>

namespace {

const char* const kService = "Flickr";
const char* const kUploadAction = "Share To Flickr";
const char* const kDownloadAction = "Downloaded From Flickr";
constexpr int kResultUploaded = 0;
constexpr int kResultUploadFailed = 4;
constexpr int kResultDownloaded = 5;
constexpr int kKindUpload = 2;
constexpr int kKindDownload = 1;

// The caption text of the picture's note, or an empty string when the note does not load from the
// file or has no caption. Folder uploads pass it as the picture's description.
std::string CaptionOf(const std::string& path) {
    CQuillNote note;
    CaptionInfo caption;
    if (!note.LoadFromFile(path, false) || !note.GetCaption(caption))
        return {};
    return caption.text;
}

// The import's download progress callback. The opaque pointer is the import page, set as the
// request's progress data, so each percent goes to that page's file bar.
void ForwardDownloadProgress(void* page, int percent) {
    static_cast<CFlickrImportProgressPage*>(page)->SetFilePos(percent);
}

} // namespace

// Checked after each step of a worker. An error recorded by the client ends the work just as a
// stop request of the given thread does.
bool CFlickrWizard::MustStop(const STDThread& worker) const {
    return m_flickr.HasError() || worker.IsStopRequested();
}

// Workers show no prompts themselves, so the prompt is queued onto this wizard's thread. With
// owned it gets the wizard as parent; otherwise it has none.
void CFlickrWizard::PostMessage(const QString& text, const QString& caption, bool owned) {
    platform::PostTo(this, [this, text, caption, owned] {
        ShowPrompt(owned ? this : nullptr, text, caption, PromptButtons::Ok);
    });
}

// The address kept in upload history rows, tried in order: the client's edit address, then (only
// for the current picture) the size-0 address of the client's first photo, then the service's web
// host. Host H with port 8080 gives H:8080/services/upload/; port 0 leaves out the colon and the
// port.
std::string CFlickrWizard::UploadHistoryUrl(bool currentPicture) const {
    std::string url = m_flickr.GetEditUrl();
    if (url.empty() && currentPicture)
        url = m_flickr.GetPhotoAt(0).GetSizeUrl(0);
    if (url.empty()) {
        const ServiceHost& web = m_flickr.Settings().webHost;
        url = web.host + (web.port ? ":" + std::to_string(web.port) : std::string()) + "/services/upload/";
    }
    return url;
}

void CFlickrWizard::AddUploadRow(const std::string& path, const std::string& url, const std::string& error,
                                 int result) {
    GetFilesDB().AddHistory(path, kUploadAction, kService, url, {}, error, result, kKindUpload, 0, 0);
}

// Puts the last uploaded photo into the chosen set. Id -1 means no set. Id -2 means a new set,
// created around that photo; the new set's id then replaces -2, so later uploads of the run are
// added to it. If the creation fails the id stays -2, and the next upload tries again.
void CFlickrWizard::AddToSet() {
    if (m_strSetId == "-1")
        return;
    if (m_strSetId == "-2") {
        if (m_flickr.CreateSet(m_strNewSetTitle, m_strNewSetDescription, m_flickr.GetLastPhotoId()))
            m_strSetId = m_flickr.GetNewSetId();
        return;
    }
    m_flickr.AddPhotoToSet(m_flickr.GetLastPhotoId(), m_strSetId);
}

// Deletes the resized copies the uploads left behind. It takes the same lock the export workers
// hold while recording a copy; the cleared list makes a second call do nothing.
void CFlickrWizard::RemoveUploadCopies() {
    std::lock_guard<std::mutex> guard(m_copiesLock);
    for (const std::string& copy : m_uploadCopies)
        std::remove(copy.c_str());
    m_uploadCopies.clear();
}

int CFlickrWizard::ExportPhotos() {
    CFlickrExportProgressPage* page = m_pExportProgressPage;
    if (!page)
        return 0;
    page->ShowCurrentFile("Preparing file list...");
    std::vector<std::string> files;
    if (HasSelection()) {
        files = m_selection;
    } else if (!CollectJpegFiles(m_strFolder, m_bIncludeSubfolders, files,
                                 [page](int n) { page->SetFilePos(n % 99); })) {
        PostMessage(LoadString(IDS_GALLERY_FILE_LIST_FAILED), LoadString(IDS_GALLERY_ERROR), false);
        page->ShowCurrentFile({});
        page->ShowFileCount(0, 100);
        return 0;
    }
    if (files.empty()) {
        PostMessage(FormatString(IDS_GALLERY_NO_JPEG, QString::fromStdString(m_strFolder)),
                    LoadString(IDS_GALLERY_WRONG_FOLDER), false);
        page->ShowCurrentFile({});
        page->ShowFileCount(0, 100);
        return 0;
    }
    page->SetUploadStatus(m_flickr.GetUploadStatus());
    if (MustStop(m_exportThread))
        return 0;
    // One history address serves the whole run, taken before any upload.
    const std::string url = UploadHistoryUrl(false);
    const int total = int(files.size());
    for (int i = 0; i < total; ++i) {
        const std::string& path = files[std::size_t(i)];
        // ResizeForUpload returns the path itself when it makes no copy. Only a distinct copy is
        // recorded, so RemoveUploadCopies never deletes the user's picture.
        const std::string upload = ResizeForUpload(path, m_nSizeChoice);
        if (upload != path) {
            std::lock_guard<std::mutex> guard(m_copiesLock);
            m_uploadCopies.push_back(upload);
        }
        page->ShowCurrentFile(path);
        // The count is of files already done: the first picture shows 0 of total.
        page->ShowFileCount(i, total);
        // The last photo id before this upload shows below whether the service took the picture
        // although the call failed.
        const std::string before = m_flickr.GetLastPhotoId();
        if (!m_flickr.Upload(upload, {}, CaptionOf(path), {})) {
            // A failure caused by a stop request ends the run with no history row and no message.
            if (m_exportThread.IsStopRequested())
                return 0;
            AddUploadRow(path, url, LoadString(IDS_FLICKR_ERROR).toStdString(), kResultUploadFailed);
            PostMessage(FormatString(IDS_FLICKR_UPLOAD_FAILED, QString::fromStdString(upload)),
                        LoadString(IDS_FLICKR_ERROR), false);
            // A picture the service took (only its notes failed) is on the service all the same: it
            // also gets the uploaded row and joins the set.
            if (m_flickr.GetLastPhotoId() != before && !m_flickr.GetLastPhotoId().empty()) {
                AddUploadRow(path, url, {}, kResultUploaded);
                AddToSet();
            }
            if (MustStop(m_exportThread))
                return 0;
            continue;
        }
        page->SetUploadStatus(m_flickr.GetUploadStatus());
        // An error the client records after a successful call writes a failed row and ends the
        // whole export. A failed call, by contrast, only moves on to the next file.
        if (m_flickr.HasError()) {
            AddUploadRow(path, url, {}, kResultUploadFailed);
            return 0;
        }
        if (MustStop(m_exportThread))
            return 0;
        AddUploadRow(path, url, {}, kResultUploaded);
        AddToSet();
        if (MustStop(m_exportThread))
            return 0;
    }
    page->ShowFileCount(total, total);
    return 1;
}

int CFlickrWizard::ExportCurrentPhoto() {
    CFlickrExportFileProgressPage* page = m_pExportFileProgressPage;
    if (!page)
        return 0;
    page->SetUploadStatus(m_flickr.GetUploadStatus());
    if (MustStop(m_exportFileThread))
        return 0;
    // True lets the address fall back to the first photo's size-0 address.
    const std::string url = UploadHistoryUrl(true);
    const std::string upload = ResizeForUpload(m_strFilePath, m_nSizeChoice);
    if (upload != m_strFilePath) {
        std::lock_guard<std::mutex> guard(m_copiesLock);
        m_uploadCopies.push_back(upload);
    }
    if (!m_flickr.Upload(upload, m_strTitle, m_strDescription, m_strTags)) {
        if (m_exportFileThread.IsStopRequested())
            return 0;
        AddUploadRow(m_strFilePath, url, LoadString(IDS_FLICKR_ERROR).toStdString(), kResultUploadFailed);
        PostMessage(FormatString(IDS_FLICKR_UPLOAD_FAILED, QString::fromStdString(upload)),
                    LoadString(IDS_FLICKR_ERROR), false);
        return 0;
    }
    page->SetUploadStatus(m_flickr.GetUploadStatus());
    if (m_flickr.HasError()) {
        AddUploadRow(m_strFilePath, url, {}, kResultUploadFailed);
        return 0;
    }
    if (MustStop(m_exportFileThread))
        return 0;
    AddUploadRow(m_strFilePath, url, {}, kResultUploaded);
    AddToSet();
    if (MustStop(m_exportFileThread))
        return 0;
    return 1;
}

int CFlickrWizard::ImportPhotos() {
    CFlickrImportProgressPage* page = m_pImportProgressPage;
    if (!page)
        return 0;
    const int count = int(m_photosToImport.size());
    bool haveFirst = false;
    for (int i = 0; i < count; ++i) {
        // m_photosToImport holds indices into the client's photo list.
        FlickrPhoto photo = m_flickr.GetPhotoAt(m_photosToImport[std::size_t(i)]);
        if (MustStop(m_importThread))
            return 0;
        std::string path;
        std::string name;
        const bool created = CreateImportFile(m_strFolder, PhotoNameComponent(photo.title), path, name);
        // When no file could be created, the failure message still names the picture by its title
        // plus .jpg.
        const std::string shown = created ? name : PhotoNameComponent(photo.title) + ".jpg";
        page->ShowCurrentFile(shown);
        page->ShowFileCount(i, count);
        bool imported = false;
        if (created) {
            m_flickr.GetPhotoSizes(photo);
            std::string address;
            // Starts at the chosen size and steps down to 0 until the photo has an address. With
            // choice 3, no address at size 3 and one at size 2, size 2 is downloaded; with none at
            // all, the download is skipped.
            for (int size = m_nSizeChoice; size >= 0 && address.empty(); --size)
                address = photo.GetSizeUrl(size);
            HTTPRequest request;
            request.m_options.caFile = ServiceSettings::GetConfig().extraCaFile;
            request.m_options.cancel = &m_cancel;
            request.DownloadProgress = ForwardDownloadProgress;
            request.DownloadProgressData = page;
            if (!address.empty() && request.DownloadUrl(address, path) && IsJpegFile(path)) {
                m_flickr.ImportPhotoInfo(photo, photo.secret, path);
                if (MustStop(m_importThread))
                    return 0;
                GetFilesDB().AddHistory(path, kDownloadAction, kService, address, {}, {}, kResultDownloaded,
                                        kKindDownload, 0, 0);
                imported = true;
            } else {
                // A created file that got no download, or holds no JPEG, is deleted again.
                std::remove(path.c_str());
            }
        }
        // A stop ends the run before this file can become the first one or be reported as failed.
        if (m_importThread.IsStopRequested())
            return 0;
        if (imported && !haveFirst) {
            haveFirst = true;
            m_strFirstDownloadedFile = path;
        }
        if (!imported)
            PostMessage(FormatString(IDS_FLICKR_IMPORT_FAILED, QString::fromStdString(shown)),
                        LoadString(IDS_FLICKR_IMPORT_FAILED_CAPTION), true);
    }
    page->ShowFileCount(count, count);
    page->PostImportDone();
    return 1;
}
