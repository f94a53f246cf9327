/*
 * Implements the grab component as a reference-counted object that holds one GrabState. Callers
 * pass the image information and then show the dialog. The dialog step reads and stores the album,
 * makes the target file and publishes it as GrabFilePath. Callers then save the image there and
 * commit, which appends a queue record only when the target holds bytes. Commit refuses to run
 * before a dialog has made a target.
 */
#include "browser_grab/PlumavistaSnag.h"

#include "browser_grab/CGrabDlg.h"
#include "browser_grab/GrabStrings.h"
#include "browser_grab/GrabTarget.h"
#include "index/DbDate.h"
#include "index/GrabQueueFile.h"
#include "platform/HttpClient.h"
#include "platform/Registry.h"
#include "platform/widgets/PlainText.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <new>
#include <sys/stat.h>

namespace {

constexpr const char* kVersion = "123778";

// Null text becomes empty; other text is cut to 255 bytes on a character boundary.
std::string InText(const nsStringIn* text) {
    return text ? CutUtf8(nsStringInToUtf8(*text), kGrabFieldMax) : std::string();
}

// Dialogs need the application object, on its own thread.
bool OnUiThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

void Warn(unsigned id, const std::string& folder) {
    platform::ShowPlainMessage(QApplication::activeWindow(), QMessageBox::Warning,
                               GrabString(IDS_GRAB_DLG_TITLE),
                               GrabString(id).arg(QString::fromStdString(folder)));
}

} // namespace

PlumavistaSnag::PlumavistaSnag() = default;

nsresult PlumavistaSnag::QueryInterface(const nsIID& iid, void** result) {
    if (!result)
        return NS_ERROR_NULL_POINTER;
    if (iid == IPLUMAVISTASNAG_IID || iid == NS_ISUPPORTS_IID) {
        // A successful query hands out a new reference, which the caller must release.
        AddRef();
        *result = static_cast<IPlumavistaSnag*>(this);
        return NS_OK;
    }
    *result = nullptr;
    return NS_NOINTERFACE;
}

std::uint32_t PlumavistaSnag::AddRef() {
    return ++m_refs;
}

std::uint32_t PlumavistaSnag::Release() {
    if (--m_refs != 0)
        return m_refs;
    m_refs = 1; // a call back into the object while it is being destroyed must not destroy it again
    delete this;
    return 0;
}

nsresult PlumavistaSnag::GetComponentVersion(char** version) {
    if (!version)
        return NS_ERROR_NULL_POINTER;
    *version = nsAllocString(kVersion);
    return *version ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

nsresult PlumavistaSnag::SetImageInfo(const nsStringIn* source, const nsStringIn* refersTo,
                                      const nsStringIn* comments, bool* ok) {
    // The queue keeps where the picture came from, not who the user is there.
    m_state.source = platform::WithoutUserInfo(InText(source));
    m_state.refersTo = platform::WithoutUserInfo(InText(refersTo));
    m_state.comments = InText(comments);
    // The name stem follows each new address; with an empty address the current name stays.
    DeriveGrabName();
    if (ok)
        *ok = true;
    return NS_OK;
}

void PlumavistaSnag::DeriveGrabName() {
    m_state.name = GrabTarget::NameFromAddress(m_state.refersTo, m_state.name);
}

void PlumavistaSnag::ReadSavedAlbum() {
    m_state.savedAlbumName = CutUtf8(platform::RegReadString("", "GrabAlbumName"), kGrabSavedAlbumNameMax);
    m_state.savedAlbumId = std::int32_t(platform::RegReadDword("", "GrabAlbumId", 0));
    // Only a stored name makes the saved album current; without one, the defaults of album 0 named
    // Default stay.
    if (!m_state.savedAlbumName.empty()) {
        m_state.albumName = m_state.savedAlbumName;
        m_state.albumId = m_state.savedAlbumId;
    }
}

void PlumavistaSnag::SaveAlbum() {
    m_state.savedAlbumId = m_state.albumId;
    // The stored name is cut to 63 bytes, shorter than the 127 bytes the picker allows.
    m_state.savedAlbumName = CutUtf8(m_state.albumName, kGrabSavedAlbumNameMax);
    platform::RegWriteDword("", "GrabAlbumId", std::uint32_t(m_state.savedAlbumId));
    platform::RegWriteString("", "GrabAlbumName", m_state.savedAlbumName);
}

nsresult PlumavistaSnag::ShowGrabDialog(bool* accepted) {
    if (!accepted)
        return NS_ERROR_NULL_POINTER;
    // Read before the dialog so that it opens on the stored album.
    ReadSavedAlbum();
    // No dialog can be shown off the user-interface thread, so the grab counts as declined.
    if (!OnUiThread()) {
        *accepted = false;
        return NS_OK;
    }
    {
        CGrabDlg dialog(m_state, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted) {
            *accepted = false;
            return NS_OK;
        }
    }
    // The album is stored only after OK, so a cancelled dialog changes no settings.
    SaveAlbum();
    m_state.folder = GrabTarget::MakeFolder();
    if (m_state.folder.empty())
        return NS_ERROR_NOT_IMPLEMENTED; // *accepted untouched
    // A second accepted dialog on the same object leaves no unused file behind.
    GrabTarget::RemoveIfEmpty(m_state.filePath);
    m_state.filePath.clear();
    *accepted = false;
    // *accepted is already false here, so both warning paths below return a declined grab.
    std::string path;
    switch (GrabTarget::Make(m_state.folder, m_state.name, path)) {
    case GrabTarget::Result::FolderTooLong:
        Warn(IDS_GRAB_FOLDER_TOO_LONG, m_state.folder);
        return NS_OK;
    case GrabTarget::Result::Failed:
        Warn(IDS_GRAB_TARGET_FAILED, m_state.folder);
        return NS_OK;
    case GrabTarget::Result::Made:
        break;
    }
    m_state.filePath = path;
    // Published in the settings so that the saving step can find the target.
    platform::RegWriteString("", "GrabFilePath", path);
    *accepted = true;
    return NS_OK;
}

nsresult PlumavistaSnag::CommitGrab(const nsStringIn*, bool* ok) {
    // Fails before ok is checked when no dialog has made a target.
    if (m_state.filePath.empty())
        return NS_ERROR_NOT_IMPLEMENTED;
    if (!ok)
        return NS_ERROR_NULL_POINTER;
    *ok = false;
    struct stat st {};
    // lstat does not follow a link at the path, and a link is not a regular file, so it does not
    // count as a saved picture.
    if (::lstat(m_state.filePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return NS_OK; // nothing was saved
    GrabRecord rec;
    rec.AlbumId = m_state.albumId;
    rec.FilePath = m_state.filePath;
    rec.RefersTo = m_state.refersTo;
    rec.Comments = m_state.comments;
    rec.Source = m_state.source;
    *ok = GrabQueueFile::Append(m_state.folder + GrabQueueFile::kFileName, rec);
    return NS_OK;
}

// The reference count goes from 0 to 1 by AddRef, to 2 by a successful query, and back to 1, which
// the caller holds. When the query fails, Release takes it to 0 and deletes the object.
nsresult PlumavistaSnagConstructor(nsISupports* outer, const nsIID& iid, void** result) {
    if (!result)
        return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    if (outer)
        return NS_ERROR_NO_AGGREGATION;
    auto* snag = new (std::nothrow) PlumavistaSnag;
    if (!snag)
        return NS_ERROR_OUT_OF_MEMORY;
    snag->AddRef();
    const nsresult rv = snag->QueryInterface(iid, result);
    snag->Release();
    return rv;
}
