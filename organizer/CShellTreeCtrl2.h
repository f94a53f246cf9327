#pragma once

#include "organizer/CFolderPropertiesDlg.h"
#include "organizer/CShellContextMenu.h"
#include "organizer/CShellPidl.h"
#include "organizer/SubFolderListing.h"

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <vector>

class CBrowserView2;
class CTrackFolderMgr;
class QMimeData;
class QStandardItem;
class ShellTreeModel;

// The folders tab of the organizer's left pane: "Computer" at the top with the home folder, "/" and
// the mounted volumes below it, folders only (hidden ones left out). A folder's sub-folders are
// listed on a worker the first time it is expanded (and again on each expansion and folder change);
// the selected folder becomes the organizer's current folder. The tree renames, deletes (to the
// trash), creates, copies and moves folders, takes files dropped or pasted from other programs, and
// keeps itself current through a folder watcher.
//
// Nothing is ever replaced: renames and moves refuse an existing name, copies take the next "Copy of"
// name. A folder whose name is not valid UTF-8 shows with replacement characters and is opened by its
// bytes like any other.
//
// UI thread only; the listings run on the tree's own thread pool and hand their results back by
// queued calls. The destructor waits for them.
class CShellTreeCtrl2 : public QTreeView {
    Q_OBJECT
public:
    // Commands of the context menu (menu 274).
    enum Command {
        ID_TREE_NEW_FOLDER = 301,
        ID_TREE_RENAME = 302,
        ID_TREE_DELETE = 303,
        ID_TREE_PROPERTIES = 304,
        ID_TREE_COPY = 307,
        ID_TREE_PASTE = 308,
        ID_TREE_ADD_TO_INDEX = 32901,
        ID_TREE_PRESENTATION = 33041,
    };
    static constexpr unsigned kFirstShellId = 20000;
    static constexpr unsigned kLastShellId = 21000;
    static constexpr int kScrollTickMs = 100;
    static constexpr int kExpandTickMs = 500;
    // Private drag data: the path of a folder dragged inside a tree.
    static constexpr const char* kFolderMimeType = "application/x-plumavista-tree-folder";

    explicit CShellTreeCtrl2(QWidget* parent = nullptr);
    ~CShellTreeCtrl2() override;

    // ---- what the organizer calls ----
    // The organizer view: every opened folder is shown in it, and renames reach its index.
    void SetOwner(CBrowserView2* view);
    // Selects and opens a folder given by a "/" path, with or without a final '/'. An empty path
    // selects "Computer"; a path that is not an existing folder selects the home folder.
    QModelIndex SelectFolder(const QString& path);
    // Lists every expanded folder again; a current folder that vanished gives way to the top folder
    // (home, "/" or the volume) that held it.
    void RefreshTree();
    // Remembers the selected item and clears the selection (an index search is starting).
    void ParkSelection();
    // The command that is about to run changes files in the shown folders: its notices are skipped.
    void SetIgnoreNextChange();

    // The item of an existing folder (items on the way are made and expanded); none when the path
    // is not an existing folder. An empty path gives "Computer".
    QModelIndex FindPath(const QString& path);
    // Opens a folder: it becomes the current folder, is watched and shown by the owner. Without a
    // path the selected item's folder is opened.
    void OpenFolder(const QString& path);
    void OpenSelectedFolder();
    const QString& CurrentFolder() const { return m_currentFolder; }
    bool IsActive() const { return m_active; }
    bool IsEditingLabel() const { return state() == EditingState; }

    // ---- items ----
    QModelIndex ComputerIndex() const;
    // The folder of an item (byte for byte, platform/FileNames.h); empty for "Computer".
    QString PathOf(const QModelIndex& index) const;
    QModelIndex ChildNamed(const QModelIndex& parent, const QString& name) const;
    // True while a listing started by the tree has not come back.
    bool IsListing() const { return !m_listing.isEmpty(); }

    // ---- menu 274 and the verbs ----
    // Menu 274 for the item (the hidden verb menu is prepared for it too); the caller owns it.
    QMenu* BuildContextMenu(const QModelIndex& index);
    // Runs a command of menu 274 on the selected item; false when it did nothing.
    bool RunCommand(int id);
    // The id of the first verb whose help text holds word (case-sensitive); -1 when none.
    int FindShellVerb(const QString& word) const;
    bool InvokeShellVerb(int id);
    CShellContextMenu& ShellMenu() { return m_shellMenu; }
    CFolderPropertiesDlg* PropertiesDialog() const { return m_properties; }

    // ---- folder operations ----
    void OnNewFolder();
    void OnDeleteFolder();
    // A finished label edit: renames the item's folder to text.
    void OnEndLabelEdit(const QModelIndex& index, const QString& text);

    // ---- drag and drop ----
    bool CanDragItem(const QModelIndex& index) const;
    bool IsValidDropTarget(const QString& source, const QModelIndex& target) const;
    // Moves (or copies) a dragged folder into the target's folder; false when nothing was done.
    bool DropFolder(const QString& source, const QModelIndex& target, bool copy);
    // Moves (or copies) files dropped or pasted into the target's folder; false when nothing was done.
    bool DropFiles(const QStringList& files, const QModelIndex& target, bool copy);
    // The files of a drop or of the clipboard the tree takes: local files that exist and are
    // regular files (no folders, links to elsewhere or devices).
    static QStringList AcceptedFiles(const QList<QUrl>& urls);
    // What Paste takes from the clipboard: those files, and folders that are no links.
    static QStringList PastedItems(const QList<QUrl>& urls);
    QModelIndex DropTargetIndex() const { return m_dropTarget; }
    QModelIndex ExpandCandidate() const { return m_expandCandidate; }
    // One tick of the drag timers (100 ms: scrolling; 500 ms: hover expansion) at the drag position.
    void OnScrollTick();
    void OnExpandTick();

    CTrackFolderMgr* Watcher() const { return m_watcher; }

signals:
    // A folder was opened (empty for "Computer").
    void folderOpened(const QString& path);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    // Selects by the row alone: see the .cpp.
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    // set-up and items
    void InsertRootItems();
    QStandardItem* MakeItem(const CShellPidl& pidl, const QString& text, bool top,
                            bool mayHaveChildren) const;
    QStandardItem* MakeChildItem(const QString& parentPath, const SubFolderEntry& entry) const;
    void InsertSorted(QStandardItem* parent, QStandardItem* child);
    QStandardItem* ItemFor(const QModelIndex& index) const;
    QStandardItem* TopItemHolding(const QString& path) const;
    QModelIndex ExistingItemFor(const QString& path) const;
    bool IsTop(const QModelIndex& index) const;

    // listing
    void RequestListing(const QModelIndex& index);
    void OnListed(const QString& path, std::vector<SubFolderEntry> entries);
    void MergeChildren(QStandardItem* item, const QString& path, const std::vector<SubFolderEntry>& entries);
    void OnExpanded(const QModelIndex& index);
    void UpdateWatchedFolders();
    void OnFolderChanged();
    void OnCurrentChanged(const QModelIndex& current);

    // commands
    void PrepareShellMenu(const QModelIndex& index);
    bool RunVerb(CShellContextMenu::Verb verb, const CShellPidl& item);
    bool PasteInto(const QString& folder);
    void ShowProperties(const QString& folder);
    void StartRename();
    void FinishRename(const QString& oldPath, const QString& newPath);
    void RenameInIndex(const QString& oldPath, const QString& newPath);
    void RemoveItem(const QString& path);
    // Runs a file list into folder; reports failures in one message; true when all went.
    bool FileOperationList(bool copy, const QStringList& files, const QString& folder);
    void RefreshOwnerAfter(const QStringList& touchedFolders);
    void ShowError(const QString& text);
    QRect LabelRect(const QModelIndex& index) const;
    void StopDragTimers();

    ShellTreeModel* m_model = nullptr;
    QPointer<CBrowserView2> m_owner;
    CTrackFolderMgr* m_watcher = nullptr;
    QString m_currentFolder;
    bool m_active = false;
    bool m_populating = false;
    bool m_clicked = false;
    QPersistentModelIndex m_parked;

    CShellContextMenu m_shellMenu;
    QMenu m_hiddenMenu;
    QPointer<CFolderPropertiesDlg> m_properties;

    QString m_dragSource;
    QPersistentModelIndex m_dropTarget;
    QPersistentModelIndex m_expandCandidate;
    QPoint m_dragPos;
    int m_expandTicks = 0;
    QTimer m_scrollTimer;
    QTimer m_expandTimer;

    QSet<QString> m_listing;
    QSet<QString> m_listAgain;
    std::atomic<bool> m_stopping{false};
    QThreadPool m_pool; // last: waited for before anything else goes
};
