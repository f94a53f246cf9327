#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
class QMimeData;

// Told to the tree after the copy of a moved item exists and before the old item goes.
constexpr int WM_TREE_DROP = 1042;

// Lets a tree re-arrange its own items by drag and drop: an item dropped on another item becomes its
// last child, dropped on itself or on empty space the last top-level item. While the drag passes, the
// item under the mouse opens and is highlighted, and the tree scrolls near its edges.
//
// The drag carries a private type that names the source tree (MimeType), so only the tree that
// started it accepts it; and only the item that tree registered with SetDraggedItem is moved. Item
// data (Qt::UserRole of column 0) travels with the moved items. UI thread only.
class CTreeDropTarget : public QObject {
    Q_OBJECT
public:
    // Called with (new parent or null for the top level, the old item still in the tree) before the
    // old item is deleted; false undoes the move (the copy goes, the old item stays).
    using DropHandler = std::function<bool(QTreeWidgetItem* newParent, QTreeWidgetItem* item)>;

    explicit CTreeDropTarget(QObject* parent = nullptr);

    // Serves tree (named name in the drag's type) and gives moved items icon.
    void Register(QTreeWidget* tree, const QString& name, const QIcon& icon = {});
    void SetDropHandler(DropHandler handler) { m_handler = std::move(handler); }
    QString MimeType() const;
    // Drag data of this tree's private type.
    QMimeData* MakeMimeData() const;

    void SetDraggedItem(QTreeWidgetItem* item) { m_dragged = item; }
    QTreeWidgetItem* DraggedItem() const { return m_dragged; }
    QTreeWidgetItem* DropHighlight() const { return m_highlight; }

    // Drag over at pos (viewport coordinates): opens and highlights the item there, scrolls near the
    // edges.
    void DragOver(const QPoint& pos);
    void DragLeave();
    // Drops the dragged item where the highlight is; false when there is nothing to move or the
    // target lies inside the dragged item's subtree.
    bool Drop();
    // Moves item with its subtree to the end of newParent's children (the top level for null);
    // returns the new item, null when nothing moved.
    QTreeWidgetItem* MoveItem(QTreeWidgetItem* newParent, QTreeWidgetItem* item);
    // Gives to the item data of from and copies from's children below it, recursively.
    void CopySubtree(QTreeWidgetItem* from, QTreeWidgetItem* to);

    // Pixels from an edge where a drag scrolls the tree.
    static constexpr int kScrollMargin = 10;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Accepts(const QMimeData* data) const;
    bool Contains(QTreeWidgetItem* item) const;
    void SetHighlight(QTreeWidgetItem* item);
    void ScrollNearEdges(const QPoint& pos);

    QTreeWidget* m_tree = nullptr;
    QString m_name;
    QIcon m_icon;
    QTreeWidgetItem* m_dragged = nullptr;
    QTreeWidgetItem* m_highlight = nullptr;
    DropHandler m_handler;
};
