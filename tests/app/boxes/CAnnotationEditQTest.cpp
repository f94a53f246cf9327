/*
 * Drives CAnnotationEdit through QtTest against a TestOwner. Boxes are built from tag or caption
 * records, then measured, hit-tested, drawn onto white images whose pixels are checked, and edited
 * in place through a real editor widget. Expected sizes are recomputed with Metrics, which
 * measures with the owner's own font in a raster context as the boxes do. Pixel positions come
 * from the box's Geometry() and the owner's (20,20) origin. In-place editing needs a shown window
 * as the editor's parent.
 */
#include "AnnotationTestOwner.h"

#include "app/boxes/CAnnEdit.h"
#include "app/boxes/CTagRegion.h"
#include "app/boxes/Colors.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "support/TestIsolation.h"

namespace {

// Widths and heights as the boxes measure them: the owner's font in a raster context.
struct Metrics {
    // The image is declared before the painter, so it exists when the painter is constructed on
    // it. A 1-pixel image is enough because only font metrics are read.
    explicit Metrics(const CAutoFont& font)
        : image(1, 1, QImage::Format_ARGB32_Premultiplied), painter(&image) {
        painter.setFont(font.GetFont());
    }
    int W(const char* s) { return painter.fontMetrics().horizontalAdvance(QString::fromUtf8(s)); }
    int H() { return painter.fontMetrics().height(); }
    QImage image;
    QPainter painter;
};

// Fills only position and text, so regionFromRecord's first box is built from a record without a
// region.
TagInfo Tag(int x, int y, const std::string& text) {
    TagInfo t;
    t.x = x;
    t.y = y;
    t.text = text;
    return t;
}

// White RGB32 canvas, so any pixel that is not white was painted by the box.
QImage Canvas(int w = 400, int h = 300) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QColor Pixel(const QImage& img, QPoint p) {
    return img.pixelColor(p);
}

// Stands in for the desktop's URL handlers and records what would have been opened.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QStringList opened;

public slots:
    // Registered below by the slot name "open", so renaming this slot would stop QDesktopServices
    // from calling it.
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace

// QtTest runs each private slot as a test, feeding a slot the rows of its matching _data slot.
class CAnnotationEditQTest : public QObject {
    Q_OBJECT

private slots:
    void measuresTextRuns_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hideLinks");
        QTest::addColumn<QString>("widthParts"); // '|' separated runs summed per line, '#' between lines
        QTest::addColumn<int>("extra");          // added to the widest line before the final 3
        QTest::addColumn<int>("lines");
        // The expected width is the widest line's summed runs plus extra, with 20 as the smallest
        // widest line, then plus 3. The height is lines × font height + 2. For empty text that
        // gives 20 + 3 = 23 and one line.
        QTest::newRow("empty") << "" << false << "" << 0 << 1;
        QTest::newRow("plain") << "Hello there" << false << "Hello there" << 0 << 1;
        QTest::newRow("ends in link") << "see www.example.com" << false << "see |www.example.com" << 5 << 1;
        QTest::newRow("link in middle")
            << "www.example.com is it" << false << "www.example.com| is it" << 0 << 1;
        // When links are hidden, both links, with and without a scheme, are measured as the [...]
        // marker.
        QTest::newRow("hidden links")
            << "a www.example.com b http://x.org" << true << "a |[...]| b |[...]" << 4 << 1;
        QTest::newRow("two lines") << "short\r\nmuch longer line" << false << "short#much longer line" << 0
                                   << 2;
        QTest::newRow("bare line feed") << "x\ny\nz" << false << "x#y#z" << 0 << 3;
    }
    void measuresTextRuns() {
        QFETCH(QString, text);
        QFETCH(bool, hideLinks);
        QFETCH(QString, widthParts);
        QFETCH(int, extra);
        QFETCH(int, lines);
        TestOwner owner;
        owner.hideLinks = hideLinks;
        CAnnotationEdit box;
        const TagInfo tag = Tag(5, 6, text.toStdString());
        QVERIFY(box.InitFromTag(&tag, &owner));
        Metrics m(owner.tagFont);
        // Starting at 20 gives every box at least 23 px of width.
        int widest = 20;
        for (const QString& line : widthParts.split('#')) {
            int sum = 0;
            for (const QString& part : line.split('|'))
                sum += m.W(part.toUtf8().constData());
            widest = std::max(widest, sum + extra);
        }
        QCOMPARE(box.m_cx, widest + 3);
        QCOMPARE(box.m_cy, lines * m.H() + 2);
        QCOMPARE(box.m_x, 5);
        QCOMPARE(box.m_y, 6);
    }

    void emptyTextIsOneLineTwentyThreeWide() {
        TestOwner owner;
        CAnnotationEdit box;
        const TagInfo tag = Tag(0, 0, "");
        box.InitFromTag(&tag, &owner);
        QCOMPARE(box.m_cx, 23);
        QCOMPARE(box.m_cy, Metrics(owner.tagFont).H() + 2);
        // Even empty text yields one run.
        QCOMPARE(box.m_runs.size(), size_t(1));
    }

    // With no owner, InitFromTag leaves m_cx and m_cy at 0 and both draw calls report 0, yet the
    // Measure calls still return a size.
    void boxWithoutOwnerOnlyMeasures() {
        CAnnotationEdit box;
        const TagInfo tag = Tag(1, 2, "text");
        box.InitFromTag(&tag, nullptr);
        QCOMPARE(box.m_cx, 0);
        QCOMPARE(box.m_cy, 0);
        QCOMPARE(box.MeasureTextWidth(), 23);
        QCOMPARE(box.MeasureTextHeight(), 6);
        QVERIFY(!box.HitTestAnchor(QPoint(1, 2)));
        QImage img = Canvas();
        QPainter p(&img);
        QCOMPARE(box.Draw(&p, true), 0);
        QCOMPARE(box.DrawForPreview(&p, true), 0);
    }

    // Captions are measured with the caption font and get no region.
    void captionUsesCaptionFontAndNoRegion() {
        TestOwner owner;
        CaptionInfo caption;
        caption.text = "Caption";
        CAnnotationEdit box;
        box.InitFromCaption(&caption, &owner);
        QVERIFY(box.m_bCaption);
        QCOMPARE(box.m_cy, Metrics(owner.captionFont).H() + 2);
        QCOMPARE(box.GetRegion(), nullptr);
    }

    void regionFromRecord() {
        TestOwner owner;
        TagInfo tag = Tag(10, 10, "t");
        CAnnotationEdit plain;
        plain.InitFromTag(&tag, &owner);
        QCOMPARE(plain.GetRegion(), nullptr);
        // A region on the record makes InitFromTag create a CTagRegion with those values and the
        // owner as its view.
        tag.region = {30, 40, 50, 60, RegionKindRect};
        CAnnotationEdit withRegion;
        withRegion.InitFromTag(&tag, &owner);
        CTagRegion* r = withRegion.GetRegion();
        QVERIFY(r);
        QCOMPARE(QList<int>({r->m_nLeft, r->m_nTop, r->m_nWidth, r->m_nHeight}),
                 QList<int>({30, 40, 50, 60}));
        QCOMPARE(r->m_pView, &owner);
    }

    // Copy construction and assignment share one region and raise its count, but the find mark is
    // not copied. ReleaseRegion drops only the caller's share. Assigning a fresh box drops third's
    // share, leaving second as the only holder with count 1.
    void copiesShareTheRegion() {
        TestOwner owner;
        TagInfo tag = Tag(10, 10, "t");
        tag.region = {0, 0, 5, 5, RegionKindRect};
        auto first = std::make_unique<CAnnotationEdit>();
        first->InitFromTag(&tag, &owner);
        first->m_nFindMark = 2;
        CAnnotationEdit second(*first);
        QCOMPARE(second.GetRegion(), first->GetRegion());
        QCOMPARE(second.m_nFindMark, 0);
        QCOMPARE(second.GetRegion()->m_nRefCount, 2);
        CAnnotationEdit third;
        third = second;
        QCOMPARE(third.GetRegion()->m_nRefCount, 3);
        first->ReleaseRegion();
        QCOMPARE(first->GetRegion(), nullptr);
        QCOMPARE(third.GetRegion()->m_nRefCount, 2);
        first.reset();
        third = CAnnotationEdit();
        QCOMPARE(second.GetRegion()->m_nRefCount, 1);
    }

    void hitTestsLinks() {
        TestOwner owner;
        owner.origin = QPoint(10, 10);
        CAnnotationEdit box;
        const TagInfo tag = Tag(0, 0, "see www.example.com now\r\nmail me@x.org");
        box.InitFromTag(&tag, &owner);
        Metrics m(owner.tagFont);
        // The text starts 1 px inside origin + tag position, and the link run starts W("see ") + 3
        // px further right.
        const int x0 = 10 + 1;
        const int y0 = 10 + 1;
        const int linkLeft = x0 + m.W("see ") + 3;
        const int h = m.H();
        // HitTestLink returns the run index of the link under the point, or −1. Run 0 is the plain
        // "see " and run 1 the web link, and y0 + h is already the second line.
        QCOMPARE(box.HitTestLink(QPoint(x0 + 2, y0 + 2)), -1);
        QCOMPARE(box.HitTestLink(QPoint(linkLeft + 1, y0 + 2)), 1);
        QCOMPARE(box.HitTestLink(QPoint(linkLeft + m.W("www.example.com") - 1, y0 + h - 1)), 1);
        QCOMPARE(box.HitTestLink(QPoint(linkLeft + 1, y0 + h)), -1);
        QCOMPARE(box.GetLinkText(1), std::string("www.example.com"));
        // A plain run and an out-of-range index both give an empty string.
        QCOMPARE(box.GetLinkText(0), std::string());
        QCOMPARE(box.GetLinkText(99), std::string());
        const int mailLeft = x0 + m.W("mail ") + 3;
        // The mail link is the last run, on the second line.
        const int mailRun = static_cast<int>(box.m_runs.size()) - 1;
        QCOMPARE(box.HitTestLink(QPoint(mailLeft + 2, y0 + h + 2)), mailRun);

        // Hidden links are hit as the marker, whatever their length.
        box.m_bHideLinks = true;
        // A hidden link spans the marker's width plus 2, so a point just past that misses even
        // though it still lies over the full link text.
        const int marker = m.W("[...]") + 2;
        QCOMPARE(box.HitTestLink(QPoint(linkLeft + marker - 1, y0 + 2)), 1);
        QCOMPARE(box.HitTestLink(QPoint(linkLeft + marker + 1, y0 + 2)), -1);
    }

    void rectangleBoxPixels() {
        TestOwner owner;
        CAnnotationEdit box;
        // Spaces leave the text area pure background, so pixel checks see no glyphs.
        const TagInfo tag = Tag(30, 40, "     ");
        box.InitFromTag(&tag, &owner);
        QImage img = Canvas();
        QPainter p(&img);
        // Draw returns 1 when it painted the box.
        QCOMPARE(box.Draw(&p, false), 1);
        p.end();
        const IntRect text = box.Geometry().TextArea();
        const IntRect border = box.Geometry().BoxRect();
        const QColor back = ColorRefToQColor(owner.tagBack);
        QCOMPARE(Pixel(img, {text.left + 3, text.top + 3}), back);
        QCOMPARE(Pixel(img, {text.right - 1, text.bottom - 1}), back);
        QCOMPARE(Pixel(img, {border.left, border.top + 5}), QColor(Qt::black));
        QCOMPARE(Pixel(img, {border.right - 1, border.top + 5}), QColor(Qt::black));
        QCOMPARE(Pixel(img, {border.left + 5, border.bottom - 1}), QColor(Qt::black));
        // BoxRect's right and bottom are exclusive. The outline's last pixels are therefore right
        // − 1 and bottom − 1, and the pixels at right and bottom stay white.
        QCOMPARE(Pixel(img, {border.right, border.top + 5}), QColor(Qt::white));
        QCOMPARE(Pixel(img, {border.left + 5, border.bottom}), QColor(Qt::white));
        // Without a region and with the anchor flag, the anchor square is cyan.
        QImage withAnchor = Canvas();
        QPainter pa(&withAnchor);
        box.Draw(&pa, true);
        pa.end();
        // The 8-px square centred on the tag point (20+30, 20+40) starts at (46,56).
        QCOMPARE(Pixel(withAnchor, {20 + 30 - 4, 20 + 40 - 4}), QColor(0, 255, 255));
    }

    void transparentBoxPixels() {
        TestOwner owner;
        owner.transparentTags = true;
        CAnnotationEdit box;
        const TagInfo tag = Tag(30, 40, "     ");
        box.InitFromTag(&tag, &owner);
        QImage img = Canvas();
        QPainter p(&img);
        box.Draw(&p, false);
        p.end();
        const IntRect text = box.Geometry().TextArea();
        const IntRect border = box.Geometry().BoxRect();
        const QColor back = ColorRefToQColor(owner.tagBack);
        // A transparent tag leaves the text area unfilled and draws its border in the back colour.
        QCOMPARE(Pixel(img, {text.left + 3, text.top + 3}), QColor(Qt::white));
        QCOMPARE(Pixel(img, {border.left, border.top + 3}), back);
        QCOMPARE(Pixel(img, {border.right - 1, border.bottom - 1}), back);

        // Selected, it is drawn opaque over the selection pattern.
        box.SetSelected(true);
        QImage selected = Canvas();
        QPainter ps(&selected);
        box.Draw(&ps, false);
        ps.end();
        QCOMPARE(Pixel(selected, {text.left + 3, text.top + 3}), back);
        QCOMPARE(Pixel(selected, {border.left, border.top + 3}), QColor(Qt::black));
        // The pixel just outside the border must be one of the two stripe colours.
        const QColor stripe = Pixel(selected, {border.left - 1, border.top - 1});
        QVERIFY(stripe == QColor(255, 0, 0) || stripe == QColor(255, 255, 0));
    }

    void balloonPixels() {
        TestOwner owner;
        owner.balloons = true;
        CAnnotationEdit box;
        const TagInfo tag = Tag(60, 60, "                    ");
        box.InitFromTag(&tag, &owner);
        QVERIFY(box.m_bBalloon);
        QImage img = Canvas();
        QPainter p(&img);
        box.Draw(&p, false);
        p.end();
        const QColor back = ColorRefToQColor(owner.tagBack);
        // These probes lie outside the frame but inside the filled ellipse, on the left, right and
        // top.
        const IntRect frame = box.GetFrameRect();
        const int midY = (frame.top + frame.bottom) / 2;
        // Outside the frame, inside the ellipse.
        QCOMPARE(Pixel(img, {frame.left - 3, midY}), back);
        QCOMPARE(Pixel(img, {frame.right + 2, midY}), back);
        QCOMPARE(Pixel(img, {(frame.left + frame.right) / 2, frame.top - 1}), back);
        // No outline, and the corners of the frame lie outside the ellipse.
        QCOMPARE(Pixel(img, {frame.left - 1, frame.top - 1}).rgb() == back.rgb() ||
                     Pixel(img, {frame.left - 1, frame.top - 1}) == QColor(Qt::white),
                 true);
        // The ellipse's own corner and the point just past its right edge lie outside the curve
        // and stay white.
        const IntRect ellipse = box.Geometry().BalloonEllipse();
        QCOMPARE(Pixel(img, {ellipse.left + 1, ellipse.top + 1}), QColor(Qt::white));
        QCOMPARE(Pixel(img, {ellipse.right + 1, midY}), QColor(Qt::white));
        // HitTest accepts a point inside the balloon but outside the frame.
        QVERIFY(box.HitTest(QPoint(frame.left - 3, midY)));
    }

    void calloutLinePixels() {
        TestOwner owner;
        CAnnotationEdit box;
        TagInfo tag = Tag(100, 20, "callout");
        box.InitFromTag(&tag, &owner);
        // A region straight below the middle of the box: a vertical line.
        const IntRect frame = box.GetFrameRect();
        // Midpoint of the frame inset by 1, the same x that CalloutAnchorPoint gives for a bottom
        // anchor.
        const int anchorX = (frame.left + 1 + frame.right - 1) / 2;
        // SetRect takes image coordinates, so the origin's 20 is removed. The extra 20 is half the
        // 40-px width, which centres the region under anchorX.
        box.CreateRegion()->SetRect(anchorX - owner.origin.x() - 20, 150, 40, 40);
        const QPoint t = box.GetRegion()->GetCenter();
        int side = 0;
        const QPoint a = box.GetCalloutAnchor(t, &side);
        // 3 is the side for a target below the box.
        QCOMPARE(side, 3);
        QCOMPARE(a.x(), t.x());
        const QColor callout = ColorRefToQColor(owner.callout);
        // This point is 1 px left of the line and 5 px above the target. It is clear of a 1-px
        // line but inside an arrow head, whose half width 5 px back from the tip is about 3·5/8.
        const QPoint offLine(t.x() - 1, t.y() - 5);

        QImage img = Canvas();
        QPainter p(&img);
        box.DrawCallout(&p, false);
        p.end();
        QCOMPARE(Pixel(img, (a + t) / 2), callout);
        QCOMPARE(Pixel(img, offLine), QColor(Qt::white));

        QImage arrow = Canvas();
        QPainter pa(&arrow);
        box.DrawCallout(&pa, true);
        pa.end();
        QCOMPARE(Pixel(arrow, offLine), callout);
        QCOMPARE(Pixel(arrow, QPoint(t.x() - 5, t.y() - 5)), QColor(Qt::white));

        // The anchor square of a rectangle box with a region sits on the callout's anchor.
        QImage anchored = Canvas();
        QPainter pb(&anchored);
        box.Draw(&pb, true);
        pb.end();
        QCOMPARE(Pixel(anchored, a + QPoint(3, 3)), QColor(0, 255, 255));
        // With a region, the cyan square moves to the callout anchor, and the corner at the tag
        // point stays white.
        QCOMPARE(Pixel(anchored, QPoint(20 + 100 - 4, 20 + 20 - 4)), QColor(Qt::white));
    }

    void balloonPointerPixels_data() {
        QTest::addColumn<bool>("zigzag");
        QTest::newRow("triangle") << false;
        QTest::newRow("zigzag") << true;
    }
    // For both pointer styles, the pointer is filled in the back colour just below the anchor and
    // is narrower than 30 px halfway down the gap.
    void balloonPointerPixels() {
        QFETCH(bool, zigzag);
        TestOwner owner;
        owner.balloons = true;
        owner.zigzag = zigzag;
        CAnnotationEdit box;
        TagInfo tag = Tag(100, 20, "a balloon");
        box.InitFromTag(&tag, &owner);
        const IntRect frame = box.GetFrameRect();
        const int anchorX = (frame.left + 1 + frame.right - 1) / 2;
        box.CreateRegion()->SetRect(anchorX - owner.origin.x() - 20, 180, 40, 40);
        const QPoint t = box.GetRegion()->GetCenter();
        const QPoint a = box.GetCalloutAnchor(t, nullptr);
        QImage img = Canvas();
        QPainter p(&img);
        box.DrawCallout(&p, true);
        p.end();
        const QColor back = ColorRefToQColor(owner.tagBack);
        QCOMPARE(Pixel(img, QPoint(a.x(), a.y() + 2)), back);
        QCOMPARE(Pixel(img, QPoint(a.x() + 30, (a.y() + t.y()) / 2)), QColor(Qt::white));
    }

    // GetUpdateRegion returns false when given no region to fill. Otherwise it fills a region in
    // client coordinates, shifted by minus the scroll, covering the outer rect and the anchor
    // square at (46 − 5, 56 − 7).
    void updateRegionCoversBoxAndAnchor() {
        TestOwner owner;
        owner.scroll = QPoint(5, 7);
        CAnnotationEdit box;
        const TagInfo tag = Tag(30, 40, "x");
        box.InitFromTag(&tag, &owner);
        QVERIFY(!box.GetUpdateRegion(nullptr));
        QRegion rgn;
        QVERIFY(box.GetUpdateRegion(&rgn));
        const IntRect outer = box.GetOuterRect().Offset(-owner.scroll);
        QVERIFY(rgn.contains(outer.ToQRect()));
        QVERIFY(rgn.contains(QPoint(20 + 30 - 4 - 5, 20 + 40 - 4 - 7)));
        QVERIFY(!rgn.contains(QPoint(outer.right + 10, outer.top)));
    }

    // Handlers for all six schemes are installed so that every open attempt is recorded instead of
    // reaching the desktop.
    void opensOnlyWebAndMailLinks() {
        UrlRecorder recorder;
        for (const char* scheme : {"http", "https", "ftp", "mailto", "file", "javascript"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        TestOwner owner;
        CAnnotationEdit box;
        const TagInfo tag = Tag(0, 0, "www.a.org file:///etc/passwd me@b.org ftp://c.net x");
        box.InitFromTag(&tag, &owner);
        // Indices from −1 to size include one past each end of the valid range.
        for (int i = -1; i <= static_cast<int>(box.m_runs.size()); ++i)
            box.OpenLink(i);
        for (const char* scheme : {"http", "https", "ftp", "mailto", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(recorder.opened, QStringList({"http://www.a.org", "mailto:me@b.org", "ftp://c.net"}));
    }

    void previewDrawsWithPreviewOwner() {
        TestOwner owner;
        owner.origin = QPoint(40, 30);
        owner.balloons = true; // a preview does not read the view's flags
        CAnnotationEdit box;
        // The preview owner is set before InitFromTag runs with no view owner. The box is still
        // measured and the region takes the preview owner, but Draw reports 0 and only
        // DrawForPreview paints.
        box.m_pPreviewOwner = &owner;
        TagInfo tag = Tag(10, 10, "     ");
        tag.region = {100, 100, 20, 20, RegionKindRect};
        box.InitFromTag(&tag, nullptr);
        QVERIFY(!box.m_bBalloon);
        QVERIFY(box.m_cx > 0);
        QCOMPARE(box.GetRegion()->m_pPreviewOwner, &owner);
        QImage img = Canvas();
        QPainter p(&img);
        QCOMPARE(box.Draw(&p, true), 0);
        box.SetSelected(true);
        box.GetRegion()->m_bActive = true;
        QCOMPARE(box.DrawForPreview(&p, true), 1);
        p.end();
        const IntRect text = box.Geometry().TextArea();
        // 50 is the preview origin's 40 plus the tag's x of 10.
        QCOMPARE(text.left, 50);
        QCOMPARE(Pixel(img, {text.left + 3, text.top + 3}), ColorRefToQColor(owner.tagBack));
        const QColor stripe = Pixel(img, {text.left - 3, text.top - 3});
        QVERIFY(stripe == QColor(255, 0, 0) || stripe == QColor(255, 255, 0));
        // Deselecting the box also clears the region's active flag.
        box.SetSelected(false);
        QVERIFY(!box.GetRegion()->m_bActive);
        // The anchor square is centred on (50,40) in preview coordinates. So (46,36) is its
        // top-left pixel, and (54,40) is past its exclusive right edge.
        QVERIFY(box.HitTestAnchor(QPoint(40 + 10 - 4, 30 + 10 - 4)));
        QVERIFY(!box.HitTestAnchor(QPoint(40 + 10 + 4, 30 + 10)));
    }

    void findMarkFramesTheBox() {
        TestOwner owner;
        CAnnotationEdit box;
        const TagInfo tag = Tag(50, 50, "     ");
        box.InitFromTag(&tag, &owner);
        // Both find-mark kinds draw a frame 4 px outside BoxRect, each in its own colour, checked
        // at the frame's left edge.
        const IntRect mark = box.Geometry().BoxRect().Inflated(4, 4);
        for (int kind : {1, 2}) {
            box.m_nFindMark = kind;
            QImage img = Canvas();
            QPainter p(&img);
            box.Draw(&p, false);
            p.end();
            QCOMPARE(Pixel(img, {mark.left, (mark.top + mark.bottom) / 2}),
                     ColorRefToQColor(kind == 2 ? 0x0000FF : 0x6B2408));
        }
    }

    void inPlaceEditEscRestores() {
        TestOwner owner;
        QWidget window;
        window.resize(400, 300);
        window.show();
        owner.window = &window;
        CAnnotationEdit box;
        const TagInfo tag = Tag(30, 40, "old text");
        box.InitFromTag(&tag, &owner);
        // Lets the owner's editor callbacks reach this box.
        owner.editing = &box;
        const int oldCx = box.m_cx;
        const int oldCy = box.m_cy;
        // Starting the edit makes an editor that is a child of the owner window and marks the
        // document modified once.
        box.BeginInPlaceEdit(QPoint(0, 0));
        QVERIFY(box.IsEditing());
        CAnnEdit* editor = box.m_pEditor;
        QCOMPARE(editor->parentWidget(), &window);
        QCOMPARE(editor->toPlainText(), QString("old text"));
        QCOMPARE(owner.modified, 1);
        QCOMPARE(box.HitTestLink(QPoint(52, 62)), -1);

        // Typing resizes the box live, while m_strText keeps the committed text until the edit
        // ends.
        QTest::keyClicks(editor, "much longer replacement text");
        QCOMPARE(box.m_strText, std::string("old text"));
        QVERIFY(box.m_cx > oldCx);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(box.m_cy > oldCy);

        // Escape cancels the edit: text, size and runs return to their values from before it
        // started.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!box.IsEditing());
        QCOMPARE(box.m_strText, std::string("old text"));
        QCOMPARE(box.m_cx, oldCx);
        QCOMPARE(box.m_cy, oldCy);
        QCOMPARE(box.m_runs.size(), size_t(1));
        QPointer<CAnnEdit> gone(editor);
        // The editor is removed by deferred deletion, so it survives until posted DeferredDelete
        // events are processed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
    }

    void inPlaceEditKeepsCrLf() {
        TestOwner owner;
        QWidget window;
        window.show();
        owner.window = &window;
        CAnnotationEdit box;
        const TagInfo tag = Tag(0, 0, "a\r\nb");
        box.InitFromTag(&tag, &owner);
        box.BeginInPlaceEdit(QPoint(0, 0));
        // The editor shows line feeds, and EndInPlaceEdit stores each line break back as CR LF. A
        // second EndInPlaceEdit returns false because no edit is open.
        QCOMPARE(box.m_pEditor->toPlainText(), QString("a\nb"));
        QTest::keyClicks(box.m_pEditor, "x");
        QTest::keyClick(box.m_pEditor, Qt::Key_Return);
        QTest::keyClicks(box.m_pEditor, "y");
        QVERIFY(box.EndInPlaceEdit());
        QVERIFY(!box.IsEditing());
        QCOMPARE(box.m_strText, std::string("x\r\ny"));
        QCOMPARE(box.m_runs.size(), size_t(3));
        QVERIFY(owner.messages.isEmpty());
        QVERIFY(!box.EndInPlaceEdit());
    }

    void inPlaceEditCutsLongText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("message");
        // Limit traced from the rows: up to 4095 letters are kept, and 4096 or more are cut to
        // 4094 with one message. A four-byte letter counts once and is never split, so 4093 + 3 =
        // 4096 letters leave 4093 + 1. A line break counts as two, so 4094 + 2 + 1 = 4097 leaves
        // only the 4094 letters.
        const QString e = QString::fromUtf8("\xC3\xA9");
        QTest::newRow("4095 kept") << QString(4095, 'a') << QString(4095, 'a') << false;
        QTest::newRow("4096 cut to 4094") << QString(4096, 'a') << QString(4094, 'a') << true;
        QTest::newRow("5000 cut to 4094") << QString(5000, 'a') << QString(4094, 'a') << true;
        // Letters are counted, not the bytes they take.
        QTest::newRow("4095 two-byte letters kept") << e.repeated(4095) << e.repeated(4095) << false;
        QTest::newRow("4096 two-byte letters cut to 4094") << e.repeated(4096) << e.repeated(4094) << true;
        QTest::newRow("letters of four bytes cut whole")
            << QString(4093, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(3)
            << QString(4093, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") << true;
        // A line end counts as the two letters it is stored as.
        QTest::newRow("line ends stored as CR LF") << QString(4094, 'a') + "\nb" << QString(4094, 'a') << true;
    }
    void inPlaceEditCutsLongText() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, message);
        TestOwner owner;
        QWidget window;
        window.show();
        owner.window = &window;
        CAnnotationEdit box;
        const TagInfo tag = Tag(0, 0, "short");
        box.InitFromTag(&tag, &owner);
        box.BeginInPlaceEdit(QPoint(0, 0));
        // Replaces the editor content in one step instead of typing it key by key.
        box.m_pEditor->setPlainText(typed);
        QVERIFY(box.EndInPlaceEdit());
        QCOMPARE(box.m_strText, kept.toStdString());
        QCOMPARE(owner.messages.size(), message ? 1 : 0);
        if (message)
            QCOMPARE(owner.messages.front(),
                     QString("Tag text cannot contain more than 4096 letters! Extra letters will be removed!"));
    }

    // After MoveTo, the editor sits at origin + new position − scroll with the box's m_cx × m_cy
    // size, e.g. x = 20 + 50 − 3.
    void editorFollowsTheBox() {
        TestOwner owner;
        owner.scroll = QPoint(3, 4);
        QWidget window;
        window.show();
        owner.window = &window;
        CAnnotationEdit box;
        const TagInfo tag = Tag(10, 10, "x");
        box.InitFromTag(&tag, &owner);
        box.BeginInPlaceEdit(owner.scroll);
        box.MoveTo(50, 60);
        QCOMPARE(box.m_pEditor->geometry(), QRect(20 + 50 - 3, 20 + 60 - 4, box.m_cx, box.m_cy));
        // Ends the edit before the box and window are destroyed.
        box.CancelInPlaceEdit();
    }
};

// The .moc include below is needed because Q_OBJECT classes are declared in this .cpp file.
PV_QTEST_MAIN(CAnnotationEditQTest)
#include "CAnnotationEditQTest.moc"
