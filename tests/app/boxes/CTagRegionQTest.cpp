/*
 * Checks CTagRegion, a rectangle over a picture that is pressed, moved and resized through its
 * ring or its handles, and drawn differently by state. Each test either attaches the region to a
 * TestOwner or makes that owner its preview owner. The owner's showRegions, showAllRegions and
 * scroll settings steer hit tests and drawing. Its recorded cursor, modified count and invalidated
 * areas are read back by the tests. Drag tests call BeginDrag, Drag and EndDrag in that order.
 * Drawing tests paint on a generated picture and compare single pixels.
 */
#include "AnnotationTestOwner.h"

#include "app/boxes/CTagRegion.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "support/TestIsolation.h"

namespace {

// Region (100, 100, 40, 30) under origin (20, 20): canvas rectangle (120, 120)-(160, 150), frame
// (112, 112)-(168, 158), centre (140, 135).
constexpr QPoint kRing(115, 125);
// Each handle point sits in the frame band: x 115 lies between 112 and 120, x 163 between 160 and
// 168, and y 115 and 153 lie above and below likewise. The cursor test shows handle 1 is the left
// edge, 3 the right edge, 5 the top-left corner and 8 the bottom-right corner.
constexpr QPoint kCentre(140, 135);
constexpr QPoint kHandle1(115, 135);
constexpr QPoint kHandle3(163, 135);
constexpr QPoint kHandle5(115, 115);
constexpr QPoint kHandle8(163, 153);

// No channel can equal its inverse, since 255 is odd, so any inverted pixel differs from the
// picture.
QImage Picture() {
    QImage img(300, 250, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    return img;
}

// Reads the region's own fields so drag results compare against plain rectangles.
QRect RegionRect(const CTagRegion& r) {
    return QRect(r.m_nLeft, r.m_nTop, r.m_nWidth, r.m_nHeight);
}

} // namespace

class CTagRegionQTest : public QObject {
    Q_OBJECT

private slots:
    // The press point is in canvas terms and the drag point in client terms (canvas minus scroll),
    // so a zero delta leaves the rectangle as it was whatever the scroll.
    void pressAndDrag_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("showRegions");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QPoint>("scroll");
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("hit");
        QTest::addColumn<QRect>("expected");
        const QPoint s0(0, 0);
        const QPoint s(7, 5);
        const QRect same(100, 100, 40, 30);
        QTest::newRow("ring, no motion")
            << false << true << false << true << s0 << kRing << QPoint() << true << same;
        QTest::newRow("ring, no motion, scrolled")
            << false << true << false << true << s << kRing << QPoint() << true << same;
        QTest::newRow("handle, no motion, scrolled")
            << false << true << false << true << s << kHandle8 << QPoint() << true << same;
        QTest::newRow("centre, no motion, scrolled")
            << false << false << false << false << s << kCentre << QPoint() << true << same;
        QTest::newRow("move") << false << true << false << true << s << kRing << QPoint(10, 6) << true
                              << QRect(110, 106, 40, 30);
        QTest::newRow("right edge") << false << true << false << true << s << kHandle3 << QPoint(10, 3)
                                    << true << QRect(100, 100, 50, 30);
        // Dragging the left edge 60 to the right moves left to 160, past the right edge at 140.
        // The width stops at 0 and the rectangle is not flipped.
        QTest::newRow("left edge past right edge") << false << true << false << true << s0 << kHandle1
                                                   << QPoint(60, 0) << true << QRect(160, 100, 0, 30);
        // A corner moves both its edges: +5,+5 on the top-left turns (100,100,40,30) into
        // (105,105,35,25).
        QTest::newRow("top-left corner") << false << true << false << true << s << kHandle5 << QPoint(5, 5)
                                         << true << QRect(105, 105, 35, 25);
        QTest::newRow("bottom-right corner") << false << true << false << true << s << kHandle8
                                             << QPoint(-5, 4) << true << QRect(100, 100, 35, 34);
        // Even with regions hidden and the region inactive, a press at the centre still grabs it
        // and moves it.
        QTest::newRow("hidden region moved by its centre") << false << false << false << false << s << kCentre
                                                           << QPoint(3, 3) << true << QRect(103, 103, 40, 30);
        QTest::newRow("show all moves an idle region") << false << false << true << false << s << kRing
                                                       << QPoint(2, 2) << true << QRect(102, 102, 40, 30);
        // With only showRegions set, the ring of an inactive region is not hit, so the drag leaves
        // it unchanged.
        QTest::newRow("inactive ring is not grabbed")
            << false << true << false << false << s0 << kRing << QPoint(9, 9) << false << same;
        // A drag of 300 to the left stops at left 20 instead of reaching -200.
        QTest::newRow("past the origin stays reachable") << false << true << false << true << s0 << kRing
                                                         << QPoint(-300, 0) << true << QRect(20, 100, 40, 30);
        // A preview region is grabbed by its ring and handles without being shown or active.
        QTest::newRow("preview ring moves at once") << true << false << false << false << s0 << kRing
                                                    << QPoint(4, 4) << true << QRect(104, 104, 40, 30);
        QTest::newRow("preview handle") << true << false << false << false << s0 << kHandle3 << QPoint(-4, 0)
                                        << true << QRect(100, 100, 36, 30);
    }
    void pressAndDrag() {
        QFETCH(bool, preview);
        QFETCH(bool, showRegions);
        QFETCH(bool, showAll);
        QFETCH(bool, active);
        QFETCH(QPoint, scroll);
        QFETCH(QPoint, press);
        QFETCH(QPoint, delta);
        QFETCH(bool, hit);
        QFETCH(QRect, expected);
        TestOwner owner;
        owner.showRegions = showRegions;
        owner.showAllRegions = showAll;
        // A preview region is tested without scrolling, so its press and drag points coincide.
        owner.scroll = preview ? QPoint() : scroll;
        CTagRegion region;
        if (preview)
            region.SetPreviewOwner(&owner);
        else
            region.Attach(&owner, nullptr);
        region.SetRect(100, 100, 40, 30);
        if (active)
            region.Activate();
        bool wasHit = false;
        region.BeginDrag(press, &wasHit);
        QCOMPARE(wasHit, hit);
        bool changed = false;
        // Drag and EndDrag return true in every row, including the one where the press missed.
        QVERIFY(region.Drag(press - owner.scroll + delta, &changed));
        QVERIFY(region.EndDrag());
        QCOMPARE(RegionRect(region), expected);
        // After a hit, changed is set even with zero motion, and EndDrag leaves the region neither
        // moving nor holding a handle.
        if (hit) {
            QVERIFY(changed);
            QVERIFY(!region.m_bMoving);
            QCOMPARE(region.m_nHandle, 0);
        }
    }

    // Without a place to report the hit, BeginDrag returns false and does not activate the region,
    // even on its ring with show-all set.
    void pressWithoutHitFlagDoesNothing() {
        TestOwner owner;
        owner.showAllRegions = true;
        CTagRegion region;
        region.Attach(&owner, nullptr);
        region.SetRect(100, 100, 40, 30);
        QVERIFY(!region.BeginDrag(kRing, nullptr));
        QVERIFY(!region.IsActive());
    }

    // Under show-all, a press away from the region deactivates it and clears its hover.
    void showAllPressElsewhereDeactivates() {
        TestOwner owner;
        owner.showAllRegions = true;
        CTagRegion region;
        region.Attach(&owner, nullptr);
        region.SetRect(100, 100, 40, 30);
        region.Activate();
        bool hit = false;
        QVERIFY(!region.BeginDrag(QPoint(5, 5), &hit));
        QVERIFY(!hit);
        QVERIFY(!region.IsActive());
        QVERIFY(!region.m_bHovered);
    }

    // The diagonal handles pair up: top-left and bottom-right use SizeFDiag, while top-right and
    // bottom-left use SizeBDiag.
    void cursorFollowsHandles_data() {
        QTest::addColumn<QPoint>("client");
        QTest::addColumn<int>("shape");
        QTest::newRow("left edge") << kHandle1 << int(Qt::SizeHorCursor);
        QTest::newRow("right edge") << kHandle3 << int(Qt::SizeHorCursor);
        QTest::newRow("top edge") << QPoint(140, 115) << int(Qt::SizeVerCursor);
        QTest::newRow("top-left") << kHandle5 << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right") << QPoint(163, 115) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left") << QPoint(115, 153) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right") << kHandle8 << int(Qt::SizeFDiagCursor);
        QTest::newRow("ring") << kRing << int(Qt::SizeAllCursor);
        QTest::newRow("inside") << kCentre << int(Qt::ArrowCursor);
    }
    void cursorFollowsHandles() {
        QFETCH(QPoint, client);
        QFETCH(int, shape);
        TestOwner owner;
        owner.scroll = QPoint(10, 10);
        CTagRegion region;
        region.Attach(&owner, nullptr);
        region.SetRect(100, 100, 40, 30);
        // The client point is the canvas point minus the scroll.
        QVERIFY(region.UpdateCursor(client - owner.scroll));
        QCOMPARE(int(owner.cursor), shape);
        // A region attached to no owner sets no cursor and returns false.
        CTagRegion orphan;
        QVERIFY(!orphan.UpdateCursor(client));
    }

    // Activate marks the owner modified once and invalidates two areas in client terms. One is the
    // frame (112,112,56,46); the other is an 8×8 box at (136,131), the centre (140,135) less 4.
    // Both are shifted by the scroll (10,4).
    void activateMarksModifiedAndRepaintsOnScreen() {
        TestOwner owner;
        owner.scroll = QPoint(10, 4);
        CTagRegion region;
        region.Attach(&owner, nullptr);
        region.SetRect(100, 100, 40, 30);
        region.Activate();
        QCOMPARE(owner.modified, 1);
        QCOMPARE(owner.invalidated.size(), size_t(2));
        QCOMPARE(owner.invalidated[0].boundingRect(), QRect(112 - 10, 112 - 4, 56, 46));
        QCOMPARE(owner.invalidated[1].boundingRect(), QRect(136 - 10, 131 - 4, 8, 8));
        // The same 8×8 handle square sits in the frame band right of the rectangle, centred at y
        // 135. With true it is shifted by the scroll, (-10,-4).
        QCOMPARE(region.GetHandleRect(3, true), (IntRect{150, 127, 158, 135}));
        QCOMPARE(region.GetHandleRect(3, false), (IntRect{160, 131, 168, 139}));
    }

    // A hovered, shown region inverts the pixels of its ring, and drawing again inverts them back.
    // The centre and (111,125), just outside the frame at 112, are untouched.
    void invertedRingDrawnTwiceRestoresPicture() {
        TestOwner owner;
        owner.showRegions = true;
        CTagRegion region;
        region.Attach(&owner, nullptr);
        region.SetRect(100, 100, 40, 30);
        region.SetHovered();
        const QImage original = Picture();
        QImage img = original;
        QPainter p(&img);
        region.Draw(p, false);
        p.end();
        const QRgb before = original.pixel(kRing);
        QCOMPARE(img.pixel(kRing), qRgb(255 - qRed(before), 255 - qGreen(before), 255 - qBlue(before)));
        QCOMPARE(img.pixel(kCentre), original.pixel(kCentre));
        QCOMPARE(img.pixel(QPoint(111, 125)), original.pixel(QPoint(111, 125)));
        QPainter again(&img);
        region.Draw(again, false);
        again.end();
        QCOMPARE(img, original);
    }

    // Draw with true paints a cyan mark at the centre in every state, hidden included. The ring is
    // patterned red and yellow only when shown and hovered, or under show-all. Handles are drawn
    // only when active.
    void drawStates_data() {
        QTest::addColumn<bool>("showRegions");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("patterned");
        QTest::addColumn<bool>("handles");
        QTest::newRow("hidden") << false << false << true << true << false << false;
        QTest::newRow("shown, idle") << true << false << false << false << false << false;
        QTest::newRow("shown, active") << true << false << true << true << true << true;
        QTest::newRow("show all, idle") << false << true << false << false << true << false;
        QTest::newRow("show all, active") << false << true << true << true << true << true;
    }
    void drawStates() {
        QFETCH(bool, showRegions);
        QFETCH(bool, showAll);
        QFETCH(bool, hovered);
        QFETCH(bool, active);
        QFETCH(bool, patterned);
        QFETCH(bool, handles);
        TestOwner owner;
        owner.showRegions = showRegions;
        owner.showAllRegions = showAll;
        CTagRegion region;
        region.Attach(&owner, nullptr);
        region.SetRect(100, 100, 40, 30);
        region.m_bHovered = hovered;
        region.m_bActive = active;
        const QImage original = Picture();
        QImage img = original;
        QPainter p(&img);
        region.Draw(p, true);
        p.end();
        QCOMPARE(img.pixel(kCentre), qRgb(0, 255, 255));
        const QRgb ring = img.pixel(kRing);
        if (patterned)
            QVERIFY(ring == qRgb(255, 0, 0) || ring == qRgb(255, 255, 0));
        else
            QCOMPARE(ring, original.pixel(kRing));
        QCOMPARE(img.pixel(kHandle3) == qRgb(0, 255, 255), handles);
        // Only a small mark at the centre is filled: (125,125), inside the rectangle, keeps the
        // picture's pixel.
        QCOMPARE(img.pixel(QPoint(125, 125)), original.pixel(QPoint(125, 125)));
    }

    // A preview region's ring is patterned even with no show flag set and no hover.
    void previewRegionIsAlwaysPatterned() {
        TestOwner owner;
        CTagRegion region;
        region.SetPreviewOwner(&owner);
        region.SetRect(100, 100, 40, 30);
        QImage img = Picture();
        QPainter p(&img);
        region.Draw(p, false);
        p.end();
        const QRgb ring = img.pixel(kRing);
        QVERIFY(ring == qRgb(255, 0, 0) || ring == qRgb(255, 255, 0));
    }
};

PV_QTEST_MAIN(CTagRegionQTest)
#include "CTagRegionQTest.moc"
