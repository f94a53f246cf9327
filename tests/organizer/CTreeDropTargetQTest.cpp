/*
 * Drives CTreeDropTarget against a real QTreeWidget. Fixture builds a three-level tree with an id
 * in each item's Qt::UserRole and registers the tree under the "albums" type. It also records
 * every (parent, item) pair the drop handler is told. DragAndDrop names the dragged item first,
 * then sends enter, move and drop events to the viewport at a point from PointOf, and Outline
 * turns the resulting shape into text for comparison. The tests cover where drops land, refusals,
 * moved items keeping their data and icons, hover expansion and highlight, edge scrolling, and
 * what happens when the handler refuses or the dragged item is deleted.
 */
#include "organizer/CTreeDropTarget.h"

#include "support/TestIsolation.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <QtTest>

#include <memory>

namespace {

// Family (Kids (Toys)), Trips, Work; each item carries an id as its data.
struct Fixture {
    QTreeWidget tree;
    CTreeDropTarget target;
    // Each call of the fixture's drop handler appends its two arguments, so its size shows how
    // many drops reached the handler: one for a taken drop, none for a refused one.
    std::vector<std::pair<QTreeWidgetItem*, QTreeWidgetItem*>> told;

    Fixture() {
        tree.setHeaderHidden(true);
        // The widget's size sets the viewport height that PointOf uses to place its empty-space
        // point below the rows.
        tree.resize(200, 300);
        auto* family = Add(nullptr, "Family", 1);
        auto* kids = Add(family, "Kids", 2);
        Add(kids, "Toys", 3);
        Add(nullptr, "Trips", 4);
        Add(nullptr, "Work", 5);
        // QPixmap(16, 16) gives a non-null icon for Register; movedItemsKeepTheirData later checks
        // moved items still have a non-null icon.
        QIcon icon(QPixmap(16, 16));
        target.Register(&tree, QStringLiteral("albums"), icon);
        // Returning true lets every drop be stored; individual tests replace this handler with one
        // that checks its arguments or refuses.
        target.SetDropHandler([this](QTreeWidgetItem* parent, QTreeWidgetItem* item) {
            told.emplace_back(parent, item);
            return true;
        });
        // Shown so that item rectangles and the viewport size used by PointOf come from a laid-out
        // widget.
        tree.show();
    }
    QTreeWidgetItem* Add(QTreeWidgetItem* parent, const char* name, int id) {
        // A null parent makes a top-level item; the id goes into column 0 under Qt::UserRole,
        // where the tests read it back.
        auto* item = parent ? new QTreeWidgetItem(parent, QStringList{name})
                            : new QTreeWidgetItem(&tree, QStringList{name});
        item->setData(0, Qt::UserRole, id);
        return item;
    }
    QTreeWidgetItem* Find(const QString& name) {
        // MatchRecursive searches every level; the first exact match is returned, or nullptr when
        // there is none.
        const auto found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Where an item is shown; empty space lies below the last row.
    QPoint PointOf(const QString& name) {
        // An empty name stands for empty space: x 20 and half the viewport height plus 60, a point
        // that lies below the fixture's last row.
        if (name.isEmpty())
            return QPoint(20, tree.viewport()->height() / 2 + 60);
        QTreeWidgetItem* item = Find(name);
        // Every ancestor is expanded first, because an item under a collapsed parent has no
        // visible row and visualItemRect would give an empty rectangle.
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
            up->setExpanded(true);
        return tree.visualItemRect(item).center();
    }
    // Drags the named item with data of source's type and drops it at a point; whether it was taken.
    bool DragAndDrop(const QString& dragged, const QPoint& at,
                     const QString& source = QStringLiteral("albums")) {
        // The mime data below carries only a format named after source with an empty payload, so
        // the item to move is named here, before any event is sent.
        target.SetDraggedItem(Find(dragged));
        QMimeData data;
        // Only the suffix differs between trees: "albums" matches the registration, while the
        // "templates" row expects the drop to be refused.
        data.setData(QStringLiteral("application/x-plumavista-tree-") + source, QByteArray());
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &move);
        QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree.viewport(), &drop);
        // The drop event's accepted state after dispatch is the result, and that is separate from
        // whether the tree changed (see aRefusedStoreKeepsTheTree).
        return drop.isAccepted();
    }
    // "Family(Kids(Toys)) Trips Work" style outline of the tree.
    QString Outline() {
        QString text;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            text += (i ? " " : "") + Outline(tree.topLevelItem(i));
        return text;
    }
    static QString Outline(QTreeWidgetItem* item) {
        QString text = item->text(0);
        if (item->childCount()) {
            text += "(";
            for (int i = 0; i < item->childCount(); ++i)
                text += (i ? " " : "") + Outline(item->child(i));
            text += ")";
        }
        return text;
    }
};

} // namespace

class CTreeDropTargetQTest : public QObject {
    Q_OBJECT
private slots:
    void dropsMoveOrRefuse_data();
    void dropsMoveOrRefuse();
    void movedItemsKeepTheirData();
    void hoverOpensAndHighlights();
    void dragNearTheEdgesScrolls();
    void aRefusedStoreKeepsTheTree();
    void anItemGoneDuringTheDragMovesNothing();
};

// Each row gives the dragged name, the drop point's item (empty for empty space), the mime source
// type, whether the drop is taken, and the outline afterwards.
void CTreeDropTargetQTest::dropsMoveOrRefuse_data() {
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("onto"); // empty: the empty space below the items
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("outline");
    // Kids dropped on its own row leaves Family and becomes the last top-level item, still holding
    // Toys.
    QTest::newRow("on itself: end of the top level") << "Kids"
                                                     << "Kids"
                                                     << "albums" << true << "Family Trips Work Kids(Toys)";
    QTest::newRow("on empty space: end of the top level")
        << "Trips"
        << ""
        << "albums" << true << "Family(Kids(Toys)) Work Trips";
    // PointOf expands Family to reach Kids; Work then becomes Kids' last child, after Toys.
    QTest::newRow("on another item: its last child") << "Work"
                                                     << "Kids"
                                                     << "albums" << true << "Family(Kids(Toys Work)) Trips";
    // Toys lies inside Family, so dropping Family there is refused and the tree is unchanged.
    QTest::newRow("on a descendant: refused") << "Family"
                                              << "Toys"
                                              << "albums" << false << "Family(Kids(Toys)) Trips Work";
    QTest::newRow("a template dragged onto the albums tree: nothing")
        << "Trips"
        << "Family"
        << "templates" << false << "Family(Kids(Toys)) Trips Work";
}

void CTreeDropTargetQTest::dropsMoveOrRefuse() {
    QFETCH(QString, dragged);
    QFETCH(QString, onto);
    QFETCH(QString, source);
    QFETCH(bool, taken);
    QFETCH(QString, outline);
    Fixture f;
    // The id is read before the drop so it can be compared with the item found by the same name
    // afterwards.
    const int id = f.Find(dragged)->data(0, Qt::UserRole).toInt();
    QCOMPARE(f.DragAndDrop(dragged, f.PointOf(onto), source), taken);
    QCOMPARE(f.Outline(), outline);
    QCOMPARE(int(f.told.size()), taken ? 1 : 0);
    if (taken) {
        QCOMPARE(f.Find(dragged)->data(0, Qt::UserRole).toInt(), id);
        // A taken drop also makes the moved item the tree's current item.
        QCOMPARE(f.tree.currentItem(), f.Find(dragged));
    }
    // No highlight may remain after a drop, whether it was taken or refused.
    QVERIFY(!f.target.DropHighlight());
}

void CTreeDropTargetQTest::movedItemsKeepTheirData() {
    Fixture f;
    QTreeWidgetItem* oldKids = f.Find("Kids");
    // The handler returns true only when it is given the original Kids pointer, with its id 2, and
    // Trips as the parent, so MoveItem's result shows those arguments were passed.
    f.target.SetDropHandler([&](QTreeWidgetItem* parent, QTreeWidgetItem* item) {
        // told while the old item is still in the tree
        f.told.emplace_back(parent, item);
        return item == oldKids && item->data(0, Qt::UserRole).toInt() == 2 && parent == f.Find("Trips");
    });
    QVERIFY(f.target.MoveItem(f.Find("Trips"), oldKids));
    QCOMPARE(f.Outline(), QStringLiteral("Family Trips(Kids(Toys)) Work"));
    // Kids and Toys are found again by name rather than through oldKids, and must still carry
    // their ids and an icon.
    for (const auto& [name, id] : {std::pair{"Kids", 2}, std::pair{"Toys", 3}}) {
        QTreeWidgetItem* item = f.Find(name);
        QCOMPARE(item->data(0, Qt::UserRole).toInt(), id);
        QVERIFY(!item->icon(0).isNull());
    }
    // nothing to move, or onto itself
    QVERIFY(!f.target.MoveItem(nullptr, nullptr));
    // Unlike a drop on the item's own row, which sends it to the end of the top level, MoveItem
    // with the item as its own parent returns false.
    QVERIFY(!f.target.MoveItem(f.Find("Work"), f.Find("Work")));
}

void CTreeDropTargetQTest::hoverOpensAndHighlights() {
    Fixture f;
    QTreeWidgetItem* family = f.Find("Family");
    QVERIFY(!family->isExpanded());
    // DragOver takes a viewport point directly; hovering a collapsed item expands it and makes it
    // the drop highlight.
    f.target.DragOver(f.tree.visualItemRect(family).center());
    QVERIFY(family->isExpanded());
    QCOMPARE(f.target.DropHighlight(), family);
    QVERIFY(family->data(0, Qt::BackgroundRole).isValid());
    f.target.DragLeave();
    QVERIFY(!f.target.DropHighlight());
    // Leaving removes the background data entirely (invalid QVariant), rather than setting another
    // colour.
    QVERIFY(!family->data(0, Qt::BackgroundRole).isValid());
}

void CTreeDropTargetQTest::dragNearTheEdgesScrolls() {
    Fixture f;
    // Sixty extra rows of 40 'w' characters, with a 600-pixel first column and stretching turned
    // off, give both scroll bars a range in a 200-pixel-wide widget.
    for (int i = 0; i < 60; ++i)
        f.Add(nullptr, "More", 100 + i)->setText(0, QString(40, QLatin1Char('w')));
    f.tree.header()->setStretchLastSection(false);
    f.tree.header()->resizeSection(0, 600);
    QScrollBar* down = f.tree.verticalScrollBar();
    QScrollBar* across = f.tree.horizontalScrollBar();
    const QRect area = f.tree.viewport()->rect();
    const int middleX = area.center().x();
    const int middleY = area.center().y();
    f.target.DragOver(QPoint(middleX, middleY));
    QCOMPARE(down->value(), 0);
    f.target.DragOver(QPoint(middleX, area.bottom() - 5));
    // One DragOver within 5 pixels of the bottom edge scrolls exactly one single step; a point in
    // the middle scrolls nothing.
    QCOMPARE(down->value(), down->singleStep());
    f.target.DragOver(QPoint(middleX, area.top() + 5));
    QCOMPARE(down->value(), 0);
    f.target.DragOver(QPoint(area.right() - 5, middleY));
    QVERIFY(across->value() > 0);
    const int right = across->value();
    f.target.DragOver(QPoint(area.left() + 5, middleY));
    QVERIFY(across->value() < right);
}

void CTreeDropTargetQTest::aRefusedStoreKeepsTheTree() {
    // the tree's handler could not store the move: the tree stays as the store has it
    Fixture f;
    f.target.SetDropHandler([](QTreeWidgetItem*, QTreeWidgetItem*) { return false; });
    // The drop is still accepted even though the handler returned false, yet the outline stays as
    // it was built.
    QVERIFY(f.DragAndDrop("Work", f.PointOf("Trips")));
    QCOMPARE(f.Outline(), QStringLiteral("Family(Kids(Toys)) Trips Work"));
}

void CTreeDropTargetQTest::anItemGoneDuringTheDragMovesNothing() {
    Fixture f;
    // The point is taken before the deletion; Trips lies above Work, so deleting Work does not
    // move Trips' row.
    const QPoint at = f.PointOf("Trips");
    f.target.SetDraggedItem(f.Find("Work"));
    // Deleting a QTreeWidgetItem removes it from its tree, so the target's dragged item is gone
    // when Drop runs.
    delete f.Find("Work");
    QVERIFY(!f.target.Drop());
    // With no dragged item at all, a hover followed by a drop must also move nothing.
    f.target.SetDraggedItem(nullptr);
    f.target.DragOver(at);
    QVERIFY(!f.target.Drop());
    QCOMPARE(f.Outline(), QStringLiteral("Family(Kids(Toys)) Trips"));
}

PV_QTEST_MAIN(CTreeDropTargetQTest)
#include "CTreeDropTargetQTest.moc"
