/*
 * Shared helpers for the trees that show albums. Each album item carries its id through ItemIdOf
 * and NewIdItem. FillAlbumTree builds the items in the order AlbumTreeOrder gives, and
 * FindAlbumItem looks an id up again. AlbumNameDelegate passes a typed name to a handler instead
 * of writing the model. The path checks resolve both sides with Qt before comparing them.
 * SetUpEditableTree gives a tree its look, its editing and its drag and drop in one call.
 */
#include "organizer/AlbumTreeItems.h"

#include "annotation/PathsAndFiles.h"
#include "app/widgets/TemplateTreeItems.h"
#include "index/AlbumFile.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

QIcon AlbumIcon() {
    // Built once on the first call and then returned for every later call.
    static const QIcon icon = TreeItemIcon(364, 363);
    return icon;
}

int AlbumIdOf(const QTreeWidgetItem* item) {
    return ItemIdOf(item);
}

QTreeWidgetItem* NewAlbumItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name, int id) {
    return NewIdItem(tree, parent, name, id, AlbumIcon());
}

void FillAlbumTree(QTreeWidget* tree, const std::vector<AlbumFileRecord>& albums,
                   const std::function<void(QTreeWidgetItem*, const AlbumFileRecord&)>& found) {
    std::vector<QTreeWidgetItem*> made;
    // made grows in the same order as the entries, so parentEntry indexes the item of an earlier
    // entry; a parent must therefore come before its children.
    for (const AlbumTreeEntry& entry : AlbumTreeOrder(albums)) {
        const AlbumFileRecord& rec = albums[entry.record];
        QTreeWidgetItem* parent = entry.parentEntry < 0 ? nullptr : made[size_t(entry.parentEntry)];
        QTreeWidgetItem* item = NewAlbumItem(tree, parent, QString::fromStdString(rec.Name), rec.Id);
        made.push_back(item);
        if (found)
            found(item, rec);
    }
}

QTreeWidgetItem* FindAlbumItem(QTreeWidget* tree, int id) {
    // Ids of 0 or below are never searched, so an item without an album id is never returned.
    if (id <= 0)
        return nullptr;
    // The iterator visits every item in pre-order, and the first item with the id wins.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (AlbumIdOf(*it) == id)
            return *it;
    return nullptr;
}

QString CutAlbumNote(const QString& text) {
    return CutToChars(text, kAlbumNoteMaxChars);
}

AlbumNameDelegate::AlbumNameDelegate(QTreeWidget* tree, Handler handler)
    : QStyledItemDelegate(tree), m_tree(tree), m_handler(std::move(handler)) {}

void AlbumNameDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Nothing is written to the model: the item's text changes only if the handler sets it.
    if (!line || !m_handler)
        return;
    // the item is found again by its row path: the model index belongs to the tree's own model
    QTreeWidgetItem* item = m_tree->itemFromIndex(index);
    if (item)
        m_handler(item, line->text());
}

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    const QString file = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
    const QString dir = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing file or folder gives
    // false. The added '/' keeps ".../Album_1" from matching ".../Album_12/x".
    return !file.isEmpty() && !dir.isEmpty() && file.startsWith(dir + QLatin1Char('/'));
}

std::string MergesFolderOf(int albumId) {
    const std::string merges = GetMergesFolder();
    // Example: album 7 gives the merges folder followed by "Album_7/".
    return merges.empty() ? std::string() : merges + "Album_" + std::to_string(albumId) + "/";
}

bool IsInsideMergesFolder(const std::string& path, int albumId) {
    const std::string folder = MergesFolderOf(albumId);
    return !folder.empty() && IsInsideFolder(path, folder);
}

void SetUpEditableTree(QTreeWidget* tree, CTreeDropTarget& dropTarget, const QString& name, const QIcon& icon,
                       AlbumNameDelegate::Handler onRenamed, CTreeDropTarget::DropHandler onDrop) {
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIconSize(QSize(16, 16));
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only on a click on the already selected item.
    tree->setEditTriggers(QAbstractItemView::SelectedClicked);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragDrop);
    QPalette colours = tree->palette();
    colours.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xF0));
    colours.setColor(QPalette::Text, QColor(0x08, 0x24, 0xA0));
    tree->setPalette(colours);
    // The delegate is parented to the tree, so it is destroyed with it.
    tree->setItemDelegate(new AlbumNameDelegate(tree, std::move(onRenamed)));
    dropTarget.Register(tree, name, icon);
    dropTarget.SetDropHandler(std::move(onDrop));
}
