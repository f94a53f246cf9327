// The picture leaving the editor with its annotation drawn in, driven through the real main window:
// merged rendering, upload copies, Save Merged, Save As Animation and the clipboard.

#include "annotation/CQuillNote.h"
#include "app/boxes/Colors.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CEVFindDlg.h"
#include "app/editor/CQuillonEditView.h"
#include "app/editor/CResizeDlg.h"
#include "app/editor/MergedOutput.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/Clipboard.h"
#include "platform/Image.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorSpace>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QUrl>

#include "app/editor/EditorTestPicture.h"
#include "support/GifRead.h"
#include "support/JpegTraits.h"
#include "support/TestIsolation.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const QColor kPicture(40, 90, 200);
constexpr COLORREF kMergedMatColor = 0x0000FF;     // red
constexpr COLORREF kMergedTagBack = 0x00FFFF;      // yellow
constexpr COLORREF kMergedCaptionBack = 0xFFFF00;  // cyan
const QRgb kYellow = qRgb(255, 255, 0), kCyan = qRgb(0, 255, 255), kKey = qRgb(255, 142, 255);

struct Mat {
    bool stored;
    int left, top, right, bottom;
};

LOGFONT MergedFont(int height) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = 400;
    qstrncpy(lf.lfFaceName, "DejaVu Sans", sizeof lf.lfFaceName);
    return lf;
}

// A w x h JPEG (of kPicture, or of pixels when given) with a tag at (20, 20), a caption at
// (10, h - 30) and, when asked, a stored mat.
std::string MakeMergedPicture(int w, int h, Mat mat = {false, 0, 0, 0, 0}, const std::string& name = "picture.jpg",
                        const QImage& pixels = {}) {
    const std::string path = pvtest::MakeScratchDir("merged") + "/" + name;
    if (!(pixels.isNull() ? platform::Image(w, h, kPicture) : platform::Image(pixels)).SaveJpeg(path, 95))
        return {};
    CQuillNote note;
    note.LoadFromFile(path, false);
    note.SetImageSize(w, h);
    note.SetDisplaySize(w, h);
    TagInfo tag;
    tag.x = 20;
    tag.y = 20;
    tag.text = "HHHH";
    note.AddTag(tag);
    CaptionInfo caption{10, h - 30, 0, 0, "CAPTION"};
    note.SetCaption(caption);
    if (mat.stored)
        note.SetMatte(mat.left, mat.top, mat.right, mat.bottom, false);
    note.SetMatteColor(kMergedMatColor);
    note.SetTagColor(kMergedTagBack);
    note.SetTagTextColor(0);
    note.SetCaptionColor(kMergedCaptionBack);
    note.SetCaptionTextColor(0);
    note.SetTagFont(MergedFont(-12));
    note.SetCaptionFont(MergedFont(-12));
    if (!note.SaveToFile(path, path, false))
        return {};
    return path;
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Whether some pixel of the rectangle is near the colour.
bool HasColour(const QImage& image, QRect area, QRgb colour, int tolerance = 40) {
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(image.pixel(x, y), colour, tolerance))
                return true;
    return false;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The real editor view inside the main window, with the picture open and the focus on the view.
struct MergedFrame : edittest::FramedEditor {
    explicit MergedFrame(const std::string& picture) {
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        QVERIFY(Open(picture));
        doc.SetModifiedFlag(false);
        view->setFocus();
    }
    bool Enabled(int id) {
        view->UpdateCommandStates();
        doc.UpdateCommandStates();
        return FramedEditor::Enabled(id);
    }
    void Trigger(int id) {
        QVERIFY(Enabled(id));
        frame->Action(id)->trigger();
    }
};

// Answers the questions from a script (then OK) and keeps their texts.
struct MergedPrompts {
    QList<int> answers;
    QStringList texts;
    explicit MergedPrompts(QList<int> script = {}) : answers(std::move(script)) {
        SetPromptHandler([this](const PromptRequest& r) {
            texts << r.text;
            return answers.isEmpty() ? int(IDOK) : answers.takeFirst();
        });
    }
    ~MergedPrompts() { SetPromptHandler({}); }
};

// Answers the save dialogs with a path (empty: Cancel), keeping what they proposed.
struct SaveDialogs {
    QString answer;
    QStringList proposed;
    int shown = 0;
    explicit SaveDialogs(QString path) : answer(std::move(path)) {
        CQuillonEditView::SetDialogRunner([this](QDialog& d) {
            ++shown;
            auto& dialog = static_cast<QFileDialog&>(d);
            proposed << dialog.selectedFiles().value(0);
            if (answer.isEmpty())
                return int(QDialog::Rejected);
            dialog.selectFile(answer);
            return int(QDialog::Accepted);
        });
    }
    ~SaveDialogs() { CQuillonEditView::SetDialogRunner({}); }
};

// What the desktop was asked to open.
struct Opened {
    QList<QUrl> urls;
    Opened() {
        SetUrlOpener([this](const QUrl& url) {
            urls << url;
            return true;
        });
    }
    ~Opened() { SetUrlOpener({}); }
};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A picture whose every pixel differs from its neighbours, so that a shift or a scaling shows.
QImage Noise(int w, int h) {
    QImage noise(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            noise.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
    return noise;
}

// The outputs that carry the merged picture.
enum class Output { SavedMerged, Animation, Clipboard, UploadCopy, MailCopy };

// The view's zooms: Fit Screen on a picture more than twice the window, Fit Screen on one a few
// pixels larger than the window, real size, double size.
enum class OutputZoom { FitSmall, FitNearOne, Real, Double };

// Answers the zoom question with Yes and the save dialogs with a path.
struct OutputDialogs {
    explicit OutputDialogs(QString path) {
        CQuillonEditView::SetDialogRunner([path](QDialog& d) {
            if (auto* files = qobject_cast<QFileDialog*>(&d)) {
                files->selectFile(path);
                return int(QDialog::Accepted);
            }
            return int(IDOK);
        });
    }
    ~OutputDialogs() { CQuillonEditView::SetDialogRunner({}); }
};

// An animation as one picture: each frame's colours one above the other, transparent pixels black.
QImage GifPixels(const std::string& bytes) {
    const pvtest::GifRead gif = pvtest::ReadGif(bytes);
    if (!gif.ok || gif.frames.empty())
        return {};
    const int w = gif.frames[0].width, h = gif.frames[0].height;
    QImage all(w, h * int(gif.frames.size()), QImage::Format_RGB32);
    all.fill(Qt::white);
    for (size_t f = 0; f < gif.frames.size(); ++f) {
        const pvtest::GifReadFrame& frame = gif.frames[f];
        if (frame.width != w || frame.height != h)
            return {};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                all.setPixel(x, int(f) * h + y,
                             frame.IsTransparent(x, y) ? 0xFF000000u : 0xFF000000u | frame.Rgb(x, y));
    }
    return all;
}

// The output made through the program's own command, as pixels; null when none was made.
QImage MakeOutput(edittest::FramedEditor& e, Output output) {
    const std::string folder = pvtest::MakeScratchDir("zoomed");
    switch (output) {
    case Output::SavedMerged: {
        const std::string target = folder + "/merged.jpg";
        OutputDialogs dialogs(Q(target));
        e.frame->Action(ID_SAVE_MERGED)->trigger();
        platform::Image merged;
        return merged.LoadJpeg(target) ? merged.Pixels() : QImage();
    }
    case Output::Animation: {
        const std::string target = folder + "/anim.gif";
        OutputDialogs dialogs(Q(target));
        MergedPrompts prompts;
        Opened opened;
        e.frame->Action(ID_SAVE_ANIMATION)->trigger();
        return GifPixels(ReadFile(target));
    }
    case Output::Clipboard:
        QGuiApplication::clipboard()->clear();
        e.frame->Action(ID_EDIT_COPY_IMAGE)->trigger();
        return QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    case Output::UploadCopy:
    case Output::MailCopy: {
        OutputDialogs dialogs(QString{});
        QString copy;
        if (output == Output::MailCopy) {
            copy = e.view->MakeMergedMailCopy();
        } else {
            std::atomic<bool> done{false};
            std::thread worker([&] {
                copy = e.view->MakeMergedUploadCopy();
                done = true;
            });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(done.load(), 120000); }();
            worker.join();
        }
        platform::Image merged;
        const bool loaded = !copy.isEmpty() && merged.LoadJpeg(copy.toStdString());
        if (!copy.isEmpty())
            QFile::remove(copy);
        return loaded ? merged.Pixels() : QImage();
    }
    }
    return {};
}

} // namespace

class MergedOutputsQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    // The output is the mat's rectangle at the scale, the picture where the mat leaves it, whatever
    // the zoom of the view.
    void mergedSizeAndPlacement_data() {
        QTest::addColumn<bool>("storedMat");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("no mat, scale 1") << false << 1.0f << 1.0f << QSize(200, 100) << QPoint(0, 0);
        QTest::newRow("no mat, scale 0.5") << false << 1.0f << 0.5f << QSize(100, 50) << QPoint(0, 0);
        QTest::newRow("mat larger than the picture, scale 1")
            << true << 1.0f << 1.0f << QSize(240, 120) << QPoint(30, 10);
        QTest::newRow("mat larger than the picture, scale 0.5")
            << true << 1.0f << 0.5f << QSize(120, 60) << QPoint(15, 5);
        QTest::newRow("view at zoom 0.5, scale 1") << true << 0.5f << 1.0f << QSize(240, 120) << QPoint(30, 10);
    }

    void mergedSizeAndPlacement() {
        QFETCH(bool, storedMat);
        QFETCH(float, zoom);
        QFETCH(float, scale);
        QFETCH(QSize, size);
        QFETCH(QPoint, origin);
        MergedFrame e(MakeMergedPicture(200, 100, {storedMat, -30, -10, 210, 110}));
        QVERIFY(e.view->SetZoom(zoom));
        const std::string out = pvtest::MakeScratchDir("out") + "/merged.jpg";
        QVERIFY(e.view->RenderMergedImage(Q(out), true, true, scale));
        platform::Image merged;
        QVERIFY(merged.LoadJpeg(out));
        QCOMPARE(merged.Size(), size);
        const QImage& px = merged.Pixels();
        auto at = [&](double x, double y) { return QPoint(origin.x() + int(x * scale), origin.y() + int(y * scale)); };
        QVERIFY(Near(px.pixel(at(150, 50)), kPicture.rgb(), 12));
        if (storedMat) {
            QVERIFY(Near(px.pixel(origin.x() / 2, size.height() / 2), ColorRefToQColor(kMergedMatColor).rgb(), 12));
            QVERIFY(Near(px.pixel(at(206, 50)), ColorRefToQColor(kMergedMatColor).rgb(), 12));
        }
        // The tag box lies where the tag is, at the output's scale.
        QVERIFY(HasColour(px, QRect(at(18, 18), at(70, 34)), kYellow, 60));
        QVERIFY(!HasColour(px, QRect(at(120, 20), at(190, 60)), kYellow));
        // The view is as it was.
        QCOMPARE(e.view->m_fZoom, zoom);
    }

    // Every merged output is made in picture pixels: at any zoom it has the size of the mat (or of
    // the picture without one) and the pixels it has at real size.
    void outputsDoNotDependOnTheZoom_data() {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("storedMat");
        const std::pair<OutputZoom, const char*> zooms[] = {{OutputZoom::FitSmall, "fit below 0.5"},
                                                      {OutputZoom::FitNearOne, "fit near 1"},
                                                      {OutputZoom::Real, "zoom 1"},
                                                      {OutputZoom::Double, "zoom 2"}};
        const std::pair<Output, const char*> outputs[] = {{Output::SavedMerged, "merged JPEG"},
                                                          {Output::Animation, "animation"},
                                                          {Output::Clipboard, "clipboard"},
                                                          {Output::UploadCopy, "upload copy"},
                                                          {Output::MailCopy, "mail copy"}};
        for (const auto& [zoom, zoomName] : zooms)
            for (const auto& [output, outputName] : outputs)
                for (const bool mat : {false, true})
                    QTest::addRow("%s, %s, %s", zoomName, outputName, mat ? "mat larger than the picture" : "no mat")
                        << int(zoom) << int(output) << mat;
    }

    void outputsDoNotDependOnTheZoom() {
        QFETCH(int, zoom);
        QFETCH(int, output);
        QFETCH(bool, storedMat);
        // A stored mat is shown, so Fit Screen makes room for it.
        struct MatShown {
            explicit MatShown(bool shown) { WriteSettingDword(setting::Matte, shown ? 1 : 0); }
            ~MatShown() { WriteSettingDword(setting::Matte, 0); }
        } matShown(storedMat);
        edittest::FramedEditor e;
        QCOMPARE(e.view->m_matte.IsShown(), storedMat);
        e.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.frame.get()));
        // The mat reaches past the picture on every side, farther on the right.
        const int left = 20, top = 10, right = 60, bottom = 10;
        const int overX = storedMat ? 2 * std::max(left, right) : 0, overY = storedMat ? 2 * std::max(top, bottom) : 0;
        // Picture sizes from the room Fit Screen fills: below half of it, or just past it.
        const QSize area = e.view->contentsRect().size();
        QSize picture(area.width() + 5 - overX, area.height() + 3 - overY);
        if (OutputZoom(zoom) == OutputZoom::FitSmall)
            picture = QSize(area.width() * 9 / 4 + 1 - overX, area.height() * 9 / 4 + 3 - overY);
        const int w = picture.width(), h = picture.height();
        const Mat mat{storedMat, -left, -top, w + right, h + bottom};
        const QSize expected = storedMat ? QSize(w + left + right, h + top + bottom) : picture;
        QVERIFY(e.Open(MakeMergedPicture(w, h, mat, "picture.jpg", Noise(w, h))));
        e.doc.SetModifiedFlag(false);
        e.view->setFocus();

        switch (OutputZoom(zoom)) {
        case OutputZoom::FitSmall:
            e.frame->Action(ID_FIT_SCREEN)->trigger();
            QVERIFY2(e.view->m_fZoom < 0.5f, qPrintable(QString::number(e.view->m_fZoom)));
            break;
        case OutputZoom::FitNearOne:
            e.frame->Action(ID_FIT_SCREEN)->trigger();
            QVERIFY2(e.view->m_fZoom > 0.9f && e.view->m_fZoom < 1.0f, qPrintable(QString::number(e.view->m_fZoom)));
            break;
        case OutputZoom::Real:
            QCOMPARE(e.view->m_fZoom, 1.0f);
            break;
        case OutputZoom::Double:
            QVERIFY(e.view->SetZoom(2.0f));
            break;
        }
        const float shownAt = e.view->m_fZoom;
        const QImage zoomed = MakeOutput(e, Output(output));
        QVERIFY(!zoomed.isNull());
        const int frames = Output(output) == Output::Animation ? 2 : 1;
        QCOMPARE(zoomed.size(), QSize(expected.width(), expected.height() * frames));
        QCOMPARE(e.view->m_fZoom, shownAt);

        e.frame->Action(ID_REAL_SIZE)->trigger();
        QCOMPARE(e.view->m_fZoom, 1.0f);
        const QImage real = MakeOutput(e, Output(output));
        QVERIFY(!real.isNull());
        QCOMPARE(real.size(), zoomed.size());
        for (int y = 0; y < real.height(); ++y)
            if (std::memcmp(real.constScanLine(y), zoomed.constScanLine(y), 4 * size_t(real.width())) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 differs from the output at real size").arg(y)));
    }

    // The Resize dialog shows the mat in picture pixels at any zoom.
    void resizeShowsTheMatInPicturePixels_data() {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<bool>("storedMat");
        for (const float zoom : {0.29f, 0.999f, 1.0f, 2.0f})
            for (const bool mat : {false, true})
                QTest::addRow("zoom %g, %s", double(zoom), mat ? "mat larger than the picture" : "no mat")
                    << zoom << mat;
    }

    void resizeShowsTheMatInPicturePixels() {
        QFETCH(float, zoom);
        QFETCH(bool, storedMat);
        MergedFrame e(MakeMergedPicture(1200, 900, {storedMat, 0, 0, 1280, 903}));
        QVERIFY(e.view->SetZoom(zoom));
        QSize shown;
        CQuillonEditView::SetDialogRunner([&shown](QDialog& d) {
            const auto& resize = static_cast<CResizeDlg&>(d);
            shown = QSize(resize.m_nMatteWidth, resize.m_nMatteHeight);
            return int(IDCANCEL);
        });
        e.Trigger(ID_RESIZE_IMAGE);
        CQuillonEditView::SetDialogRunner({});
        QCOMPARE(shown, storedMat ? QSize(1280, 903) : QSize(1200, 900));
    }

    // At the picture's own size its pixels come out as they are, also at a zoom whose scale undoes
    // it only up to rounding; a save painted in bands holds the pixels of one whole painting.
    void mergedAtOwnSizeAndInBands_data() {
        QTest::addColumn<bool>("storedMat");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("drawPicture");
        QTest::newRow("zoom 1") << false << 1.0f << 1.0f << true;
        QTest::newRow("zoom 0.45") << false << 0.45f << 1.0f << true;
        QTest::newRow("mat, zoom 0.45") << true << 0.45f << 1.0f << true;
        QTest::newRow("mat, scale 0.5") << true << 1.0f << 0.5f << true;
        QTest::newRow("key colour, zoom 0.45") << true << 0.45f << 1.0f << false;
        QTest::newRow("mat, zoom 0.4") << true << 0.4f << 1.0f << true;
        QTest::newRow("mat, zoom 0.3") << true << 0.3f << 1.0f << true;
        QTest::newRow("mat, zoom 2") << true << 2.0f << 1.0f << true;
        QTest::newRow("mat, zoom 1.5") << true << 1.5f << 1.0f << true;
    }

    void mergedAtOwnSizeAndInBands() {
        QFETCH(bool, storedMat);
        QFETCH(float, zoom);
        QFETCH(float, scale);
        QFETCH(bool, drawPicture);
        QImage noise(240, 160, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
        MergedFrame e(MakeMergedPicture(240, 160, {storedMat, -30, -10, 250, 170}, "noise.jpg", noise));
        QVERIFY(e.view->SetZoom(zoom));
        const double perPixel = e.view->MergedScale(scale);
        CQuillonEditView::MergedScene scene = e.view->MakeMergedScene(perPixel);
        const IntRect out = scene.out;
        QCOMPARE(out, e.view->MergedRect(perPixel));
        const QImage whole = e.view->RenderMerged(perPixel, true, drawPicture);
        QCOMPARE(whole.size(), QSize(out.Width(), out.Height()));
        const bool ownSize = scale == 1.0f;
        if (ownSize && drawPicture) {
            // Under the annotation every pixel is the picture's own, all of it.
            const QImage bare = e.view->RenderMerged(perPixel, false, true);
            const QImage& picture = e.doc.m_image.Pixels();
            const QRect shown = QRect(-out.left, -out.top, 240, 160).intersected(bare.rect());
            QCOMPARE(shown.size(), QSize(240, 160));
            for (int y = shown.top(); y <= shown.bottom(); ++y)
                for (int x = shown.left(); x <= shown.right(); ++x)
                    if (bare.pixel(x, y) != picture.pixel(x + out.left, y + out.top))
                        QFAIL(qPrintable(QStringLiteral("picture differs at %1,%2").arg(x).arg(y)));
        }
        // Bands of 7 rows, grown where a cut would clip a box, hold the whole painting's pixels.
        const std::vector<int> bands = MergedBandHeights(out.Height(), 7, e.view->MergedBusyRows(scene));
        QVERIFY(bands.size() >= 2);
        int top = 0;
        for (int rows : bands) {
            QImage band(out.Width(), rows, QImage::Format_RGB32);
            e.view->PaintMergedRows(band, top, scene, true, drawPicture);
            for (int y = 0; y < rows; ++y)
                if (std::memcmp(band.constScanLine(y), whole.constScanLine(top + y), 4 * out.Width()) != 0)
                    QFAIL(qPrintable(QStringLiteral("band differs in row %1").arg(top + y)));
            top += rows;
        }
        // The save, painted in those bands, is the file of the whole painting.
        const std::string folder = pvtest::MakeScratchDir("bands");
        QVERIFY(platform::Image(whole).SaveJpeg(folder + "/whole.jpg", 90));
        e.view->m_nMergedBandRows = 7;
        QVERIFY(e.view->RenderMergedImage(Q(folder + "/bands.jpg"), true, drawPicture, scale));
        QVERIFY(ReadFile(folder + "/bands.jpg") == ReadFile(folder + "/whole.jpg"));
    }

    // Bands keep their height but for cuts that would fall inside a busy span.
    void mergedBandHeights_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<QPoint>>("busy");
        QTest::addColumn<QList<int>>("bands");
        QTest::newRow("nothing busy") << 20 << 8 << QList<QPoint>{} << QList<int>{8, 8, 4};
        QTest::newRow("a cut inside a span moves past it") << 20 << 8 << QList<QPoint>{{5, 11}} << QList<int>{11, 8, 1};
        QTest::newRow("a span ending on the cut") << 20 << 8 << QList<QPoint>{{2, 8}} << QList<int>{8, 8, 4};
        QTest::newRow("overlapping spans chain") << 20 << 8 << QList<QPoint>{{6, 10}, {9, 14}} << QList<int>{14, 6};
        QTest::newRow("a span past the end") << 20 << 8 << QList<QPoint>{{-5, 40}} << QList<int>{20};
    }

    void mergedBandHeights() {
        QFETCH(int, height);
        QFETCH(int, rows);
        QFETCH(QList<QPoint>, busy);
        QFETCH(QList<int>, bands);
        std::vector<std::pair<int, int>> spans;
        for (const QPoint& span : busy)
            spans.emplace_back(span.x(), span.y());
        const std::vector<int> got = MergedBandHeights(height, rows, spans);
        QCOMPARE(QList<int>(got.begin(), got.end()), bands);
    }

    // Without the picture the background is the key colour; Show Caption and Show Tags decide what
    // is drawn.
    void keyColourAndHiddenBoxes() {
        MergedFrame e(MakeMergedPicture(200, 100));
        QImage image = e.view->PaintMergedImage(true, false, 1.0f);
        QCOMPARE(image.size(), QSize(200, 100));
        QCOMPARE(image.pixel(150, 50) & 0xFFFFFF, kKey & 0xFFFFFF);
        QVERIFY(HasColour(image, {20, 20, 20, 10}, kYellow, 0));
        QVERIFY(HasColour(image, {10, 70, 20, 10}, kCyan, 0));
        // Only the key colour and the boxes' own colours: no smoothing fringe.
        QVERIFY(!HasColour(image, image.rect(), kPicture.rgb(), 30));

        e.view->m_bShowCaption = false;
        image = e.view->PaintMergedImage(true, true, 1.0f);
        QVERIFY(HasColour(image, {20, 20, 20, 10}, kYellow, 0));
        QVERIFY(!HasColour(image, image.rect(), kCyan, 20));

        e.view->m_bShowCaption = true;
        e.view->m_bShowTags = false;
        image = e.view->PaintMergedImage(true, true, 1.0f);
        QVERIFY(!HasColour(image, image.rect(), kYellow, 20));
        QVERIFY(HasColour(image, {10, 70, 20, 10}, kCyan, 0));

        // Neither picture nor annotation asked for: the key colour alone.
        image = e.view->PaintMergedImage(false, false, 1.0f);
        QVERIFY(!image.isNull());
        QCOMPARE(image.pixel(20, 20) & 0xFFFFFF, kKey & 0xFFFFFF);
    }

    // A large picture mailed while shown small goes at the size it is shown, once.
    void limitedMergedSize() {
        MergedFrame e(MakeMergedPicture(2000, 1500));
        QVERIFY(e.view->SetZoom(0.25f));
        e.view->m_bLimitMergedSize = true;
        QCOMPARE(e.view->PaintMergedImage(true, true, 1.0f).size(), QSize(500, 375));
        QVERIFY(!e.view->m_bLimitMergedSize);
        QCOMPARE(e.view->PaintMergedImage(true, true, 1.0f).size(), QSize(2000, 1500));
    }

    // Upload copies are made from a worker: at most 1024 a side, the packet in the full picture's
    // units; a small enough picture is uploaded as it is.
    void uploadCopies_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("copy");
        QTest::newRow("landscape") << QSize(3000, 2000) << QSize(1024, 682);
        QTest::newRow("portrait") << QSize(2000, 3000) << QSize(682, 1024);
        QTest::newRow("small enough: the file itself") << QSize(1024, 1024) << QSize(1024, 1024);
    }

    void uploadCopies() {
        QFETCH(QSize, picture);
        QFETCH(QSize, copy);
        const std::string path = MakeMergedPicture(picture.width(), picture.height());
        MergedFrame e(path);
        const std::string before = ReadFile(path);
        QString made;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            made = e.view->MakeUploadCopy();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
        worker.join();
        QVERIFY(!made.isEmpty());
        if (copy == picture) {
            QCOMPARE(made, Q(path));
            return;
        }
        QVERIFY(made != Q(path));
        QVERIFY(!made.startsWith(Q(fs::path(path).parent_path().string())));
        platform::Image small;
        QVERIFY(small.LoadJpeg(made.toStdString()));
        QCOMPARE(small.Size(), copy);
        CQuillNote note;
        QVERIFY(note.LoadFromFile(made.toStdString(), true));
        int32_t w = 0, h = 0;
        note.GetStoredImageSize(w, h);
        QCOMPARE(QSize(w, h), picture);
        QCOMPARE(note.GetTagCount(), 1);
        // Nothing of the document changed.
        QCOMPARE(e.doc.m_image.Size(), picture);
        QVERIFY(!e.doc.IsModified());
        QCOMPARE(ReadFile(path), before);
        QFile::remove(made);
    }

    // The merged copies for uploads (from a worker) and mail are new temporary files.
    void mergedCopies() {
        MergedFrame e(MakeMergedPicture(200, 100, {true, -30, -10, 210, 110}));
        QString upload;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            upload = e.view->MakeMergedUploadCopy();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
        worker.join();
        const QString mail = e.view->MakeMergedMailCopy();
        for (const QString& copy : {upload, mail}) {
            QVERIFY(!copy.isEmpty());
            platform::Image merged;
            QVERIFY(merged.LoadJpeg(copy.toStdString()));
            QCOMPARE(merged.Size(), QSize(240, 120));
        }
        QVERIFY(mail.endsWith(QStringLiteral("/picture Merged.jpg")));
        QVERIFY(upload != mail);
    }

    // Save Merged through the menu: the merged JPEG under the chosen name, added to the index.
    void saveMergedThroughTheMenu() {
        MergedFrame e(MakeMergedPicture(200, 100, {true, -30, -10, 210, 110}));
        const std::string target = pvtest::MakeScratchDir("saved") + "/out.jpg";
        SaveDialogs dialogs(Q(target));
        MergedPrompts prompts;
        e.Trigger(ID_SAVE_MERGED);
        QCOMPARE(dialogs.shown, 1);
        QVERIFY(dialogs.proposed.value(0).endsWith(QStringLiteral("/picture Merged.jpg")));
        QVERIFY(prompts.texts.isEmpty());
        platform::Image merged;
        QVERIFY(merged.LoadJpeg(target));
        QCOMPARE(merged.Size(), QSize(240, 120));
        int32_t rowid = 0;
        QVERIFY(GetFilesDB().GetImageId(target, rowid));
        QVERIFY(rowid > 0);
    }

    // A link at the chosen name is replaced itself, never written through.
    void mergedAndAnimationReplaceALinkAtTheirName_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("merged") << int(ID_SAVE_MERGED) << "out.jpg";
        QTest::newRow("animation") << int(ID_SAVE_ANIMATION) << "out.gif";
    }

    void mergedAndAnimationReplaceALinkAtTheirName() {
        QFETCH(int, command);
        QFETCH(QString, name);
        const std::string outside = pvtest::MakeScratchDir("outside") + "/private.txt";
        QVERIFY(platform::WriteFileAtomically(outside, "private"));
        const std::string target = pvtest::MakeScratchDir("links") + "/" + name.toStdString();
        fs::create_symlink(outside, target);
        MergedFrame e(MakeMergedPicture(200, 100));
        SaveDialogs dialogs(Q(target));
        MergedPrompts prompts;
        Opened opened;
        e.Trigger(command);
        QVERIFY(prompts.texts.isEmpty());
        QCOMPARE(ReadFile(outside), std::string("private"));
        QVERIFY(!fs::is_symlink(target));
        QVERIFY(fs::file_size(target) > 0);
    }

    // With PV_SCREENSHOT_DIR set, the start picture's merged output is saved there for the
    // documentation.
    void documentationPicture() {
        const QByteArray dir = qgetenv("PV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("PV_SCREENSHOT_DIR is not set");
        const std::string picture = pvtest::MakeScratchDir("doc") + "/start.jpg";
        fs::copy_file(PV_SOURCE_DIR "/resources/pictures/start.jpg", picture);
        MergedFrame e(picture);
        const std::string out = pvtest::MakeScratchDir("doc") + "/merged.jpg";
        QVERIFY(e.view->RenderMergedImage(Q(out), true, true, 1.0f));
        platform::Image merged;
        QVERIFY(merged.LoadJpeg(out));
        QVERIFY(merged.SavePng(dir.toStdString() + "/merged-output.png"));
    }

    // The open picture is never the target, by its own name or another; the file stays as it was.
    void saveMergedRefusesThePicture_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same path") << "same";
        QTest::newRow("a link to it") << "link";
        QTest::newRow("through ./") << "dot";
    }

    void saveMergedRefusesThePicture() {
        QFETCH(QString, how);
        const std::string picture = MakeMergedPicture(200, 100);
        const std::string before = ReadFile(picture);
        const fs::path folder = fs::path(picture).parent_path();
        std::string target = picture;
        if (how == QLatin1String("link")) {
            target = (folder / "link.jpg").string();
            fs::create_symlink(picture, target);
        } else if (how == QLatin1String("dot")) {
            target = (folder / "." / "picture.jpg").string();
        }
        MergedFrame e(picture);
        SaveDialogs dialogs(Q(target));
        MergedPrompts prompts;
        e.Trigger(ID_SAVE_MERGED);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_MERGED_SAME_FILE)});
        QCOMPARE(ReadFile(picture), before);
        QVERIFY(fs::is_symlink(target) == (how == QLatin1String("link")));
    }

    // A failed write is reported and leaves nothing behind.
    void saveMergedFailureIsReported() {
        MergedFrame e(MakeMergedPicture(200, 100));
        const std::string target = pvtest::MakeScratchDir("saved") + "/missing/out.jpg";
        SaveDialogs dialogs(Q(target));
        MergedPrompts prompts;
        e.Trigger(ID_SAVE_MERGED);
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_EXPORT_FAILED)});
        QVERIFY(!fs::exists(target));
    }

    // The animation: GIF89a repeating forever, the picture frame first, then the tags over the
    // key colour made transparent, each shown "GifDelay" seconds; the desktop opens it.
    void animation_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("delay");
        QTest::newRow("GifDelay missing") << -1 << 0;
        QTest::newRow("GifDelay 0") << 0 << 0;
        QTest::newRow("GifDelay 2") << 2 << 200;
        QTest::newRow("GifDelay huge") << 100000 << 65535;
    }

    void animation() {
        QFETCH(int, seconds);
        QFETCH(int, delay);
        if (seconds >= 0)
            WriteSettingDword(setting::GifDelay, DWORD(seconds));
        MergedFrame e(MakeMergedPicture(200, 100, {true, -30, -10, 210, 110}));
        const std::string target = pvtest::MakeScratchDir("gif") + "/anim.gif";
        SaveDialogs dialogs(Q(target));
        MergedPrompts prompts;
        Opened opened;
        e.Trigger(ID_SAVE_ANIMATION);
        QVERIFY(prompts.texts.isEmpty());
        QVERIFY(dialogs.proposed.value(0).endsWith(QStringLiteral("/picture.gif")));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(Q(target))});

        const pvtest::GifRead gif = pvtest::ReadGif(ReadFile(target));
        QVERIFY(gif.ok);
        QCOMPARE(gif.version, std::string("GIF89a"));
        QVERIFY(gif.netscapeLoop);
        QCOMPARE(gif.loopCount, 0);
        QCOMPARE(gif.frames.size(), size_t(2));
        const pvtest::GifReadFrame& picture = gif.frames[0];
        const pvtest::GifReadFrame& tags = gif.frames[1];
        QCOMPARE(QSize(picture.width, picture.height), QSize(240, 120));
        QCOMPARE(QSize(tags.width, tags.height), QSize(240, 120));
        QCOMPARE(picture.delay, delay);
        QCOMPARE(tags.delay, delay);
        QCOMPARE(picture.transparent, -1);
        QVERIFY(Near(0xFF000000 | picture.Rgb(180, 60), kPicture.rgb(), 16));
        QVERIFY(Near(0xFF000000 | picture.Rgb(10, 60), ColorRefToQColor(kMergedMatColor).rgb(), 16));
        QVERIFY(tags.transparent >= 0);
        QCOMPARE(tags.palette.at(size_t(tags.transparent)), 0xFF8EFFu);
        QVERIFY(tags.IsTransparent(180, 60));
        QVERIFY(tags.IsTransparent(10, 60));
        bool yellow = false;
        for (int y = 30; y < 40; ++y)
            for (int x = 50; x < 70; ++x)
                yellow |= !tags.IsTransparent(x, y) && Near(0xFF000000 | tags.Rgb(x, y), kYellow, 16);
        QVERIFY(yellow);
        if (seconds >= 0)
            WriteSettingDword(setting::GifDelay, 0);
    }

    // An Adobe RGB picture: read with the profile it carries, the merged JPEG shows the source's
    // colours; the GIF, which can carry none, holds them as sRGB values.
    void colourProfileGoesWithThePicture() {
        const QColor adobe(90, 160, 60);
        QImage pixels(200, 100, QImage::Format_RGB32);
        pixels.fill(adobe);
        const std::string picture = MakeMergedPicture(200, 100, {true, -30, -10, 210, 110}, "adobe.jpg", pixels);
        const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        {
            const std::string tagged = ReadFile(picture);
            std::ofstream(picture, std::ios::binary | std::ios::trunc)
                << pvtest::WithIccProfile(tagged, profile.toStdString());
        }
        // What the source shows, and that its bare values would show something else.
        QImage source(Q(picture));
        QCOMPARE(source.colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
        source.convertToColorSpace(QColorSpace::SRgb);
        const QRgb shown = source.pixel(150, 50);
        QVERIFY(!Near(shown, adobe.rgb(), 12));

        MergedFrame e(picture);
        const std::string merged = pvtest::MakeScratchDir("profiled") + "/merged.jpg";
        QVERIFY(e.view->RenderMergedImage(Q(merged), true, true, 1.0f));
        QCOMPARE(pvtest::ReadJpegTraits(ReadFile(merged)).icc, profile.toStdString());
        QImage output(Q(merged));
        QCOMPARE(output.size(), QSize(240, 120));
        output.convertToColorSpace(QColorSpace::SRgb);
        QVERIFY2(Near(output.pixel(30 + 150, 10 + 50), shown, 6),
                 qPrintable(QColor(output.pixel(180, 60)).name() + " for " + QColor(shown).name()));

        const std::string gif = pvtest::MakeScratchDir("profiled") + "/anim.gif";
        SaveDialogs dialogs(Q(gif));
        MergedPrompts prompts;
        Opened opened;
        e.Trigger(ID_SAVE_ANIMATION);
        const pvtest::GifRead read = pvtest::ReadGif(ReadFile(gif));
        QVERIFY(read.ok);
        QVERIFY2(Near(0xFF000000 | read.frames[0].Rgb(180, 60), shown, 16),
                 qPrintable(QColor(read.frames[0].Rgb(180, 60)).name() + " for " + QColor(shown).name()));
    }

    // Above 1024 pixels the user is asked first; Cancel writes nothing. A changed picture is saved
    // first, or nothing happens.
    void animationQuestions_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("written");
        const QString big = LoadString(IDS_TOO_BIG_IMAGE), changed = LoadString(IDS_CHANGED_FILE);
        QTest::newRow("too big, Cancel") << 1100 << false << QList<int>{IDCANCEL} << QStringList{big} << false;
        QTest::newRow("too big, OK") << 1100 << false << QList<int>{IDOK} << QStringList{big} << true;
        QTest::newRow("1024 asks nothing") << 1024 << false << QList<int>{} << QStringList{} << true;
        QTest::newRow("changed, Cancel") << 200 << true << QList<int>{IDCANCEL} << QStringList{changed} << false;
        QTest::newRow("changed, OK saves") << 200 << true << QList<int>{IDOK} << QStringList{changed} << true;
    }

    void animationQuestions() {
        QFETCH(int, width);
        QFETCH(bool, modified);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, written);
        MergedFrame e(MakeMergedPicture(width, 100));
        if (modified)
            e.doc.SetModifiedFlag(true);
        const std::string target = pvtest::MakeScratchDir("gif") + "/anim.gif";
        SaveDialogs dialogs(Q(target));
        MergedPrompts prompts(answers);
        Opened opened;
        e.Trigger(ID_SAVE_ANIMATION);
        QCOMPARE(prompts.texts, asked);
        QCOMPARE(dialogs.shown, written ? 1 : 0);
        QCOMPARE(fs::exists(target), written);
        QCOMPARE(e.doc.IsModified(), modified && !written);
    }

    // Copy Image puts the merged picture on the clipboard; Paste Image opens it as an untitled,
    // modified picture whose Save will ask for a name.
    void copyThenPasteImage() {
        MergedFrame e(MakeMergedPicture(200, 100, {true, -30, -10, 210, 110}));
        QGuiApplication::clipboard()->clear();
        e.Trigger(ID_EDIT_COPY_IMAGE);
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(240, 120));
        QVERIFY(HasColour(copied, {50, 30, 20, 10}, kYellow, 0));

        e.Trigger(ID_EDIT_PASTE_IMAGE);
        QVERIFY(e.doc.HasPicture());
        QCOMPARE(e.doc.m_image.Size(), QSize(240, 120));
        QVERIFY(e.doc.PathName().isEmpty());
        QVERIFY(e.doc.IsModified());
        QVERIFY(e.doc.Title().startsWith(QStringLiteral("Clipboard.jpg")));
        QVERIFY(e.doc.m_strProposedPath.endsWith(QStringLiteral("/Clipboard.jpg")));
        QCOMPARE(e.doc.m_note.GetTagCount(), 0);

        // Clear Clipboard leaves nothing to paste: the picture stays.
        e.Trigger(ID_CLEAR_CLIPBOARD);
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
        e.view->OnPasteImage();
        QCOMPARE(e.doc.m_image.Size(), QSize(240, 120));
    }

    // Reload and Delete Image act on the picture's file: a pasted picture has none, and they are off.
    void fileCommandsNeedTheFile_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("pasted");
        for (const auto& [id, name] :
             {std::pair{int(ID_RELOAD), "Reload"}, {int(ID_DELETE_IMAGE), "Delete Image"}}) {
            QTest::addRow("%s, picture from a file", name) << id << false;
            QTest::addRow("%s, pasted picture", name) << id << true;
        }
    }
    void fileCommandsNeedTheFile() {
        QFETCH(int, id);
        QFETCH(bool, pasted);
        MergedFrame e(MakeMergedPicture(200, 100));
        if (pasted) {
            QGuiApplication::clipboard()->setImage(QImage(60, 40, QImage::Format_RGB32));
            e.Trigger(ID_EDIT_PASTE_IMAGE);
            QGuiApplication::clipboard()->clear();
            QVERIFY(e.doc.PathName().isEmpty());
            QVERIFY(e.doc.HasPicture());
        }
        QCOMPARE(e.Enabled(id), !pasted);
        e.doc.SetModifiedFlag(false);
    }

    // Leaving a pasted picture asks to save it by the name it would be saved under.
    void leavingAPastedPictureNamesIt_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("open another file") << "open";
        QTest::newRow("close") << "close";
        QTest::newRow("paste another picture") << "paste";
    }
    void leavingAPastedPictureNamesIt() {
        QFETCH(QString, way);
        MergedFrame e(MakeMergedPicture(200, 100));
        const std::string other = MakeMergedPicture(120, 80, {false, 0, 0, 0, 0}, "other.jpg");
        QGuiApplication::clipboard()->setImage(QImage(60, 40, QImage::Format_RGB32));
        e.Trigger(ID_EDIT_PASTE_IMAGE);
        QVERIFY(e.doc.PathName().isEmpty());
        QVERIFY(e.doc.IsModified());
        QGuiApplication::clipboard()->setImage(QImage(30, 20, QImage::Format_RGB32));

        MergedPrompts prompts({IDCANCEL});
        if (way == QLatin1String("open"))
            QVERIFY(!e.doc.OpenDocumentFile(Q(other)));
        else if (way == QLatin1String("close"))
            e.Trigger(ID_FILE_CLOSE);
        else
            e.Trigger(ID_EDIT_PASTE_IMAGE);
        QCOMPARE(prompts.texts, QStringList{QStringLiteral("Save changes to Clipboard.jpg?")});
        // Cancel keeps the pasted picture as it was.
        QCOMPARE(e.doc.m_image.Size(), QSize(60, 40));
        QVERIFY(e.doc.IsModified());
        QGuiApplication::clipboard()->clear();
    }

    // A file list on the clipboard opens its first file, marked modified.
    void pasteFileList() {
        MergedFrame e(MakeMergedPicture(200, 100));
        const std::string other = MakeMergedPicture(120, 80, {false, 0, 0, 0, 0}, "other.jpg");
        platform::SetClipboardFiles({other}, false);
        e.Trigger(ID_EDIT_PASTE_IMAGE);
        QCOMPARE(e.doc.PathName(), Q(other));
        QCOMPARE(e.doc.m_image.Size(), QSize(120, 80));
        QVERIFY(e.doc.IsModified());
        QGuiApplication::clipboard()->clear();
    }

    // With the focus in the find panel's text, Ctrl+C is the text box's own and copies its text;
    // Edit > Copy Image from the menu copies the picture all the same.
    void copyWithTheFocusInTheFindPanel_data() {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("Ctrl+C") << false;
        QTest::newRow("Edit > Copy Image") << true;
    }
    void copyWithTheFocusInTheFindPanel() {
        QFETCH(bool, fromMenu);
        MergedFrame e(MakeMergedPicture(200, 100));
        e.view->ShowFindPanel(0);
        CEVFindDlg* panel = e.view->FindPanel();
        QVERIFY(panel);
        QLineEdit* edit = panel->Combo()->lineEdit();
        QVERIFY(edit);
        QGuiApplication::clipboard()->clear();
        edit->setText(QStringLiteral("harbour"));
        edit->setFocus();
        edit->setSelection(0, 4);
        QTRY_VERIFY(edit->hasFocus());
        if (fromMenu)
            e.frame->Action(ID_EDIT_COPY_IMAGE)->trigger();
        else
            QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        const QImage copied = QGuiApplication::clipboard()->image();
        if (fromMenu) {
            QCOMPARE(copied.size(), QSize(200, 100));
        } else {
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("harb"));
            QVERIFY(copied.isNull());
        }
        QCOMPARE(edit->text(), QStringLiteral("harbour"));
        QVERIFY(edit->hasFocus());
        QGuiApplication::clipboard()->clear();
    }
};

PV_QTEST_MAIN(MergedOutputsQTest)
#include "MergedOutputsQTest.moc"
