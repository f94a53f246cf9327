// "Save Merged Images from Album": a JPEG copy with the annotation drawn in, for every annotated
// picture of the shown album. A progress worker walks the pictures; each copy is made on the
// user-interface thread by the editor, and the worker waits for it (at most 10 s) before the next.

#include "organizer/CBrowserView2.h"

#include "organizer/CExtraViewBrowse.h"
#include "organizer/OrganizerMessages.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CDlgProgress.h"
#include "index/CFilesDB.h"
#include "platform/FileNames.h"
#include "platform/Image.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <set>
#include <string>

namespace {

bool IsMergeable(const OrganizerItem& item) {
    return !(item.flags & (0x2 | 0x4));
}

// What one run shares between the worker and the user-interface thread; it lives until the last
// posted step has been handled, whoever lets go of it last.
struct MergeRun : std::enable_shared_from_this<MergeRun> {
    CDlgProgress* progress = nullptr;
    std::vector<OrganizerItem> items;
    std::string destination; // ends with '/'
    // The names this run has taken and the album's own pictures there: a copy never goes over them.
    std::set<std::string> taken;
};

// The copy's name: the picture's name up to its last '.', then "_merged.jpg"; a name that is a
// picture of the album or a copy made earlier in this run becomes "<name>_merged_2.jpg", "_3", ...
std::string CopyNameFor(MergeRun& run, const std::string& displayName) {
    const size_t dot = displayName.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    const std::string stem = displayName.substr(0, dot) + "_merged";
    std::string name = stem + ".jpg";
    for (int n = 2; run.taken.count(run.destination + name); ++n)
        name = stem + "_" + std::to_string(n) + ".jpg";
    run.taken.insert(run.destination + name);
    return name;
}

// Writes the rendered copy at target; the save replaces an older file (or a link, never followed) in
// one step.
bool PlaceCopy(const QString& rendered, const std::string& target) {
    platform::Image picture;
    return picture.Load(rendered.toStdString()) && !picture.IsNull() &&
           picture.SaveJpeg(target, 90, platform::LinkPolicy::Replace);
}

void MergeStepCallback(std::intptr_t userData, int32_t step);

} // namespace

void CBrowserView2::SetMergeDestination(const QString& folder) {
    m_strMergeDestination = folder;
    if (!m_strMergeDestination.isEmpty() && !m_strMergeDestination.endsWith(QLatin1Char('/')))
        m_strMergeDestination += QLatin1Char('/');
}

int CBrowserView2::SaveMergedAlbumCopies() {
    if (m_nCurrentAlbumId <= 0 || !m_bAlbumHasAnnotatedItems)
        return -1;
    if (m_bBusy || m_items.empty() || m_strMergeDestination.isEmpty() || m_pMergeProgress)
        return 0;
    auto run = std::make_shared<MergeRun>();
    {
        std::lock_guard lock(m_pGrid->Model().Mutex());
        run->items = m_items;
    }
    int mergeable = 0;
    for (const OrganizerItem& item : run->items)
        mergeable += IsMergeable(item) ? 1 : 0;
    if (mergeable == 0)
        return 0;
    run->destination = m_strMergeDestination.toStdString();
    for (const OrganizerItem& item : run->items)
        run->taken.insert(item.path);
    m_bBusy = true;
    m_pInfoPane->ShowFile(QString(), false);
    m_pGrid->SetViewMode(kAlbum);
    // the dialog's worker ends with the dialog, before the run it points to
    CDlgProgress dialog(window());
    dialog.m_callback = &MergeStepCallback;
    dialog.m_userData = reinterpret_cast<std::intptr_t>(run.get());
    dialog.m_nSteps = int32_t(run->items.size());
    dialog.m_nTotalShown = mergeable;
    run->progress = &dialog;
    m_pMergeProgress = &dialog;
    dialog.exec();
    m_pMergeProgress = nullptr;
    m_bBusy = false;
    QCoreApplication::postEvent(this, new OrganizerEvent(WM_ORGANIZER_UPDATE_COUNT));
    return 1;
}

namespace {

// Copies one picture on the user-interface thread: the editor opens it, fits the mat around the
// tags, renders it merged, and the copy replaces an older one only once it was made.
void MakeMergedCopy(const std::string& source, const std::string& target) {
    CQuillonEditDoc* doc = GetEditDocument();
    auto* editor = doc ? dynamic_cast<CQuillonEditView*>(doc->GetView()) : nullptr;
    if (!editor)
        return;
    const QString path = platform::PathText(source);
    if (!(doc->PathName() == path && doc->HasPicture()) &&
        !(doc->OpenDocumentFile(path) && doc->PathName() == path))
        return;
    editor->OnAutoResizeMatte();
    const QString rendered = QString::fromStdString(MakeTempFileName());
    // an older copy in the index is read anew: its row and thumbnail follow the new copy
    int32_t indexed = 0;
    if (editor->RenderMergedImage(rendered, true, true, 1.0f) && PlaceCopy(rendered, target) &&
        GetFilesDB().GetImageId(target, indexed) && indexed > 0)
        GetFilesDB().RefreshImage(target, indexed);
    QFile::remove(rendered);
    doc->SetModifiedFlag(false);
}

void MergeStepCallback(std::intptr_t userData, int32_t step) {
    auto* run = reinterpret_cast<MergeRun*>(userData);
    if (!run || !run->progress || run->progress->m_nTotalShown == 0 || step < 0 || run->destination.empty() ||
        step >= int32_t(run->items.size()))
        return;
    OrganizerItem& item = run->items[size_t(step)];
    if (!IsMergeable(item))
        return;
    QDir().mkdir(QString::fromStdString(run->destination));
    const std::string name = CopyNameFor(*run, item.displayName);
    if (name.empty())
        return;
    const std::string target = run->destination + name;
    item.displayName = target;
    CDlgProgress* progress = run->progress;
    progress->BeginStep(QString::fromStdString(name));
    // a step that timed out still has its call queued: the call keeps the run alive
    progress->RunStepOnUiThread(step, [keep = run->shared_from_this(), source = item.path, target] {
        MakeMergedCopy(source, target);
    });
    progress->EndStep();
}

} // namespace
