/*
 * Steps through the JPEG files in the open picture's folder, one at a time or as a looping
 * presentation. BuildFolderFileList splits the current path into folder and name, lists the folder
 * into m_ppszFiles, and sets m_nCurrentFile to the name's index, or -1 when the name is absent.
 * The step commands read that index, pick a target, free the list and open the target through
 * StepTo. Freeing the list before each open makes the next step list the folder again.
 * OnFolderPresentation toggles the presentation, which skips files it failed to open.
 */
#include "app/document/CQuillonEditDoc.h"

#include "app/document/DocumentPrompts.h"
#include "app/document/DocumentView.h"
#include "app/document/ReadOnlyFile.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"

#include "platform/FileNames.h"
#include "platform/FolderListing.h"

#include <fnmatch.h>

#include <algorithm>
#include <climits>

namespace {

// Longest path the list accepts, in bytes.
constexpr qsizetype kMaxListPath = PATH_MAX - 1;

} // namespace

int CQuillonEditDoc::FindFileInList(const QString& name) const {
    // An empty name gives -1, as does a name that is not in the list.
    if (name.isEmpty())
        return -1;
    // Names are compared exactly: on this file system a.jpg and A.jpg are two files.
    return static_cast<int>(m_ppszFiles.indexOf(name));
}

void CQuillonEditDoc::FreeFolderList() {
    m_ppszFiles.clear();
    m_nCurrentFile = 0;
}

bool CQuillonEditDoc::ListFolderJpegs(QStringList& list) const {
    // An empty folder string stands for the root, which BuildFolderFileList produces for a path
    // such as /a.jpg.
    const std::string folder = m_szFolder.isEmpty() ? std::string("/") : platform::PathBytes(m_szFolder);
    if (qsizetype(folder.size()) > kMaxListPath)
        return false;
    // Only regular files whose name matches *.jp* in any case are kept, so a.JPG and b.jpeg both
    // pass.
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries))
        return false;
    // names keep their bytes, also those that are not UTF-8; the order is the program's listing order
    for (const platform::FolderEntry& entry : entries)
        if (entry.kind == platform::EntryKind::File &&
            ::fnmatch("*.jp*", entry.name.c_str(), FNM_CASEFOLD) == 0)
            list.append(platform::PathText(entry.name));
    return true;
}

bool CQuillonEditDoc::BuildFolderFileList(const QString& path) {
    if (path.isEmpty() || qsizetype(platform::PathBytes(path).size()) > kMaxListPath)
        return false;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    const QString folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    // A cached list for the same folder is reused only if it still holds the name; otherwise the
    // folder is listed again.
    if (folder == m_szFolder && !m_ppszFiles.isEmpty()) {
        const int index = FindFileInList(name);
        if (index >= 0) {
            m_nCurrentFile = index;
            return true;
        }
    }
    // The folder is recorded before listing, so a failed listing leaves it set with an empty list.
    m_szFolder = folder;
    FreeFolderList();
    QStringList names;
    if (!ListFolderJpegs(names))
        return false;
    m_ppszFiles = names;
    // The index is -1 here when the file is not among the listed names, for example when its name
    // does not match the pattern.
    m_nCurrentFile = FindFileInList(name);
    return true;
}

bool CQuillonEditDoc::StepFailed() {
    // The open picture stays as it is: a step that fails must never blank what could be saved.
    ShowPrompt(Owner(), LoadString(IDS_CANT_LOAD_IMAGE), LoadString(IDS_CANT_LOAD_IMAGE_CAPTION),
               PromptButtons::Ok);
    return false;
}

bool CQuillonEditDoc::StepTo(const QString& target) {
    if (HasPicture() && IsSameFile(target, m_strPath)) {
        // The folder's only picture: read it again, after the save question.
        if (!SaveModified())
            return false;
        m_strPath = target;
        if (m_pView)
            m_pView->OnReload();
        else
            ReloadFromFile();
        return true;
    }
    CQuillonEditApp* app = AfxGetApp();
    // When this is the application's current document the application opens the file; otherwise
    // the document opens it itself.
    if (app && app->Document() == this)
        return app->OpenDocumentFile(target);
    return OpenDocumentFile(target);
}

void CQuillonEditDoc::OnNextImage() {
    if (!BuildFolderFileList(m_strPath)) {
        StepFailed();
        FreeFolderList();
        return;
    }
    // At the last file a looping show wraps without asking, and otherwise the user must agree.
    // Setting -1 makes the +1 below pick index 0: with 3 files at index 2 the target becomes index
    // 0.
    if (m_nCurrentFile == FileCount() - 1) {
        if (!m_bSlideShowLoop &&
            ShowPrompt(Owner(), LoadString(IDS_LAST_FILE), LoadString(IDS_LAST_FILE_CAPTION),
                       PromptButtons::YesNo) != IDYES) {
            FreeFolderList();
            return;
        }
        m_nCurrentFile = -1;
    }
    if (FileCount() == 0) {
        StepFailed();
        return;
    }
    if (m_bFolderSlideShow) {
        SlideShowStep(m_nCurrentFile);
        return;
    }
    // When the name was not found, index -1 makes the target the first file.
    const QString target = m_szFolder + QLatin1Char('/') + m_ppszFiles[m_nCurrentFile + 1];
    FreeFolderList();
    StepTo(target);
}

void CQuillonEditDoc::SlideShowStep(int from) {
    const QStringList files = m_ppszFiles;
    const QString folder = m_szFolder;
    FreeFolderList();
    const auto stop = [this] {
        if (m_bFolderSlideShow)
            OnFolderPresentation();
    };
    for (qsizetype k = 1; k <= files.size(); ++k) {
        // Example: with 4 files starting from index 1, the tries go to 2, 3, 0 and finally 1
        // itself; starting from -1 after a wrap, the first try is index 0.
        const QString target = folder + QLatin1Char('/') + files[(from + k) % files.size()];
        if (m_slideShowSkipped.contains(target))
            continue;
        if (StepTo(target))
            return;
        // The user kept the picture: asking again at every step would leave no way out but Cancel.
        if (m_bSaveRefused || !m_bFolderSlideShow) {
            stop();
            return;
        }
        // The open has told why; the show goes on without that file.
        m_slideShowSkipped.insert(target);
    }
    stop();
}

void CQuillonEditDoc::OnPrevImage() {
    if (!BuildFolderFileList(m_strPath)) {
        StepFailed();
        FreeFolderList();
        return;
    }
    // At the first file the user is always asked, with no looping variant; wrapping sets the index
    // to the count so the -1 below picks the last file, for example index 2 of 3.
    if (m_nCurrentFile == 0) {
        if (ShowPrompt(Owner(), LoadString(IDS_FIRST_FILE), LoadString(IDS_FIRST_FILE_CAPTION),
                       PromptButtons::YesNo) != IDYES) {
            FreeFolderList();
            return;
        }
        m_nCurrentFile = FileCount();
    }
    if (FileCount() == 0) {
        StepFailed();
        return;
    }
    // A name not in the list (-1) is moved to 1 so that the target is the first file.
    if (m_nCurrentFile == -1)
        m_nCurrentFile = 1;
    const QString target = m_szFolder + QLatin1Char('/') + m_ppszFiles[m_nCurrentFile - 1];
    FreeFolderList();
    StepTo(target);
}

void CQuillonEditDoc::OnFolderPresentation() {
    // Each toggle clears the skip set and turns looping on or off with the presentation.
    m_bFolderSlideShow = !m_bFolderSlideShow;
    m_slideShowSkipped.clear();
    m_bSlideShowLoop = m_bFolderSlideShow;
    if (m_pView)
        m_pView->SetSlideShowTimer(m_bFolderSlideShow);
}

bool CQuillonEditDoc::CanStepNext() {
    if (!BuildFolderFileList(m_strPath)) {
        FreeFolderList();
        return false;
    }
    // When the name was not found (-1), a next step is possible whenever the list is non-empty,
    // while CanStepPrev then returns false.
    return m_nCurrentFile < FileCount() - 1;
}

bool CQuillonEditDoc::CanStepPrev() {
    if (!BuildFolderFileList(m_strPath)) {
        FreeFolderList();
        return false;
    }
    return m_nCurrentFile > 0;
}
