// The import of the browser's grab queue, started by the albums tree: the pictures are imported on a
// worker; the progress window and the album selection stay on the user-interface thread.

#include "organizer/CAlbumsControl.h"

#include "organizer/CBrowserView2.h"
#include "organizer/GrabImport.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CProgressDlg.h"
#include "index/GrabQueueFile.h"

#include <QDir>

namespace {

// A queue, or one taken by an import that did not end, waits in the folder.
bool HasQueue(const std::string& folder) {
    const QDir dir(QString::fromStdString(folder));
    return !dir.entryList({QString::fromLatin1(GrabQueueFile::kFileName) + QLatin1Char('*')},
                          QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

} // namespace

int CAlbumsControl::ImportGrabbedImages(std::function<void(int)> done) {
    ++m_nImportRequests;
    if (m_importThread.joinable()) {
        m_bImportPending = true;
        return 0;
    }
    std::string folder = GetGrabbedImagesFolder();
    if (folder.empty() || !HasQueue(folder))
        return 0;
    auto* progress = new CProgressDlg(window());
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->SetText(LoadString(IDS_ORG_INDEXING_GRABBED));
    progress->show();
    m_pImportProgress = progress;
    m_importDone = std::move(done);
    const int defaultAlbum = m_nDefaultAlbumId;
    // the worker reaches this tree only by queued calls; the destructor waits for it
    m_importThread = std::thread([this, folder = std::move(folder), defaultAlbum] {
        const GrabImportResult r = ImportGrabQueue(folder, defaultAlbum, [this](int percent) {
            QMetaObject::invokeMethod(
                this,
                [this, percent] {
                    if (auto* dialog = qobject_cast<CProgressDlg*>(m_pImportProgress.data()))
                        dialog->SetPos(percent);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this, [this, r] { OnImportFinished(r.linked, r.lastAlbum, r.lastImage, r.lastHadId); },
            Qt::QueuedConnection);
    });
    return 1;
}

void CAlbumsControl::OnImportFinished(int linked, int lastAlbum, int lastImage, bool lastHadId) {
    if (m_importThread.joinable())
        m_importThread.join();
    if (m_pImportProgress)
        m_pImportProgress->close();
    if (linked > 0) {
        m_nLastImportAlbum = lastAlbum;
        m_nLastImportImage = lastImage;
        if (lastHadId)
            SelectAlbumById(lastAlbum);
        // the album shown follows what came in: its pictures in the grid, its count in the pane
        if (m_pOwner && m_pOwner->ViewMode() == CBrowserView2::kAlbum)
            m_pOwner->ShowAlbumContent();
    }
    if (auto done = std::exchange(m_importDone, {}))
        done(linked);
    if (std::exchange(m_bImportPending, false))
        ImportGrabbedImages();
}
