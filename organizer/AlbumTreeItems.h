#pragma once

#include "organizer/CTreeDropTarget.h"

#include "index/IndexRecords.h"

#include <QIcon>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// What the albums tree and the album picker share: album items carry their album id as item data
// (Qt::UserRole of column 0) and the album icons; notes are cut to their first 126 characters.

constexpr int kAlbumNoteMaxChars = 126;

// Icons 364 (normal) and 363 (selected).
QIcon AlbumIcon();
// The album id an item carries; 0 for none.
int AlbumIdOf(const QTreeWidgetItem* item);
// A new editable album item under parent (the top level of tree for null), last among its siblings.
QTreeWidgetItem* NewAlbumItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& name, int id);
// Fills tree with the albums reachable from the top, children in table order, and calls found for
// each item made.
void FillAlbumTree(QTreeWidget* tree, const std::vector<AlbumFileRecord>& albums,
                   const std::function<void(QTreeWidgetItem*, const AlbumFileRecord&)>& found = {});
// Depth-first search for the item carrying id; null for ids of 0 or below.
QTreeWidgetItem* FindAlbumItem(QTreeWidget* tree, int id);
// The first kAlbumNoteMaxChars characters (never half a character).
QString CutAlbumNote(const QString& text);

// True when path names a file inside folder (both resolved, so ".." and links cannot lead out).
bool IsInsideFolder(const std::string& path, const std::string& folder);
// The folder of a merged-copies album's own copies: "Album_<id>/" in the merges folder; empty when
// there is no merges folder.
std::string MergesFolderOf(int albumId);
bool IsInsideMergesFolder(const std::string& path, int albumId);

// Label editing of an album tree: the typed name goes to the tree's handler, which decides whether
// the item takes it; Esc ends the edit without calling it.
class AlbumNameDelegate : public QStyledItemDelegate {
public:
    using Handler = std::function<void(QTreeWidgetItem* item, const QString& text)>;
    AlbumNameDelegate(QTreeWidget* tree, Handler handler);
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QTreeWidget* m_tree;
    Handler m_handler;
};

// What the albums and templates trees share: one column, 16-pixel icons, single selection, their
// colours, labels edited by a click on the selected item (the typed name goes to onRenamed, Esc
// drops it), and items moved by drag and drop through dropTarget, named name (moved items show icon,
// onDrop stores the move).
void SetUpEditableTree(QTreeWidget* tree, CTreeDropTarget& dropTarget, const QString& name, const QIcon& icon,
                       AlbumNameDelegate::Handler onRenamed, CTreeDropTarget::DropHandler onDrop);
