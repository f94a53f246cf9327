#include "organizer/ShellTreeItems.h"

#include "organizer/CShellTreeCtrl2.h"

#include <QLineEdit>
#include <QPainter>

// Lets an item offer an expander before its sub-folders were listed. It does so by the roles that
// the tree stores on the item.
bool ShellTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid())
        return QStandardItemModel::hasChildren(parent);
    if (rowCount(parent) > 0)
        return true;
    // An item without child rows still has children while it was never listed and was marked as
    // possibly having some.
    return !parent.data(kTreeListedRole).toBool() && parent.data(kTreeMayHaveChildrenRole).toBool();
}

ShellTreeDelegate::ShellTreeDelegate(CShellTreeCtrl2* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

void ShellTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // The item under a drag is drawn as if selected; only a copy of the option is changed.
    if (index.isValid() && index == m_tree->DropTargetIndex()) {
        QStyleOptionViewItem highlighted(option);
        highlighted.state |= QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, highlighted, index);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

void ShellTreeDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    // The edited text goes to the tree, and the model is not written here. Editors other than a
    // QLineEdit are ignored.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        m_tree->OnEndLabelEdit(index, line->text());
}
