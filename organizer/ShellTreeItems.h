#pragma once

#include <QStandardItemModel>
#include <QStyledItemDelegate>

class CShellTreeCtrl2;

// Data the folder tree keeps on each item.
enum ShellTreeRole {
    kTreePathRole = Qt::UserRole + 1, // full path of a top item ("Computer" has none)
    kTreeNameRole,                    // path component of any other item, byte for byte (FileNames.h)
    kTreeMayHaveChildrenRole,         // before the first listing: whether to offer an expander
    kTreeListedRole,                  // the sub-folders were listed at least once
    kTreeTopRole,                     // "Computer", home, "/" or a volume: never renamed or moved
};

// The folder tree's items. An item that was never listed shows an expander while it may have
// sub-folders; once listed it shows one only when it has child items.
class ShellTreeModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
};

// Draws the drop highlight and hands a finished label edit to the tree instead of the model: the
// tree renames the folder and updates the item itself.
class ShellTreeDelegate : public QStyledItemDelegate {
public:
    explicit ShellTreeDelegate(CShellTreeCtrl2* tree);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    CShellTreeCtrl2* m_tree;
};
