// The grid's own menu and its file commands: open, rename, copy, cut, paste, delete to the trash,
// remove from the index; the album and template entries go to the organizer view.

#include "organizer/CThumbViewBrowse.h"

#include "organizer/CValueEditBox.h"
#include "organizer/FileOpMessage.h"
#include "organizer/FolderEntries.h"

#include "app/document/DocumentPrompts.h"
#include "app/document/ReadOnlyFile.h"
#include "app/document/TrashFile.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/Clipboard.h"
#include "platform/FileIdentity.h"
#include "platform/FileNames.h"
#include "platform/FileOperation.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QToolTip>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

// Keeps everything up to and including the last slash, so "/a/b/c.jpg" gives "/a/b/". With no
// slash, rfind returns npos and npos + 1 wraps to 0, giving an empty string.
std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

// Flushes a file and its folder to disk (before the source of a move by copy goes).
bool FlushToDisk(const std::string& path) {
    bool ok = true;
    // Opens and fsyncs the file, then its folder. Because ok is tested last, the second fsync
    // still runs after the first one fails. The descriptor is closed whenever open succeeded,
    // whatever fsync returned.
    for (const std::string& p : {path, FolderOf(path)}) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0 && ok;
        if (fd >= 0)
            ::close(fd);
    }
    return ok;
}

// False for an empty text or one made only of spaces and tabs, so a blank rename is dropped.
bool HasVisibleCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c != QLatin1Char(' ') && c != QLatin1Char('\t'); });
}

} // namespace

// ---- rules ----

bool CThumbViewBrowse::CanPaste() {
    // In album mode (10) the folder checks are skipped. Otherwise an empty folder or one that
    // access() reports as not writable refuses paste. The last check refuses pasting back into the
    // folder the last grid copy came from: with lastCopiedPath "/p/x.jpg" and folder "/p/",
    // FolderOf gives "/p/" and the result is false.
    if (m_viewMode != 10 && m_model.folder.empty())
        return false;
    if (platform::ClipboardFilePaths().empty())
        return false;
    if (m_viewMode != 10 && ::access(m_model.folder.c_str(), W_OK) != 0)
        return false;
    return m_model.lastCopiedPath.empty() || FolderOf(m_model.lastCopiedPath) != m_model.folder;
}

bool CThumbViewBrowse::CanAddToAlbum() {
    const int selected = m_model.selection.Count();
    // a current index the grid does not show (restored into a folder still listing or empty) is none
    const int current = m_current < m_model.ShownCount() ? m_current : -1;
    if (selected == 0 && current < 0)
        return false;
    // Applies only in folder mode (0) while the thread still runs. With more than one selected,
    // every selected index must be below FinishedCount; otherwise the current index is tested.
    // With 5 finished, a selection {2, 7} refuses.
    if (m_viewMode == 0 && m_model.IsThreadRunning()) {
        // a picture reaches the index with its thumbnail
        const int finished = m_model.FinishedCount();
        if (selected > 1) {
            for (int index : m_model.selection.Indices())
                if (index >= finished)
                    return false;
        } else if (current >= finished) {
            return false;
        }
    }
    // Even with pictures ready, there must be a current album, meaning an id above 0.
    return m_owner && m_owner->CurrentAlbumId() > 0;
}

// ---- the menu ----

void CThumbViewBrowse::contextMenuEvent(QContextMenuEvent* e) {
    StopPresentation();
    setFocus();
    // A menu opened from the keyboard is hit-tested at the centre of the current cell instead of
    // under the pointer.
    const QPoint point = e->reason() == QContextMenuEvent::Mouse ? viewport()->mapFromGlobal(e->globalPos())
                                                                 : ItemRect(m_current).center();
    // BuildContextMenu gives ownership to the caller, so the unique_ptr deletes the menu when this
    // returns.
    std::unique_ptr<QMenu> menu(BuildContextMenu(point));
    if (!menu)
        return;
    // exec returns null when the menu is dismissed. The chosen entry's data holds its command id.
    if (QAction* chosen = menu->exec(e->globalPos()))
        OnGridCommand(chosen->data().toInt());
}

QMenu* CThumbViewBrowse::BuildContextMenu(QPoint point) {
    auto menu = std::make_unique<QMenu>(this);
    const auto add = [&menu](int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        return action;
    };
    const auto addId = [&add](int id, unsigned text) { return add(id, LoadString(text)); };
    // Template mode (11): the whole menu comes from the owner, and there is no menu when there are
    // no templates or the owner declines.
    if (m_viewMode == 11) {
        if (!m_owner || m_owner->TemplateCount() == 0 || !m_owner->BuildTemplateMenu(*menu, point))
            return nullptr;
        return menu.release();
    }
    const int selected = m_model.selection.Count();
    const bool single = selected < 2;
    // With zero or one selected, a right click on a cell makes it current and selected as a left
    // click would. The old current cell is repainted to drop its mark.
    if (single) {
        const int hit = ItemAt(point);
        if (hit >= 0 && hit != m_current) {
            const int old = m_current;
            m_current = hit;
            UpdateCell(old);
            UpdateCell(hit);
        }
        if (hit >= 0)
            SelectItem(hit, 0);
        const bool paste = m_viewMode != 1 && CanPaste();
        // Right-clicking empty space offers only Paste, or no menu when paste is not possible.
        if (hit < 0) {
            if (!paste)
                return nullptr;
            addId(kCmdPaste, IDS_GRID_PASTE);
            return menu.release();
        }
        addId(kCmdOpen, IDS_GRID_OPEN_IN_EDITOR);
        menu->addSeparator();
        // Index mode (1) offers no rename, cut or paste, and album mode (10) no cut. Only index
        // mode offers removal from the index.
        if (m_viewMode != 1)
            addId(kCmdRename, IDS_GRID_RENAME);
    }
    addId(kCmdCopy, IDS_GRID_COPY);
    if (m_viewMode != 1 && m_viewMode != 10)
        addId(kCmdCut, IDS_GRID_CUT);
    if (m_viewMode != 1 && CanPaste())
        addId(kCmdPaste, IDS_GRID_PASTE);
    addId(kCmdDelete, IDS_GRID_DELETE);
    if (m_viewMode == 1)
        addId(kCmdRemoveFromIndex, IDS_GRID_REMOVE_FROM_INDEX);
    const int albumId = m_owner ? m_owner->CurrentAlbumId() : 0;
    const bool templates = m_owner && m_owner->TemplateCount() > 0;
    if (m_viewMode == 10) {
        if (albumId > 0) {
            menu->addSeparator();
            addId(kCmdMoveToAlbum, IDS_GRID_MOVE_TO_ALBUM);
            if (single)
                addId(kCmdOpenLocation, IDS_GRID_OPEN_LOCATION);
        }
        if (templates)
            addId(kCmdApplyTemplate, IDS_GRID_APPLY_TEMPLATE);
    } else {
        menu->addSeparator();
        // while thumbnails are made in a folder, pictures without one are not in the index yet
        bool pending = false;
        if (m_viewMode == 0 && m_model.IsThreadRunning()) {
            const int finished = m_model.FinishedCount();
            if (single)
                pending = m_current >= finished;
            else
                for (int index : m_model.selection.Indices())
                    pending = pending || index >= finished;
        }
        std::vector<QAction*> entries;
        if (albumId > 0) {
            // The entry's text is the resource text followed by the current album's name and a
            // closing parenthesis.
            entries.push_back(add(kCmdAddToCurrentAlbum, LoadString(IDS_GRID_ADD_TO_CURRENT_ALBUM) +
                                                             m_owner->CurrentAlbumName() + QLatin1Char(')')));
            entries.push_back(addId(kCmdAddToAlbum, IDS_GRID_ADD_TO_ALBUM));
        } else {
            entries.push_back(addId(kCmdAddToNewAlbum, IDS_GRID_ADD_TO_NEW_ALBUM));
        }
        if (templates)
            entries.push_back(addId(kCmdApplyTemplate, IDS_GRID_APPLY_TEMPLATE));
        for (QAction* entry : entries)
            entry->setEnabled(!pending);
    }
    if (single) {
        // Save as template needs the current item to be annotated. Properties appears only for a
        // single picture.
        if (m_model.IsAnnotated(m_current))
            addId(kCmdSaveAsTemplate, IDS_GRID_SAVE_AS_TEMPLATE);
        menu->addSeparator();
        addId(kCmdProperties, IDS_GRID_PROPERTIES);
    }
    return menu.release();
}

bool CThumbViewBrowse::OnGridCommand(int id) {
    QToolTip::hideText();
    // Every command but Open marks the next folder change as the grid's own, because it may
    // create, move or delete files.
    if (id != kCmdOpen && m_owner)
        m_owner->IgnoreNextFolderChange();
    // In album mode (10), Paste and Delete are the owner's to run.
    const bool album = m_viewMode == 10;
    switch (id) {
    case kCmdOpen:
        if (!m_model.selectedPath.empty() && m_owner)
            m_owner->OnThumbOpen(platform::PathText(m_model.selectedPath));
        return true;
    case kCmdRename:
        StartRename();
        return true;
    case kCmdCopy:
    case kCmdCut:
        CopyFiles(id == kCmdCut);
        return true;
    case kCmdPaste:
        if (album)
            return m_owner && m_owner->GridViewCommand(id);
        PasteFiles();
        return true;
    case kCmdDelete:
        if (album)
            return m_owner && m_owner->GridViewCommand(id);
        // Fewer than two selected deletes only the current picture, with its own prompts.
        if (m_model.selection.Count() < 2)
            DeleteOne(m_current, false);
        else
            DeleteSelection();
        return true;
    case kCmdRemoveFromIndex:
        if (m_viewMode == 1)
            RemoveSelectionFromIndex();
        return true;
    case 106:
    case 108:
    case 109:
    case 111:
    case 117:
        return true;
    default:
        // Ids 112 to 128 go to the owner; any other id, such as 100 or 129, gives false.
        return id >= kCmdAddToCurrentAlbum && id <= kCmdFontsColors && m_owner &&
               m_owner->GridViewCommand(id);
    }
}

// ---- copy, cut, paste ----

void CThumbViewBrowse::CopyFiles(bool cut) {
    // Nothing is copied unless the current item's thumbnail is finished.
    if (m_current < 0 || m_current >= m_model.FinishedCount())
        return;
    std::vector<std::string> files;
    // With no selection, only the selected picture is copied. Files that are not plain JPEGs are
    // dropped, and an empty result leaves the clipboard and cut list unchanged.
    if (m_model.selection.Empty()) {
        if (!m_model.selectedPath.empty())
            files.push_back(m_model.selectedPath);
    } else {
        m_model.GetSelectedFiles(files);
    }
    files.erase(
        std::remove_if(files.begin(), files.end(), [](const std::string& p) { return !IsPlainJpegFile(p); }),
        files.end());
    if (files.empty())
        return;
    // A copy empties the cut list, so a later paste copies instead of moving. lastCopiedPath is
    // what CanPaste checks against the shown folder.
    m_model.cutList = cut ? files : std::vector<std::string>{};
    platform::SetClipboardFiles(files, cut);
    m_model.lastCopiedPath = m_model.selectedPath;
}

void CThumbViewBrowse::PasteFiles() {
    const std::string folder = m_model.folder;
    if (folder.empty())
        return;
    const bool usesCutList = !m_model.cutList.empty();
    CFilesDB& db = GetFilesDB();
    for (const std::string& source : platform::ClipboardFilePaths()) {
        // Skips non-JPEGs and files already in the target folder.
        if (!IsPlainJpegFile(source) || FolderOf(source) == folder)
            continue;
        // Only files in the cut list are moved. Other clipboard files are copied even when the cut
        // list is in use.
        const bool wasCut = usesCutList && std::find(m_model.cutList.begin(), m_model.cutList.end(),
                                                     source) != m_model.cutList.end();
        if (wasCut) {
            // The identity is taken before the move so that MoveImage can match the index row to
            // the file it described.
            const platform::FileIdentity before = platform::IdentityOfFile(source);
            platform::FileOpResult moved = platform::MoveItem(source, folder);
            if (moved.code == platform::FileOpResult::Exists) {
                // the name is taken here: the picture comes under its next "Copy of" name
                moved = platform::CopyItem(source, folder);
                // When the name is taken and the move fails, the copy is flushed before the source
                // is unlinked. If either step fails, the copy is removed so the picture never
                // exists twice.
                if (moved && (!FlushToDisk(moved.target) || ::unlink(source.c_str()) != 0)) {
                    ::unlink(moved.target.c_str());
                    continue;
                }
            }
            if (!moved)
                continue;
            // the row follows the picture to its new place, with its albums and history, before
            // the grid's thumbnail could index the new path as a picture of its own
            db.MoveImage(source, moved.target, &before);
            if (m_owner)
                m_owner->AddPastedItem(moved.target);
            continue;
        }
        const platform::FileOpResult copied = platform::CopyItem(source, folder);
        if (!copied)
            continue;
        if (m_owner)
            m_owner->AddPastedItem(copied.target);
        if (usesCutList)
            continue;
        // After a plain copy, the source's comment is queued for the new path under the model's
        // mutex. Cut pastes skip this step.
        int32_t rowid = 0;
        TagRecord comment;
        if (db.GetComment(source, rowid, comment) > 0 && !comment.TagText.empty()) {
            std::lock_guard lock(m_model.Mutex());
            m_model.pendingComments.push_back({copied.target, comment.TagText});
        }
    }
    // After a cut paste, the cut list and clipboard are emptied so the moved files cannot be
    // pasted again from their old places.
    if (usesCutList) {
        m_model.cutList.clear();
        QGuiApplication::clipboard()->clear();
    }
    m_model.selection.Clear();
    viewport()->update();
    SelectionChanged();
}

// ---- delete and remove from the index ----

void CThumbViewBrowse::RemoveFromLists(int index, bool updateCount) {
    // Returns without effect when the model refuses the index. The owner hears of the removal with
    // the same index.
    if (!m_model.RemoveItem(index))
        return;
    if (m_owner)
        m_owner->OnGridItemRemoved(index);
    // The current, anchor, selected path and last copied path are reset, since any of them may
    // name the removed item.
    m_current = -1;
    m_anchor = -1;
    m_model.selectedPath.clear();
    m_model.lastCopiedPath.clear();
    UpdateScrollRange();
    viewport()->update();
    // updateCount false lets a batch recount once at its end.
    if (updateCount && m_owner)
        m_owner->UpdateCountPane(true);
}

bool CThumbViewBrowse::DeleteOne(int index, bool batch) {
    OrganizerItem item;
    FinishedThumbnail thumb;
    // Only an item whose thumbnail is made and whose file still exists can be deleted.
    if (!m_model.CopyItem(index, item) || !m_model.FinishedAt(index, thumb) ||
        !(thumb.flags & THUMB_FLAG_MADE))
        return false;
    const QString path = platform::PathText(item.path);
    if (!platform::IsFileAt(path))
        return false;
    // A single delete asks first. A batch does not, because DeleteSelection asked once for all.
    if (!batch && ShowPrompt(this, LoadString(IDS_GRID_DELETE_FILE), LoadString(IDS_GRID_DELETE_FILE_CAPTION),
                             PromptButtons::YesNo) != IDYES)
        return false;
    // For a read-only file, a single delete asks again. A batch reads m_batchAnswers: 0x4 (skip
    // all) skips at once, and 0x2 (delete all) deletes without asking.
    if (IsReadOnlyFile(path) == 1) {
        if (!batch) {
            if (ShowPrompt(window(), FormatString(IDS_GRID_READ_ONLY_DELETE, path),
                           LoadString(IDS_READ_ONLY_CAPTION), PromptButtons::YesNo) != IDYES)
                return false;
        } else if (m_batchAnswers & 0x4) {
            return false;
        } else if (!(m_batchAnswers & 0x2)) {
            PromptRequest ask;
            ask.owner = window();
            ask.text = FormatString(IDS_GRID_READ_ONLY_DELETE_BATCH, path);
            ask.caption = LoadString(IDS_READ_ONLY_CAPTION);
            ask.buttons = PromptButtons::Overwrite;
            ask.overwriteMode = 3;
            // Overwrite deletes just this file. Overwrite all sets 0x2, skip all sets 0x4, and
            // cancel sets 0x8000, which stops DeleteSelection's loop. Any other answer skips only
            // this file.
            switch (ShowPrompt(ask)) {
            case IDC_OVERWRITE:
                break;
            case IDC_OVERWRITE_ALL:
                m_batchAnswers |= 0x2;
                break;
            case IDC_SKIP_ALL:
                m_batchAnswers |= 0x4;
                return false;
            case IDCANCEL:
                m_batchAnswers |= 0x8000;
                return false;
            default:
                return false;
            }
        }
    }
    // the trash takes the file as it is: a move needs no write permission on the file itself
    QString refusal;
    if (!MoveFileToTrash(path, &refusal)) {
        // a batch says it once
        if (!batch || !(m_batchAnswers & 0x10)) {
            ShowPrompt(window(), TrashFailureText(FormatString(IDS_DELETE_FAILED, path), refusal),
                       LoadString(IDS_GRID_DELETE_FILE_CAPTION), PromptButtons::Ok);
            if (batch)
                m_batchAnswers |= 0x10;
        }
        return false;
    }
    if (m_owner)
        m_owner->RemoveItemFromIndex(index);
    RemoveFromLists(index, !batch);
    return true;
}

void CThumbViewBrowse::DeleteSelection() {
    if (ShowPrompt(this, LoadString(IDS_GRID_DELETE_FILES), LoadString(IDS_GRID_DELETE_FILES_CAPTION),
                   PromptButtons::YesNo) != IDYES)
        return;
    std::vector<int> indices = m_model.selection.Indices();
    // Runs from highest to lowest, e.g. {2, 5, 9} as 9, 5, 2, so every removed item lies above
    // each index still to be deleted.
    std::sort(indices.rbegin(), indices.rend());
    // Answers from an earlier batch must not carry over.
    m_batchAnswers = 0;
    for (int index : indices) {
        if (m_batchAnswers & 0x8000)
            break;
        DeleteOne(index, true);
    }
    // The selection is cleared and the count pane refreshed once for the whole batch.
    m_model.selection.Clear();
    if (m_owner)
        m_owner->UpdateCountPane(true);
    viewport()->update();
    SelectionChanged();
}

void CThumbViewBrowse::RemoveSelectionFromIndex() {
    std::vector<int> indices = m_model.selection.Indices();
    // With fewer than two selected, only the current picture is removed.
    if (indices.size() < 2)
        indices = {m_current};
    std::sort(indices.rbegin(), indices.rend());
    for (int index : indices) {
        FinishedThumbnail thumb;
        if (!m_model.FinishedAt(index, thumb) || !(thumb.flags & THUMB_FLAG_MADE))
            continue;
        // An item leaves the grid only when the owner reports its index entry removed.
        if (m_owner && m_owner->RemoveItemFromIndex(index))
            RemoveFromLists(index, false);
    }
    m_model.selection.Clear();
    if (m_owner)
        m_owner->UpdateCountPane(true);
    SelectionChanged();
}

void CThumbViewBrowse::DeleteKey() {
    // Delete does nothing unless the selected picture still exists on disk.
    if (m_model.selectedPath.empty() || !platform::ExistsAt(platform::PathText(m_model.selectedPath)))
        return;
    OnGridCommand(kCmdDelete);
}

// ---- rename ----

void CThumbViewBrowse::StartRename() {
    OrganizerItem item;
    FinishedThumbnail thumb;
    // Refuses while a rename box is already open or when the current item has no made thumbnail.
    if (m_renameBox || !m_model.CopyItem(m_current, item) || !m_model.FinishedAt(m_current, thumb) ||
        !(thumb.flags & THUMB_FLAG_MADE))
        return;
    const ThumbGeometry& g = m_model.Geometry();
    // The box is a child of this widget, so the cell is moved by the viewport's offset. Its top
    // goes below the square (size + 2 × border), onto the label: with size 100 and border 4, 108
    // pixels down. It is widened by 10 pixels on each side.
    QRect cell = ItemRect(m_current).translated(viewport()->pos());
    cell.setTop(cell.top() + g.size + 2 * g.border);
    cell.adjust(-10, 0, 10, 0);
    m_renameBox = new CValueEditBox(this, m_current, [this](int index) { OnRenameDone(index); });
    m_renameBox->setGeometry(cell.left(), cell.top(), cell.width(), std::max(cell.height(), g.labelHeight));
    const QString name = platform::PathText(item.displayName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Shows the name before its last dot. When the name starts with the dot or has no dot (dot ≤
    // 0), the box starts empty.
    if (dot > 0)
        m_renameBox->setText(name.left(dot));
    m_renameBox->show();
    m_renameBox->setFocus();
}

void CThumbViewBrowse::OnRenameDone(int index) {
    if (!m_renameBox)
        return;
    // Clearing m_renameBox first makes a second call return at the guard. deleteLater keeps the
    // box alive while its text and cancel flag are read below.
    CValueEditBox* box = std::exchange(m_renameBox, nullptr);
    box->hide();
    box->deleteLater();
    OrganizerItem item;
    if (box->m_bCancelled || !HasVisibleCharacter(box->text()) || !m_model.CopyItem(index, item))
        return;
    // ".jpg" is always appended, so typing "beach" for "beach.jpg" gives the same name and nothing
    // happens.
    const std::string name = platform::PathBytes(box->text() + QStringLiteral(".jpg"));
    if (name == item.displayName)
        return;
    // never over another file, also when the names differ only in case; a refusal says why
    const platform::FileIdentity before = platform::IdentityOfFile(item.path);
    const platform::FileOpResult renamed = platform::RenameItem(item.path, name);
    if (!renamed) {
        ShowPrompt(window(),
                   LoadString(IDS_GRID_RENAME_FAILED)
                       .arg(platform::PathText(item.displayName), platform::PathText(name),
                            FileOpReason(renamed, IDS_GRID_BAD_NAME)),
                   LoadString(AFX_IDS_APP_TITLE), PromptButtons::Ok);
        return;
    }
    // The new path keeps the old folder. The index, the model and, if it named this item, the
    // selected path all follow.
    const std::string newPath = FolderOf(item.path) + name;
    GetFilesDB().RenameImage(item.path, name, &before);
    m_model.RenameItem(index, newPath, name);
    if (m_model.selectedPath == item.path)
        m_model.selectedPath = newPath;
    UpdateCell(index);
    // the information pane and the commands name the picture by its new path
    SelectionChanged();
}
