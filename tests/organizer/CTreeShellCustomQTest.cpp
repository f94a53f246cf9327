/*
 * Tests CTreeShellCustom, the pane holding the folders, albums and templates tab strip, at three
 * levels. A bare pane is used for tab hit tests and import calls. A CBrowserView2 checks that tab
 * clicks switch the visible tree and view mode and count album import requests and template save
 * prompts. A full CMainFrame checks that choosing an album lists its pictures in the grid and
 * status bar. MakeAlbums resets the shared index to four albums, with two JPEGs in Family, before
 * the tests that need them, and TreeEditorStandIn supplies the IDocumentHost the frame is built
 * with.
 */
#include "OrganizerTestFiles.h"

#include "organizer/CAlbumsControl.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTemplatesControl.h"
#include "organizer/CTreeShellCustom.h"

#include "app/document/DocumentHooks.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/Settings.h"

#include <QLabel>
#include <QTreeWidget>

#include <QtTest>

namespace {

// The editor's side of the main frame.
struct TreeEditorStandIn : IDocumentHost {
    QWidget* view = new QWidget; // the frame owns it
    QWidget* View() override { return view; }
    // Every path is reported as opened, with nothing loaded; the remaining overrides return empty
    // values.
    bool OpenDocumentFile(const QString&) override { return true; }
    QString PathName() const override { return {}; }
    void CloseImage() override {}
    QString Title() const override { return {}; }
};

// Albums Default, Family (Kids) and Trips; Family holds two pictures.
void MakeAlbums() {
    // Every existing album is deleted first, so each caller starts from the same four albums
    // whatever earlier tests left in the shared index.
    CFilesDB& db = orgtest::OpenIndex();
    std::vector<AlbumFileRecord> all;
    db.GetAlbums(all);
    for (const AlbumFileRecord& rec : all)
        db.DeleteAlbum(rec.Id);
    // make returns the Id that AddAlbum filled into the record, so Family's id can become Kids'
    // parent; the other albums use parent 0.
    const auto make = [&](const char* name, int parent) {
        AlbumFileRecord rec;
        rec.Name = name;
        rec.Parent = parent;
        db.AddAlbum(rec);
        return rec.Id;
    };
    make("Default", 0);
    const int family = make("Family", 0);
    make("Kids", family);
    make("Trips", 0);
    // The two pictures get different colours and names (family1.jpg, family2.jpg, since ++i runs
    // before use), and each is added to the index and linked to Family.
    const std::string folder = pvtest::MakeScratchDir("family") + "/";
    int i = 0;
    for (auto colour :
         {std::array<unsigned char, 3>{200, 80, 40}, std::array<unsigned char, 3>{40, 160, 90}}) {
        const std::string path = folder + "family" + std::to_string(++i) + ".jpg";
        platform::WriteFileAtomically(path, orgtest::JpegBytes(160, 120, colour[0], colour[1], colour[2]));
        db.AddImageToAlbum(family, db.AddImage(path));
    }
}

QPoint CentreOf(const CTreeShellCustom& pane, int tab) {
    // Clicks are aimed at the centre of the rectangle the pane itself reports for that tab.
    return pane.TabRect(tab).center();
}

} // namespace

class CTreeShellCustomQTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orgtest::OpenIndex(); }
    void tabHitTest_data();
    void tabHitTest();
    void tabClicksSwitchTreesAndModes();
    void importAndShowAlbumsWaitsForAnImport();
    void mainWindowShowsAnAlbumOnTheAlbumsTab();
};

// Read together, the rows bound the strip: the folders tab spans x 4 to 81 and y 0 to 30, albums
// begins at x 82, templates ends at x 237, and y 31, x 3 and x 238 hit no tab.
void CTreeShellCustomQTest::tabHitTest_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("tab");
    QTest::newRow("folders, top left") << QPoint(4, 0) << int(CTreeShellCustom::kFoldersTab);
    QTest::newRow("folders, bottom right") << QPoint(81, 30) << int(CTreeShellCustom::kFoldersTab);
    QTest::newRow("albums") << QPoint(82, 15) << int(CTreeShellCustom::kAlbumsTab);
    QTest::newRow("templates") << QPoint(237, 30) << int(CTreeShellCustom::kTemplatesTab);
    QTest::newRow("just below the bitmaps") << QPoint(40, 31) << int(CTreeShellCustom::kNoTab);
    QTest::newRow("left of the tabs") << QPoint(3, 10) << int(CTreeShellCustom::kNoTab);
    QTest::newRow("right of the tabs") << QPoint(238, 10) << int(CTreeShellCustom::kNoTab);
}

void CTreeShellCustomQTest::tabHitTest() {
    QFETCH(QPoint, point);
    QFETCH(int, tab);
    // The pane is neither shown nor resized, so these rows expect the hit areas not to depend on
    // the pane's size.
    CTreeShellCustom pane;
    QCOMPARE(pane.TabAt(point), tab);
}

void CTreeShellCustomQTest::tabClicksSwitchTreesAndModes() {
    MakeAlbums();
    CBrowserView2 view;
    view.resize(800, 500);
    view.show();
    CTreeShellCustom& pane = *view.LeftPane();
    CAlbumsControl& albums = *pane.AlbumsTree();
    int prompts = 0;
    pane.SetTemplateSavePrompt([&] { ++prompts; });
    const auto click = [&](int tab) { QTest::mouseClick(&pane, Qt::LeftButton, {}, CentreOf(pane, tab)); };
    QCOMPARE(pane.ActiveTab(), int(CTreeShellCustom::kFoldersTab));
    QCOMPARE(pane.VisibleTree(), pane.FolderTree());
    QVERIFY(pane.FolderTree()->isVisible());

    // tab is the one clicked; active and mode are expected afterwards; imports and prompts are
    // running totals since the start.
    struct Step {
        int tab;
        int active, mode, imports, prompts;
    };
    // the active tab does nothing; the albums tab asks for an import each time; leaving the
    // templates tab asks to save the template
    const Step steps[] = {
        {CTreeShellCustom::kFoldersTab, CTreeShellCustom::kFoldersTab, CBrowserView2::kFolder, 0, 0},
        {CTreeShellCustom::kAlbumsTab, CTreeShellCustom::kAlbumsTab, CBrowserView2::kAlbum, 1, 0},
        {CTreeShellCustom::kAlbumsTab, CTreeShellCustom::kAlbumsTab, CBrowserView2::kAlbum, 1, 0},
        {CTreeShellCustom::kTemplatesTab, CTreeShellCustom::kTemplatesTab, CBrowserView2::kTemplate, 1, 0},
        {CTreeShellCustom::kAlbumsTab, CTreeShellCustom::kAlbumsTab, CBrowserView2::kAlbum, 2, 1},
        {CTreeShellCustom::kTemplatesTab, CTreeShellCustom::kTemplatesTab, CBrowserView2::kTemplate, 2, 1},
        {CTreeShellCustom::kFoldersTab, CTreeShellCustom::kFoldersTab, CBrowserView2::kFolder, 2, 2},
        {CTreeShellCustom::kAlbumsTab, CTreeShellCustom::kAlbumsTab, CBrowserView2::kAlbum, 3, 2},
    };
    for (const Step& step : steps) {
        // Built before the click, so the message names the tab that was active when the click was
        // made.
        const QByteArray where =
            "clicking tab " + QByteArray::number(step.tab) + " after " + QByteArray::number(pane.ActiveTab());
        click(step.tab);
        QVERIFY2(pane.ActiveTab() == step.active, where);
        QVERIFY2(view.ViewMode() == step.mode, where);
        QVERIFY2(albums.ImportRequests() == step.imports, where);
        QVERIFY2(prompts == step.prompts, where);
        QWidget* shown = pane.VisibleTree();
        QVERIFY2(shown->isVisible(), where);
        // The shown tree fills the pane from y 32 down, just below the strip whose tabs end at y
        // 30 in the hit-test rows.
        QCOMPARE(shown->geometry(), QRect(0, 32, pane.width(), pane.height() - 32));
        // Only one of the three trees may be visible after each click.
        for (QWidget* tree : {static_cast<QWidget*>(pane.FolderTree()), static_cast<QWidget*>(pane.AlbumsTree()),
                              static_cast<QWidget*>(pane.TemplatesTree())})
            QVERIFY2(tree == shown || !tree->isVisible(), where);
    }
    // the albums tab lists the default album
    QCOMPARE(view.m_strCurrentAlbumName, QStringLiteral("Default"));
    // a click below the strip changes nothing
    QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(40, 31));
    // The last step left the albums tab active, and a click at y 31 must not change it.
    QCOMPARE(pane.ActiveTab(), int(CTreeShellCustom::kAlbumsTab));
}

void CTreeShellCustomQTest::importAndShowAlbumsWaitsForAnImport() {
    CTreeShellCustom pane;
    CAlbumsControl& albums = *pane.AlbumsTree();
    // nothing came in: the folders tab stays
    QVERIFY(!pane.ImportAndShowAlbums(false));
    // Even a request that brings nothing in is counted.
    QCOMPARE(albums.ImportRequests(), 1);
    QCOMPARE(pane.ActiveTab(), int(CTreeShellCustom::kFoldersTab));
    // while the albums tab is active only a forced step imports
    QVERIFY(pane.OnTabClick(CentreOf(pane, CTreeShellCustom::kAlbumsTab)));
    const int before = albums.ImportRequests();
    QVERIFY(!pane.ImportAndShowAlbums(false));
    QCOMPARE(albums.ImportRequests(), before);
    // Forcing imports again even though the albums tab is already active.
    pane.ImportAndShowAlbums(true);
    QCOMPARE(albums.ImportRequests(), before + 1);
    // the folder tab is shown without the view being told
    pane.ShowFolderTab();
    QCOMPARE(pane.ActiveTab(), int(CTreeShellCustom::kFoldersTab));
}

void CTreeShellCustomQTest::mainWindowShowsAnAlbumOnTheAlbumsTab() {
    MakeAlbums();
    // Folder mode starts in an empty scratch folder, so nothing from the folder listing competes
    // with the album contents.
    WriteSettingString("BrowseFolder", QString::fromStdString(pvtest::MakeScratchDir("browse")));
    TreeEditorStandIn editor;
    auto* view = new CBrowserView2;
    CMainFrame frame(&editor, view);
    frame.resize(1000, 700);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // One switch must take the frame out of edit mode so the browser view and its pane are shown.
    frame.OnSwitchMode();
    QVERIFY(!frame.IsEditMode());
    CTreeShellCustom* pane = view->LeftPane();
    QVERIFY(pane->isVisible());
    QTest::mouseClick(pane, Qt::LeftButton, {}, CentreOf(*pane, CTreeShellCustom::kAlbumsTab));
    QCOMPARE(view->ViewMode(), int(CBrowserView2::kAlbum));
    CAlbumsControl* albums = view->AlbumsTree();
    QVERIFY(albums->isVisible());
    // Focus is only checked while some window is active, since a run without an active window
    // cannot give the tree focus.
    QTRY_VERIFY(albums->hasFocus() || !QApplication::activeWindow());
    // choosing Family lists its pictures
    QTreeWidgetItem* family = albums->findItems("Family", Qt::MatchExactly).front();
    albums->setCurrentItem(family);
    albums->expandAll();
    // QTRY_ polls because the listing and thumbnail loading finish after the selection change; the
    // counts match the two pictures MakeAlbums linked to Family.
    QTRY_COMPARE(view->ItemsShown(), 2);
    QTRY_COMPARE(frame.StatusPane(1)->text(), QStringLiteral("Album content: Family"));
    QTRY_COMPARE(view->Grid()->Model().FinishedCount(), 2);
    QTRY_COMPARE(view->Grid()->Model().ShownCount(), 2);
    // A screenshot is taken only when PV_SCREENSHOT_DIR is set, after a 300 ms wait so the frame
    // has painted.
    if (const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(frame.grab().save(dir + "/organize-albums.png"));
    }
    // and back on the folders tab the folder returns
    QTest::mouseClick(pane, Qt::LeftButton, {}, CentreOf(*pane, CTreeShellCustom::kFoldersTab));
    QCOMPARE(view->ViewMode(), int(CBrowserView2::kFolder));
    // Only the prefix is compared, since the folder's path follows it.
    QTRY_VERIFY(frame.StatusPane(1)->text().startsWith(QStringLiteral("Folder content: ")));
}

PV_QTEST_MAIN(CTreeShellCustomQTest)
#include "CTreeShellCustomQTest.moc"
