/*
 * A tree widget of albums that mirrors each change in the index and then rewrites the albums file.
 * It is filled from the index once. It tells its owning browser view the current album id and name
 * and asks that view to show the album's pictures. Context menu choices and the Delete and F2 keys
 * all pass through OnCommand, which works on the item under the menu or the current item. The grab
 * album id is kept in the settings: when it is pending, SaveGrabAlbum stores the current album in
 * its place.
 */
#include "organizer/CAlbumsControl.h"

#include "organizer/AlbumTreeItems.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CDlgAlbumNote.h"
#include "organizer/CExtraViewBrowse.h"

#include "annotation/PathsAndFiles.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/TrashFile.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/ShareHooks.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/Clipboard.h"
#include "platform/FileNames.h"
#include "platform/FileOperation.h"
#include "platform/OutputFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <memory>

namespace {

// Function-local statics shared by every CAlbumsControl; while empty, dialogs run with exec and
// folders are chosen with the standard dialog.
CAlbumsControl::DialogRunner& AlbumsDialogRunner() {
    static CAlbumsControl::DialogRunner runner;
    return runner;
}

CAlbumsControl::FolderChooser& FolderChooserSlot() {
    static CAlbumsControl::FolderChooser chooser;
    return chooser;
}

QString ChooseFolder(QWidget* parent, const QString& title) {
    if (const auto& chooser = FolderChooserSlot())
        return chooser(parent, title);
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

// The ids of item and of every album below it, the item's first.
void CollectAlbumIds(const QTreeWidgetItem* item, std::vector<int>& ids) {
    // Pre-order: the item's id first, then each child's subtree; DeleteAlbum removes the records
    // in this order.
    ids.push_back(AlbumIdOf(item));
    for (int i = 0; i < item->childCount(); ++i)
        CollectAlbumIds(item->child(i), ids);
}

// Walks up through the parents; true when item is root or lies below it, false for a null item.
bool IsInSubtree(const QTreeWidgetItem* item, const QTreeWidgetItem* root) {
    for (; item; item = item->parent())
        if (item == root)
            return true;
    return false;
}

} // namespace

void CAlbumsControl::SetDialogRunner(DialogRunner runner) {
    AlbumsDialogRunner() = std::move(runner);
}

void CAlbumsControl::SetFolderChooser(FolderChooser chooser) {
    FolderChooserSlot() = std::move(chooser);
}

int CAlbumsControl::RunDialog(QDialog& dialog) {
    if (const auto& runner = AlbumsDialogRunner())
        return runner(dialog);
    return dialog.exec();
}

CAlbumsControl::CAlbumsControl(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("CAlbumsControl"));
    SetUpEditableTree(
        this, m_dropTarget, QStringLiteral("albums"), AlbumIcon(),
        [this](QTreeWidgetItem* item, const QString& text) { OnEndLabelEdit(item, text); },
        [this](QTreeWidgetItem* newParent, QTreeWidgetItem* item) { return OnTreeDrop(newParent, item); });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnCurrentItemChanged(current); });
    FillFromIndex();
}

// The base's last notices come while this tree's members are already gone.
CAlbumsControl::~CAlbumsControl() {
    // Blocking signals keeps currentItemChanged, raised while the base tears down, away from
    // OnCurrentItemChanged.
    blockSignals(true);
    // its notices to this tree are dropped with it
    if (m_importThread.joinable())
        m_importThread.join();
}

// ---- filling ----

void CAlbumsControl::FillFromIndex() {
    // Fills only once; a failed GetAlbums leaves m_bFilled false, so a later call tries again.
    if (m_bFilled)
        return;
    std::vector<AlbumFileRecord> albums;
    // without an index the grab album cannot be checked, so the stored one is kept
    if (!GetFilesDB().GetAlbums(albums))
        return;
    m_nGrabAlbumId = int(ReadSettingDword("GrabAlbumId"));
    // A stored grab id marks the grab album pending until the callback finds that album in the
    // tree. If it is still pending afterwards, SaveGrabAlbum replaces it with the current item's
    // id, or with 0 when there is none.
    m_nGrabAlbumPending = m_nGrabAlbumId != 0 ? 2 : 0;
    const QString defaultName = LoadString(IDS_ALB_DEFAULT_NAME);
    FillAlbumTree(this, albums, [&](QTreeWidgetItem* item, const AlbumFileRecord& rec) {
        // The first album whose name equals the default name, ignoring case, becomes the default
        // item.
        if (!m_defaultItem &&
            QString::fromStdString(rec.Name).compare(defaultName, Qt::CaseInsensitive) == 0) {
            m_defaultItem = item;
            m_nDefaultAlbumId = rec.Id;
        }
        if (rec.Id == m_nGrabAlbumId)
            m_nGrabAlbumPending = 0;
    });
    if (m_nGrabAlbumPending)
        SaveGrabAlbum();
    m_bFilled = true;
}

void CAlbumsControl::SetOwner(CBrowserView2* view) {
    m_pOwner = view;
    if (!view)
        return;
    view->SetAlbumsTree(this);
    // Without a named default album, the first top-level item stands in; on an empty tree the id
    // comes from a null item.
    if (!m_defaultItem)
        m_defaultItem = topLevelItem(0);
    m_nDefaultAlbumId = AlbumIdOf(m_defaultItem);
    view->m_nCurrentAlbumId = m_nDefaultAlbumId;
    view->m_strCurrentAlbumName = LoadString(IDS_ALB_DEFAULT_NAME);
}

// ---- finding and naming ----

bool CAlbumsControl::Contains(const QTreeWidgetItem* item) {
    if (!item)
        return false;
    // Items are compared only as pointers, so a pointer to an item already deleted is simply not
    // found.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (*it == item)
            return true;
    return false;
}

QTreeWidgetItem* CAlbumsControl::FindItemById(int id) {
    return FindAlbumItem(this, id);
}

bool CAlbumsControl::SelectAlbumById(int id) {
    QTreeWidgetItem* item = FindItemById(id);
    if (!item)
        return false;
    // The flag keeps OnCurrentItemChanged from showing content or saving the grab album; the
    // owner's fields are set here instead.
    m_bIgnoreSelChange = true;
    setCurrentItem(item);
    m_bIgnoreSelChange = false;
    if (m_pOwner) {
        m_pOwner->m_nCurrentAlbumId = id;
        m_pOwner->m_strCurrentAlbumName = item->text(0);
    }
    return true;
}

void CAlbumsControl::UpdateAlbumName(bool updateTitle) {
    if (!m_pOwner || !currentItem())
        return;
    m_pOwner->m_strCurrentAlbumName = currentItem()->text(0);
    if (updateTitle)
        m_pOwner->UpdateTitlePane();
}

void CAlbumsControl::RenameItemById(const QString& name, int id) {
    if (QTreeWidgetItem* item = FindItemById(id))
        item->setText(0, name);
}

void CAlbumsControl::AddAlbumItem(int parentId, int newId) {
    // Ignored for ids of 0 or below and for ids already shown; an unknown parentId puts the item
    // at the top level.
    if (newId > 0 && !FindItemById(newId))
        NewAlbumItem(this, FindItemById(parentId), LoadString(IDS_ALB_NEW_ALBUM), newId);
}

int CAlbumsControl::CreateChildAlbum(int parentId, const QString& name) {
    QTreeWidgetItem* parent = FindItemById(parentId);
    // An unknown parentId falls back to the current item as the parent.
    if (!parent)
        parent = currentItem();
    AlbumFileRecord rec;
    rec.Parent = AlbumIdOf(parent);
    rec.Name = (name.isEmpty() ? LoadString(IDS_ALB_NEW_ALBUM_BARE) : name).toStdString();
    if (!GetFilesDB().AddAlbum(rec))
        return 0;
    // A nameless album is added under the bare name first so that its id is known, then renamed
    // with that id; for example, id 12 is formatted into IDS_ALB_NEW_ALBUM_ID.
    if (name.isEmpty()) {
        rec.Name =
            FormatString(IDS_ALB_NEW_ALBUM_ID, rec.Id).toStdString();
        GetFilesDB().UpdateAlbum(rec, 1);
    }
    NewAlbumItem(this, parent, QString::fromStdString(rec.Name), rec.Id);
    WriteAlbumsFile();
    return rec.Id;
}

int CAlbumsControl::GetAlbumFiles(std::vector<std::string>& list) {
    std::vector<AlbumLinkRecord> links;
    CFilesDB& db = GetFilesDB();
    db.GetAlbumImages(AlbumIdOf(currentItem()), links);
    for (const AlbumLinkRecord& link : links) {
        std::string path;
        if (db.GetImagePath(link.ImageId, path, nullptr))
            list.push_back(path);
    }
    // Returns the number of links, which exceeds the paths added when a path is not found; list is
    // appended to, not cleared.
    return int(links.size());
}

// ---- the grab album ----

void CAlbumsControl::SaveGrabAlbum() {
    if (m_nGrabAlbumPending == 0)
        return;
    QTreeWidgetItem* item = currentItem();
    // Negative ids are stored as 0, and so is no current item.
    const int id = std::max(0, AlbumIdOf(item));
    WriteSettingString("GrabAlbumName", item ? item->text(0) : QString());
    WriteSettingDword("GrabAlbumId", DWORD(id));
    m_nGrabAlbumId = id;
    m_nGrabAlbumPending = 0;
}

// ---- selection, focus, keys ----

void CAlbumsControl::OnCurrentItemChanged(QTreeWidgetItem* current) {
    // Ignored selections and null items do nothing; otherwise a pending grab album is settled by
    // the album just shown.
    if (m_bIgnoreSelChange || !current)
        return;
    ShowAlbum(current);
    if (m_nGrabAlbumPending)
        SaveGrabAlbum();
}

void CAlbumsControl::ShowAlbum(QTreeWidgetItem* item) {
    if (!m_pOwner)
        return;
    m_pOwner->m_nCurrentAlbumId = AlbumIdOf(item);
    UpdateAlbumName(false);
    m_pOwner->ShowAlbumContent();
}

void CAlbumsControl::focusInEvent(QFocusEvent* e) {
    m_bHasFocus = true;
    // Taking focus switches the owner into album mode and shows the album, unless it is already in
    // that mode or a search is starting.
    if (m_pOwner && m_pOwner->ViewMode() != CBrowserView2::kAlbum && !m_pOwner->IsSearchStarting()) {
        m_pOwner->SetAlbumMode(true);
        m_pOwner->ShowAlbumContent();
    }
    QTreeWidget::focusInEvent(e);
}

void CAlbumsControl::focusOutEvent(QFocusEvent* e) {
    m_bHasFocus = false;
    QTreeWidget::focusOutEvent(e);
}

void CAlbumsControl::keyPressEvent(QKeyEvent* e) {
    // Ctrl combinations are offered to the owner's shortcuts first; Ctrl pressed alone goes on to
    // the tree.
    if ((e->modifiers() & Qt::ControlModifier) && e->key() != Qt::Key_Control && m_pOwner &&
        m_pOwner->HandleShortcut(e->key(), e->modifiers()))
        return;
    // Delete and F2 act only while no label is being edited, so these keys stay with the editor.
    // m_bFromMenu makes OnCommand use the current item rather than m_menuItem.
    if (state() != QAbstractItemView::EditingState && currentItem()) {
        if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_F2) {
            m_bFromMenu = true;
            OnCommand(e->key() == Qt::Key_Delete ? kDeleteAlbum : kRenameAlbum);
            e->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(e);
}

// ---- the menu ----

void CAlbumsControl::contextMenuEvent(QContextMenuEvent* e) {
    // The item under the cursor is kept for OnCommand; a click on empty space leaves it null, so
    // only the add entry is offered.
    QTreeWidgetItem* hit = itemAt(viewport()->mapFromGlobal(e->globalPos()));
    m_menuItem = hit;
    if (hit)
        setCurrentItem(hit);
    std::unique_ptr<QMenu> menu(BuildContextMenu(hit));
    if (QAction* chosen = menu->exec(e->globalPos()))
        OnCommand(chosen->data().toInt());
}

QMenu* CAlbumsControl::BuildContextMenu(QTreeWidgetItem* hit) {
    auto* menu = new QMenu(this);
    const auto add = [menu](int id, unsigned text) { menu->addAction(LoadString(text))->setData(id); };
    add(kAddAlbum, IDS_ALB_ADD_ALBUM);
    if (!hit)
        return menu;
    // The default album gets no delete entry.
    if (hit != m_defaultItem)
        add(kDeleteAlbum, IDS_ALB_DELETE_ALBUM);
    add(kRenameAlbum, IDS_ALB_RENAME_ALBUM);
    if (m_pOwner && m_pOwner->AlbumItemCount() != 0)
        add(kPresentation,
            m_pOwner->Grid()->IsPresenting() ? IDS_ALB_STOP_PRESENTATION : IDS_ALB_START_PRESENTATION);
    menu->addSeparator();
    bool filesEntry = false;
    if (!platform::ClipboardFilePaths().empty()) {
        add(kPasteImages, IDS_ALB_PASTE_IMAGES);
        filesEntry = true;
    }
    if (m_pOwner && m_pOwner->AlbumHasAnnotatedItems()) {
        add(kSaveMerged, IDS_ALB_SAVE_MERGED);
        filesEntry = true;
    }
    if (m_pOwner && !m_pOwner->Items().empty()) {
        add(kSaveToFolder, IDS_ALB_SAVE_TO_FOLDER);
        add(kExportHtml, IDS_ALB_EXPORT_HTML);
        // the gallery export comes with its wizard
        menu->actions().constLast()->setEnabled(HasShareRunner(ShareWizard::Gallery));
        menu->addSeparator();
    } else if (filesEntry) {
        menu->addSeparator();
    }
    add(kAlbumNote, IDS_ALB_NOTE);
    return menu;
}

bool CAlbumsControl::OnCommand(int id) {
    // Key commands use the current item, menu commands the item hit when the menu opened; the flag
    // is reset for the next command.
    QTreeWidgetItem* item = m_bFromMenu ? currentItem() : m_menuItem;
    m_bFromMenu = false;
    // the item may have gone since the menu opened
    if (!Contains(item))
        item = nullptr;
    bool known = true;
    switch (id) {
    case kAddAlbum:
        // A null item adds the album at the top level.
        AddAlbum(item);
        break;
    case kDeleteAlbum:
        if (item)
            DeleteAlbum(item);
        break;
    case kRenameAlbum:
        if (item)
            editItem(item);
        break;
    case kSaveToFolder:
        SaveAlbumToFolder(AlbumIdOf(item));
        break;
    case kPresentation:
        if (m_pOwner)
            m_pOwner->Grid()->IsPresenting() ? m_pOwner->StopPresentation() : m_pOwner->StartPresentation();
        break;
    case kPasteImages:
        // Paste goes only to a real album; the owner's current album is set to it before the paste
        // and shown afterwards.
        if (m_pOwner && AlbumIdOf(item) > 0) {
            m_pOwner->m_nCurrentAlbumId = AlbumIdOf(item);
            m_pOwner->PasteImagesToAlbum();
            UpdateAlbumName(false);
            m_pOwner->ShowAlbumContent();
        }
        break;
    case kSaveMerged:
        SaveMergedCopies(AlbumIdOf(item));
        break;
    case kExportHtml:
        if (m_pOwner)
            m_pOwner->OnCommand(ID_ORGANIZER_EXPORT_HTML);
        break;
    case kAlbumNote:
        EditAlbumNote(AlbumIdOf(item));
        break;
    default:
        known = false;
        break;
    }
    return known;
}

// ---- commands ----

void CAlbumsControl::AddAlbum(QTreeWidgetItem* parent) {
    const QString name = LoadString(IDS_ALB_NEW_ALBUM);
    AlbumFileRecord rec;
    // The parent id is clamped to 0, so a null parent gives a top-level album.
    rec.Parent = std::max(0, AlbumIdOf(parent));
    rec.Name = name.toStdString();
    if (!GetFilesDB().AddAlbum(rec))
        return;
    QTreeWidgetItem* item = NewAlbumItem(this, parent, name, rec.Id);
    if (parent)
        parent->setExpanded(true);
    // The new item is selected without the selection handler and shown directly, so this selection
    // does not settle a pending grab album; editItem then opens its name for typing.
    m_bIgnoreSelChange = true;
    setCurrentItem(item);
    m_bIgnoreSelChange = false;
    ShowAlbum(item);
    WriteAlbumsFile();
    scrollToItem(item);
    editItem(item);
}

void CAlbumsControl::DeleteAlbum(QTreeWidgetItem* item) {
    const QString title = LoadString(IDS_ALB_DELETE_ALBUM);
    if (item == m_defaultItem) {
        ShowPrompt(this, LoadString(IDS_ALB_DEFAULT_NOT_DELETED), title, PromptButtons::Ok);
        return;
    }
    if (ShowPrompt(this, LoadString(IDS_ALB_DELETE_QUESTION), title, PromptButtons::YesNo) != IDYES)
        return;
    // The grab id is read before deleting, and the pending mark is cleared; DeleteAlbumRecord sets
    // it again when the grab album is among those deleted.
    const int grabAlbumId = int(ReadSettingDword("GrabAlbumId"));
    m_nGrabAlbumPending = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<int> ids;
    CollectAlbumIds(item, ids);
    for (int id : ids)
        DeleteAlbumRecord(id, grabAlbumId);
    if (m_pOwner) {
        m_pOwner->m_nCurrentAlbumId = 0;
        m_pOwner->m_strCurrentAlbumName.clear();
    }
    // Deleting the item frees its children too, so a menu or dragged item pointer inside that
    // subtree is cleared before the delete.
    if (IsInSubtree(m_menuItem, item))
        m_menuItem = nullptr;
    if (IsInSubtree(m_dropTarget.DraggedItem(), item))
        m_dropTarget.SetDraggedItem(nullptr);
    // the next album the user selects becomes the grab album, not the neighbour the tree picks now
    m_bIgnoreSelChange = true;
    delete item;
    setCurrentItem(nullptr);
    clearSelection();
    m_bIgnoreSelChange = false;
    // the grid no longer shows the deleted album's pictures, nor the information pane its count
    if (m_pOwner && m_pOwner->ViewMode() == CBrowserView2::kAlbum)
        m_pOwner->ShowAlbumContent();
    WriteAlbumsFile();
    QApplication::restoreOverrideCursor();
}

// A merged-copies album owns the copies in its own merges folder; other pictures are only unlinked.
void CAlbumsControl::DeleteAlbumRecord(int albumId, int grabAlbumId) {
    CFilesDB& db = GetFilesDB();
    AlbumFileRecord rec;
    rec.Id = albumId;
    // Only when bit 1 of Flags is set are pictures trashed, and only those inside the album's own
    // merges folder. A picture's index row is removed only after its move to the trash succeeded,
    // and rmdir removes the folder only when it is empty.
    if (db.GetAlbum(rec) && (rec.Flags & 1)) {
        const std::string folder = MergesFolderOf(albumId);
        std::vector<AlbumLinkRecord> links;
        db.GetAlbumImages(albumId, links);
        for (const AlbumLinkRecord& link : links) {
            std::string path;
            if (!folder.empty() && db.GetImagePath(link.ImageId, path, nullptr) &&
                IsInsideFolder(path, folder) && MoveFileToTrash(QString::fromStdString(path)))
                db.RemoveImage(path, false);
        }
        if (!folder.empty())
            QDir().rmdir(QString::fromStdString(folder));
    }
    // The album record is deleted whatever happened to its files.
    db.DeleteAlbum(albumId);
    if (albumId == grabAlbumId)
        m_nGrabAlbumPending = 2;
}

void CAlbumsControl::SaveMergedCopies(int albumId) {
    if (albumId <= 0 || !m_pOwner)
        return;
    // m_bFolderChosen is set before the dialog, so it is set even when the choice is cancelled.
    m_bFolderChosen = true;
    const QString folder = ChooseFolder(this, LoadString(IDS_ALB_SELECT_FOLDER));
    if (folder.isEmpty())
        return;
    m_pOwner->SetMergeDestination(folder);
    m_pOwner->SaveMergedAlbumCopies();
}

void CAlbumsControl::SaveAlbumToFolder(int albumId) {
    if (albumId <= 0)
        return;
    m_bFolderChosen = true;
    QString folder = ChooseFolder(this, LoadString(IDS_ALB_SELECT_FOLDER));
    if (folder.isEmpty())
        return;
    // A trailing '/' lets the folder be joined directly with a file name.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    CFilesDB& db = GetFilesDB();
    std::vector<AlbumLinkRecord> links;
    db.GetAlbumImages(albumId, links);
    int failed = 0;
    QStringList nameTaken;
    for (const AlbumLinkRecord& link : links) {
        std::string path;
        if (!db.GetImagePath(link.ImageId, path, nullptr))
            continue;
        // a file (or a link) of that name already there is left as it is, and the picture named
        if (platform::OutputExists(folder.toStdString() + GetLastPathPart(path))) {
            nameTaken.append(platform::PathText(path));
            continue;
        }
        // Each failed copy is counted for the message below.
        if (!platform::CopyItem(path, folder.toStdString()))
            ++failed;
    }
    QStringList told;
    if (failed)
        told.append(FormatString(IDS_ALB_SAVE_FAILED, failed));
    if (!nameTaken.isEmpty())
        told.append(CountedPathList(IDS_ALB_SAVE_NAME_TAKEN, nameTaken));
    // The failure count and the list of names already taken are shown together, separated by a
    // blank line; nothing is shown when all were copied.
    if (!told.isEmpty())
        ShowPrompt(this, told.join(QStringLiteral("\n\n")), LoadString(IDS_ALB_SAVE_TO_FOLDER),
                   PromptButtons::Ok);
}

void CAlbumsControl::EditAlbumNote(int albumId) {
    AlbumFileRecord rec;
    rec.Id = albumId;
    if (albumId <= 0 || !GetFilesDB().GetAlbum(rec))
        return;
    CDlgAlbumNote dialog(this);
    dialog.SetText(QString::fromStdString(rec.Comment));
    if (RunDialog(dialog) != IDOK)
        return;
    // The note is cut to kAlbumNoteMaxChars; an unchanged note writes nothing.
    const std::string note = CutAlbumNote(dialog.Text()).toStdString();
    if (note == rec.Comment)
        return;
    rec.Comment = note;
    if (!GetFilesDB().UpdateAlbum(rec, 2))
        return;
    // the pane reads the note when it paints the album it shows
    if (m_pOwner && m_pOwner->InfoPane())
        m_pOwner->InfoPane()->update();
    WriteAlbumsFile();
}

void CAlbumsControl::OnEndLabelEdit(QTreeWidgetItem* item, const QString& text) {
    const int id = AlbumIdOf(item);
    // An empty name or an item without an id drops the edit, and the item keeps its old text.
    if (text.isEmpty() || id <= 0)
        return;
    AlbumFileRecord rec;
    rec.Id = id;
    rec.Name = text.toStdString();
    if (!GetFilesDB().UpdateAlbum(rec, 1))
        return;
    // The item's text changes only after the index accepted the new name.
    item->setText(0, text);
    UpdateAlbumName(true);
    WriteAlbumsFile();
}

// ---- drag and drop ----

void CAlbumsControl::startDrag(Qt::DropActions) {
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    // The dragged item is recorded for the drop target. exec returns when the drag ends, and the
    // record is then cleared so that no stale item stays behind.
    m_dropTarget.SetDraggedItem(item);
    auto* drag = new QDrag(this);
    drag->setMimeData(m_dropTarget.MakeMimeData());
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    m_dropTarget.DragLeave();
    m_dropTarget.SetDraggedItem(nullptr);
}

bool CAlbumsControl::OnTreeDrop(QTreeWidgetItem* newParent, QTreeWidgetItem* item) {
    const int id = AlbumIdOf(item);
    if (id == 0)
        return false;
    // A null newParent moves the album to the top level; the result tells the drop target whether
    // the move was stored.
    const bool moved = GetFilesDB().MoveAlbum(id, std::max(0, AlbumIdOf(newParent)));
    if (moved)
        WriteAlbumsFile();
    return moved;
}

void CAlbumsControl::WriteAlbumsFile() {
    m_bWritingAlbumsFile = true;
    GetFilesDB().WriteAlbumsFile(false);
    m_bWritingAlbumsFile = false;
}

#include "moc_CAlbumsControl.cpp"
