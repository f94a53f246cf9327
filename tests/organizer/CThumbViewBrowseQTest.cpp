/*
 * Tests the thumbnail grid widget CThumbViewBrowse and the helpers behind it: size rounding,
 * layout and hit testing, keyboard and mouse selection, empty-grid text, thumbnail arrival, the
 * presentation and scrolling. The Grid fixture owns an item vector, an Owner that records what the
 * view reports, and the view itself. It points the model at the vector, shows the window, and then
 * adds items one at a time under the model's lock. ComputeLayout, CellRect, HitTest, ThumbDrawRect
 * and ThumbSelection are called directly, without a widget. Tests that decode real files wait with
 * QTRY until the model's worker thread has stopped, and only then render the client and sample
 * pixels.
 */
#include "OrganizerTestFiles.h"

#include "organizer/CThumbViewBrowse.h"
#include "organizer/ThumbGeometry.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest>

namespace {

// A grid over an item list of the test's own, with what it tells its owner recorded.
struct Owner : ThumbViewOwner {
    QStringList selected;
    QStringList opened;
    int countUpdates = 0;
    // Counts every call whatever the flag, so tests can check that the count pane was asked to
    // update.
    void UpdateCountPane(bool) override { ++countUpdates; }
    // Records a path only when repeat is 0, so selected.last() is the latest new selection notice
    // rather than a repeat of it.
    void OnThumbSelected(const QString& path, int repeat) override {
        if (repeat == 0)
            selected << path;
    }
    void OnThumbOpen(const QString& path) override { opened << path; }
};

// Members are destroyed in reverse order, so the view goes first and never outlives the vector or
// the owner it points at.
struct Grid {
    std::vector<OrganizerItem> items;
    Owner owner;
    CThumbViewBrowse view;

    // The default client is four 74-pixel cells plus 20 pixels wide and three 86-pixel rows high.
    // keyboardWraps checks that this gives exactly four columns.
    explicit Grid(int count, QSize client = {4 * 74 + 20, 3 * 86}) {
        view.SetOwner(&owner);
        view.Model().SetItems(&items);
        view.resize(client);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (int i = 0; i < count; ++i)
            Add("/nowhere/p" + std::to_string(i) + ".jpg");
    }
    // Clears the view while items and owner still exist.
    ~Grid() { view.Clear(); }
    void Add(const std::string& path) {
        // push_back can reallocate the vector the model reads, so it happens under the model's
        // lock. AddItem is given the new last index only after the unlock.
        view.Model().Lock();
        items.push_back({0, 0, 0, path, FileNamePart(path)});
        view.Model().Unlock();
        view.AddItem(int(items.size()) - 1);
    }
    // Centre of the item's rectangle in viewport coordinates, where the mouse tests click.
    QPoint Centre(int index) { return view.ItemRect(index).center(); }
};

} // namespace

class CThumbViewBrowseQTest : public QObject {
    Q_OBJECT
private slots:
    void sizesRoundAndKeepTheNewModelsCell();
    void layoutAndHitTest();
    void narrowClientHasNoColumnsAndHitsNothing();
    void keyboardWraps_data();
    void keyboardWraps();
    void thumbnailDrawRect_data();
    void thumbnailDrawRect();
    void clickVersusBand();
    void ctrlHomeAtTheFirstItemSelectsNothing();
    void selectionKeys();
    void markupInANameShowsAsText();
    void emptyGridSaysWhy();
    void thumbnailsArriveAndAreDrawn();
    void selectionKeepsOrderAndAddsLinearly();
    void selectionKeepsItsPicturesWhenOneLeaves_data();
    void selectionKeepsItsPicturesWhenOneLeaves();
    void presentation();
    void refreshFileRemakesItsThumbnail();
    void scrollingMovesTheRows();
};

// SetThumbSize returns 0 when the rounded size equals the current one and 1 when it changes it. A
// default model at 64 keeps its 74 x 86 cell, while returning to 64 from 128 takes the 72 x 85
// cell.
void CThumbViewBrowseQTest::sizesRoundAndKeepTheNewModelsCell() {
    ThumbnailModel model;
    QCOMPARE(model.SetThumbSize(64), 0);
    QCOMPARE(model.SetThumbSize(50), 0); // rounds to 64, the size it has
    QCOMPARE(model.Geometry().cellWidth, 74);
    QCOMPARE(model.Geometry().cellHeight, 86);
    // 200 is above every size in the list, so it is held at 128.
    QCOMPARE(model.SetThumbSize(200), 1);
    QCOMPARE(model.ThumbSize(), 128);
    QCOMPARE(model.Geometry().cellWidth, 138);
    QCOMPARE(model.Geometry().cellHeight, 150);
    QCOMPARE(model.SetThumbSize(50), 1);
    QCOMPARE(model.Geometry().cellWidth, 72); // the table's 64 now
    QCOMPARE(model.Geometry().cellHeight, 85);
    // Each pair is an input and its rounded size: inputs round up to the next of 32, 48, 64, 96
    // and 128, and exact sizes stay as they are.
    const int rounding[][2] = {{1, 32}, {32, 32}, {33, 48}, {48, 48}, {65, 96}, {96, 96}, {97, 128}};
    for (const auto& r : rounding)
        QCOMPARE(ThumbGeometry::RoundSize(r[0]), r[1]);
}

void CThumbViewBrowseQTest::layoutAndHitTest() {
    const ThumbGeometry g; // 74 x 86
    // A width of 306 holds four 74-pixel cells with 10 pixels over, split as a left offset of 5.
    // Ten items need ceil(10 / 4) = 3 rows.
    const ThumbLayout l = ComputeLayout(4 * 74 + 10, 10, g);
    QCOMPARE(l.columns, 4);
    QCOMPARE(l.leftOffset, 5);
    QCOMPARE(l.rows, 3);
    QCOMPARE(l.contentHeight, 3 * 86);
    // Index 5 is row 1, column 1: x = 5 + 74, and y = 2 + 86 with the 2-pixel top offset.
    QCOMPARE(CellRect(5, l, g, 0), QRect(5 + 74, 2 + 86, 74, 86));
    QCOMPARE(HitTest({5 + 74 + 1, 2 + 86 + 1}, 10, l, g, 0), 5);
    QCOMPARE(HitTest({4, 50}, 10, l, g, 0), -1);                       // the left margin
    // Column 3 of row 2 would be index 11, which is past the ten items, so nothing is hit.
    QCOMPARE(HitTest({5 + 3 * 74 + 1, 2 * 86 + 10}, 10, l, g, 0), -1); // past the last item
    // With one row scrolled off, screen row 1 shows layout row 2, so column 0 there is index 8.
    QCOMPARE(HitTest({5 + 1, 2 + 86 + 1}, 10, l, g, 1), 8);            // scrolled one row
    QCOMPARE(ComputeLayout(400, 2, g).rows, 1);
}

void CThumbViewBrowseQTest::narrowClientHasNoColumnsAndHitsNothing() {
    // 60 pixels is narrower than one 74-pixel cell, so the layout has no columns at all.
    Grid grid(3, {60, 300});
    const ThumbLayout& l = grid.view.Model().CurrentLayout();
    QCOMPARE(l.columns, 0);
    QCOMPARE(grid.view.ItemAt({10, 10}), -1);
    const QImage shot = grid.view.RenderClient();
    QCOMPARE(shot.pixelColor(10, 10), QColor(232, 232, 212)); // background only
}

// With four columns, 10 items fill rows 0–3, 4–7 and 8–9, and 8 items fill two full rows. Down in
// the last full row goes to the last item. Down from the last item or from a partial last row goes
// to row 0 of the same column. Up from row 0 goes to that column in the lowest row holding it.
// Left and Right wrap around the ends.
void CThumbViewBrowseQTest::keyboardWraps_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("10: up from 1") << 10 << int(Qt::Key_Up) << 1 << 9;
    QTest::newRow("10: down from 8") << 10 << int(Qt::Key_Down) << 8 << 0;
    QTest::newRow("10: down from 5") << 10 << int(Qt::Key_Down) << 5 << 9;
    QTest::newRow("8: down from 5") << 8 << int(Qt::Key_Down) << 5 << 7;
    QTest::newRow("8: down from 7") << 8 << int(Qt::Key_Down) << 7 << 3;
    QTest::newRow("8: up from 2") << 8 << int(Qt::Key_Up) << 2 << 6;
    QTest::newRow("left from 0") << 10 << int(Qt::Key_Left) << 0 << 9;
    QTest::newRow("right from last") << 10 << int(Qt::Key_Right) << 9 << 0;
    // Three items make one partial row, so Down from 1 comes back to column 1 of row 0, which is
    // item 1 itself.
    QTest::newRow("3 in one row: down") << 3 << int(Qt::Key_Down) << 1 << 1;
}

void CThumbViewBrowseQTest::keyboardWraps() {
    QFETCH(int, count);
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    Grid grid(count);
    QCOMPARE(grid.view.Model().CurrentLayout().columns, 4);
    grid.view.SetCurrentIndex(from);
    QTest::keyClick(&grid.view, Qt::Key(key));
    QCOMPARE(grid.view.CurrentIndex(), to);
    // Also checks that the owner was told about the new current item.
    QCOMPARE(grid.owner.selected.last(), QString::fromStdString(grid.items[size_t(to)].path));
}

// Pictures no larger than the 64 box are drawn at natural size and centred in it. Larger ones are
// scaled to fit and centred. Example: 64 x 48 leaves 16 rows, so y = 20 + 8 = 28. The near-square
// 128 x 122 fills the whole box, and an empty size gives a null rectangle.
void CThumbViewBrowseQTest::thumbnailDrawRect_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("drawn");
    QTest::newRow("cached 128, aspect 1.05") << QSize(128, 122) << QRect(10, 20, 64, 64);
    QTest::newRow("wide, natural size") << QSize(64, 48) << QRect(10, 28, 64, 48);
    QTest::newRow("tall, natural size") << QSize(47, 63) << QRect(18, 20, 47, 63);
    QTest::newRow("cached 128 x 95") << QSize(127, 95) << QRect(10, 28, 64, 48);
    QTest::newRow("cached 95 x 127") << QSize(95, 127) << QRect(18, 20, 48, 64);
    QTest::newRow("empty") << QSize(0, 0) << QRect();
}

void CThumbViewBrowseQTest::thumbnailDrawRect() {
    QFETCH(QSize, picture);
    QFETCH(QRect, drawn);
    QCOMPARE(ThumbDrawRect(picture, 64, {10, 20}), drawn);
}

void CThumbViewBrowseQTest::clickVersusBand() {
    // Eight items in four columns put 1, 2, 5 and 6 in a 2 x 2 block, which the band from
    // Centre(1) to Centre(6) covers.
    Grid grid(8);
    QWidget* vp = grid.view.viewport();
    ThumbSelection& selection = grid.view.Model().selection;
    selection.AddRange(0, 3);
    // a plain click clears a multi-selection and makes the clicked item current
    QTest::mouseClick(vp, Qt::LeftButton, {}, grid.Centre(5));
    QVERIFY(selection.Empty());
    QCOMPARE(grid.view.CurrentIndex(), 5);
    QCOMPARE(grid.owner.selected.last(), QString::fromStdString(grid.items[5].path));
    // a band over one item selects nothing
    QTest::mousePress(vp, Qt::LeftButton, {}, grid.Centre(1) - QPoint(10, 10));
    QTest::mouseMove(vp, grid.Centre(1) + QPoint(10, 10));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, grid.Centre(1) + QPoint(10, 10));
    QVERIFY(selection.Empty());
    // over two it selects both
    QTest::mousePress(vp, Qt::LeftButton, {}, grid.Centre(1));
    QTest::mouseMove(vp, grid.Centre(6));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, grid.Centre(6));
    QCOMPARE(selection.Count(), 4); // cells 1, 2, 5 and 6
    QVERIFY(selection.Contains(1) && selection.Contains(6));
    // Ctrl toggles, Shift extends from the lowest
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, grid.Centre(6));
    QVERIFY(!selection.Contains(6));
    // After the Ctrl click the selection is 1, 2 and 5. Shift extends it from the lowest, 1,
    // through 7, which fills in 3 and 4.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, grid.Centre(7));
    QCOMPARE(selection.Lowest(), 1);
    QCOMPARE(selection.Highest(), 7);
    QVERIFY(selection.Contains(3) && selection.Contains(4));
}

// Ctrl+Home from the first item and Ctrl+End from the last item would each span a single item, and
// in that case no selection is made.
void CThumbViewBrowseQTest::ctrlHomeAtTheFirstItemSelectsNothing() {
    Grid grid(6);
    grid.view.SetCurrentIndex(0);
    QTest::keyClick(&grid.view, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(grid.view.Model().selection.Empty());
    grid.view.SetCurrentIndex(5);
    QTest::keyClick(&grid.view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(grid.view.Model().selection.Empty());
}

void CThumbViewBrowseQTest::selectionKeys() {
    Grid grid(6);
    ThumbSelection& selection = grid.view.Model().selection;
    grid.view.SetCurrentIndex(2);
    // Ctrl+Home selects from the first item through the current one, 0..2. The next step shows
    // that it leaves the current item at 2, because Ctrl+End from there selects 2..5 and replaces
    // the earlier range.
    QTest::keyClick(&grid.view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(selection.Indices(), (std::vector<int>{0, 1, 2}));
    QTest::keyClick(&grid.view, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(selection.Indices(), (std::vector<int>{2, 3, 4, 5}));
    QTest::keyClick(&grid.view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selection.Count(), 6);
    // Shift+arrows select from the anchor
    QTest::keyClick(&grid.view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&grid.view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(grid.view.CurrentIndex(), 4);
    QCOMPARE(selection.Indices(), (std::vector<int>{2, 3, 4}));
    // Ctrl+arrows toggle the item they reach
    QTest::keyClick(&grid.view, Qt::Key_Left, Qt::ControlModifier);
    QVERIFY(!selection.Contains(3));
    // Enter opens the selected picture
    QTest::keyClick(&grid.view, Qt::Key_Return);
    QCOMPARE(grid.owner.opened, QStringList{QString::fromStdString(grid.items[3].path)});
}

void CThumbViewBrowseQTest::markupInANameShowsAsText() {
    Grid grid(0);
    grid.Add("/nowhere/<b>x.jpg");
    QTextDocument shown;
    // The tooltip is HTML. Parsing it back must give the literal path, so the angle brackets in
    // the name must reach the tooltip escaped.
    shown.setHtml(grid.view.TooltipText(0));
    QCOMPARE(shown.toPlainText(), QStringLiteral("/nowhere/<b>x.jpg"));
}

void CThumbViewBrowseQTest::emptyGridSaysWhy() {
    struct Case {
        int mode;
        int album;
        QString text;
    } cases[] = {{0, 0, "There are no JPEG files here. Choose a different folder."},
                 {1, 0, "Nothing found. Try other search options."},
                 {10, 0, "There are no Albums. To add Album use Album menu."},
                 {11, 0, ""}};
    // A fresh empty grid for each mode. EmptyText is read after one render of the client, and mode
    // 11 expects no text.
    for (const Case& c : cases) {
        Grid grid(0);
        grid.view.SetViewMode(c.mode);
        grid.view.RenderClient();
        QCOMPARE(grid.view.EmptyText(), c.text);
    }
}

void CThumbViewBrowseQTest::thumbnailsArriveAndAreDrawn() {
    const std::string folder = pvtest::MakeScratchDir("grid") + "/";
    Grid grid(0);
    // The 40 x 30 picture is enlarged to 64 x 48 on a square yellow canvas, which leaves 8-pixel
    // yellow bands above and below it.
    grid.Add(orgtest::WriteJpeg(folder + "a.jpg", 40, 30));
    QTRY_COMPARE(grid.view.Model().FinishedCount(), 1);
    QTRY_COMPARE(grid.view.Model().ShownCount(), 1);
    QTRY_VERIFY(!grid.view.Model().IsThreadRunning());
    const QImage shot = grid.view.RenderClient();
    const QRect cell = grid.view.ItemRect(0);
    // the 64 x 64 thumbnail sits in the box: yellow bands above and below the picture
    const ThumbGeometry& g = grid.view.Model().Geometry();
    // The thumbnail box starts inset from the cell's left edge and a border below its top.
    const QPoint box = cell.topLeft() + QPoint(g.inset, g.border);
    QCOMPARE(shot.pixelColor(box + QPoint(32, 2)), QColor(255, 255, 0));
    QVERIFY(shot.pixelColor(box + QPoint(32, 32)) != QColor(255, 255, 0));
}

void CThumbViewBrowseQTest::selectionKeepsOrderAndAddsLinearly() {
    ThumbSelection s;
    s.Add(5);
    s.Add(2);
    // Adding an index already present returns false and does not duplicate it. Indices keeps
    // insertion order, 5 before 2.
    QVERIFY(!s.Add(5));
    QCOMPARE(s.Indices(), (std::vector<int>{5, 2}));
    QCOMPARE(s.Lowest(), 2);
    // Toggling a present index removes it and returns false. Lowest then moves up to 5, and it is
    // -1 once the selection is empty.
    QVERIFY(!s.Toggle(2));
    QCOMPARE(s.Lowest(), 5);
    s.Clear();
    QCOMPARE(s.Lowest(), -1);
    // a million items: a quadratic selection would not finish in time
    s.AddRange(0, 999999);
    QCOMPARE(s.Count(), 1000000);
}

// Each row removes an item at a different position relative to the selection. Indices above the
// removed one shift down, and in the last row the selection ends up empty.
void CThumbViewBrowseQTest::selectionKeepsItsPicturesWhenOneLeaves_data() {
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("removed");
    QTest::newRow("before the selection") << QList<int>{2, 3, 4} << 0;
    QTest::newRow("inside the selection") << QList<int>{5, 1, 3} << 3;
    QTest::newRow("after the selection") << QList<int>{0, 1} << 4;
    QTest::newRow("the highest selected") << QList<int>{1, 4, 2} << 4;
    QTest::newRow("the only one selected") << QList<int>{2} << 2;
}

// An item leaving the list (deleted, cut away, taken out of the index) takes its place in the
// selection with it; every other selected picture stays selected, in its order.
void CThumbViewBrowseQTest::selectionKeepsItsPicturesWhenOneLeaves() {
    QFETCH(QList<int>, selected);
    QFETCH(int, removed);
    Grid grid(6);
    ThumbnailModel& model = grid.view.Model();
    QStringList expected;
    // The expected paths are taken before the removal, in the order selected, without the removed
    // item's path.
    for (int index : selected) {
        model.selection.Add(index);
        if (index != removed)
            expected << QString::fromStdString(grid.items[size_t(index)].path);
    }
    // Indices shift after the removal, so the check compares the paths the remaining indices point
    // to, not the index values.
    QVERIFY(model.RemoveItem(removed));
    std::vector<std::string> paths;
    for (int index : model.selection.Indices()) {
        OrganizerItem item;
        QVERIFY(model.CopyItem(index, item));
        paths.push_back(item.path);
    }
    QStringList shown;
    for (const std::string& path : paths)
        shown << QString::fromStdString(path);
    QCOMPARE(shown, expected);
    QCOMPARE(model.selection.Count(), int(expected.size()));
    const std::vector<int>& left = model.selection.Indices();
    // Lowest and Highest must follow the indices that remain, and both are -1 when nothing is
    // left.
    QCOMPARE(model.selection.Lowest(), left.empty() ? -1 : *std::min_element(left.begin(), left.end()));
    QCOMPARE(model.selection.Highest(), left.empty() ? -1 : *std::max_element(left.begin(), left.end()));
}

void CThumbViewBrowseQTest::presentation() {
    const std::string folder = pvtest::MakeScratchDir("show") + "/";
    platform::WriteFileAtomically(folder + "red.jpg", orgtest::JpegBytes(400, 300, 250, 10, 10));
    Grid grid(0);
    grid.Add(folder + "red.jpg");
    // StartPresentation counts finished thumbnails, so each step waits until the worker has
    // finished with every added file.
    QTRY_VERIFY(grid.view.Model().FinishedCount() == 1 && !grid.view.Model().IsThreadRunning());
    grid.view.StartPresentation();
    QVERIFY(!grid.view.IsPresenting()); // fewer than two thumbnails
    grid.Add(orgtest::WriteJpeg(folder + "blue.jpg", 400, 300));
    QTRY_VERIFY(grid.view.Model().FinishedCount() == 2 && !grid.view.Model().IsThreadRunning());
    grid.view.StartPresentation();
    QVERIFY(grid.view.IsPresenting());
    // the first picture, decoded off this thread, fills the client with its aspect kept
    const QPoint centre = grid.view.viewport()->rect().center();
    QTRY_VERIFY(grid.view.RenderClient().pixelColor(centre).red() > 200);
    // The default client is less wide for its height than the 400 x 300 picture, so the picture
    // fits the width and leaves background bars above and below it.
    QCOMPARE(grid.view.RenderClient().pixelColor(centre.x(), 2), QColor(232, 232, 212)); // bar above
    QTest::keyClick(&grid.view, Qt::Key_Escape);
    QVERIFY(!grid.view.IsPresenting());
}

void CThumbViewBrowseQTest::refreshFileRemakesItsThumbnail() {
    const std::string folder = pvtest::MakeScratchDir("refresh") + "/";
    const std::string path = folder + "changes.jpg";
    platform::WriteFileAtomically(path, orgtest::JpegBytes(64, 64, 10, 10, 250));
    Grid grid(0);
    grid.Add(path);
    QTRY_VERIFY(grid.view.Model().FinishedCount() == 1 && !grid.view.Model().IsThreadRunning());
    const ThumbGeometry& g = grid.view.Model().Geometry();
    // A point 32 pixels into the thumbnail box, well inside the 64 x 64 picture.
    const QPoint inside = grid.view.ItemRect(0).topLeft() + QPoint(g.inset + 32, g.border + 32);
    QVERIFY(grid.view.RenderClient().pixelColor(inside).blue() > 200);
    // the editor saved the picture with other pixels
    platform::WriteFileAtomically(path, orgtest::JpegBytes(64, 64, 250, 10, 10));
    // Only an item's exact path counts: the same file name in another folder is refused.
    QVERIFY(!grid.view.RefreshFile(QStringLiteral("/elsewhere/changes.jpg")));
    QVERIFY(grid.view.RefreshFile(QString::fromStdString(path)));
    // The new thumbnail comes from the worker thread, so the render is retried until it shows.
    QTRY_VERIFY(grid.view.RenderClient().pixelColor(inside).red() > 200);
}

void CThumbViewBrowseQTest::scrollingMovesTheRows() {
    Grid grid(40); // 10 rows of 4
    QScrollBar* bar = grid.view.verticalScrollBar();
    // The scroll bar counts whole rows, and page is the number of whole 86-pixel rows the viewport
    // shows. With 10 rows the bar can scroll 10 - page rows.
    const int page = grid.view.viewport()->height() / 86;
    QCOMPARE(bar->maximum(), 10 - page);
    grid.view.SetCurrentIndex(37);
    // Item 37 is in the last row, 9, so showing it scrolls to the bar's maximum.
    grid.view.EnsureCurrentVisible();
    QCOMPARE(bar->value(), 10 - page);
    const QRect last = grid.view.ItemRect(37);
    QVERIFY(last.top() >= 0 && last.bottom() < grid.view.viewport()->height());
    QCOMPARE(grid.view.ItemAt(last.center()), 37);
    grid.view.setFocus();
    QTest::keyClick(&grid.view, Qt::Key_Down); // in the last full row: to the last item
    QCOMPARE(grid.view.CurrentIndex(), 39);
    // Wrapping to row 0 also scrolls the view back to the top.
    QTest::keyClick(&grid.view, Qt::Key_Down); // from the last item: wraps to row 0
    QCOMPARE(grid.view.CurrentIndex(), 3);
    QCOMPARE(bar->value(), 0);
}

PV_QTEST_MAIN(CThumbViewBrowseQTest)
#include "CThumbViewBrowseQTest.moc"
