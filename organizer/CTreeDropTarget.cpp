/*
 * Lets one QTreeWidget move its own items by drag and drop through an event filter on its
 * viewport. Drag enter and move events pass DragOver, which highlights and expands the item under
 * the mouse and scrolls near the edges. A drop calls Drop, which checks that the dragged and
 * highlighted items are still in the tree, then asks MoveItem to rebuild the dragged subtree under
 * the target. The dragged and highlighted items are stored as raw pointers, so each use first
 * checks them with Contains.
 */
#include "organizer/CTreeDropTarget.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

bool IsInSubtree(QTreeWidgetItem* item, const QTreeWidgetItem* root) {
    for (; item; item = item->parent())
        if (item == root)
            return true;
    return false;
}

} // namespace

CTreeDropTarget::CTreeDropTarget(QObject* parent) : QObject(parent) {}

void CTreeDropTarget::Register(QTreeWidget* tree, const QString& name, const QIcon& icon) {
    m_tree = tree;
    m_name = name;
    m_icon = icon;
    tree->setAcceptDrops(true);
    tree->viewport()->setAcceptDrops(true);
    // Drag events are delivered to the viewport, not to the tree widget itself, so the filter goes
    // there.
    tree->viewport()->installEventFilter(this);
}

QString CTreeDropTarget::MimeType() const {
    // The tree's name is part of the type, so two trees with different names do not take each
    // other's drags.
    return QStringLiteral("application/x-plumavista-tree-") + m_name;
}

QMimeData* CTreeDropTarget::MakeMimeData() const {
    auto* data = new QMimeData;
    data->setData(MimeType(), QByteArray());
    return data;
}

bool CTreeDropTarget::Accepts(const QMimeData* data) const {
    return m_tree && data && data->hasFormat(MimeType());
}

bool CTreeDropTarget::Contains(QTreeWidgetItem* item) const {
    if (!item || !m_tree)
        return false;
    // Only pointer values are compared here, never dereferenced, so an item the tree has already
    // deleted is simply reported absent.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (*it == item)
            return true;
    return false;
}

bool CTreeDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!Accepts(drag->mimeData())) {
            drag->ignore();
            // Every drag event is consumed here, so the tree's own drag handling never runs.
            return true;
        }
        DragOver(drag->position().toPoint());
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!Accepts(drop->mimeData())) {
            drop->ignore();
            return true;
        }
        // The highlight is refreshed at the drop point, because Drop moves to the highlighted
        // item.
        DragOver(drop->position().toPoint());
        if (Drop()) {
            drop->setDropAction(Qt::MoveAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void CTreeDropTarget::SetHighlight(QTreeWidgetItem* item) {
    if (item == m_highlight)
        return;
    // The old item is reset only if it is still in the tree.
    if (m_highlight && Contains(m_highlight)) {
        m_highlight->setData(0, Qt::BackgroundRole, QVariant());
        m_highlight->setData(0, Qt::ForegroundRole, QVariant());
    }
    m_highlight = item;
    if (item) {
        const QPalette palette = m_tree->palette();
        item->setData(0, Qt::BackgroundRole, palette.brush(QPalette::Highlight));
        item->setData(0, Qt::ForegroundRole, palette.brush(QPalette::HighlightedText));
    }
}

void CTreeDropTarget::DragOver(const QPoint& pos) {
    if (!m_tree)
        return;
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    if (item)
        item->setExpanded(true);
    SetHighlight(item);
    ScrollNearEdges(pos);
}

void CTreeDropTarget::ScrollNearEdges(const QPoint& pos) {
    const QRect area = m_tree->viewport()->rect();
    // With a 300-pixel-high viewport (bottom 299) a drag at y 289 or below scrolls down one step,
    // and at y 10 or above the top it scrolls up.
    if (pos.y() >= area.bottom() - kScrollMargin)
        m_tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (pos.y() <= area.top() + kScrollMargin)
        m_tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (pos.x() >= area.right() - kScrollMargin)
        m_tree->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (pos.x() <= area.left() + kScrollMargin)
        m_tree->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

void CTreeDropTarget::DragLeave() {
    SetHighlight(nullptr);
}

bool CTreeDropTarget::Drop() {
    // the tree may have dropped the dragged item while the drag ran
    QTreeWidgetItem* target = Contains(m_highlight) ? m_highlight : nullptr;
    SetHighlight(nullptr);
    if (!Contains(m_dragged))
        return false;
    // Dropping an item on itself sends it to the top level.
    if (target == m_dragged)
        target = nullptr;
    // A null target is never inside a subtree, so top-level drops pass this check.
    if (IsInSubtree(target, m_dragged))
        return false;
    MoveItem(target, m_dragged);
    return true;
}

QTreeWidgetItem* CTreeDropTarget::MoveItem(QTreeWidgetItem* newParent, QTreeWidgetItem* item) {
    if (!item || item == newParent || !m_tree)
        return nullptr;
    // Only the text of column 0 is copied; every moved item gets the registered icon in place of
    // its own.
    auto* moved = new QTreeWidgetItem(QStringList{item->text(0)});
    moved->setIcon(0, m_icon);
    moved->setFlags(item->flags());
    if (newParent)
        newParent->addChild(moved);
    else
        m_tree->addTopLevelItem(moved);
    CopySubtree(item, moved);
    // The copy is already in place when the handler runs, so a veto has to delete it and leave the
    // old item untouched.
    if (m_handler && !m_handler(newParent, item)) {
        delete moved;
        return nullptr;
    }
    // The pointer is cleared before the delete so that it never refers to a freed item.
    if (m_dragged && IsInSubtree(m_dragged, item))
        m_dragged = nullptr;
    delete item;
    m_tree->setCurrentItem(moved);
    return moved;
}

void CTreeDropTarget::CopySubtree(QTreeWidgetItem* from, QTreeWidgetItem* to) {
    to->setData(0, Qt::UserRole, from->data(0, Qt::UserRole));
    // The expanded state is set before the children are added; the top copy's flags and icon come
    // from MoveItem.
    to->setExpanded(from->isExpanded());
    for (int i = 0; i < from->childCount(); ++i) {
        QTreeWidgetItem* child = from->child(i);
        auto* copy = new QTreeWidgetItem(to, QStringList{child->text(0)});
        copy->setIcon(0, m_icon);
        copy->setFlags(child->flags());
        CopySubtree(child, copy);
    }
}

#include "moc_CTreeDropTarget.cpp"
