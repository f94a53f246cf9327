/*
 * Qt tests for the organizer's information pane, run both alone and inside a browser view and the
 * main frame. Helpers build indexed JPEGs in scratch folders, read a comment back from both the
 * file and the index, script the comments dialog, answer prompts and cap the process file size so
 * that writes fail. Each test shows a file in a pane and then checks its layout, histogram bins,
 * edit text, button rectangles, and the comment held by the file and the index. Previews and
 * selection lists arrive later than the call that asks for them, so tests wait on the previewShown
 * or selectionShown signal before checking. The index is opened once, in initTestCase, before the
 * first test.
 */
#include "InfoPaneFixtures.h"
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/COVFindDlg.h"
#include "organizer/COVProperties.h"
#include "organizer/CSplitHolderFrame.h"

#include "app/document/CDlgComments.h"
#include "app/document/DocumentHooks.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "annotation/JpegSectionFile.h"
#include "app/widgets/CScrollEdit.h"
#include "app/widgets/DialogResults.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Pane = CExtraViewBrowse;

// Reads the comment stored inside the JPEG file itself, so tests can compare it with the index's
// copy.
std::string Comment(const std::string& path) {
    return CFilesDB::ReadJpegComment(path);
}

std::string IndexComment(const std::string& path) {
    int32_t id = 0;
    TagRecord row;
    return GetFilesDB().GetComment(path, id, row) == 1 ? row.TagText : std::string("<none>");
}

// A picture in the index of the test, in a folder of its own.
std::string IndexedPicture(const std::string& name, int w = 40, int h = 30) {
    // Every call makes a new scratch folder, so pictures of different tests never share one.
    const std::string path = orgtest::WriteJpeg(pvtest::MakeScratchDir("pane") + "/" + name, w, h);
    GetFilesDB().AddImage(path);
    return path;
}

// Runs the comments dialog as if the text was typed and Save pressed.
auto Typing(const QString& text) {
    // The lambda holds its own copy of the text, so the runner outlives the caller's string. The
    // text is set after OnInitDialog so that whatever the init puts into the edit is replaced, and
    // OnOK's bool is mapped to the result exec would return.
    return [text](CDlgComments& dialog) {
        dialog.OnInitDialog();
        dialog.Edit()->setPlainText(text);
        return dialog.OnOK() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
}

// Answers every question with yes and keeps the texts shown.
struct ExtraPrompts {
    QStringList shown;
    ExtraPrompts() {
        // Prompts are recorded in order, so tests can check the first and the second text shown.
        SetPromptHandler([this](const PromptRequest& request) {
            shown << request.text;
            // A yes/no question gets IDYES, and any other request gets IDOK.
            return request.buttons == PromptButtons::YesNo ? IDYES : IDOK;
        });
    }
    // The handler captures this, so it is cleared before the struct goes away.
    ~ExtraPrompts() { SetPromptHandler({}); }
};

// The file-size limit of the process for a while; writes past it fail with EFBIG.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        // By default a write past RLIMIT_FSIZE raises SIGXFSZ and ends the process. With the
        // signal ignored, the write returns EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise
        // the limit back to old.
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

// Returns false if no preview arrives within 10 s, and callers turn that into a failure.
bool WaitForPreview(Pane& pane) {
    QSignalSpy spy(&pane, &Pane::previewShown);
    return spy.wait(10000);
}

// Records the path it is asked to open and reports it as its path and title. CloseImage forgets
// it.
struct ExtraEditorStandIn : IDocumentHost {
    QWidget* view = new QWidget; // the frame owns it
    QString path;
    QWidget* View() override { return view; }
    bool OpenDocumentFile(const QString& p) override {
        path = p;
        return true;
    }
    QString PathName() const override { return path; }
    void CloseImage() override { path.clear(); }
    QString Title() const override { return path; }
};

} // namespace

// QtTest runs these slots in the order they are declared.
class CExtraViewBrowseQTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orgtest::OpenIndex(); }
    void modeFlagsChooseTheTab_data();
    void modeFlagsChooseTheTab();
    void geometry();
    void tabHitTest_data();
    void tabHitTest();
    void previewAndPictureTexts();
    void aLateResultIsDropped();
    void smallPanesShowTheCacheBitmap();
    void histogramDrawing();
    void commentOfOnePicture();
    void failedWritesLeaveIndexAndFileAgreeing();
    void commentsOfASelection();
    void presentationAndTemplateStates();
    void organizeModeInTheMainWindow();
};

// Mode bits and the tab they choose. 48 is 16|32 and gives the histogram, so that bit wins over
// properties; 9 is 8|1 and gives tags over EXIF.
void CExtraViewBrowseQTest::modeFlagsChooseTheTab_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("tab");
    QTest::newRow("0") << 0 << int(Pane::kComment);
    QTest::newRow("48") << 48 << int(Pane::kHistogram);
    QTest::newRow("8") << 8 << int(Pane::kTags);
    QTest::newRow("1") << 1 << int(Pane::kExif);
    QTest::newRow("2") << 2 << int(Pane::kIptc);
    QTest::newRow("16") << 16 << int(Pane::kHistogram);
    QTest::newRow("32") << 32 << int(Pane::kProperties);
    QTest::newRow("9: tags first") << 9 << int(Pane::kTags);
}

void CExtraViewBrowseQTest::modeFlagsChooseTheTab() {
    QFETCH(int, mode);
    QFETCH(int, tab);
    Pane pane;
    pane.ApplyModeFlags(mode);
    QCOMPARE(pane.ActiveTab(), tab);
    // The mode is kept as given, except 0, which is stored as kComment.
    QCOMPARE(pane.ModeValue(), mode == 0 ? int(Pane::kComment) : mode);
    // a tab command stores its own value
    pane.OnTabCommand(Pane::ID_EV_IPTC);
    QCOMPARE(pane.ModeValue(), int(Pane::kIptc));
}

void CExtraViewBrowseQTest::geometry() {
    // the tab strip starts at H + 36: six tabs of a sixth from 180 to 467 pixels, 78 beyond, none below
    const int h = 100;
    // The strip is 200 wide here: 200 / 6 gives six tabs of 33, truncated.
    QCOMPARE(Pane::Layout(h + 36 + 200, h, Pane::kComment).tabCount, 6);
    QCOMPARE(Pane::Layout(h + 36 + 200, h, Pane::kComment).tabWidth, 33);
    // A strip of 179 pixels is below the 180 minimum, so no tabs are laid out.
    QCOMPARE(Pane::Layout(h + 36 + 179, h, Pane::kComment).tabCount, 0);
    QCOMPARE(Pane::Layout(h + 36 + 180, h, Pane::kComment).tabWidth, 30);
    QCOMPARE(Pane::Layout(h + 36 + 600, h, Pane::kComment).tabWidth, 78);
    // the edit: right of the preview, 32 further right when wide, 14 lower under the source line
    QCOMPARE(Pane::Layout(600, h, Pane::kComment).edit, QRect(h + 36, 22, 600 - h - 36, h - 22));
    QCOMPARE(Pane::Layout(600, h, Pane::kProperties).edit, QRect(h + 36, 36, 600 - h - 36, h - 36));
    // At h + 150 wide the edit starts at h + 4, not h + 36.
    QCOMPARE(Pane::Layout(h + 150, h, Pane::kComment).edit.left(), h + 4);
    // The pane counts as too small below 40 pixels of height.
    QVERIFY(Pane::Layout(600, 39, Pane::kComment).tooSmall);
    QVERIFY(!Pane::Layout(600, 40, Pane::kComment).tooSmall);

    // a pane 39 pixels high hides the edit of a shown picture; 40 shows it again
    const std::string picture = IndexedPicture("geometry.jpg");
    Pane pane;
    // The tags tab is used because it has an edit to hide and show.
    pane.ApplyModeFlags(Pane::kTags);
    pane.resize(500, 100);
    pane.show();
    pane.ShowFile(QString::fromStdString(picture), false);
    QVERIFY(!pane.IsEditHidden());
    pane.resize(500, 39);
    // QTRY is needed because the layout follows the resize only once its event is handled.
    QTRY_VERIFY(pane.IsEditHidden());
    pane.resize(500, 40);
    QTRY_VERIFY(!pane.IsEditHidden());
    // the histogram has no edit; no picture has none either
    pane.OnTabCommand(Pane::ID_EV_HISTOGRAM);
    // Switching tabs hides the edit at once, with no event to wait for.
    QVERIFY(pane.IsEditHidden());
    pane.OnTabCommand(Pane::ID_EV_TAGS);
    QVERIFY(!pane.IsEditHidden());
    // An empty path means no picture.
    pane.ShowFile(QString(), false);
    QVERIFY(pane.IsEditHidden());
}

void CExtraViewBrowseQTest::tabHitTest_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("tab");
    // strip at 100, tabs 30 wide: tab i covers (100 + 30 i, 100 + 30 (i + 1)]
    QTest::newRow("left edge") << 100 << -1;
    QTest::newRow("first pixel") << 101 << 0;
    QTest::newRow("first tab's right edge") << 130 << 0;
    QTest::newRow("second tab") << 131 << 1;
    QTest::newRow("last tab's right edge") << 280 << 5;
    QTest::newRow("past the tabs") << 281 << -1;
}

void CExtraViewBrowseQTest::tabHitTest() {
    QFETCH(int, x);
    QFETCH(int, tab);
    // The hit test is static and needs no widget.
    QCOMPARE(Pane::TabAt(x, 100, 30, 6), tab);
}

void CExtraViewBrowseQTest::previewAndPictureTexts() {
    const std::string folder = pvtest::MakeScratchDir("texts") + "/";
    const std::string path = folder + "camera.jpg";
    // The IPTC caption carries markup, to show that the pane does not interpret it.
    QVERIFY(panetest::WriteJpegWith(path, panetest::Landscape(640, 480),
                                    panetest::ExifSegment("Canon", "EOS") + panetest::IptcSegment("<b>Harbour</b>")));
    Pane pane;
    pane.ApplyModeFlags(Pane::kExif);
    pane.resize(700, 200);
    pane.show();
    pane.ShowFile(QString::fromStdString(path), false);
    QVERIFY(WaitForPreview(pane));
    QVERIFY(pane.HasPreview());
    QVERIFY(pane.Histogram().counted);
    // EXIF lines have the form name, colon, tabs, then the value.
    QVERIFY(pane.Edit()->toPlainText().contains(QStringLiteral("CameraMake: \t\tCanon")));
    pane.OnTabCommand(Pane::ID_EV_IPTC);
    QVERIFY(pane.Edit()->toPlainText().contains(QStringLiteral("Caption: \t\t\t<b>Harbour</b>")));
    // plain text: the markup is not read
    QVERIFY(pane.Edit()->document()->toPlainText().contains(QStringLiteral("<b>")));
    pane.OnTabCommand(Pane::ID_EV_PROPERTIES);
    QCOMPARE(pane.Edit()->toPlainText(), QStringLiteral(" Info: camera.jpg\n"));

    // a file that went away says so and shows no edit
    const std::string gone = folder + "gone.jpg";
    // This file is never written.
    pane.ShowFile(QString::fromStdString(gone), false);
    QVERIFY(pane.IsEditHidden());
    QVERIFY(!pane.HasPreview());
}

void CExtraViewBrowseQTest::aLateResultIsDropped() {
    // Landscape and portrait pictures, so the two previews differ.
    const std::string first = IndexedPicture("first.jpg", 300, 100);
    const std::string second = IndexedPicture("second.jpg", 100, 300);
    Pane pane;
    pane.resize(600, 200);
    pane.show();
    QSignalSpy shown(&pane, &Pane::previewShown);
    pane.ShowFile(QString::fromStdString(first), false);
    // The second file replaces the first before the first has been decoded.
    pane.ShowFile(QString::fromStdString(second), false);
    QVERIFY(shown.wait(10000));
    // The extra wait gives a late result for the first file time to arrive, so the count of 1
    // shows that it was dropped.
    QTest::qWait(200);
    // only the picture shown last reaches the pane
    QCOMPARE(shown.count(), 1);
    QVERIFY(pane.HasPreview());
    QVERIFY(pane.grab().toImage().size().isValid());
}

void CExtraViewBrowseQTest::smallPanesShowTheCacheBitmap() {
    const std::string path = IndexedPicture("cached.jpg", 400, 300);
    std::string thumbPath;
    int32_t flags = 0;
    // 1 means the index has a cache bitmap path for the picture.
    QCOMPARE(GetFilesDB().GetThumbnailPath(path, thumbPath, flags), 1);
    // a marked cache bitmap shows which source the pane took
    QImage marked(12, 9, QImage::Format_RGB32);
    marked.fill(QColor(255, 0, 0));
    QVERIFY(platform::Image(marked).SaveBmp(thumbPath));
    Pane pane;
    pane.ApplyModeFlags(Pane::kHistogram);
    // At 128 pixels high the pane reads the cache bitmap; at 129 it decodes the JPEG.
    pane.resize(500, 128);
    pane.show();
    pane.ShowFile(QString::fromStdString(path), false);
    QVERIFY(WaitForPreview(pane));
    QCOMPARE(pane.Histogram().bins[76], 12u * 9u); // pure red: 0.299 * 255
    // a taller pane decodes the JPEG, reduced, no smaller than its height
    Pane tall;
    tall.ApplyModeFlags(Pane::kHistogram);
    tall.resize(500, 129);
    tall.show();
    tall.ShowFile(QString::fromStdString(path), false);
    QVERIFY(WaitForPreview(tall));
    // Bin 76 stays empty, so the red cache bitmap was not the source.
    QCOMPARE(tall.Histogram().bins[76], 0u);
}

void CExtraViewBrowseQTest::histogramDrawing() {
    // half black and half white: two equal bars at 0 and 255
    QImage halves(64, 32, QImage::Format_RGB32);
    halves.fill(Qt::black);
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x)
            halves.setPixel(x, y, qRgb(255, 255, 255));
    const std::string path = pvtest::MakeScratchDir("histogram") + "/halves.jpg";
    QVERIFY(panetest::WriteJpegWith(path, halves, std::string()));
    const int h = 200;
    Pane pane;
    pane.ApplyModeFlags(Pane::kHistogram);
    // This width leaves exactly 256 columns for the histogram, starting at x = h + 32.
    pane.resize(h + 32 + 256, h);
    pane.show();
    pane.ShowFile(QString::fromStdString(path), false);
    QVERIFY(WaitForPreview(pane));
    const LuminanceHistogram& counts = pane.Histogram();
    QVERIFY(counts.bins[0] > 0);
    QCOMPARE(counts.bins[0], counts.bins[255]);
    const QImage drawn = pane.grab().toImage();
    const int left = h + 32;
    const int y = h - 10;
    // Near the bottom, columns 0 and 255 are covered by the two bars, while column 128 has no bar
    // and shows the background.
    QCOMPARE(drawn.pixelColor(left, y), QColor(Qt::black));
    QCOMPARE(drawn.pixelColor(left + 255, y), QColor(Qt::black));
    QVERIFY(drawn.pixelColor(left + 128, y) != QColor(Qt::black));
    // an area narrower than 256 pixels draws nothing
    pane.resize(h + 32 + 255, h);
    const QImage narrow = pane.grab().toImage();
    // With one column fewer the two points match, since no bar is drawn.
    QCOMPARE(narrow.pixelColor(left, y), narrow.pixelColor(left + 128, y));
}

void CExtraViewBrowseQTest::commentOfOnePicture() {
    ExtraPrompts prompts;
    const std::string path = IndexedPicture("comment.jpg");
    // The picture is read-only, yet both writes below must still succeed.
    chmod(path.c_str(), 0444);
    Pane pane;
    pane.ApplyModeFlags(Pane::kComment);
    pane.resize(600, 150);
    pane.show();
    pane.ShowFile(QString::fromStdString(path), false);
    // Two buttons, edit and delete.
    QCOMPARE(pane.ButtonRects().size(), size_t(2));
    // The second text carries markup, to show that it is stored as typed.
    for (const char* text : {"first words", "second <i>words</i>"}) {
        // The runner is set again for each text because each one holds its own text.
        pane.SetCommentsDialogRunner(Typing(QString::fromUtf8(text)));
        pane.OnEditComment();
        QCOMPARE(Comment(path), std::string(text));
        QCOMPARE(IndexComment(path), std::string(text));
        QCOMPARE(pane.Edit()->toPlainText(), QString::fromUtf8(text));
    }
    // a read-only file keeps its mode
    struct stat info {};
    QCOMPARE(stat(path.c_str(), &info), 0);
    QCOMPARE(int(info.st_mode & 0777), 0444);
    // the delete button asks, then empties both
    QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.ButtonRects()[1].center());
    QCOMPARE(prompts.shown.value(0), QStringLiteral("Comment will be removed. Proceed?"));
    QCOMPARE(Comment(path), std::string());
    QCOMPARE(IndexComment(path), std::string());
    QCOMPARE(pane.Edit()->toPlainText(), QString());
}

void CExtraViewBrowseQTest::failedWritesLeaveIndexAndFileAgreeing() {
    ExtraPrompts prompts;
    // large enough that the limit stays far above the index's own files
    const std::string path = pvtest::MakeScratchDir("limit") + "/big.jpg";
    // A per-pixel arithmetic pattern gives the encoder little to compress, which keeps the file
    // large.
    QImage noise(1600, 1600, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x ^ y) & 0xFF));
    QVERIFY(panetest::WriteJpegWith(path, noise, std::string()));
    QVERIFY(GetFilesDB().AddImage(path) > 0);
    Pane pane;
    pane.ApplyModeFlags(Pane::kComment);
    pane.resize(600, 150);
    pane.show();
    pane.ShowFile(QString::fromStdString(path), false);
    pane.SetCommentsDialogRunner(Typing(QStringLiteral("keep me")));
    pane.OnEditComment();
    QCOMPARE(Comment(path), std::string("keep me"));
    // This is the size with "keep me" stored in the file.
    const auto size = std::filesystem::file_size(path);
    {
        // Any rewrite of the picture stops 1000 bytes short of its size and fails with EFBIG,
        // while smaller files can still be written.
        FileSizeLimit limit(size - 1000);
        // deleting: the index changes first and gets its text back
        pane.OnDeleteComment();
        QCOMPARE(Comment(path), std::string("keep me"));
        QCOMPARE(IndexComment(path), std::string("keep me"));
        // The confirmation comes first, then the error message.
        QCOMPARE(prompts.shown.size(), 2);
        QVERIFY(prompts.shown[1].contains(QStringLiteral("could not be written")));
        // editing: the file is written first, so the index is not touched
        pane.SetCommentsDialogRunner(Typing(QStringLiteral("lost")));
        pane.OnEditComment();
        QCOMPARE(Comment(path), std::string("keep me"));
        QCOMPARE(IndexComment(path), std::string("keep me"));
    }
    // With the limit lifted, the file still has its old size, so the failed writes did not shorten
    // it.
    QCOMPARE(std::filesystem::file_size(path), size);
}

void CExtraViewBrowseQTest::commentsOfASelection() {
    ExtraPrompts prompts;
    const std::string folder = pvtest::MakeScratchDir("selection") + "/";
    std::vector<std::string> paths;
    // Both pictures start with "a" in the file and in the index, so they begin with the same
    // comment.
    for (const char* name : {"a.jpg", "b.jpg"}) {
        paths.push_back(orgtest::WriteJpeg(folder + name));
        QVERIFY(GetFilesDB().AddImage(paths.back()) > 0);
        QVERIFY(WriteJpegComment(paths.back(), "a"));
        QVERIFY(GetFilesDB().SetComment(paths.back(), 0, "a") >= 0);
    }
    CBrowserView2 view;
    view.resize(900, 600);
    view.show();
    view.ShowFolder(QString::fromStdString(folder));
    // QTRY is needed because the listing runs in the background.
    QTRY_COMPARE(view.ItemsShown(), 2);
    // The view's own information pane.
    Pane& pane = *view.InfoPane();
    QSignalSpy shown(&pane, &Pane::selectionShown);
    // Puts both items into the grid's selection and then reports a chosen thumbnail, which makes
    // the pane list the selection and emit selectionShown.
    auto select = [&] {
        view.Grid()->Model().selection.Add(0);
        view.Grid()->Model().selection.Add(1);
        view.OnThumbSelected(QString::fromStdString(paths[1]), 0);
        QVERIFY(shown.wait(5000));
    };
    select();
    QVERIFY(pane.IsMultiSelection());
    // "a" and "a": one entry
    QVERIFY(pane.AllSameComment());
    QCOMPARE(pane.SelectionEntryCount(), 1);
    QCOMPARE(pane.CommentedCount(), 2);
    // A selection gets three buttons.
    QCOMPARE(pane.ButtonRects().size(), size_t(3));

    struct Step {
        const char* name;
        std::function<void()> act;
        std::string expected;
    };
    // Adding appends "\r\nb" to each comment and adding the same text again changes nothing.
    // Replacing writes "c" to both, and deleting empties both.
    const Step steps[] = {
        {"add", [&] { pane.SetCommentsDialogRunner(Typing("b")); pane.OnAddSelectionComment(); }, "a\r\nb"},
        {"add again changes nothing", [&] { pane.OnAddSelectionComment(); }, "a\r\nb"},
        {"replace", [&] { pane.SetCommentsDialogRunner(Typing("c")); pane.OnEditSelectionComments(); }, "c"},
        {"delete", [&] { pane.OnDeleteSelectionComments(); }, ""},
    };
    for (const Step& step : steps) {
        step.act();
        for (const std::string& path : paths) {
            QVERIFY2(Comment(path) == step.expected, step.name);
            QVERIFY2(IndexComment(path) == step.expected, step.name);
        }
        // The pane's counts come from the index when it reads a selection, so the selection is
        // read again.
        select(); // read again from the index
        QVERIFY2(pane.AllSameComment(), step.name);
    }
    QCOMPARE(pane.CommentedCount(), 0);
    QVERIFY(pane.NoCommentAtAll());
    // The delete step's confirmation.
    QCOMPARE(prompts.shown.value(0), QStringLiteral("All comments will be removed. Proceed?"));
    // different comments: an entry each
    QVERIFY(WriteJpegComment(paths[0], "x"));
    QVERIFY(GetFilesDB().SetComment(paths[0], 0, "x") > 0);
    select();
    QVERIFY(!pane.AllSameComment());
    QCOMPARE(pane.SelectionEntryCount(), 2);
    QCOMPARE(pane.CommentedCount(), 1);
    // a single picture ends the selection's list
    view.Grid()->Model().selection.Clear();
    view.OnThumbSelected(QString::fromStdString(paths[0]), 0);
    QVERIFY(!pane.IsMultiSelection());
}

void CExtraViewBrowseQTest::presentationAndTemplateStates() {
    const std::string path = IndexedPicture("presented.jpg");
    Pane pane;
    pane.ApplyModeFlags(Pane::kComment);
    pane.resize(600, 150);
    pane.show();
    // The presentation starts before the file is shown with true.
    pane.StartPresentation();
    pane.ShowFile(QString::fromStdString(path), true);
    // the presentation's one button stops it and empties the pane
    QCOMPARE(pane.ButtonRects().size(), size_t(1));
    // Clicks the only button.
    QTest::mouseClick(&pane, Qt::LeftButton, {}, pane.ButtonRects()[0].center());
    QVERIFY(!pane.IsPresenting());
    QVERIFY(pane.CurrentPath().isEmpty());
    QVERIFY(pane.ButtonRects().empty());
    // the template state draws its own picture, without the picture's edit or buttons
    pane.ShowFile(QString::fromStdString(path), false);
    pane.SetTemplateState(true);
    QVERIFY(pane.IsEditHidden());
    QVERIFY(pane.ButtonRects().empty());
    QVERIFY(!pane.grab().isNull());
    // a tab command leaves it
    pane.OnTabCommand(Pane::ID_EV_TAGS);
    QVERIFY(!pane.IsEditHidden());
}

void CExtraViewBrowseQTest::organizeModeInTheMainWindow() {
    ExtraPrompts prompts;
    // Five landscape pictures 640 to 800 wide, all with the same EXIF and IPTC data.
    const std::string folder = pvtest::MakeScratchDir("organize") + "/Harbour/";
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        const std::string path = folder + "harbour-" + std::to_string(i + 1) + ".jpg";
        QVERIFY(panetest::WriteJpegWith(path, panetest::Landscape(640 + i * 40, 480),
                                        panetest::ExifSegment("Canon", "EOS 5D") +
                                            panetest::IptcSegment("Harbour at dusk")));
        paths.push_back(path);
    }
    const std::string grabbed = paths[2];
    // Only harbour-3 is in the index with a history row, so it alone can show a source link.
    QVERIFY(GetFilesDB().AddImage(grabbed) > 0);
    QVERIFY(GetFilesDB().AddHistory(grabbed, "Grabbed", "Web", "https://photos.example/harbour.jpg",
                                    "https://photos.example/harbour", "", 5, 8, 0, 0));
    WriteSettingString("BrowseFolder", QString::fromStdString(folder));
    // 32 is the properties mode, so the pane opens on that tab.
    WriteSettingDword("EV_Flags", 32);

    ExtraEditorStandIn editor;
    auto* view = new CBrowserView2;
    CMainFrame frame(&editor, view);
    frame.resize(1000, 700);
    frame.show();
    // The window must be exposed before sizes and clicks mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Leaves edit mode for the organizer.
    frame.OnSwitchMode();
    QVERIFY(!frame.IsEditMode());
    QTRY_COMPARE(view->ItemsShown(), 5);
    QTRY_COMPARE(view->Grid()->Model().FinishedCount(), 5);
    QTRY_COMPARE(view->Grid()->Model().ShownCount(), 5);
    // These splitter sizes give the pane more than 150 pixels of height.
    view->SplitFrame()->OuterSplitter()->setSizes({420, 190});
    Pane& pane = *view->InfoPane();
    QTRY_VERIFY(pane.height() > 150);
    QCOMPARE(pane.ActiveTab(), int(Pane::kProperties));
    // At first the first picture in the folder is the one shown.
    QTRY_COMPARE(pane.CurrentPath(), QString::fromStdString(paths[0]));
    // the grid tells the pane its selection again after a paint (one follows the resize); a picture
    // chosen before that notice arrives stays the one the pane shows
    view->Grid()->viewport()->repaint();

    // a picture chosen in the grid shows in the pane: preview, its facts and the page it came from
    QSignalSpy shown(&pane, &Pane::previewShown);
    // SelectFile returns true when the grid holds the file.
    QVERIFY(view->Grid()->SelectFile(QString::fromStdString(grabbed)));
    QVERIFY(shown.wait(10000));
    QCOMPARE(pane.CurrentPath(), QString::fromStdString(grabbed));
    QVERIFY(pane.HasPreview());
    QVERIFY(pane.Edit()->toPlainText().startsWith(QStringLiteral(" Info: harbour-3.jpg")));
    QVERIFY(pane.SourceLink() && pane.SourceLink()->isVisible());
    QCOMPARE(pane.SourceLink()->text(), QStringLiteral("https://photos.example/harbour"));
    QUrl opened;
    // Records the URL instead of opening it. The opener is reset right after the click.
    SetUrlOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    QTest::mouseClick(pane.SourceLink(), Qt::LeftButton);
    SetUrlOpener({});
    QCOMPARE(opened, QUrl(QStringLiteral("https://photos.example/harbour")));

    // a click on the strip chooses a tab
    const InfoPaneGeometry& g = pane.CurrentGeometry();
    QCOMPARE(g.tabCount, 6);
    // tabLeft plus 4.5 tab widths is the middle of the fifth tab, which is EXIF; the middle of the
    // first tab is Properties.
    QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(g.tabLeft + 4 * g.tabWidth + g.tabWidth / 2, 10));
    QCOMPARE(pane.ActiveTab(), int(Pane::kExif));
    QVERIFY(pane.Edit()->toPlainText().contains(QStringLiteral("CameraModel: \t\tEOS 5D")));
    QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(g.tabLeft + g.tabWidth / 2, 10));
    QCOMPARE(pane.ActiveTab(), int(Pane::kProperties));

    // the search bar floats over the grid
    QVERIFY(view->FindBar()->isVisible());
    QVERIFY(view->FindBar()->geometry().intersects(view->Grid()->geometry()));

    // With PV_SCREENSHOT_DIR set, the window is saved there for the documentation.
    if (const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // Gives the window time to finish painting before it is saved.
        QTest::qWait(300);
        QVERIFY(frame.grab().save(dir + "/organize-info-pane.png"));
    }

    // the state is kept: the tab in "EV_Flags"
    view->SaveState();
    // SaveState writes the active tab's value.
    QCOMPARE(int(ReadSettingDword("EV_Flags")), int(Pane::kProperties));

    // in edit mode "Properties" shows the editor's picture
    view->OnThumbOpen(QString::fromStdString(grabbed));
    QVERIFY(frame.IsEditMode());
    // Refreshes which commands are enabled after the switch to edit mode.
    frame.UpdateCommandStates();
    QAction* properties = frame.Action(ID_PROPERTIES);
    QVERIFY(properties->isEnabled());
    QString shownName;
    // Runs once the modal dialog's loop has started: it records the file name and accepts, so
    // trigger can return.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<COVProperties*>(QApplication::activeModalWidget())) {
            shownName = dialog->m_strFileName;
            dialog->accept();
        }
    });
    properties->trigger();
    QCOMPARE(shownName, QStringLiteral("harbour-3.jpg"));
}

// The main function for this test class.
PV_QTEST_MAIN(CExtraViewBrowseQTest)
#include "CExtraViewBrowseQTest.moc"
