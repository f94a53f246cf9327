/*
 * Implements the folder tree over a ShellTreeModel. Top items store their full path under
 * kTreePathRole, and the others store only their name under kTreeNameRole, so PathOf rebuilds a
 * path by walking up to a top item. Expanding an item, or a WM_FOLDER_CHANGED event from the
 * watcher, queues a sub-folder listing on m_pool. The result is posted back to the UI thread and
 * merged into the item by OnListed and MergeChildren. Selecting an item opens its folder:
 * m_currentFolder is set, the watcher follows it and folderOpened is emitted. m_populating marks
 * selection changes made by the code itself, so they open nothing.
 */
#include "organizer/CShellTreeCtrl2.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CFolderPropertiesDlg.h"
#include "organizer/CShellString.h"
#include "organizer/CTrackFolderMgr.h"
#include "organizer/ShellTreeItems.h"
#include "platform/ThreadHandover.h"

#include "platform/FileNames.h"
#include "platform/FolderListing.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStorageInfo>

#include <algorithm>

namespace {

// The program's one listing order (platform/FolderListing.h), on names as the tree shows them.
bool NameBefore(const QString& a, const QString& b) {
    // Comparing the byte forms puts tree rows in the same order as the folder listings.
    return platform::ListedBefore(platform::PathBytes(a), platform::PathBytes(b));
}

QString CleanPath(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

// Mounted volumes worth a top item: real devices with a folder of their own, outside the home
// folder and "/" (which have their items already).
QStringList VolumeFolders() {
    QStringList folders;
    const QString home = CleanPath(QDir::homePath());
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = CleanPath(volume.rootPath());
        // Skipped: invalid or unready volumes, "/" and home (they have items already), devices not
        // under /dev/, roots that are not folders, anything under /snap/ or /boot, and roots with
        // a hidden component.
        if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/") || root == home ||
            !volume.device().startsWith("/dev/") || !QFileInfo(root).isDir() ||
            root.startsWith(QLatin1String("/snap/")) || root.startsWith(QLatin1String("/boot")) ||
            root.contains(QLatin1String("/.")))
            continue;
        // A folder mounted twice gets one item.
        if (!folders.contains(root))
            folders.append(root);
    }
    folders.sort();
    return folders;
}

} // namespace

CShellTreeCtrl2::CShellTreeCtrl2(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("CShellTreeCtrl2"));
    m_pool.setMaxThreadCount(2);

    m_model = new ShellTreeModel(this);
    setModel(m_model);
    setItemDelegate(new ShellTreeDelegate(this));
    setHeaderHidden(true);
    // The one column is as wide as its deepest shown folder (and never narrower than the pane), so
    // any depth can be scrolled to and read.
    header()->setStretchLastSection(false);
    // With stretching off, the column follows its widest shown row; updateGeometries keeps it at
    // least as wide as the viewport.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Auto-scroll is off because the drag timers do the scrolling (OnScrollTick).
    setAutoScroll(false);
    setExpandsOnDoubleClick(true);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(255, 255, 240));
    colours.setColor(QPalette::Text, QColor(8, 36, 160));
    setPalette(colours);

    m_shellMenu.SetRunner(
        [this](CShellContextMenu::Verb verb, const CShellPidl& item) { return RunVerb(verb, item); });
    m_shellMenu.SetOwnerWindow(this);

    m_scrollTimer.setInterval(kScrollTickMs);
    m_expandTimer.setInterval(kExpandTickMs);
    connect(&m_scrollTimer, &QTimer::timeout, this, &CShellTreeCtrl2::OnScrollTick);
    connect(&m_expandTimer, &QTimer::timeout, this, &CShellTreeCtrl2::OnExpandTick);
    connect(this, &QTreeView::expanded, this, &CShellTreeCtrl2::OnExpanded);
    // Collapsing hides folders, so the set of watched folders shrinks with it.
    connect(this, &QTreeView::collapsed, this, &CShellTreeCtrl2::UpdateWatchedFolders);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnCurrentChanged(current); });

    // The watcher must exist before InsertRootItems, which hands it the top folders.
    m_watcher = new CTrackFolderMgr(this, this);
    InsertRootItems();
}

CShellTreeCtrl2::~CShellTreeCtrl2() {
    // A running listing sees m_stopping and returns without posting. clear() drops queued ones,
    // and waitForDone waits for those still running, so no worker outlives the tree.
    m_stopping = true;
    m_pool.clear();
    m_pool.waitForDone();
    StopDragTimers();
}

void CShellTreeCtrl2::SetOwner(CBrowserView2* view) {
    // The old owner is cut off so that opened folders reach only the new view.
    if (m_owner)
        disconnect(this, &CShellTreeCtrl2::folderOpened, m_owner, nullptr);
    m_owner = view;
    if (view)
        connect(this, &CShellTreeCtrl2::folderOpened, view, &CBrowserView2::ShowFolder);
}

// ---- items ----

QStandardItem* CShellTreeCtrl2::MakeItem(const CShellPidl& pidl, const QString& text, bool top,
                                         bool mayHaveChildren) const {
    auto* item = new QStandardItem(text);
    item->setIcon(CShellPidl::IconAt(pidl.GetIconIndex(CShellPidl::kSmallIcon)));
    // Top items keep their full path and the others only their name; PathOf and ChildNamed rely on
    // this split.
    item->setData(top, kTreeTopRole);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (top) {
        item->setData(pidl.GetPath(), kTreePathRole);
    } else {
        item->setData(pidl.LastId(), kTreeNameRole);
        // Only items below the top ones can be renamed or dragged.
        flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    }
    item->setFlags(flags);
    // dataChanged re-lays out rows when this role changes, so the expander follows it.
    item->setData(mayHaveChildren, kTreeMayHaveChildrenRole);
    return item;
}

QStandardItem* CShellTreeCtrl2::MakeChildItem(const QString& parentPath, const SubFolderEntry& entry) const {
    // shown with replacement characters where the name is not UTF-8, named by its bytes
    return MakeItem(CShellPidl::Concat(CShellPidl(parentPath), entry.pathName), entry.name, false,
                    entry.hasSubFolders);
}

void CShellTreeCtrl2::InsertSorted(QStandardItem* parent, QStandardItem* child) {
    const QString key = child->data(kTreeNameRole).toString();
    // Binary search for the first row whose name sorts after key, so equal names go after existing
    // ones. Rows a, c, d with key b: middle 1 (c) gives high 1; middle 0 (a) gives low 1; b is
    // inserted at row 1.
    int low = 0;
    int high = parent->rowCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (!NameBefore(key, parent->child(middle)->data(kTreeNameRole).toString()))
            low = middle + 1;
        else
            high = middle;
    }
    parent->insertRow(low, child);
}

void CShellTreeCtrl2::InsertRootItems() {
    QStandardItem* computer =
        MakeItem(CShellPidl(), CShellString(CShellPidl(), CShellString::kTopLevel).GetText(), true, true);
    // "Computer" takes no drops.
    computer->setFlags(computer->flags() & ~Qt::ItemIsDropEnabled);
    // All of "Computer"'s rows are made here, so it counts as listed from the start.
    computer->setData(true, kTreeListedRole);
    m_model->appendRow(computer);
    // removeDuplicates keeps first copies, so the order stays home, "/", then the sorted volumes.
    QStringList tops{CleanPath(QDir::homePath()), QStringLiteral("/")};
    tops += VolumeFolders();
    tops.removeDuplicates();
    for (const QString& top : std::as_const(tops)) {
        const CShellPidl pidl(top);
        computer->appendRow(
            MakeItem(pidl, CShellString(pidl, CShellString::kTopLevel).GetText(), true, HasSubFolders(top)));
    }
    m_watcher->SetTopFolders(tops);
    expand(computer->index());
}

QModelIndex CShellTreeCtrl2::ComputerIndex() const {
    // "Computer" is always row 0 of the model root.
    return m_model->index(0, 0);
}

QStandardItem* CShellTreeCtrl2::ItemFor(const QModelIndex& index) const {
    // An index from any other model gives null, so callers can pass any index.
    return index.isValid() && index.model() == m_model ? m_model->itemFromIndex(index) : nullptr;
}

bool CShellTreeCtrl2::IsTop(const QModelIndex& index) const {
    return index.data(kTreeTopRole).toBool();
}

QString CShellTreeCtrl2::PathOf(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    if (IsTop(index))
        return index.data(kTreePathRole).toString();
    // The path is built recursively up to a top item: "b" under "a" under the top "/home" gives
    // "/home/a/b". A chain that reaches no top item gives the empty path.
    const QString parent = PathOf(index.parent());
    if (parent.isEmpty())
        return {};
    return CShellPidl::Concat(CShellPidl(parent), index.data(kTreeNameRole).toString()).GetPath();
}

QModelIndex CShellTreeCtrl2::ChildNamed(const QModelIndex& parent, const QString& name) const {
    // A linear scan with an exact comparison against the stored name.
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex child = m_model->index(row, 0, parent);
        if (child.data(kTreeNameRole).toString() == name)
            return child;
    }
    return {};
}

QStandardItem* CShellTreeCtrl2::TopItemHolding(const QString& path) const {
    QStandardItem* computer = m_model->item(0);
    QStandardItem* best = nullptr;
    int bestLength = -1;
    for (int row = 0; row < computer->rowCount(); ++row) {
        QStandardItem* top = computer->child(row);
        const QString topPath = top->data(kTreePathRole).toString();
        // The longest holding top wins. For "/media/usb/x", both "/" and "/media/usb" hold it, and
        // "/media/usb" is chosen.
        if (CShellPidl(topPath).Holds(path) && topPath.size() > bestLength) {
            best = top;
            bestLength = int(topPath.size());
        }
    }
    return best;
}

// The item of path as the tree holds it now; none when some item on the way is missing.
QModelIndex CShellTreeCtrl2::ExistingItemFor(const QString& path) const {
    const QString clean = CleanPath(path);
    if (clean.isEmpty())
        return ComputerIndex();
    QStandardItem* top = TopItemHolding(clean);
    if (!top)
        return {};
    QModelIndex index = top->index();
    const QString topPath = top->data(kTreePathRole).toString();
    // The rest of the path after the top's own path. Top "/" and "/home/a" give "home", "a"; a
    // path equal to its top gives no names and the top itself.
    const QStringList names = clean.mid(topPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        index = ChildNamed(index, name);
        if (!index.isValid())
            return {};
    }
    return index;
}

// ---- finding, selecting, opening ----

QModelIndex CShellTreeCtrl2::FindPath(const QString& path) {
    if (path.isEmpty())
        return ComputerIndex();
    const QString clean = CleanPath(path);
    // Unlike ExistingItemFor, this checks the disk first, and a relative or missing folder gives
    // an invalid index.
    if (!clean.startsWith(QLatin1Char('/')) || !platform::IsFolderAt(clean))
        return {};
    QStandardItem* item = TopItemHolding(clean);
    if (!item)
        return {};
    QString walked = item->data(kTreePathRole).toString();
    const QStringList names = clean.mid(walked.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        const QModelIndex found = ChildNamed(item->index(), name);
        QStandardItem* child = ItemFor(found);
        if (!child) {
            // made now so the path can be selected at once; the listing brings its siblings
            const CShellPidl pidl = CShellPidl::Concat(CShellPidl(walked), name);
            // The parent's later listing keeps this item, since MergeChildren matches children by
            // name.
            child = MakeItem(pidl, name, false, HasSubFolders(pidl.GetPath()));
            InsertSorted(item, child);
        }
        // Expanding each parent on the way also requests its listing through OnExpanded.
        expand(item->index());
        walked = CShellPidl::Concat(CShellPidl(walked), name).GetPath();
        item = child;
    }
    return item->index();
}

QModelIndex CShellTreeCtrl2::SelectFolder(const QString& path) {
    // With m_populating set, setCurrentIndex opens nothing; the folder is opened once, by
    // OpenSelectedFolder at the end.
    m_populating = true;
    QModelIndex found = FindPath(path);
    if (!found.isValid())
        found = FindPath(QDir::homePath());
    setCurrentIndex(found);
    if (found.isValid())
        scrollTo(found);
    m_populating = false;
    OpenSelectedFolder();
    return found;
}

void CShellTreeCtrl2::OpenSelectedFolder() {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    OpenFolder(PathOf(current));
}

void CShellTreeCtrl2::OpenFolder(const QString& path) {
    // a folder opened since a search parked the selection is the one to come back to
    m_parked = QPersistentModelIndex();
    m_currentFolder = CleanPath(path);
    // An empty path is "Computer": nothing is watched.
    if (m_currentFolder.isEmpty())
        m_watcher->Stop();
    else
        m_watcher->Watch(m_currentFolder);
    emit folderOpened(m_currentFolder);
}

void CShellTreeCtrl2::OnCurrentChanged(const QModelIndex& current) {
    if (m_populating || !current.isValid())
        return;
    OpenFolder(PathOf(current));
}

void CShellTreeCtrl2::ParkSelection() {
    // A persistent index follows its row through inserts and removals; focusInEvent puts it back.
    m_parked = currentIndex();
    // Clearing changes the current index; the flag keeps that from opening a folder.
    m_populating = true;
    selectionModel()->clear();
    m_populating = false;
}

void CShellTreeCtrl2::SetIgnoreNextChange() {
    m_watcher->IgnoreNextChange();
}

// ---- listing ----

void CShellTreeCtrl2::RequestListing(const QModelIndex& index) {
    const QString path = PathOf(index);
    if (path.isEmpty())
        return;
    // Only one listing runs per path. A request made during it is noted in m_listAgain, so any
    // number of repeats costs one extra listing after the result arrives.
    if (m_listing.contains(path)) {
        m_listAgain.insert(path);
        return;
    }
    m_listing.insert(path);
    // The worker captures the path by value and reads only the atomic m_stopping. PostTo carries
    // the result to the UI thread.
    m_pool.start([this, path] {
        std::vector<SubFolderEntry> entries = ListSubFolders(path, m_stopping);
        // Once the tree is being destroyed, the result is dropped.
        if (m_stopping)
            return;
        platform::PostTo(this, [this, path, entries = std::move(entries)]() mutable {
            OnListed(path, std::move(entries));
        });
    });
}

void CShellTreeCtrl2::OnListed(const QString& path, std::vector<SubFolderEntry> entries) {
    m_listing.remove(path);
    // The item is looked up again by path because the tree may have changed while the listing ran;
    // a vanished item means the result is dropped.
    const QModelIndex index = ExistingItemFor(path);
    if (QStandardItem* item = ItemFor(index)) {
        // Merging inserts and removes rows, which can move the current index; the flag keeps that
        // from opening folders. It is restored, not cleared, so an outer caller's setting
        // survives.
        const bool populating = m_populating;
        m_populating = true;
        MergeChildren(item, path, entries);
        m_populating = populating;
        // A folder found to have no sub-folders is collapsed rather than left open and empty.
        if (item->rowCount() == 0)
            collapse(index);
        else if (isExpanded(index))
            UpdateWatchedFolders(); // the folders drawn inside it changed
    }
    if (m_listAgain.remove(path))
        RequestListing(ExistingItemFor(path));
}

void CShellTreeCtrl2::MergeChildren(QStandardItem* item, const QString& path,
                                    const std::vector<SubFolderEntry>& entries) {
    QSet<QString> listed;
    for (const SubFolderEntry& entry : entries)
        listed.insert(entry.pathName);
    // the way to the current folder stays even when hidden; what vanished goes
    for (int row = item->rowCount() - 1; row >= 0; --row) {
        QStandardItem* child = item->child(row);
        const QString name = child->data(kTreeNameRole).toString();
        if (listed.contains(name))
            continue;
        const QString childPath = CShellPidl::Concat(CShellPidl(path), name).GetPath();
        // An unlisted child stays only if it leads to the current folder and is still a folder on
        // disk, e.g. a hidden folder opened by its path.
        const bool onTheWay = CShellPidl(childPath).Holds(m_currentFolder) && platform::IsFolderAt(childPath);
        if (!onTheWay)
            item->removeRow(row);
    }
    QHash<QString, QStandardItem*> existing;
    for (int row = 0; row < item->rowCount(); ++row)
        existing.insert(item->child(row)->data(kTreeNameRole).toString(), item->child(row));
    std::vector<const SubFolderEntry*> added;
    for (const SubFolderEntry& entry : entries) {
        // A child already present keeps its item, expansion and sub-items; only its
        // may-have-children flag is updated.
        if (QStandardItem* child = existing.value(entry.pathName))
            child->setData(entry.hasSubFolders, kTreeMayHaveChildrenRole);
        else
            added.push_back(&entry);
    }
    // No rows left after the removals means nothing is kept, so the whole list is sorted and
    // inserted at once instead of by one binary search per entry.
    if (item->rowCount() == 0) {
        // a first listing: sorted once and appended in one go
        std::sort(added.begin(), added.end(), [this](const SubFolderEntry* a, const SubFolderEntry* b) {
            return platform::ListedBefore(a->rawName.toStdString(), b->rawName.toStdString());
        });
        QList<QStandardItem*> rows;
        for (const SubFolderEntry* entry : added)
            rows.append(MakeChildItem(path, *entry));
        if (!rows.isEmpty())
            item->insertRows(0, rows);
    } else {
        for (const SubFolderEntry* entry : added)
            InsertSorted(item, MakeChildItem(path, *entry));
    }
    // Only items marked as listed are listed again by RefreshTree.
    item->setData(true, kTreeListedRole);
}

void CShellTreeCtrl2::OnExpanded(const QModelIndex& index) {
    RequestListing(index);
    UpdateWatchedFolders();
}

void CShellTreeCtrl2::UpdateWatchedFolders() {
    // every folder drawn: the expanded ones and those shown inside them, whose expanders must follow
    // their own sub-folders
    QStringList folders;
    // A depth-first walk. A collapsed item is included itself, but its children are not visited;
    // "Computer" adds no path.
    std::vector<QModelIndex> pending{ComputerIndex()};
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        if (const QString path = PathOf(index); !path.isEmpty())
            folders.append(path);
        if (!isExpanded(index))
            continue;
        for (int row = 0; row < m_model->rowCount(index); ++row)
            pending.push_back(m_model->index(row, 0, index));
    }
    m_watcher->SetShownFolders(folders);
}

void CShellTreeCtrl2::RefreshTree() {
    std::vector<QModelIndex> pending{ComputerIndex()};
    while (!pending.empty()) {
        const QModelIndex index = pending.back();
        pending.pop_back();
        // Only items listed before are listed again; "Computer" never is, as its rows are the
        // fixed top items.
        if (index != ComputerIndex() && index.data(kTreeListedRole).toBool())
            RequestListing(index);
        if (!isExpanded(index))
            continue;
        for (int row = 0; row < m_model->rowCount(index); ++row)
            pending.push_back(m_model->index(row, 0, index));
    }
    // The current folder's expander follows what it holds even before it is first expanded: a top
    // folder's is set only when the tree is made, as no listing of a parent renews it.
    const QModelIndex current = ExistingItemFor(m_currentFolder);
    if (current.isValid() && current != ComputerIndex() && !current.data(kTreeListedRole).toBool())
        RequestListing(current);
    // A current folder that no longer exists is replaced by the top item holding it, or by home.
    // SelectFolder opens it, so the watcher moves too.
    if (!m_currentFolder.isEmpty() && !platform::IsFolderAt(m_currentFolder)) {
        QStandardItem* top = TopItemHolding(m_currentFolder);
        SelectFolder(top ? top->data(kTreePathRole).toString() : QDir::homePath());
    }
}

void CShellTreeCtrl2::OnFolderChanged() {
    // Changes that arrive while the code itself is filling the tree are ignored.
    if (m_populating)
        return;
    RefreshTree();
}

// ---- events ----

bool CShellTreeCtrl2::event(QEvent* e) {
    // The watcher's notice arrives as an event of this type and is handled here instead of by the
    // base class.
    if (e->type() == static_cast<QEvent::Type>(WM_FOLDER_CHANGED)) {
        OnFolderChanged();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Tab moves the focus to the owner's pane 1 instead of moving inside the tree; during a
        // label edit, Tab goes to the editor.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && state() != EditingState &&
            m_owner) {
            m_owner->FocusPane(1);
            return true;
        }
    }
    return QTreeView::event(e);
}

void CShellTreeCtrl2::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // With Ctrl held, the owner's shortcuts come first, then copy and paste. Every other Ctrl key
    // is swallowed rather than passed to the view.
    if ((e->modifiers() & Qt::ControlModifier) && key != Qt::Key_Control) {
        if (m_owner && m_owner->HandleShortcut(key, e->modifiers()))
            return;
        if (key == Qt::Key_C)
            RunCommand(ID_TREE_COPY);
        else if (key == Qt::Key_V)
            RunCommand(ID_TREE_PASTE);
        return;
    }
    // Page Up and Page Down are ignored.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown)
        return;
    QTreeView::keyPressEvent(e);
}

void CShellTreeCtrl2::mousePressEvent(QMouseEvent* e) {
    // Tells focusInEvent that this focus comes from a click, so the parked selection is not put
    // back over the clicked row.
    m_clicked = true;
    const QModelIndex before = currentIndex();
    QTreeView::mousePressEvent(e);
    // a click on the folder that is still selected while the organizer shows something else (a
    // search) shows that folder again
    const QModelIndex hit = indexAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && hit.isValid() && hit == before && hit == currentIndex() &&
        visualRect(hit).contains(e->position().toPoint()) && m_owner &&
        m_owner->ViewMode() != CBrowserView2::kFolder)
        OpenFolder(PathOf(hit));
}

void CShellTreeCtrl2::focusInEvent(QFocusEvent* e) {
    if (m_owner)
        m_owner->CancelGridBand();
    // With no owner, the tree behaves as if in folder mode.
    const bool folderMode = !m_owner || m_owner->ViewMode() == CBrowserView2::kFolder;
    if (!m_clicked && folderMode && m_parked.isValid()) {
        setCurrentIndex(m_parked);
        m_parked = QPersistentModelIndex();
    }
    m_clicked = false;
    QTreeView::focusInEvent(e);
    m_active = true;
}

void CShellTreeCtrl2::focusOutEvent(QFocusEvent* e) {
    QTreeView::focusOutEvent(e);
    // the tree's own menu takes the focus while it shows; its commands still act on the tree
    if (e->reason() != Qt::PopupFocusReason)
        m_active = false;
}

// ---- depth ----

// The view selects a row by looking for the item under a rectangle, and finds none where a folder
// is nested deeper than the column is wide; it would then clear the selection and the current
// folder with it. The row under the rectangle's top decides instead.
void CShellTreeCtrl2::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect normal = rect.normalized();
    // The x position is clamped to the column's left edge (at least 0), so the hit test lands in
    // the column whatever the sideways scroll; only the rectangle's top decides the row.
    const QModelIndex row = indexAt(QPoint(std::max(0, columnViewportPosition(0)), normal.top()));
    // With no selectable row there, the base behaviour applies.
    if (!row.isValid() || !(row.flags() & Qt::ItemIsSelectable)) {
        QTreeView::setSelection(rect, command);
        return;
    }
    selectionModel()->select(row, command);
}

// The current folder is scrolled into view, its label sideways too (the view's own scrolling is
// off, for the drag's timers).
void CShellTreeCtrl2::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // While the drag's scroll timer runs, its scrolling is not overridden.
    if (!current.isValid() || !isVisible() || m_scrollTimer.isActive())
        return;
    scrollTo(current);
    const QRect label = LabelRect(current);
    QScrollBar* bar = horizontalScrollBar();
    // The label is moved to x = indentation(): with the label at 900, a value of 100 and an
    // indentation of 20, the new value is 980.
    if (label.left() < 0 || label.right() > viewport()->width())
        bar->setValue(bar->value() + label.left() - indentation());
}

void CShellTreeCtrl2::updateGeometries() {
    // The column is never narrower than the viewport; ResizeToContents may still make it wider.
    header()->setMinimumSectionSize(viewport()->width());
    QTreeView::updateGeometries();
}

// The view keeps whether a row has children from its last layout, and a changed item repaints only
// its cell: the expander left of it would stay as it was until something else laid the tree out.
void CShellTreeCtrl2::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                  const QList<int>& roles) {
    QTreeView::dataChanged(topLeft, bottomRight, roles);
    // An empty role list means any data may have changed.
    if (roles.isEmpty() || roles.contains(kTreeMayHaveChildrenRole) || roles.contains(kTreeListedRole))
        scheduleDelayedItemsLayout();
}

QRect CShellTreeCtrl2::LabelRect(const QModelIndex& index) const {
    const QRect cell = visualRect(index);
    const int icon =
        iconSize().isValid() ? iconSize().width() : style()->pixelMetric(QStyle::PM_SmallIconSize);
    // Icon plus text width plus a 16-pixel margin, clipped to the cell's width.
    const int width = icon + fontMetrics().horizontalAdvance(index.data().toString()) + 16;
    return QRect(cell.left(), cell.top(), std::min(width, cell.width()), cell.height());
}

void CShellTreeCtrl2::contextMenuEvent(QContextMenuEvent* e) {
    const QModelIndex index = indexAt(e->pos());
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled))
        return;
    // A right click selects the row first, so the menu's commands act on it, and through
    // OnCurrentChanged it is opened.
    setCurrentIndex(index);
    // A mouse click beside the label only selects; a menu asked for from the keyboard always
    // shows.
    if (e->reason() == QContextMenuEvent::Mouse && !LabelRect(index).contains(e->pos()))
        return;
    QMenu* menu = BuildContextMenu(index);
    menu->exec(e->globalPos());
    // The menu is deleted once exec returns, as BuildContextMenu hands it over to the caller.
    delete menu;
    // The tree counts as active again after the menu, whatever focus events the popup caused.
    m_active = true;
}

#include "moc_CShellTreeCtrl2.cpp"
