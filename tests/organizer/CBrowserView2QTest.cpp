#include "OrganizerTestFiles.h"

#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"

#include "app/document/DocumentHooks.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"

#include <QLabel>

#include <QtTest>

namespace {

std::string FixtureFolder(int jpegs, int others) {
    const std::string folder = pvtest::MakeScratchDir("view") + "/";
    for (int i = 0; i < jpegs; ++i)
        orgtest::WriteJpeg(folder + "p" + std::to_string(i) + ".jpg");
    for (int i = 0; i < others; ++i)
        platform::WriteFileAtomically(folder + "o" + std::to_string(i) + ".txt", "text");
    return folder;
}

// Waits until the listing has ended and every item reached the grid.
void WaitForListing(CBrowserView2& view, int items) {
    QTRY_COMPARE(int(view.Items().size()), items);
    QTRY_COMPARE(view.ItemsShown(), items);
    QTRY_VERIFY(!view.IsListingRunning());
}

// The editor's side of the frame: remembers what it was asked to open.
struct EditorStandIn : IDocumentHost {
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

class CBrowserView2QTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orgtest::OpenIndex(); }
    void listsAFoldersPictures();
    void refreshKeepsTheCurrentIndex();
    void albumModeRestoresTheSearchMode();
    void thumbSizeSettingRoundTrips_data();
    void thumbSizeSettingRoundTrips();
    void lateIndexHitAfterANewFolderIsNotShown();
    void addingToTheIndexFollowsTheOptions();
    void folderTreeSearchFillsTheGrid();
    void aNewFolderReplacesARunningListing();
    void inTheMainFrame();
};

void CBrowserView2QTest::listsAFoldersPictures() {
    const std::string folder = FixtureFolder(3, 2);
    CBrowserView2 view;
    QCOMPARE(view.ShowFolder(QString::fromStdString(folder)), 1);
    WaitForListing(view, 3);
    QTRY_COMPARE(view.CountText(), QStringLiteral("Images: 3"));
    QCOMPARE(view.JpegPreCount(), 3);
    QCOMPARE(view.TitleText(), QStringLiteral("Folder content: ") + QString::fromStdString(folder));
    QTRY_COMPARE(view.Grid()->Model().FinishedCount(), 3);
    QTRY_COMPARE(view.Grid()->Model().ShownCount(), 3);
    // a large folder is counted up to 8 only
    const std::string large = FixtureFolder(20, 0);
    view.ShowFolder(QString::fromStdString(large));
    WaitForListing(view, 20);
    QCOMPARE(view.JpegPreCount(), 8);
    QTRY_COMPARE(view.CountText(), QStringLiteral("Images: 20"));
    // an empty folder lists nothing and says so
    view.ShowFolder(QString::fromStdString(FixtureFolder(0, 2)));
    QTRY_COMPARE(view.CountText(), QStringLiteral("Images: 0"));
    QVERIFY(view.Items().empty());
}

void CBrowserView2QTest::refreshKeepsTheCurrentIndex() {
    CBrowserView2 view;
    view.ShowFolder(QString::fromStdString(FixtureFolder(5, 0)));
    WaitForListing(view, 5);
    view.Grid()->SetCurrentIndex(3);
    view.Refresh();
    WaitForListing(view, 5);
    QCOMPARE(view.Grid()->CurrentIndex(), 3);
}

void CBrowserView2QTest::albumModeRestoresTheSearchMode() {
    CBrowserView2 view;
    QCOMPARE(view.StartSearch(0, QStringLiteral("nothing like it"), kSearchTags), 1);
    QCOMPARE(view.ViewMode(), 1);
    QCOMPARE(view.Grid()->ViewMode(), 1);
    view.SetAlbumMode(true);
    QCOMPARE(view.ViewMode(), 10);
    // the albums tree starts the view on the default album; without one nothing is listed
    view.m_nCurrentAlbumId = 0;
    QCOMPARE(view.ShowAlbumContent(), -1); // no album chosen
    QCOMPARE(view.Grid()->ViewMode(), 10);
    view.SetAlbumMode(false);
    QCOMPARE(view.ViewMode(), 1);
    QCOMPARE(view.Grid()->ViewMode(), 1);
    // a folder-tree search without a current folder does nothing
    CBrowserView2 fresh;
    QCOMPARE(fresh.StartSearch(0, QStringLiteral("x"), kSearchFolderTree | kSearchTags), 0);
    QCOMPARE(fresh.ViewMode(), 0);
}

void CBrowserView2QTest::thumbSizeSettingRoundTrips_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("size");
    QTest::newRow("missing") << 0 << 64;
    QTest::newRow("too small") << 20 << 32;
    QTest::newRow("96") << 96 << 96;
}

void CBrowserView2QTest::thumbSizeSettingRoundTrips() {
    QFETCH(int, stored);
    QFETCH(int, size);
    WriteSettingDword("ThumbSize", DWORD(stored));
    const QString folder = QString::fromStdString(FixtureFolder(1, 0));
    {
        CBrowserView2 view;
        view.RestoreStateOrOpenFolder(&folder);
        QCOMPARE(view.ThumbSize(), size);
        QCOMPARE(view.Grid()->Model().ThumbSize(), size);
        QCOMPARE(view.CurrentFolder(), folder);
        WaitForListing(view, 1);
    }
    QCOMPARE(int(ReadSettingDword("ThumbSize")), size);
    QCOMPARE(ReadSettingString("BrowseFolder"), folder);
}

void CBrowserView2QTest::lateIndexHitAfterANewFolderIsNotShown() {
    CBrowserView2 view;
    view.StartSearch(0, QStringLiteral("whatever"), kSearchTags);
    const uint64_t searchRun = view.Grid()->Model().Generation();
    view.ShowFolder(QString::fromStdString(FixtureFolder(2, 0)));
    WaitForListing(view, 2);
    // the index search thread reports late, after the folder replaced its list
    CBrowserView2::IndexSearchCallback("/late/hit.jpg", 42, 0, reinterpret_cast<void*>(uintptr_t(searchRun)));
    CBrowserView2::IndexSearchCallback("", 0, 1, reinterpret_cast<void*>(uintptr_t(searchRun)));
    QCoreApplication::sendPostedEvents(); // what they posted
    QCOMPARE(int(view.Items().size()), 2);
    QCOMPARE(view.ViewMode(), 0);
}

void CBrowserView2QTest::addingToTheIndexFollowsTheOptions() {
    const std::string folder = FixtureFolder(2, 0);
    CBrowserView2 view;
    view.SetOptionsFlags(1);
    view.ShowFolder(QString::fromStdString(folder));
    WaitForListing(view, 2);
    QTRY_COMPARE(view.Grid()->Model().FinishedCount(), 2);
    QTRY_COMPARE(view.Grid()->Model().ShownCount(), 2);
    QTRY_VERIFY(!view.Grid()->Model().IsThreadRunning());
    int32_t id = 0;
    QVERIFY(!GetFilesDB().GetImageId(folder + "p0.jpg", id));
    // with adding allowed, the picture decoded from its JPEG is added and its item learns the id
    view.SetOptionsFlags(0);
    view.Refresh();
    WaitForListing(view, 2);
    QTRY_VERIFY(GetFilesDB().GetImageId(folder + "p0.jpg", id));
    QTRY_VERIFY(view.Items()[0].imageId > 0 || view.Items()[1].imageId > 0);
}

void CBrowserView2QTest::folderTreeSearchFillsTheGrid() {
    const std::string folder = FixtureFolder(0, 0);
    orgtest::WriteJpeg(folder + "IMG_1.jpg");
    std::filesystem::create_directories(folder + "sub");
    orgtest::WriteJpeg(folder + "sub/IMG_2.jpg");
    orgtest::WriteJpeg(folder + "sub/other.jpg");
    CBrowserView2 view;
    view.ShowFolder(QString::fromStdString(folder));
    WaitForListing(view, 1);
    QCOMPARE(view.StartSearch(0, QStringLiteral("img"), kSearchFolderTree | kSearchFileNames), 1);
    QCOMPARE(view.ViewMode(), 2);
    WaitForListing(view, 2);
    QTRY_COMPARE(view.CountText(), QStringLiteral("Images: 2"));
    QVERIFY(view.TitleText().startsWith(QStringLiteral("Search Results [Current Folder and below]: ")));
    QCOMPARE(view.Grid()->ViewMode(), 2);
}

void CBrowserView2QTest::aNewFolderReplacesARunningListing() {
    // the first listing is stopped; nothing of it reaches the second folder's list
    CBrowserView2 view;
    const QString a = QString::fromStdString(FixtureFolder(30, 0));
    const QString b = QString::fromStdString(FixtureFolder(2, 0));
    view.ShowFolder(a);
    view.ShowFolder(b);
    WaitForListing(view, 2);
    QCOMPARE(view.CurrentFolder(), b);
    for (const OrganizerItem& item : view.Items())
        QVERIFY(QString::fromStdString(item.path).startsWith(b));
}

void CBrowserView2QTest::inTheMainFrame() {
    // a folder whose name looks like markup is shown as it is
    const std::string folder = pvtest::MakeScratchDir("frame") + "/<b>bold</b>/";
    std::filesystem::create_directories(folder);
    const std::string picture = orgtest::WriteJpeg(folder + "one.jpg");
    WriteSettingString("BrowseFolder", QString::fromStdString(folder));
    EditorStandIn editor;
    auto* view = new CBrowserView2;
    CMainFrame frame(&editor, view);
    frame.show();
    frame.OnSwitchMode(); // Ctrl+G
    QVERIFY(!frame.IsEditMode());
    WaitForListing(*view, 1);
    QTRY_COMPARE(frame.StatusPane(2)->text(), QStringLiteral("Images: 1"));
    QLabel* title = frame.StatusPane(1);
    QTRY_COMPARE(title->text(), QStringLiteral("Folder content: ") + QString::fromStdString(folder));
    QCOMPARE(title->textFormat(), Qt::PlainText);
    // only the commands the view can run are enabled: without an editor nothing rotates, without a
    // gallery wizard nothing exports, and Add to Album belongs to edit mode
    QVERIFY(frame.Action(ID_ORGANIZER_REFRESH)->isEnabled());
    QVERIFY(frame.Action(ID_ORGANIZER_THUMB_SIZE)->isEnabled());
    for (int id : {ID_ORGANIZER_ROTATE_LEFT, ID_ORGANIZER_EXPORT_HTML, ID_ADD_TO_ALBUM})
        QVERIFY2(!frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
    // F5 lists the folder again
    view->Grid()->SetCurrentIndex(0);
    frame.Action(ID_ORGANIZER_REFRESH)->trigger();
    WaitForListing(*view, 1);
    // opening a picture switches to edit mode with it
    view->OnThumbOpen(QString::fromStdString(picture));
    QVERIFY(frame.IsEditMode());
    QCOMPARE(editor.path, QString::fromStdString(picture));
}

PV_QTEST_MAIN(CBrowserView2QTest)
#include "CBrowserView2QTest.moc"
