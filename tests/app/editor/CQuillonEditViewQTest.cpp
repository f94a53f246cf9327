/*
 * Tests the Quillon editor view, both alone in a 400 x 300 window and inside the main frame. Each
 * test writes a JPEG whose note packet holds tags, a caption, a mat, colours and fonts, then opens
 * it through an Editor or ViewFramedEditor. It then checks the boxes built from the note, the
 * layout and scrolling, rendered pixels, printed pages, mouse drags, command states and the
 * settings the view reads and writes. Pixels are compared with the alpha byte masked off, and with
 * a tolerance wherever JPEG compression blurs the expected colour.
 */
#include "annotation/CQuillNote.h"
#include "app/boxes/CAnnEdit.h"
#include "app/shell/CMainFrame.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/boxes/CTagRegion.h"
#include "app/boxes/Colors.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>

#include "support/TestIsolation.h"

namespace {

// Picture 200 x 100 in a 400 x 300 window at zoom 1: the picture's top-left corner is at (100, 100).
constexpr QPoint kOrigin(100, 100);
const QColor kPictureColor(40, 90, 200);
// COLORREF values are in 0x00BBGGRR order, so the low byte is red; Rgb() converts them before any
// pixel comparison.
constexpr COLORREF kMatColor = 0x0000FF;     // red
constexpr COLORREF kTagBack = 0x00FFFF;      // yellow
constexpr COLORREF kCaptionBack = 0xFF00FF;  // magenta
constexpr COLORREF kCalloutColor = 0x00FF00; // green

// The mat reaches 30 left and 10 right of the picture, 10 above and below.
constexpr int kMatLeft = -30, kMatTop = -10, kMatRight = 210, kMatBottom = 110;

// Builds a font description for the packet from a height and a weight; the tests use 400 for the
// tag font and 700, checked later as the caption weight, for the caption font. Only the height,
// weight and face name are filled in.
LOGFONT DejaVu(int height, int weight) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    qstrncpy(lf.lfFaceName, "DejaVu Sans", sizeof lf.lfFaceName);
    return lf;
}

// One tag to store in a test picture: box position and stored size (0 lets the view measure it),
// an optional region, and the text.
struct ViewTag {
    int x, y, w, h;
    RegionInfo region;
    const char* text;
};

// A 200 x 100 JPEG with a stored packet: tags, a region, a caption, a mat, colours and fonts.
std::string MakeViewPicture(const std::vector<ViewTag>& tags, bool withCaption = true) {
    // Each call gets its own scratch directory, so tests never share a picture file.
    const std::string path = pvtest::MakeScratchDir("view") + "/picture.jpg";
    platform::Image image(200, 100, kPictureColor);
    if (!image.SaveJpeg(path, 95))
        return {};
    CQuillNote note;
    // The result of loading is ignored: a freshly written JPEG has no packet yet, and only the
    // image data is needed before the note is filled.
    note.LoadFromFile(path, false);
    note.SetImageSize(200, 100);
    note.SetDisplaySize(200, 100);
    for (const ViewTag& t : tags) {
        TagInfo tag;
        tag.x = t.x;
        tag.y = t.y;
        tag.width = t.w;
        tag.height = t.h;
        tag.region = t.region;
        tag.text = t.text;
        note.AddTag(tag);
    }
    if (withCaption) {
        CaptionInfo caption{10, 70, 0, 0, "CAPTION"};
        note.SetCaption(caption);
    }
    // The mat rectangle is given in picture pixels relative to the picture's top-left corner,
    // which is why it can start at negative values.
    note.SetMatte(kMatLeft, kMatTop, kMatRight, kMatBottom, false);
    note.SetMatteColor(kMatColor);
    note.SetTagColor(kTagBack);
    note.SetTagTextColor(0);
    note.SetCaptionColor(kCaptionBack);
    note.SetCaptionTextColor(0);
    note.SetCalloutColor(kCalloutColor);
    note.SetTagFont(DejaVu(-12, 400));
    note.SetCaptionFont(DejaVu(-14, 700));
    // Either failure returns an empty path, which the tests catch with QVERIFY(!path.empty()) or a
    // later failed open.
    if (!note.SaveToFile(path, path, false))
        return {};
    return path;
}

// The first tag has no region. The second has a rectangle region at (150, 5) of size 40 x 30,
// whose centre (170, 20) is where the callout starts. Both have zero sizes, so opening them
// measures the text and marks the document modified.
const std::vector<ViewTag> kViewTags = {
    {20, 20, 0, 0, {}, "HHHH"},
    {120, 60, 0, 0, {150, 5, 40, 30, RegionKindRect}, "EEE"},
};

// Runs the document with a bare view of 400 x 300 and no frame, and opens the picture only once
// the view is exposed, so layout works from the real viewport size.
struct Editor {
    CQuillonEditDoc doc;
    std::unique_ptr<CQuillonEditView> view;

    explicit Editor(const std::string& path) {
        view = std::make_unique<CQuillonEditView>(&doc);
        doc.SetView(view.get());
        view->resize(400, 300);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(doc.OnOpenDocument(QString::fromStdString(path)));
    }
    // The document is detached from the view before the view is destroyed, so the document never
    // refers to a deleted view.
    ~Editor() {
        doc.SetView(nullptr);
        view.reset();
    }
};

// Drops the alpha byte so the value compares equal to QImage::pixel() masked the same way in At().
QRgb Rgb(COLORREF c) {
    return ColorRefToQColor(c).rgb() & 0xFFFFFF;
}

// Each channel may differ by at most the tolerance. The tests use 8 or 12 against JPEG-decoded
// picture colours and 4 for the white paper of a rendered PDF.
bool NearColour(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QRgb At(const QImage& image, QPoint p) {
    return image.pixel(p) & 0xFFFFFF;
}

// The compressed picture data: from the start-of-scan segment to the end.
QByteArray ScanData(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // Skips the two-byte start-of-image marker. From there each segment is a marker byte pair
    // followed by a big-endian length that counts the two length bytes themselves.
    int pos = 2;
    while (pos + 4 <= bytes.size()) {
        // The start-of-scan segment and everything after it are the entropy-coded image, which
        // stays the same when only the note metadata is rewritten.
        const auto marker = static_cast<unsigned char>(bytes[pos + 1]);
        if (marker == 0xDA)
            return bytes.mid(pos);
        const int length =
            (static_cast<unsigned char>(bytes[pos + 2]) << 8) | static_cast<unsigned char>(bytes[pos + 3]);
        // Moves past the marker pair (2) and the segment body (length). For example, a segment at
        // 20 with length 16 puts the next marker at 38.
        pos += 2 + length;
    }
    // Reached when the file is unreadable or ends before any start-of-scan marker; an empty array
    // fails the isEmpty check in the tests.
    return {};
}

// Sends the event synchronously straight to the widget, so the view has handled it when the call
// returns. The global position is derived from the widget-local one.
void SendViewMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The document and its view inside the main window, as the program runs them.
struct ViewFramedEditor {
    CQuillonEditDoc doc;
    // The frame takes ownership of this view, so the struct only keeps a raw pointer and never
    // deletes it.
    CQuillonEditView* view = new CQuillonEditView(&doc); // owned by the frame
    std::unique_ptr<CMainFrame> frame;

    ViewFramedEditor() {
        doc.SetView(view);
        frame = std::make_unique<CMainFrame>(&doc, nullptr);
    }
    // Kept apart from the constructor, so a test can resize the frame before it is first shown and
    // restored placement can then be observed.
    void Show() {
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }
    // The view is detached first because resetting the frame deletes the view it owns.
    ~ViewFramedEditor() {
        doc.SetView(nullptr);
        frame.reset();
    }
    // A missing action counts as neither enabled nor checked, so a command the frame lacks fails
    // these checks instead of crashing.
    bool Enabled(int id) const { return frame->Action(id) && frame->Action(id)->isEnabled(); }
    bool Checked(int id) const { return frame->Action(id) && frame->Action(id)->isChecked(); }
};

} // namespace

class CQuillonEditViewQTest : public QObject {
    Q_OBJECT

private slots:
    // Registers DejaVu fonts from system paths so that text measuring, and with it box sizes and
    // pixel positions, matches the "DejaVu Sans" face stored in the packets.
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    }

    // Runs before every test: tests turn the mat and the tips off, and these two settings would
    // otherwise leak into the next test.
    void init() {
        WriteSettingDword(setting::Matte, 1);
        WriteSettingDword(setting::Tips, 1);
    }

    void openBuildsOneBoxPerTagAndTheCaption() {
        const std::string path = MakeViewPicture(kViewTags);
        QVERIFY(!path.empty());
        Editor e(path);
        CQuillonEditView& v = *e.view;
        // Two tags plus the caption give three boxes; the caption comes after the tags.
        QCOMPARE(v.m_nBoxes, 3);
        QCOMPARE(static_cast<int>(v.m_boxes.size()), 3);
        QCOMPARE(v.m_boxes[0].m_strText, std::string("HHHH"));
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(20, 20));
        QCOMPARE(v.m_boxes[1].m_strText, std::string("EEE"));
        QCOMPARE(QPoint(v.m_boxes[1].m_x, v.m_boxes[1].m_y), QPoint(120, 60));
        QVERIFY(v.m_boxes[1].GetRegion() != nullptr);
        QCOMPARE(v.m_boxes[1].GetRegion()->m_nLeft, 150);
        QCOMPARE(v.m_boxes[1].GetRegion()->m_nWidth, 40);
        QVERIFY(v.m_boxes[2].m_bCaption);
        QCOMPARE(v.m_boxes[2].m_strText, std::string("CAPTION"));
        QCOMPARE(QPoint(v.m_boxes[2].m_x, v.m_boxes[2].m_y), QPoint(10, 70));
        // Tag boxes map to their own note index, the caption box maps to -1, and an index past the
        // boxes (7) comes back unchanged.
        QCOMPARE(v.BoxToTagIndex(0), 0);
        QCOMPARE(v.BoxToTagIndex(1), 1);
        QCOMPARE(v.BoxToTagIndex(2), -1);
        QCOMPARE(v.BoxToTagIndex(7), 7);

        QCOMPARE(v.TagBackColor(), kTagBack);
        QCOMPARE(v.CaptionBackColor(), kCaptionBack);
        QCOMPARE(v.CalloutColor(), kCalloutColor);
        QCOMPARE(v.m_matte.m_crColor, kMatColor);
        QCOMPARE(QString::fromUtf8(v.TagFont().GetLogFont().lfFaceName), QStringLiteral("DejaVu Sans"));
        QCOMPARE(v.TagFont().GetLogFont().lfHeight, -12);
        QCOMPARE(v.CaptionFont().GetLogFont().lfWeight, 700);
        QCOMPARE(v.m_matte.GetRect(), (IntRect{kMatLeft, kMatTop, kMatRight, kMatBottom}));
        QVERIFY(v.m_bShowCaption);

        // Sizes missing from the packet are measured, stored and make the document modified.
        QVERIFY(e.doc.IsModified());
        // A stored size is the measured text area plus 2, one border pixel on each side.
        TagInfo tag;
        QVERIFY(e.doc.m_note.GetTag(0, tag));
        QCOMPARE(tag.width, v.m_boxes[0].m_cx + 2);
        QCOMPARE(tag.height, v.m_boxes[0].m_cy + 2);
        QVERIFY(tag.width > 2);
        CaptionInfo caption;
        QVERIFY(e.doc.m_note.GetCaption(caption));
        QCOMPARE(caption.width, v.m_boxes[2].m_cx + 2);
    }

    void openWithStoredSizesLeavesTheDocumentUnmodified() {
        const std::string path = MakeViewPicture({{20, 20, 50, 20, {}, "HHHH"}}, false);
        Editor e(path);
        QCOMPARE(e.view->m_nBoxes, 1);
        // Stored sizes and no caption give nothing to measure or add, so the document stays
        // unmodified.
        QVERIFY(!e.view->m_bShowCaption);
        QVERIFY(!e.doc.IsModified());
        // The one tag has an empty region, so regions count as absent.
        QVERIFY(e.view->HasTags());
        QVERIFY(!e.view->HasRegions(false));
    }

    void layoutCentresThePictureInTheWindow() {
        Editor e(MakeViewPicture(kViewTags));
        CQuillonEditView& v = *e.view;
        QCOMPARE(v.viewport()->size(), QSize(400, 300));
        QCOMPARE(v.ImageOrigin(), kOrigin);
        QCOMPARE(v.GetDisplayedImageSize(), QSize(200, 100));
        // Canvas of the mat 30/10: 200 + 2 * 38 wide, 100 + 2 * 18 high; the window is larger.
        QCOMPARE(v.GetCanvasRectAtLeastClient(), (IntRect{0, 0, 400, 300}));
        // "Total" counts all three boxes, the caption included.
        QCOMPARE(v.GetStatusText(), QStringLiteral("Tags Total/Visible: 3/3."));

        // A 150 x 120 window is narrower than the 276-pixel canvas, so a horizontal scroll bar
        // appears and the origin moves to the mat's left margin.
        v.resize(150, 120);
        QCoreApplication::processEvents();
        const QSize client = v.viewport()->size();
        QVERIFY(v.horizontalScrollBar()->maximum() > 0);
        // The scroll range is the canvas width minus the viewport width; for example a 134-pixel
        // viewport gives a maximum of 142.
        QCOMPARE(v.horizontalScrollBar()->maximum(), 276 - client.width());
        // Vertically the 136-pixel canvas is centred in whichever is taller, the canvas or the
        // viewport, and the picture sits 18 below its top: (136 - 100) / 2 = 18.
        QCOMPARE(v.ImageOrigin(), QPoint(38, std::max(0, (std::max(136, client.height()) - 100) / 2)));
        // The second tag (at 120 + 38) lies right of the narrow window.
        QVERIFY(!v.IsBoxVisible(1));
        QCOMPARE(v.GetStatusText(),
                 QStringLiteral("Tags Total/Visible: 3/%1. WARNING: Some tags are not visible.")
                     .arg(int(v.IsBoxVisible(0)) + int(v.IsBoxVisible(2))));
        v.horizontalScrollBar()->setValue(v.horizontalScrollBar()->maximum());
        QVERIFY(v.IsBoxVisible(1));
    }

    void zoomStaysInItsBounds() {
        Editor e(MakeViewPicture(kViewTags));
        CQuillonEditView& v = *e.view;
        // Half zoom halves everything on screen: the picture to 100 x 50 and the box from (20, 20)
        // to (10, 10).
        QVERIFY(v.SetZoom(0.5f));
        QCOMPARE(v.GetDisplayedImageSize(), QSize(100, 50));
        // Positions follow the zoom; the note keeps picture pixels.
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(10, 10));
        // The mat (-30, -10, 210, 110) scales to (-15, -5, 105, 55) at zoom 0.5.
        QCOMPARE(v.m_matte.GetRect(), (IntRect{-15, -5, 105, 55}));
        QCOMPARE(v.GetStatusText(), QStringLiteral("Zoom: 50%"));
        // Zooms below the lower bound or above 16 are refused and leave the zoom as it was; 16
        // itself is accepted.
        QVERIFY(!v.SetZoom(0.005f));
        QVERIFY(!v.SetZoom(17.0f));
        QCOMPARE(v.m_fZoom, 0.5f);
        QVERIFY(v.SetZoom(16.0f));
        QVERIFY(v.SetZoom(1.0f));
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(20, 20));
        QCOMPARE(v.m_matte.GetRect(), (IntRect{kMatLeft, kMatTop, kMatRight, kMatBottom}));
    }

    void paintShowsBackgroundMatPictureAndBoxes() {
        Editor e(MakeViewPicture(kViewTags));
        CQuillonEditView& v = *e.view;
        const QImage img = v.RenderClient();
        const IntRect mat = v.m_matte.GetCanvasRect();
        // The mat on the canvas is the picture origin (100, 100) plus the mat rectangle: 100 - 30
        // = 70, 100 - 10 = 90, 100 + 210 = 310, 100 + 110 = 210.
        QCOMPARE(mat, (IntRect{70, 90, 310, 210}));

        // The corners of the window lie outside the mat and show the view's background colour.
        QCOMPARE(At(img, {5, 5}), Rgb(0x646464));
        QCOMPARE(At(img, {395, 295}), Rgb(0x646464));
        // The mat between its edge and the picture.
        QCOMPARE(At(img, {80, 150}), Rgb(kMatColor));
        QCOMPARE(At(img, {305, 150}), Rgb(kMatColor));
        // The band (between handles) and a corner handle.
        QCOMPARE(At(img, {66, 120}), Rgb(0xFF96BE));
        QCOMPARE(At(img, {65, 85}), Rgb(0xFFFF00));
        QCOMPARE(At(img, {313, 213}), Rgb(0xFFFF00));
        // The picture itself.
        QVERIFY(NearColour(At(img, {250, 190}), kPictureColor.rgb() & 0xFFFFFF, 8));

        // The first tag's box: background inside, a dark border one pixel outside the text area.
        const IntRect text =
            IntRect::FromSize(kOrigin.x() + 20, kOrigin.y() + 20, v.m_boxes[0].m_cx, v.m_boxes[0].m_cy);
        // The last row inside the text area shows the tag background, and the row just below it is
        // the black border.
        QCOMPARE(At(img, {text.left + text.Width() / 2, text.bottom - 1}), Rgb(kTagBack));
        QCOMPARE(At(img, {text.left + text.Width() / 2, text.bottom}), Rgb(0));
        const IntRect captionText =
            IntRect::FromSize(kOrigin.x() + 10, kOrigin.y() + 70, v.m_boxes[2].m_cx, v.m_boxes[2].m_cy);
        QCOMPARE(At(img, {captionText.right - 1, captionText.bottom - 1}), Rgb(kCaptionBack));

        // The callout starts at the region's centre (150 + 20, 5 + 15) and is drawn in its colour.
        const QPoint centre = kOrigin + QPoint(170, 20);
        // The callout colour is searched within 6 pixels of the region centre, so the test does
        // not depend on the line's exact pixels or direction.
        bool calloutSeen = false;
        for (int dx = -6; dx <= 6 && !calloutSeen; ++dx)
            for (int dy = -6; dy <= 6 && !calloutSeen; ++dy)
                calloutSeen = At(img, centre + QPoint(dx, dy)) == Rgb(kCalloutColor);
        QVERIFY(calloutSeen);

        // Without the caption shown only the tags are drawn; without tags only the caption.
        v.m_bShowTags = false;
        // With tags hidden, the spot of the first tag shows the picture again while the caption is
        // still drawn.
        const QImage captionOnly = v.RenderClient();
        QVERIFY(NearColour(At(captionOnly, {text.left + text.Width() / 2, text.bottom - 1}),
                     kPictureColor.rgb() & 0xFFFFFF, 8));
        QCOMPARE(At(captionOnly, {captionText.right - 1, captionText.bottom - 1}), Rgb(kCaptionBack));
        v.m_bShowTags = true;

        // During the tags presentation only the boxes of the current step are drawn.
        v.m_bPresentation = true;
        // In presentation mode each box's step flag decides whether it is drawn: the tag is hidden
        // here and the caption is shown.
        v.m_boxes[0].m_bShownInStep = false;
        v.m_boxes[2].m_bShownInStep = true;
        const QImage step = v.RenderClient();
        QVERIFY(NearColour(At(step, {text.left + text.Width() / 2, text.bottom - 1}),
                     kPictureColor.rgb() & 0xFFFFFF, 8));
        QCOMPARE(At(step, {captionText.right - 1, captionText.bottom - 1}), Rgb(kCaptionBack));
        v.m_bPresentation = false;

        // Hiding the mat gives its place back to the background.
        v.m_matte.Hide();
        // The layout is recalculated after hiding the mat, so the picture origin is fresh. Twenty
        // pixels left of the picture, where the mat was, now shows background.
        v.RecalcLayout();
        const QImage noMat = v.RenderClient();
        QCOMPARE(At(noMat, v.ImageOrigin() + QPoint(-20, 50)), Rgb(0x646464));
    }

    void gridInvertsSolidOrDashed() {
        Editor e(MakeViewPicture({{20, 20, 0, 0, {}, "HH"}}, false));
        CQuillonEditView& v = *e.view;
        // The same check runs at half zoom, where lines are expected solid, and at real size,
        // where they are expected dashed.
        for (const float zoom : {0.5f, 1.0f}) {
            QVERIFY(v.SetZoom(zoom));
            v.m_bShowGrid = false;
            const QImage plain = v.RenderClient();
            v.m_bShowGrid = true;
            const QImage grid = v.RenderClient();
            const QPoint o = v.ImageOrigin();
            const QSize d = v.GetDisplayedImageSize();
            // The grid line falls 100 picture pixels in from the left edge, so on screen it is 50
            // pixels in at zoom 0.5 and 100 at zoom 1.
            const int g = static_cast<int>(100 * zoom);
            // A vertical line at x + g through the lower part of the picture (away from the box).
            int inverted = 0, kept = 0;
            for (int y = o.y() + d.height() / 2; y < o.y() + d.height(); ++y) {
                const QRgb before = At(plain, {o.x() + g, y});
                const QRgb after = At(grid, {o.x() + g, y});
                // A grid pixel is the bitwise inverse of the plain one; a dashed line leaves the
                // other pixels untouched.
                if (after == (~before & 0xFFFFFF))
                    ++inverted;
                else if (after == before)
                    ++kept;
            }
            const int rows = d.height() - d.height() / 2;
            // At zoom 0.5 every row of the lower half must be inverted. At zoom 1 rows must be
            // either inverted or kept, with some of each.
            if (zoom < 1.0f) {
                QCOMPARE(inverted, rows);
            } else {
                QVERIFY2(inverted > 0 && kept > 0, "dashed line expected");
                QCOMPARE(inverted + kept, rows);
            }
            // Off the lines nothing changes.
            QCOMPARE(At(grid, {o.x() + g / 2, o.y() + d.height() - 2}),
                     At(plain, {o.x() + g / 2, o.y() + d.height() - 2}));
        }
        // Sets a grid step of 9; the comparison then expects a rendering with the grid flag on to
        // equal one with it off.
        v.m_nGridStep = 9;
        QCOMPARE(v.RenderClient(), (v.m_bShowGrid = false, v.RenderClient()));
    }

    // The page shows the mat in picture pixels, centred, the same at any zoom of the view.
    void printingPlacesTheMatOnThePage_data() {
        QTest::addColumn<float>("zoom");
        QTest::newRow("real size") << 1.0f;
        QTest::newRow("zoom 0.45") << 0.45f;
        QTest::newRow("zoom 0.999") << 0.999f;
        QTest::newRow("zoom 2") << 2.0f;
    }

    void printingPlacesTheMatOnThePage() {
        QFETCH(float, zoom);
        const std::string path = MakeViewPicture(kViewTags);
        Editor e(path);
        e.doc.SetModifiedFlag(false);
        // The page is rendered to PDF at 96 dpi and rasterised by pdftoppm at 96 dpi too, so one
        // picture pixel maps to one image pixel.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(96);
        auto print = [&](const char* name) {
            const QString pdf = QString::fromStdString(pvtest::MakeScratchDir("print") + "/" + name + ".pdf");
            printer.setOutputFileName(pdf);
            if (!e.view->OnPrint(&printer))
                return QImage();
            // Strips ".pdf"; pdftoppm with -singlefile writes the page to that base name plus
            // ".png".
            const QString png = pdf.left(pdf.size() - 4);
            QProcess render;
            // Returns a null image when printing fails, the tool is missing, or the tool times out
            // after 60 s, which fails the isNull checks.
            render.start("pdftoppm", {"-r", "96", "-png", "-singlefile", pdf, png});
            if (!render.waitForFinished(60000) || render.exitCode() != 0)
                return QImage();
            return QImage(png + ".png");
        };
        const QImage real = print("real");
        QVERIFY(!real.isNull());
        QVERIFY(e.view->SetZoom(zoom));
        const QImage page = print("zoomed");
        QVERIFY(!page.isNull());

        // The mat (240 x 120 picture pixels) is expected centred in the printable area, and the
        // raster must cover the whole page.
        const QRect paint = printer.pageLayout().paintRectPixels(96);
        const QRect full = printer.pageLayout().fullRectPixels(96);
        const int mw = kMatRight - kMatLeft, mh = kMatBottom - kMatTop;
        const QPoint matAt(paint.left() + (paint.width() - mw) / 2, paint.top() + (paint.height() - mh) / 2);
        QVERIFY(std::abs(page.width() - full.width()) <= 1);

        // Picture centre, mat left of the picture, paper outside the mat.
        const QPoint picture = matAt + QPoint(-kMatLeft + 100, -kMatTop + 90);
        // A point 100 across and 90 down the picture, found by adding the mat's 30 left and 10 top
        // margins to those coordinates.
        QVERIFY(NearColour(At(page, picture), kPictureColor.rgb() & 0xFFFFFF, 12));
        // Ten pixels into the mat's 30-pixel left margin is mat colour; ten pixels outside the mat
        // on either side is white paper.
        QVERIFY(NearColour(At(page, matAt + QPoint(10, mh / 2)), Rgb(kMatColor), 12));
        QVERIFY(NearColour(At(page, matAt + QPoint(-10, mh / 2)), qRgb(255, 255, 255), 4));
        QVERIFY(NearColour(At(page, matAt + QPoint(mw + 10, mh / 2)), qRgb(255, 255, 255), 4));
        // Six pixels in from the mat's right edge is inside its 10-pixel right margin.
        QVERIFY(NearColour(At(page, matAt + QPoint(mw - 6, mh / 2)), Rgb(kMatColor), 12));
        // Tags and caption included: the page printed at real size.
        QCOMPARE(page.convertToFormat(QImage::Format_RGB32), real.convertToFormat(QImage::Format_RGB32));
    }

    void movingABoxSurvivesSaveAndReopen() {
        const std::string path = MakeViewPicture({{20, 20, 50, 20, {}, "HHHH"}, {120, 60, 40, 20, {}, "EEE"}});
        const QByteArray scanBefore = ScanData(QString::fromStdString(path));
        QVERIFY(!scanBefore.isEmpty());
        {
            Editor e(path);
            CQuillonEditView& v = *e.view;
            QWidget* port = v.viewport();
            // Grabs the first box 5 across and 3 down from its top-left corner at picture (20,
            // 20).
            const QPoint grab = kOrigin + QPoint(20 + 5, 20 + 3);
            SendViewMouse(port, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
            SendViewMouse(port, QEvent::MouseMove, grab + QPoint(10, 5), Qt::NoButton, Qt::LeftButton);
            SendViewMouse(port, QEvent::MouseMove, grab + QPoint(30, 15), Qt::NoButton, Qt::LeftButton);
            SendViewMouse(port, QEvent::MouseButtonRelease, grab + QPoint(30, 15), Qt::LeftButton, Qt::NoButton);
            // The box follows the total drag of (30, 15), from (20, 20) to (50, 35). The
            // intermediate move does not add to it.
            QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(50, 35));
            QVERIFY(e.doc.IsModified());
            QVERIFY(e.doc.DoFileSave());
            QVERIFY(!e.doc.IsModified());
        }
        // Saving a moved box rewrites only the note: the compressed image data after start-of-scan
        // is byte for byte the same.
        QCOMPARE(ScanData(QString::fromStdString(path)), scanBefore);
        Editor again(path);
        QCOMPARE(QPoint(again.view->m_boxes[0].m_x, again.view->m_boxes[0].m_y), QPoint(50, 35));
        QCOMPARE(QPoint(again.view->m_boxes[1].m_x, again.view->m_boxes[1].m_y), QPoint(120, 60));
        QCOMPARE(again.view->m_boxes[0].m_strText, std::string("HHHH"));
    }

    void matDragKeepsThePictureInside() {
        Editor e(MakeViewPicture(kViewTags));
        CQuillonEditView& v = *e.view;
        QWidget* port = v.viewport();
        // Left handle (1) dragged to the right: stops at the picture's left edge.
        IntRect handle;
        // Handle 1 is the left handle of the mat. Its rectangle is in canvas coordinates, and the
        // press lands 4 pixels inside it.
        QVERIFY(v.m_matte.GetHandleRect(1, true, &handle));
        const QPoint grab = handle.TopLeft() + QPoint(4, 4);
        SendViewMouse(port, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        SendViewMouse(port, QEvent::MouseMove, grab + QPoint(-20, 0), Qt::NoButton, Qt::LeftButton);
        // Dragging 20 left moves the mat's left edge from -30 to -50.
        QCOMPARE(v.m_matte.GetRect().left, kMatLeft - 20);
        SendViewMouse(port, QEvent::MouseMove, grab + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
        // A move to +60 would put the left edge at 30, inside the picture. It is refused as a
        // whole, so the edge stays at -50 instead of being clamped.
        QCOMPARE(v.m_matte.GetRect().left, kMatLeft - 20);
        SendViewMouse(port, QEvent::MouseMove, grab + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        // A move to +30 puts the edge at exactly 0, the picture's left edge, which is allowed.
        QCOMPARE(v.m_matte.GetRect(), (IntRect{0, kMatTop, kMatRight, kMatBottom}));
        SendViewMouse(port, QEvent::MouseButtonRelease, grab + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
        QVERIFY(e.doc.IsModified());
        // Saving stores the mat in the note.
        v.CommitTagsToNote();
        // After the commit the note holds the dragged mat, with its left edge at 0 and its right
        // edge unchanged.
        const RECT stored = e.doc.m_note.GetMatte();
        QCOMPARE(stored.left, 0);
        QCOMPARE(stored.right, kMatRight);
    }

    void commandStatesAndTips() {
        Editor e(MakeViewPicture({{20, 20, 50, 20, {}, "HHHH"}}));
        CQuillonEditView& v = *e.view;
        QVERIFY(v.HasTags());
        // One tool per box and four over the mat.
        QCOMPARE(static_cast<int>(v.TipTools().size()), 2 + 4);
        QVERIFY(v.TipTools()[0].text.startsWith("TAG is"));
        QVERIFY(v.TipTools()[1].text.startsWith("CAPTION is"));
        v.ShowTipAt(kOrigin + QPoint(22, 22));
        QVERIFY(v.TipWindow()->isVisible());
        QVERIFY(v.TipWindow()->text().contains("href=\"msg:1\""));
        // Activating the "msg:1" link turns tips off in the settings, hides the tip window and
        // removes all tip tools. The setting is turned back on afterwards for the rest of the
        // test.
        emit v.TipWindow()->linkActivated("msg:1");
        QCOMPARE(ReadSettingDword(setting::Tips), DWORD(0));
        QVERIFY(!v.TipWindow()->isVisible());
        QVERIFY(v.TipTools().empty());
        WriteSettingDword(setting::Tips, 1);

        // The steps of the presentation are found by their numbers.
        v.m_steps = {{1, {0}, 1, 1, 0, ""}, {3, {1}, 3, 1, 0, ""}, {2, {0, 1}, 2, 1, 0, ""}};
        // FindStep takes a zero-based step and returns the index of the step numbered one higher,
        // or -1 if none: 0 finds number 1 at index 0, 1 finds number 2 at index 2, 2 finds number
        // 3 at index 1.
        QCOMPARE(v.FindStep(0), 0);
        QCOMPARE(v.FindStep(1), 2);
        QCOMPARE(v.FindStep(2), 1);
        QCOMPARE(v.FindStep(3), -1);
        QCOMPARE(v.FindStep(-1), -1);
        // Step 1 means the step numbered 2, which lists boxes 0 and 1, so both are shown.
        v.m_nPresentationStep = 1;
        v.ApplyStepVisibility();
        QVERIFY(v.m_boxes[0].m_bShownInStep);
        QVERIFY(v.m_boxes[1].m_bShownInStep);
        // Step 2 means the step numbered 3, which lists only box 1, so box 0 is hidden.
        v.m_nPresentationStep = 2;
        v.ApplyStepVisibility();
        QVERIFY(!v.m_boxes[0].m_bShownInStep);
        QVERIFY(v.m_boxes[1].m_bShownInStep);
    }

    void slideShowStopsOnCommandsButNotWhenKept() {
        Editor e(MakeViewPicture({{20, 20, 50, 20, {}, "HHHH"}}));
        CQuillonEditView& v = *e.view;
        e.doc.m_bFolderSlideShow = true;
        v.SetSlideShowTimer(true);
        QVERIFY(v.m_slideShowTimer.isActive());
        // A folder show advances every 4000 ms.
        QCOMPARE(v.m_slideShowTimer.interval(), 4000);
        QCOMPARE(v.GetStatusText(), QStringLiteral("Presentation Mode"));
        // The keep flag lets exactly one command through without stopping the show:
        // CommandPrologue clears it and leaves the timer running.
        v.m_bKeepSlideShow = true;
        v.CommandPrologue();
        QVERIFY(v.m_slideShowTimer.isActive());
        QVERIFY(!v.m_bKeepSlideShow);
        // The next command, with no keep flag, stops the timer and clears both the view's and the
        // document's show flags.
        v.OnZoomIn();
        QVERIFY(!v.m_slideShowTimer.isActive());
        QVERIFY(!v.m_bSlideShow);
        QVERIFY(!e.doc.m_bFolderSlideShow);
    }

    void reloadDropsChangesAndReturnsToRealSize() {
        const std::string path = MakeViewPicture({{20, 20, 50, 20, {}, "HHHH"}}, false);
        Editor e(path);
        CQuillonEditView& v = *e.view;
        // The zoom is set to 2 before the box is moved, so the reload is seen to reset the zoom as
        // well as drop the unsaved move.
        QVERIFY(v.SetZoom(2.0f));
        v.m_boxes[0].MoveTo(60, 60);
        v.CommitBoxToNote(0);
        QVERIFY(e.doc.IsModified());
        v.OnReload();
        QCOMPARE(v.m_fZoom, 1.0f);
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(20, 20));
        QVERIFY(!e.doc.IsModified());
        QCOMPARE(v.GetDisplayedImageSize(), QSize(200, 100));
    }

    void commandStatesFollowTheView() {
        ViewFramedEditor e;
        e.Show();
        e.view->UpdateCommandStates();
        // With no picture open, picture commands are disabled.
        QVERIFY(!e.Enabled(ID_SHOW_CAPTION));
        QVERIFY(!e.Enabled(ID_ZOOM_IN));

        // A caption alone: no tags to show or save as a template, no presentation of one box.
        QVERIFY(e.doc.OnOpenDocument(QString::fromStdString(MakeViewPicture({}))));
        e.view->UpdateCommandStates();
        QCOMPARE(e.view->m_nBoxes, 1);
        QVERIFY(e.Enabled(ID_SHOW_CAPTION));
        QVERIFY(e.Checked(ID_SHOW_CAPTION));
        QVERIFY(!e.Enabled(ID_SET_CAPTION));
        QVERIFY(!e.Enabled(ID_SHOW_TAGS));
        QVERIFY(!e.Enabled(ID_SAVE_TEMPLATE));
        // Region export answers any box; it tells when no region has a size.
        QVERIFY(e.Enabled(ID_EXPORT_REGIONS));
        QVERIFY(e.Enabled(ID_ZOOM_IN));
        QVERIFY(e.Enabled(ID_RELOAD));
        QVERIFY(e.Checked(ID_REAL_SIZE));
        QVERIFY(e.Checked(ID_SHOW_MATTE));

        // Tags with a region: regions can be shown, but not while all of them are.
        QVERIFY(e.doc.OnOpenDocument(QString::fromStdString(MakeViewPicture(kViewTags))));
        e.view->UpdateCommandStates();
        QVERIFY(e.Enabled(ID_SHOW_TAGS));
        QVERIFY(e.Checked(ID_SHOW_TAGS));
        QVERIFY(e.Enabled(ID_SAVE_TEMPLATE));
        QVERIFY(e.Enabled(ID_SHOW_REGIONS));
        QVERIFY(e.Enabled(ID_SHOW_ALL_REGIONS));
        e.view->m_bShowAllRegions = true;
        e.view->UpdateCommandStates();
        QVERIFY(!e.Enabled(ID_SHOW_REGIONS));
        QVERIFY(e.Checked(ID_SHOW_ALL_REGIONS));

        // The zoom commands come through the frame and keep their check marks.
        e.frame->Action(ID_ZOOM_IN)->trigger();
        // One zoom-in step multiplies the zoom by 1.1, so real size is no longer checked and the
        // status pane shows 110%.
        QCOMPARE(e.view->m_fZoom, 1.1f);
        QVERIFY(!e.Checked(ID_REAL_SIZE));
        QCOMPARE(e.frame->StatusPane(1)->text(), QStringLiteral("Zoom: 110%"));
        e.frame->Action(ID_REAL_SIZE)->trigger();
        QVERIFY(e.Checked(ID_REAL_SIZE));
        e.frame->Action(ID_SHOW_MATTE)->trigger();
        QVERIFY(!e.Checked(ID_SHOW_MATTE));
        QVERIFY(!e.view->m_matte.IsShown());
    }

    void windowPlacementIsRestoredAndKept() {
        // The stored placement is given as edges: a width of 900 and a height of 640 at (10, 20).
        WriteSettingDword(setting::Left, 10);
        WriteSettingDword(setting::Top, 20);
        WriteSettingDword(setting::Right, 10 + 900);
        WriteSettingDword(setting::Bottom, 20 + 640);
        WriteSettingDword(setting::Show, 1);
        {
            ViewFramedEditor e;
            e.frame->resize(800, 600);
            e.Show();
            // The stored size wins over the 800 x 600 the frame was given before showing.
            QCOMPARE(e.frame->size(), QSize(900, 640));
            e.frame->resize(950, 700);
            QCoreApplication::processEvents();
            // The placement is saved after the resize has been processed, so the new 950 x 700
            // size is written back as edges.
            e.view->SaveWindowPlacement();
        }
        QCOMPARE(ReadSettingDword(setting::Right) - ReadSettingDword(setting::Left), DWORD(950));
        QCOMPARE(ReadSettingDword(setting::Bottom) - ReadSettingDword(setting::Top), DWORD(700));

        // Nothing stored: the window keeps the size it was given.
        for (const char* name : {setting::Left, setting::Top, setting::Right, setting::Bottom, setting::Show})
            WriteSettingDword(name, 0);
        // With all placement settings at 0 the frame keeps its own 800 x 600.
        ViewFramedEditor e;
        e.frame->resize(800, 600);
        e.Show();
        QCOMPARE(e.frame->size(), QSize(800, 600));
    }

    void missingColoursAndFontsFallBackToTheSettings() {
        // A packet without colours takes the tag background from this setting and the caption
        // background from a built-in value. The setting is reset after the check so later tests
        // see the usual value.
        WriteSettingDword(setting::DefaultBkTags, 0x123456);
        const std::string path = pvtest::MakeScratchDir("plain") + "/plain.jpg";
        QVERIFY(platform::Image(120, 80, kPictureColor).SaveJpeg(path, 90));
        CQuillNote note;
        note.LoadFromFile(path, false);
        note.SetImageSize(120, 80);
        note.SetDisplaySize(120, 80);
        TagInfo tag{5, 5, 30, 16, {}, "T"};
        note.AddTag(tag);
        QVERIFY(note.SaveToFile(path, path, false));
        Editor e(path);
        QCOMPARE(e.view->TagBackColor(), COLORREF(0x123456));
        QCOMPARE(e.view->TagTextColor(), COLORREF(0));
        QCOMPARE(e.view->CaptionBackColor(), COLORREF(0xC8FFC8));
        WriteSettingDword(setting::DefaultBkTags, 0xAAFFFF);

        // A font string missing from the settings keeps the view's font and colours.
        const LOGFONT before = e.view->m_fontTag.GetLogFont();
        // The text colour is set by hand so that a reload which left it alone can be seen.
        e.view->m_crTagText = 0x0000AA;
        e.view->LoadFontsAndColors(false);
        QCOMPARE(e.view->m_crTagText, COLORREF(0x0000AA));
        QCOMPARE(e.view->m_fontTag.GetLogFont().lfHeight, before.lfHeight);
        // A stored one replaces them.
        WriteSettingString(setting::TagFont, "-20,0,0,0,700,0,0,0,0,0,0,0,0,DejaVu Sans,0,255");
        // The stored font string lists the font fields separated by commas with the height first,
        // so -20 becomes the tag font height. The setting is emptied again afterwards.
        e.view->LoadFontsAndColors(false);
        QCOMPARE(e.view->m_fontTag.GetLogFont().lfHeight, -20);
        WriteSettingString(setting::TagFont, "");
    }

    void boxesCommitBackIntoTheNote() {
        Editor e(MakeViewPicture(kViewTags));
        CQuillonEditView& v = *e.view;
        // The flag is cleared first, so the later IsModified check shows that the commit alone set
        // it.
        e.doc.SetModifiedFlag(false);
        v.m_boxes[2].MoveTo(15, 75);
        v.m_boxes[2].SetText("New caption");
        v.m_boxes[2].MeasureTextWidth();
        v.CommitBoxToNote(2);
        CaptionInfo caption;
        QVERIFY(e.doc.m_note.GetCaption(caption));
        QCOMPARE(caption.text, std::string("New caption"));
        QCOMPARE(QPoint(caption.x, caption.y), QPoint(15, 75));
        QCOMPARE(caption.width, v.m_boxes[2].m_cx + 2);
        QVERIFY(e.doc.IsModified());

        // The region and the box are changed separately, and one commit stores both into tag 1
        // while its text is kept.
        v.m_boxes[1].GetRegion()->SetRect(10, 12, 30, 20);
        v.m_boxes[1].MoveTo(100, 40);
        v.CommitBoxToNote(1);
        TagInfo tag;
        QVERIFY(e.doc.m_note.GetTag(1, tag));
        QCOMPARE(QPoint(tag.x, tag.y), QPoint(100, 40));
        QCOMPARE(tag.region, (RegionInfo{10, 12, 30, 20, RegionKindRect}));
        QCOMPARE(tag.text, std::string("EEE"));

        // A zoom change rebuilds the boxes from the note: the commits are what survives.
        QVERIFY(v.SetZoom(2.0f));
        // Rebuilding from the note at zoom 2 doubles the committed position (100, 40) to (200,
        // 80).
        QCOMPARE(QPoint(v.m_boxes[1].m_x, v.m_boxes[1].m_y), QPoint(200, 80));
        QCOMPARE(v.m_boxes[2].m_strText, std::string("New caption"));
    }

    void doubleClickEditsTheTopmostShownBox() {
        Editor e(MakeViewPicture({{20, 20, 50, 20, {}, "HHHH"}, {120, 60, 40, 20, {}, "EEE"}}, false));
        CQuillonEditView& v = *e.view;
        QWidget* port = v.viewport();
        const QPoint onFirst = kOrigin + QPoint(22, 24);

        // Hidden tags open no editor.
        v.m_bShowTags = false;
        // The double click lands inside the first box, 2 across and 4 down from its corner.
        QTest::mouseDClick(port, Qt::LeftButton, Qt::NoModifier, onFirst);
        QVERIFY(!v.m_boxes[0].IsEditing());
        v.m_bShowTags = true;

        QTest::mouseDClick(port, Qt::LeftButton, Qt::NoModifier, onFirst);
        QVERIFY(v.m_boxes[0].IsEditing());
        QCOMPARE(v.m_nSelected, 0);
        // The editor is a child widget of the viewport. Keys typed into it stay in the editor
        // until the edit is ended.
        auto* editor = port->findChild<CAnnEdit*>();
        QVERIFY(editor);
        QTest::keyClicks(editor, "Zed");
        QCOMPARE(v.m_boxes[0].m_strText, std::string("HHHH")); // typed, not yet taken

        // Editing another box ends the first edit and stores its text.
        QTest::mouseDClick(port, Qt::LeftButton, Qt::NoModifier, kOrigin + QPoint(122, 64));
        QVERIFY(!v.m_boxes[0].IsEditing());
        QVERIFY(v.m_boxes[1].IsEditing());
        TagInfo tag;
        // Ending the first edit writes "Zed" into the note and re-measures the box, so the stored
        // width is again the text width plus 2.
        QVERIFY(e.doc.m_note.GetTag(0, tag));
        QCOMPARE(tag.text, std::string("Zed"));
        QCOMPARE(tag.width, v.m_boxes[0].m_cx + 2);

        // Saving takes what is typed in an open editor.
        QTest::keyClicks(v.m_boxes[1].m_pEditor, "Why");
        // Committing the tags also takes the text of the editor that is still open.
        v.CommitTagsToNote();
        QVERIFY(e.doc.m_note.GetTag(1, tag));
        QCOMPARE(tag.text, std::string("Why"));
    }

    void templateIsFittedShownAndSavedAtOnce() {
        // A template made on a picture twice as large.
        const std::string big = pvtest::MakeScratchDir("template") + "/big.jpg";
        QVERIFY(platform::Image(400, 200, kPictureColor).SaveJpeg(big, 90));
        CQuillNote made;
        made.LoadFromFile(big, false);
        made.SetImageSize(400, 200);
        made.SetDisplaySize(400, 200);
        TagInfo tag{100, 50, 40, 20, {}, "From template"};
        made.AddTag(tag);
        CaptionInfo caption{20, 150, 80, 20, "Template caption"};
        made.SetCaption(caption);
        // The packet is rebuilt before its text is read, so the text carries the tag and caption
        // just set.
        made.RebuildPacket(false);
        const std::string text = made.GetPacketText();

        const std::string path = MakeViewPicture({{20, 20, 50, 20, {}, "HHHH"}}, false);
        Editor e(path);
        // The template was made on a 400 x 200 picture. Its tag at (100, 50) is scaled by 0.5 to
        // (50, 25) on this 200 x 100 picture and replaces the picture's own tag.
        e.doc.ApplyTemplateText(text.c_str());
        CQuillonEditView& v = *e.view;
        // Applying the template saves the file at once, so the document is not left modified.
        QVERIFY(!e.doc.IsModified());
        QCOMPARE(v.m_nBoxes, 2);
        QVERIFY(v.m_bShowCaption);
        QCOMPARE(v.m_boxes[0].m_strText, std::string("From template"));
        QCOMPARE(QPoint(v.m_boxes[0].m_x, v.m_boxes[0].m_y), QPoint(50, 25));
        // The file already holds it.
        CQuillNote stored;
        QVERIFY(stored.LoadFromFile(path, false));
        QCOMPARE(stored.GetTagCount(), 1);
        QCOMPARE(stored.GetCapText(), std::string("Template caption"));
    }

    void draggingARegionStoresItInTheNote() {
        Editor e(MakeViewPicture(kViewTags));
        CQuillonEditView& v = *e.view;
        QWidget* port = v.viewport();
        // The second tag's region (150, 5, 40, 30): its centre mark sits at the canvas point (270, 120).
        const QPoint mark = kOrigin + QPoint(170, 20);
        // The region (150, 5, 40, 30) at origin (100, 100) has its centre mark around canvas (270,
        // 120).
        QVERIFY(v.m_boxes[1].GetRegion()->GetCenterMarkRect().Contains(mark));
        SendViewMouse(port, QEvent::MouseButtonPress, mark, Qt::LeftButton, Qt::LeftButton);
        SendViewMouse(port, QEvent::MouseMove, mark + QPoint(-30, 25), Qt::NoButton, Qt::LeftButton);
        SendViewMouse(port, QEvent::MouseButtonRelease, mark + QPoint(-30, 25), Qt::LeftButton, Qt::NoButton);
        const CTagRegion& region = *v.m_boxes[1].GetRegion();
        // Dragging the mark by (-30, 25) moves the region from (150, 5) to (120, 30) and keeps its
        // size.
        QCOMPARE(QPoint(region.m_nLeft, region.m_nTop), QPoint(120, 30));
        TagInfo tag;
        QVERIFY(e.doc.m_note.GetTag(1, tag));
        QCOMPARE(tag.region, (RegionInfo{120, 30, 40, 30, RegionKindRect}));
        // The box itself stayed where it was.
        QCOMPARE(QPoint(tag.x, tag.y), QPoint(120, 60));
    }

    // A tag whose stored size is not what its text measures (written by another program or font):
    // moving the box, or only its region, at real size keeps both sizes in the saved file.
    void movingKeepsTheStoredSizes_data() {
        QTest::addColumn<bool>("regionOnly");
        QTest::addColumn<QPoint>("box");
        QTest::addColumn<QPoint>("region");
        // A region drag of (-17, 9) moves the region from (50, 60) to (33, 69) and leaves the box
        // at (300, 250).
        QTest::newRow("region only") << true << QPoint(300, 250) << QPoint(33, 69);
        // A box drag of (-17, 9) moves the box from (300, 250) to (283, 259) and leaves the region
        // at (50, 60).
        QTest::newRow("box only") << false << QPoint(283, 259) << QPoint(50, 60);
    }
    void movingKeepsTheStoredSizes() {
        QFETCH(bool, regionOnly);
        const std::string path = pvtest::MakeScratchDir("move-sizes") + "/large.jpg";
        // A 1000 x 700 picture is larger than the 400 x 300 view, so the view scrolls and canvas
        // points must be turned into viewport points.
        QVERIFY(platform::Image(1000, 700, kPictureColor).SaveJpeg(path, 90));
        {
            CQuillNote note;
            QVERIFY(note.LoadFromFile(path, false));
            note.SetImageSize(1000, 700);
            TagInfo tag;
            tag.x = 300;
            tag.y = 250;
            tag.width = 600;
            tag.height = 400;
            tag.text = "Who is this?";
            tag.region = {50, 60, 600, 400, RegionKindRect};
            QVERIFY(note.AddTag(tag));
            QVERIFY(note.SaveToFile(path, path, false));
        }
        {
            Editor e(path);
            CQuillonEditView& v = *e.view;
            QCOMPARE(v.m_fZoom, 1.0f);
            // Confirms that the measured text size really differs from the stored 600 x 400, so
            // keeping the stored size is a real check.
            QVERIFY(QSize(v.m_boxes[0].m_cx + 2, v.m_boxes[0].m_cy + 2) != QSize(600, 400));
            const QPoint grab = regionOnly ? v.m_boxes[0].GetRegion()->GetCenterMarkRect().ToQRect().center()
                                           : v.m_boxes[0].GetFrameRect().ToQRect().topLeft() + QPoint(3, 3);
            // Grab points are in canvas coordinates, and subtracting the scroll position gives the
            // viewport point the mouse event needs.
            const QPoint from = grab - v.ScrollPosition();
            QWidget* port = v.viewport();
            SendViewMouse(port, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            SendViewMouse(port, QEvent::MouseMove, from + QPoint(-17, 9), Qt::NoButton, Qt::LeftButton);
            SendViewMouse(port, QEvent::MouseButtonRelease, from + QPoint(-17, 9), Qt::LeftButton, Qt::NoButton);
            QVERIFY(e.doc.IsModified());
            QVERIFY(e.doc.DoFileSave());
        }
        CQuillNote saved;
        QVERIFY(saved.LoadFromFile(path, false));
        saved.SetImageSize(1000, 700);
        TagInfo tag;
        QVERIFY(saved.GetTag(0, tag));
        QTEST(QPoint(tag.x, tag.y), "box");
        QCOMPARE(QSize(tag.width, tag.height), QSize(600, 400));
        QFETCH(QPoint, region);
        QCOMPARE(tag.region, (RegionInfo{region.x(), region.y(), 600, 400, RegionKindRect}));
    }

    void closingTheImageLeavesAGreyView() {
        Editor e(MakeViewPicture({{20, 20, 50, 20, {}, "HHHH"}}));
        // Closing the image removes all boxes; the view then paints only its grey background at
        // the window's centre.
        e.doc.CloseImage();
        QVERIFY(e.view->m_boxes.empty());
        const QImage img = e.view->RenderClient();
        QCOMPARE(At(img, {200, 150}), Rgb(0x646464));
    }
};

PV_QTEST_MAIN(CQuillonEditViewQTest)
#include "CQuillonEditViewQTest.moc"
