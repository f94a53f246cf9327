// Organize mode's commands in the running program: the main window with its editor, document and
// organizer, driven through the organize menu's actions, their keys and the grid's own menu. The
// sharing wizards are stand-ins that record what the document's launchers hand them.
#include "OrganizerTestFiles.h"

#include "organizer/CAlbumsControl.h"
#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/COVFindDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTreeShellCustom.h"
#include "organizer/CValueEditBox.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/ShareHooks.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CDlgProgress.h"
#include "app/widgets/DialogResults.h"
#include "platform/Clipboard.h"
#include "platform/Image.h"
#include "support/CommandStates.h"
#include "support/MailStandIn.h"
#include "support/ModalDriver.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

// Links the picture to the album. When AddImage gives 0, the id is looked up by path instead, so a
// picture the index already holds can still be linked. Both QVERIFYs return from this helper on
// failure, and the test then reports it.
void Link(int album, const std::string& path) {
    int32_t id = GetFilesDB().AddImage(path);
    if (id == 0)
        GetFilesDB().GetImageId(path, id);
    QVERIFY(id > 0);
    QVERIFY(GetFilesDB().AddImageToAlbum(album, id));
}

// Counts the album's link records, so a picture linked twice would count twice.
int LinkCount(int album) {
    std::vector<AlbumLinkRecord> links;
    GetFilesDB().GetAlbumImages(album, links);
    return int(links.size());
}

// True only when the lookup succeeds and gives a positive id. A path the index does not hold
// leaves the id at 0 and gives false.
bool Indexed(const std::string& path) {
    int32_t id = 0;
    return GetFilesDB().GetImageId(path, id) && id > 0;
}

// Finds the first non-separator action whose data holds the command id. It gives nullptr when the
// menu has no such action, so callers that dereference the result need the id to be in the menu.
QAction* ActionOf(const QMenu& menu, int id) {
    for (QAction* action : menu.actions())
        if (!action->isSeparator() && action->data().toInt() == id)
            return action;
    return nullptr;
}

// Whether a key of something the window holds can fire now: Qt matches it only through a visible
// widget of the window (a menu through the widgets that hold the menu).
bool Live(QObject* holder, QWidget* window) {
    // A menu is live through any widget that holds its menuAction. Take the File menu of a visible
    // menu bar: it recurses into that bar and checks that the bar belongs to the window.
    if (auto* menu = qobject_cast<QMenu*>(holder)) {
        const QList<QObject*> holders = menu->menuAction()->associatedObjects();
        return std::any_of(holders.begin(), holders.end(), [&](QObject* o) { return Live(o, window); });
    }
    auto* widget = qobject_cast<QWidget*>(holder);
    // Hidden widgets, and widgets of another top-level window, do not count, because Qt would not
    // match their keys in this window.
    return widget && widget->isVisible() && widget->window() == window;
}

// Every key the window's actions and shortcuts hold now, with its owners (disabled ones too: the
// states change with the focus and the selection, the owners must not).
std::map<QString, QStringList> KeyOwners(QWidget* window) {
    std::map<QString, QStringList> owners;
    // Actions are kept whatever their enabled state. An action with no live holder is skipped, so
    // a menu bar of the other mode hidden in the window adds no owners.
    for (QAction* action : window->findChildren<QAction*>()) {
        const QList<QObject*> holders = action->associatedObjects();
        if (std::none_of(holders.begin(), holders.end(), [&](QObject* o) { return Live(o, window); }))
            continue;
        // Each key is keyed by its text form, and every owner's text is appended. Any key with
        // more than one entry is one that two actions claim.
        for (const QKeySequence& key : action->shortcuts())
            owners[key.toString()] << action->text();
    }
    // A QShortcut counts through its parent widget, and it is labelled by that parent's object
    // name, because a shortcut has no text of its own.
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        if (Live(shortcut->parent(), window))
            for (const QKeySequence& key : shortcut->keys())
                owners[key.toString()] << QStringLiteral("shortcut of ") + shortcut->parent()->objectName();
    return owners;
}

} // namespace

// One application instance is shared by every test: it is made once in initTestCase and kept in
// m_app. Each test leaves the organizer in folder mode so the next one starts from the same place.
class OrganizeCommandsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    // The scratch folder with a trailing slash. It holds p0.jpg, p1.jpg and p2.jpg, and only p0
    // carries a tag.
    std::string m_folder;
    std::vector<ShareRequest> m_requests;

    // Reached through the application on each call, so the accessors below always follow the live
    // frame.
    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    // The grid comes from the view, so it is only valid while the organizer view exists.
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    // The grid's index of the picture (listings come in the file system's order).
    int IndexOf(const std::string& path) const {
        // A linear search through the view's items by exact path. It returns -1 when the path is
        // not listed.
        const auto& items = View()->Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].path == path)
                return int(i);
        return -1;
    }
    // Command states are refreshed first, so the answer matches the current focus, selection and
    // clipboard rather than the last refresh.
    bool Enabled(int id) {
        Frame()->UpdateCommandStates();
        return Frame()->Action(id)->isEnabled();
    }
    // The frame is activated before the focus is set, and QTRY waits until the focus has actually
    // landed on the grid.
    void FocusGrid() {
        Frame()->activateWindow();
        Grid()->setFocus();
        QTRY_VERIFY(Grid()->hasFocus());
    }
    // Whether the grid has told the view of every thumbnail it made (the notices are posted).
    bool AllThumbnailsShown() const {
        // The items' flags are read under the model's mutex, which
        // addToCurrentAlbumTakesShownPicturesOnce also takes when it clears a flag.
        std::lock_guard lock(Grid()->Model().Mutex());
        const auto& items = View()->Items();
        return std::all_of(items.begin(), items.end(),
                           [](const OrganizerItem& item) { return item.flags & kItemThumbnailShown; });
    }
    // Waits in order for the listing to reach the count, for every thumbnail to be finished and
    // shown, for the listing thread to end, and for each item's shown flag. Only then do the tests
    // select or act on items.
    void ShowFolder(const std::string& folder, int count) {
        View()->ShowFolder(QString::fromStdString(folder));
        QTRY_COMPARE(int(View()->Items().size()), count);
        QTRY_COMPARE(Grid()->Model().FinishedCount(), count);
        QTRY_COMPARE(Grid()->Model().ShownCount(), count);
        QTRY_VERIFY(!View()->IsListingRunning());
        QTRY_VERIFY(AllThumbnailsShown());
    }
    // The album id is set before album mode is switched on and its content shown. The wait is on
    // ItemsShown, then on the model's finished and shown counts.
    void ShowAlbum(int album, int count) {
        View()->m_nCurrentAlbumId = album;
        View()->SetAlbumMode(true);
        View()->ShowAlbumContent();
        QTRY_COMPARE(View()->ItemsShown(), count);
        QTRY_COMPARE(Grid()->Model().FinishedCount(), count);
        QTRY_COMPARE(Grid()->Model().ShownCount(), count);
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        // Each of the four wizards gets a runner that records the request and returns a default
        // outcome. No wizard window ever opens, and the tests read m_requests instead.
        for (ShareWizard w :
             {ShareWizard::Blog, ShareWizard::Flickr, ShareWizard::Gallery, ShareWizard::ImageHtml})
            SetShareRunner(w, [this](const ShareRequest& r) {
                m_requests.push_back(r);
                return ShareOutcome{};
            });
        // Prompts with only an OK button are answered IDOK. Any other set of buttons is answered
        // IDNO.
        SetPromptHandler(
            [](const PromptRequest& r) { return r.buttons == PromptButtons::Ok ? int(IDOK) : int(IDNO); });
        WriteSettingDword(setting::FirstRun, 2);
        m_folder = pvtest::MakeScratchDir("organize") + "/";
        for (int i = 0; i < 3; ++i)
            orgtest::WriteJpeg(m_folder + "p" + std::to_string(i) + ".jpg");
        QVERIFY(orgtest::Annotate(m_folder + "p0.jpg", {"a tag"}));
        // Written before the application is made, so the setting is already in place when
        // InitInstance runs.
        WriteSettingString("BrowseFolder", QString::fromStdString(m_folder));
        m_app = std::make_unique<CQuillonEditApp>();
        // The command line opens p0, so the edit view starts with a picture loaded, as the wait
        // below checks.
        QVERIFY(m_app->InitInstance({QString::fromStdString(m_folder + "p0.jpg")}));
        Frame()->resize(900, 650);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QTRY_VERIFY(g_pEditView && g_pEditView->GetDocument()->HasPicture());
        // a window's keys work once the window system has made it active
        Frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Frame()));
        QTest::keyClick(Frame(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(!Frame()->IsEditMode());
        QTRY_COMPARE(Grid()->Model().FinishedCount(), 3);
        QTRY_COMPARE(Grid()->Model().ShownCount(), 3);
        QTRY_VERIFY(!View()->IsListingRunning());
    }

    void cleanupTestCase() {
        // The modified flag is cleared before closing, so closing the frame is not held up by a
        // question about saving the edited picture.
        g_pEditView->GetDocument()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
        SetPromptHandler({});
    }

    // Runs before each test. It drops earlier requests and clipboard contents, and it restores the
    // default prompt answers that RecordPrompts or the mail test may have replaced.
    void init() {
        m_requests.clear();
        QGuiApplication::clipboard()->clear();
        SetPromptHandler(
            [](const PromptRequest& r) { return r.buttons == PromptButtons::Ok ? int(IDOK) : int(IDNO); });
    }

    // Records the texts of the prompts from now on (answered OK or No).
    void RecordPrompts(QStringList& texts) {
        // The handler keeps a reference to the caller's list. init replaces the handler before the
        // next test starts.
        SetPromptHandler([&texts](const PromptRequest& r) {
            texts << r.text;
            return r.buttons == PromptButtons::Ok ? int(IDOK) : int(IDNO);
        });
    }

    // Each test below is a private slot declared here and defined after the class. The _data slots
    // supply the rows of their test.
    void statesFollowFocusAndSelection();
    void keysOfOrganizeMode();
    void exportsNameTheirSource_data();
    void exportsNameTheirSource();
    void addToCurrentAlbumTakesShownPicturesOnce();
    void gridMenuOfOnePicture();
    void rotatingASelectionSavesEachPicture();
    void mergedCopiesOfAnAlbum();
    void stoppingTheMergeEndsTheRun();
    void aFailedCopyLeavesTheOlderOne();
    void mergedCopiesReplaceALinkAtTheirName();
    void folderTreeMenuPresentsAndIndexesTheFolder();
    void escStopsAPresentationInEveryPane();
    void keysHaveOneOwnerPerMode();
    void renameRefusalSaysWhy();
    void mailingFromTheGridLeavesNothingToSave();
    void keysReachTheGrid_data();
    void keysReachTheGrid();
    void menusOpenedByKeysShowWhatAClickShows_data();
    void menusOpenedByKeysShowWhatAClickShows();
};

// Checks command states against a table in folder mode, then with the focus elsewhere, then in
// album mode.
void OrganizeCommandsQTest::statesFollowFocusAndSelection() {
    ShowFolder(m_folder, 3);
    FocusGrid();
    QVERIFY(Grid()->SelectFile(QString::fromStdString(m_folder + "p0.jpg")));
    struct Row {
        int id;
        bool enabled;
    };
    // folder mode, the grid focused, its first picture current, an empty clipboard
    const Row gridRows[] = {
        {ID_EDIT_COPY_IMAGE, true},
        {ID_EDIT_CUT_IMAGE, true},
        {ID_EDIT_PASTE_IMAGE, false},
        {ID_DELETE_IMAGE, true},
        {ID_ORGANIZER_RENAME_FILE, true},
        {ID_ORGANIZER_ROTATE_LEFT, true},
        {ID_ORGANIZER_PUBLISH_BLOG, true},
        {ID_ORGANIZER_SEND_MAIL, true},
        {ID_ORGANIZER_MOVE_TO_ALBUM, false},
        {ID_ORGANIZER_ADD_ALBUM, false},
        {ID_ORGANIZER_THUMB_64, true},
        {ID_ORGANIZER_START_PRESENTATION, false},
        {ID_OPTIONS, true}, // the templates tab runs the organizer's options
    };
    // Each row refreshes the states through Enabled. A failing row's message names the command id
    // number.
    for (const Row& row : gridRows)
        QVERIFY2(Enabled(row.id) == row.enabled, qPrintable(QString::number(row.id)));
    // The 64-pixel thumbnail size is the checked choice of its group.
    QVERIFY(Frame()->Action(ID_ORGANIZER_THUMB_64)->isChecked());
    // Copy by its key puts the picture on the clipboard; Paste then stays off in its own folder
    QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
    // Only p0 is on the clipboard: the Copy key acts on the grid's selected file.
    QCOMPARE(platform::ClipboardFilePaths(), std::vector<std::string>{m_folder + "p0.jpg"});
    QVERIFY(!Enabled(ID_EDIT_PASTE_IMAGE));
    // without the grid's focus the file commands are off
    View()->LeftPane()->FolderTree()->setFocus();
    QTRY_VERIFY(!Grid()->hasFocus());
    for (int id : {ID_EDIT_COPY_IMAGE, ID_DELETE_IMAGE, ID_ORGANIZER_PUBLISH_BLOG, ID_ORGANIZER_ROTATE_LEFT})
        QVERIFY2(!Enabled(id), qPrintable(QString::number(id)));
    // album mode with its first picture current and nothing selected: Move to Album is on
    const int album = orgtest::AddAlbum("States");
    Link(album, m_folder + "p1.jpg");
    ShowAlbum(album, 1);
    FocusGrid();
    Grid()->SetCurrentIndex(0);
    QVERIFY(Enabled(ID_ORGANIZER_MOVE_TO_ALBUM));
    QVERIFY(Enabled(ID_ORGANIZER_DELETE_ALBUM));
    // Add to Current Album stays off while the album itself is what is shown.
    QVERIFY(!Enabled(ID_ORGANIZER_ADD_TO_CURRENT_ALBUM));
    QVERIFY(Enabled(ID_ORGANIZER_START_PRESENTATION));
    // Back to folder mode for the following tests.
    View()->SetAlbumMode(false);
}

// Checks that Ctrl+S changes nothing in organize mode, and that Ctrl+B reaches the blog wizard
// only while the grid has the focus.
void OrganizeCommandsQTest::keysOfOrganizeMode() {
    ShowFolder(m_folder, 3);
    FocusGrid();
    Grid()->SetCurrentIndex(1);
    Grid()->SelectFile(QString::fromStdString(m_folder + "p1.jpg"));
    CQuillonEditDoc* doc = g_pEditView->GetDocument();
    const QString before = doc->PathName();
    // Ctrl+S does nothing here
    QTest::keyClick(Grid(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(m_requests.empty());
    // Neither a share request nor a change to the document's path shows that Ctrl+S did nothing.
    QCOMPARE(doc->PathName(), before);
    // Ctrl+B publishes the grid's picture, and only from the grid
    View()->LeftPane()->FolderTree()->setFocus();
    QTRY_VERIFY(!Grid()->hasFocus());
    // The states are refreshed before each key, so the Blog action's enabled state matches the
    // focus at that moment.
    Frame()->UpdateCommandStates();
    QTest::keyClick(View()->LeftPane()->FolderTree(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(m_requests.empty());
    FocusGrid();
    Frame()->UpdateCommandStates();
    // From the grid, exactly one Blog request arrives, carrying p1's path, and the frame stays in
    // organize mode.
    QTest::keyClick(Grid(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(int(m_requests.size()), 1);
    QCOMPARE(m_requests[0].wizard, ShareWizard::Blog);
    QCOMPARE(m_requests[0].picturePath, QString::fromStdString(m_folder + "p1.jpg"));
    QVERIFY(!Frame()->IsEditMode());
}

// options -1 means no search is run. The expected request kind is the view mode plus 1, and source
// is the label the Gallery wizard should receive.
void OrganizeCommandsQTest::exportsNameTheirSource_data() {
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("source");
    QTest::newRow("folder") << -1 << QString() << 0 << QString();
    // An index search of file names with no text: mode 1, labelled AnyQuery.
    QTest::newRow("index search without text") << int(kSearchFileNames) << QString() << 1 << "AnyQuery";
    // A search of file names in the folder tree for "p": mode 2. The label carries the text after
    // FolderSearch_.
    QTest::newRow("folder search") << int(kSearchFileNames | kSearchFolderTree) << "p" << 2
                                   << "FolderSearch_p";
}

void OrganizeCommandsQTest::exportsNameTheirSource() {
    QFETCH(int, options);
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QString, source);
    ShowFolder(m_folder, 3);
    // A search row starts its search and waits for at least two listed and finished items, because
    // two of them are selected below.
    if (options >= 0) {
        QCOMPARE(View()->StartSearch(0, text, options), 1);
        QTRY_VERIFY(int(View()->Items().size()) >= 2);
        QTRY_VERIFY(Grid()->Model().FinishedCount() >= 2);
    } else {
        // A plain folder listing is labelled with the folder's own path, trailing slash included.
        source = QString::fromStdString(m_folder);
    }
    QCOMPARE(View()->ViewMode(), mode);
    FocusGrid();
    Grid()->SetCurrentIndex(0);
    // Items 0 and 1 are selected directly in the model, so Ctrl+L hands two files to the Gallery
    // wizard. For the folder-search row, mode 2 gives kind 3.
    Grid()->Model().selection.Add(0);
    Grid()->Model().selection.Add(1);
    QTest::keyClick(Grid(), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(int(m_requests.size()), 1);
    QCOMPARE(m_requests[0].wizard, ShareWizard::Gallery);
    QCOMPARE(m_requests[0].label, source);
    QCOMPARE(m_requests[0].kind, mode + 1);
    QCOMPARE(int(m_requests[0].files.size()), 2);
    // The selection is cleared so the next row and test start with none.
    Grid()->Model().selection.Clear();
}

// Sets a current album while staying in folder mode, then adds all three selected pictures twice.
void OrganizeCommandsQTest::addToCurrentAlbumTakesShownPicturesOnce() {
    const int album = orgtest::AddAlbum("Current");
    ShowFolder(m_folder, 3);
    View()->m_nCurrentAlbumId = album;
    // p2's thumbnail has not appeared yet
    {
        // p2's shown flag is cleared under the model's mutex, so p2 counts as a thumbnail that has
        // not appeared yet.
        std::lock_guard lock(Grid()->Model().Mutex());
        (*Grid()->Model().Items())[size_t(IndexOf(m_folder + "p2.jpg"))].flags &= ~kItemThumbnailShown;
    }
    FocusGrid();
    Grid()->SetCurrentIndex(0);
    // All three are selected, but only the two shown pictures may be added. The second trigger
    // must not add them again, so the album ends with exactly two links.
    for (int i = 0; i < 3; ++i)
        Grid()->Model().selection.Add(i);
    QVERIFY(Enabled(ID_ORGANIZER_ADD_TO_CURRENT_ALBUM));
    Frame()->Action(ID_ORGANIZER_ADD_TO_CURRENT_ALBUM)->trigger();
    Frame()->Action(ID_ORGANIZER_ADD_TO_CURRENT_ALBUM)->trigger();
    QCOMPARE(LinkCount(album), 2);
    int32_t id = 0;
    // p2 has an index id but is not in the album: it was left out for not being shown, not for
    // being unknown to the index.
    QVERIFY(GetFilesDB().GetImageId(m_folder + "p2.jpg", id) && !GetFilesDB().IsImageInAlbum(album, id));
    Grid()->Model().selection.Clear();
}

// Builds the grid's own menu at p0's cell and checks its commands and the file it targets.
void OrganizeCommandsQTest::gridMenuOfOnePicture() {
    ShowFolder(m_folder, 3);
    FocusGrid();
    // No current album, so the menu offers no Add to Current Album entry.
    View()->m_nCurrentAlbumId = 0;
    const QPoint cell = Grid()->ItemRect(IndexOf(m_folder + "p0.jpg")).center();
    // BuildContextMenu hands the menu over, and the unique_ptr deletes it when the test ends.
    std::unique_ptr<QMenu> menu(Grid()->BuildContextMenu(cell));
    QVERIFY(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    // p0 carries tags: it may become a tag template
    QCOMPARE(texts, (QStringList{"Open file in editor", "Rename", "Copy", "Cut", "Delete",
                                 "Add To a New Album", "Save Tags as a Tag Template...", "Properties"}));
    // Building the menu at a cell makes that cell's picture the model's selected path.
    QCOMPARE(QString::fromStdString(Grid()->Model().selectedPath),
             QString::fromStdString(m_folder + "p0.jpg"));
    // The screenshot is taken only when PV_SCREENSHOT_DIR is set. It draws the menu onto the
    // frame's image where it would pop up.
    const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QImage shot = Frame()->grab().toImage();
        QPainter painter(&shot);
        menu->adjustSize();
        // The cell's centre is mapped from the grid's viewport into the frame's coordinates,
        // because the shot is of the whole frame.
        painter.drawPixmap(Grid()->viewport()->mapTo(Frame(), cell), menu->grab());
        painter.end();
        shot.save(dir + "/organize-grid-menu.png");
    }
}

void OrganizeCommandsQTest::rotatingASelectionSavesEachPicture() {
    // Three 40 by 30 pictures. r1 and r3 are selected, and item 0 is current.
    const std::string folder = pvtest::MakeScratchDir("rotate") + "/";
    for (const char* name : {"r1.jpg", "r2.jpg", "r3.jpg"})
        orgtest::WriteJpeg(folder + name, 40, 30);
    // a tag at the left edge: the turn takes its corner to the right edge, and the tag stays inside
    QVERIFY(orgtest::Annotate(folder + "r1.jpg", {"edge"}));
    ShowFolder(folder, 3);
    FocusGrid();
    Grid()->SetCurrentIndex(0);
    Grid()->Model().selection.Add(IndexOf(folder + "r1.jpg"));
    Grid()->Model().selection.Add(IndexOf(folder + "r3.jpg"));
    QVERIFY(Enabled(ID_ORGANIZER_ROTATE_RIGHT));
    // Ctrl+Alt+Right rotates the selection right. Each selected file is saved turned, so 40 by 30
    // becomes 30 by 40, while r2 keeps 40 by 30.
    QTest::keyClick(Grid(), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    // Reads the size from the JPEG bytes on disk. If reading fails, s stays an empty QSize and the
    // comparison fails.
    const auto size = [&](const char* name) {
        QSize s;
        platform::Image::ReadJpegSize(orgtest::FileBytes(folder + name), s);
        return s;
    };
    QCOMPARE(size("r1.jpg"), QSize(30, 40));
    QCOMPARE(size("r2.jpg"), QSize(40, 30));
    QCOMPARE(size("r3.jpg"), QSize(30, 40));
    CQuillNote turned;
    QVERIFY(turned.LoadFromFile(folder + "r1.jpg", true));
    TagInfo tag;
    QVERIFY(turned.GetTag(0, tag));
    // The tag's rectangle must lie inside the turned 30 by 40 frame. The message gives its x and y
    // when it does not.
    QVERIFY2(QRect(0, 0, 30, 40).contains(QRect(tag.x, tag.y, tag.width, tag.height)),
             qPrintable(QStringLiteral("%1, %2").arg(tag.x).arg(tag.y)));
    // The document's batch flag is clear again after the run.
    QVERIFY(!g_pEditView->GetDocument()->m_bBatch);
    Grid()->Model().selection.Clear();
}

// Checks that merged copies are made only for annotated album pictures, how their names are
// chosen, and what happens to older files at those names.
void OrganizeCommandsQTest::mergedCopiesOfAnAlbum() {
    const std::string pictures = pvtest::MakeScratchDir("album") + "/";
    const std::string other = pvtest::MakeScratchDir("other") + "/";
    const int album = orgtest::AddAlbum("Merge");
    // five pictures, two annotated
    for (const std::string name :
         {"holiday.photo.jpg", "plain1.jpg", "sea.jpg", "plain2.jpg", "plain3.jpg"}) {
        orgtest::WriteJpeg(pictures + name);
        if (name == "holiday.photo.jpg" || name == "sea.jpg")
            QVERIFY(orgtest::Annotate(pictures + name, {"seen"}));
        Link(album, pictures + name);
    }
    // Five pictures are shown, and two of them carry tags, which the view reports as annotated
    // items.
    ShowAlbum(album, 5);
    QVERIFY(View()->AlbumHasAnnotatedItems());
    const std::string out = pvtest::MakeScratchDir("merged") + "/";
    // an older copy of the same name is replaced once the new one is made
    platform::WriteFileAtomically(out + "sea_merged.jpg", "old");
    // an older copy in the index: its row follows the new copy, so Add to index finds it unchanged
    const std::string indexedCopy = orgtest::WriteJpeg(out + "holiday.photo_merged.jpg");
    // The older copy gets an index row now, so the test can check that the row matches the new
    // file afterwards.
    const int32_t copyId = GetFilesDB().AddImage(indexedCopy);
    QVERIFY(copyId > 0);
    const std::string indexedCopyBefore = orgtest::FileBytes(indexedCopy);
    View()->SetMergeDestination(QString::fromStdString(out));
    // each step opens its picture in the editor: the count it shows is read there, after the
    // step's own status text was delivered and before the next one
    std::set<QString> counts;
    // The count is read whenever the document changes, once for each picture opened. Empty status
    // texts are removed below, leaving one count for each of the two annotated pictures.
    const QMetaObject::Connection watch =
        connect(g_pEditView->GetDocument(), &CQuillonEditDoc::documentChanged, this, [&] {
            if (CDlgProgress* p = View()->MergeProgress())
                counts.insert(p->StatusLine(true)->text());
        });
    // The run returns 1 even though the destination already held older files at both copy names.
    QCOMPARE(View()->SaveMergedAlbumCopies(), 1);
    disconnect(watch);
    counts.erase(QString());
    QCOMPARE(counts, (std::set<QString>{"0 (from 2)", "1 (from 2)"}));
    // Only the two annotated pictures get copies. Each is named after its name up to the last dot,
    // so holiday.photo.jpg gives holiday.photo_merged.jpg.
    QStringList made = QDir(QString::fromStdString(out)).entryList(QDir::Files, QDir::Name);
    QCOMPARE(made, (QStringList{"holiday.photo_merged.jpg", "sea_merged.jpg"}));
    QVERIFY(orgtest::FileBytes(out + "sea_merged.jpg") != "old");
    // The indexed copy was rewritten, and its index row now matches the new file.
    QVERIFY(orgtest::FileBytes(indexedCopy) != indexedCopyBefore);
    ImageRecord copyRow;
    QVERIFY(GetFilesDB().GetDb()->get_image(copyId, copyRow));
    QVERIFY(CFilesDB::IsUnchanged(copyRow, indexedCopy));

    // into the pictures' own folder: an album picture named like a copy stays, and two pictures of
    // one name from two folders get two copies
    const int second = orgtest::AddAlbum("Clash");
    for (const std::string& path :
         {pictures + "beach.jpg", pictures + "beach_merged.jpg", pictures + "img.jpg", other + "img.jpg"}) {
        orgtest::WriteJpeg(path);
        QVERIFY(orgtest::Annotate(path, {"tag"}));
        Link(second, path);
    }
    const std::string kept = orgtest::FileBytes(pictures + "beach_merged.jpg");
    ShowAlbum(second, 4);
    View()->SetMergeDestination(QString::fromStdString(pictures));
    QCOMPARE(View()->SaveMergedAlbumCopies(), 1);
    // beach_merged.jpg is itself an album picture, so its bytes stay. beach.jpg's copy goes to
    // beach_merged_2.jpg, and beach_merged.jpg gets its own beach_merged_merged.jpg.
    QCOMPARE(orgtest::FileBytes(pictures + "beach_merged.jpg"), kept);
    // The two img.jpg files share one name, so the second copy takes the _2 suffix.
    for (const char* name :
         {"beach_merged_2.jpg", "beach_merged_merged.jpg", "img_merged.jpg", "img_merged_2.jpg"})
        QVERIFY2(std::filesystem::exists(pictures + name), name);
    View()->SetAlbumMode(false);
}

// Three annotated pictures. Cancelling the progress dialog at the first document change must leave
// at most one copy.
void OrganizeCommandsQTest::stoppingTheMergeEndsTheRun() {
    const std::string pictures = pvtest::MakeScratchDir("stop") + "/";
    const int album = orgtest::AddAlbum("Stop");
    for (const std::string name : {"one.jpg", "two.jpg", "three.jpg"}) {
        orgtest::WriteJpeg(pictures + name);
        QVERIFY(orgtest::Annotate(pictures + name, {"tag"}));
        Link(album, pictures + name);
    }
    ShowAlbum(album, 3);
    const std::string out = pvtest::MakeScratchDir("stopped") + "/";
    View()->SetMergeDestination(QString::fromStdString(out));
    // Stop while the first step opens its picture: no later step runs
    const QMetaObject::Connection stopper =
        connect(g_pEditView->GetDocument(), &CQuillonEditDoc::documentChanged, this, [&] {
            // IsCancelled keeps OnCancel to a single call, even though every later document change
            // also reaches this handler.
            if (CDlgProgress* p = View()->MergeProgress(); p && !p->IsCancelled())
                p->OnCancel();
        });
    QCOMPARE(View()->SaveMergedAlbumCopies(), 1);
    disconnect(stopper);
    QVERIFY(QDir(QString::fromStdString(out)).entryList(QDir::Files).size() <= 1);
    View()->SetAlbumMode(false);
}

// Two annotated pictures, with bad.jpg overwritten by text after it was indexed.
void OrganizeCommandsQTest::aFailedCopyLeavesTheOlderOne() {
    const std::string pictures = pvtest::MakeScratchDir("broken") + "/";
    const int album = orgtest::AddAlbum("Broken");
    for (const std::string name : {"good.jpg", "bad.jpg"}) {
        orgtest::WriteJpeg(pictures + name);
        QVERIFY(orgtest::Annotate(pictures + name, {"tag"}));
        Link(album, pictures + name);
    }
    // the index still calls it annotated, but the file no longer opens
    platform::WriteFileAtomically(pictures + "bad.jpg", "not a picture any more");
    ShowAlbum(album, 2);
    const std::string out = pvtest::MakeScratchDir("older") + "/";
    platform::WriteFileAtomically(out + "bad_merged.jpg", "older copy");
    View()->SetMergeDestination(QString::fromStdString(out));
    // The run still returns 1. The copy that could not be made leaves the older file's bytes,
    // while good.jpg's copy is written.
    QCOMPARE(View()->SaveMergedAlbumCopies(), 1);
    QCOMPARE(orgtest::FileBytes(out + "bad_merged.jpg"), std::string("older copy"));
    QVERIFY(std::filesystem::exists(out + "good_merged.jpg"));
    View()->SetAlbumMode(false);
}

// A symbolic link sits at the copy's name and points outside the destination.
void OrganizeCommandsQTest::mergedCopiesReplaceALinkAtTheirName() {
    const std::string pictures = pvtest::MakeScratchDir("linked") + "/";
    const int album = orgtest::AddAlbum("Linked");
    orgtest::WriteJpeg(pictures + "sea.jpg");
    QVERIFY(orgtest::Annotate(pictures + "sea.jpg", {"seen"}));
    Link(album, pictures + "sea.jpg");
    ShowAlbum(album, 1);
    const std::string outside = pvtest::MakeScratchDir("outside") + "/private.jpg";
    platform::WriteFileAtomically(outside, "private");
    const std::string out = pvtest::MakeScratchDir("out") + "/";
    std::filesystem::create_symlink(outside, out + "sea_merged.jpg");
    View()->SetMergeDestination(QString::fromStdString(out));
    QCOMPARE(View()->SaveMergedAlbumCopies(), 1);
    // The link's target keeps its bytes. The copy's name now holds a regular file of real picture
    // data, more than 100 bytes, in place of the link.
    QCOMPARE(orgtest::FileBytes(outside), std::string("private"));
    QVERIFY(!std::filesystem::is_symlink(out + "sea_merged.jpg"));
    QVERIFY(orgtest::FileBytes(out + "sea_merged.jpg").size() > 100);
    View()->SetAlbumMode(false);
}

// Drives the folder tree's menu: present a folder, index it, refuse a one-picture folder, and
// offer nothing for Computer.
void OrganizeCommandsQTest::folderTreeMenuPresentsAndIndexesTheFolder() {
    const std::string folder = pvtest::MakeScratchDir("trip") + "/";
    for (const char* name : {"t1.jpg", "t2.jpg", "t3.jpg"})
        orgtest::WriteJpeg(folder + name);
    // the grid adds nothing to the index itself here, so what is indexed came from the command
    View()->SetOptionsFlags(1);
    View()->LeftPane()->ShowFolderTab();
    CShellTreeCtrl2* tree = View()->LeftPane()->FolderTree();
    tree->SelectFolder(QString::fromStdString(folder));
    Frame()->activateWindow();
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());
    // The menu is built for the tree's current index, the folder just selected. Both commands are
    // found by id and must be present and enabled.
    std::unique_ptr<QMenu> menu(tree->BuildContextMenu(tree->currentIndex()));
    QAction* present = ActionOf(*menu, CShellTreeCtrl2::ID_TREE_PRESENTATION);
    QAction* index = ActionOf(*menu, CShellTreeCtrl2::ID_TREE_ADD_TO_INDEX);
    QVERIFY(present && present->isEnabled());
    QVERIFY(index && index->isEnabled());

    // asked for while the folder's thumbnails may still be made, the presentation starts once
    // they are
    present->trigger();
    // QTRY waits for the presentation, which begins only once the folder's thumbnails exist. The
    // info pane and the title follow it.
    QTRY_VERIFY(Grid()->IsPresenting());
    QVERIFY(View()->InfoPane()->IsPresenting());
    QCOMPARE(View()->TitleText(), LoadString(IDS_ORG_PRESENTATION));
    QVERIFY(Enabled(ID_ORGANIZER_STOP_PRESENTATION));
    // Esc in the tree stops it
    QTest::keyClick(tree, Qt::Key_Escape);
    QVERIFY(!Grid()->IsPresenting());
    QVERIFY(!View()->InfoPane()->IsPresenting());
    QCOMPARE(View()->TitleText(), LoadString(IDS_ORG_FOLDER_CONTENT) + QString::fromStdString(folder));

    for (const char* name : {"t1.jpg", "t2.jpg", "t3.jpg"})
        QVERIFY(!Indexed(folder + name));
    // None of the three files was indexed before the command. The wait is for the add-folder run
    // to end, and then for each file's row.
    index->trigger();
    QTRY_VERIFY(!GetFilesDB().IsAddFolderRunning());
    for (const char* name : {"t1.jpg", "t2.jpg", "t3.jpg"})
        QTRY_VERIFY2(Indexed(folder + name), name);
    View()->SetOptionsFlags(0);

    // a folder of one picture cannot be presented, and says so
    const std::string single = pvtest::MakeScratchDir("single") + "/";
    orgtest::WriteJpeg(single + "only.jpg");
    tree->SelectFolder(QString::fromStdString(single));
    QStringList prompts;
    RecordPrompts(prompts);
    // The menu is rebuilt because the tree's current folder changed.
    menu.reset(tree->BuildContextMenu(tree->currentIndex()));
    ActionOf(*menu, CShellTreeCtrl2::ID_TREE_PRESENTATION)->trigger();
    // Exactly one prompt appears, the too-few text, and no presentation starts or stays pending.
    QTRY_COMPARE(prompts, QStringList{LoadString(IDS_ORG_PRESENTATION_TOO_FEW)});
    QVERIFY(!Grid()->IsPresenting());
    QVERIFY(!View()->IsPresentationPending());
    // "Computer" is no folder: neither command is offered
    menu.reset(tree->BuildContextMenu(tree->ComputerIndex()));
    // Both actions exist in Computer's menu but are disabled, so ActionOf does not give nullptr
    // here.
    QVERIFY(!ActionOf(*menu, CShellTreeCtrl2::ID_TREE_PRESENTATION)->isEnabled());
    QVERIFY(!ActionOf(*menu, CShellTreeCtrl2::ID_TREE_ADD_TO_INDEX)->isEnabled());
}

// Starts a presentation of a three-picture album and, from each of four panes in turn, stops it
// with Esc.
void OrganizeCommandsQTest::escStopsAPresentationInEveryPane() {
    const int album = orgtest::AddAlbum("Shown");
    for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg"})
        Link(album, m_folder + name);
    CTreeShellCustom* left = View()->LeftPane();
    // A click on the Albums tab's centre switches the left pane. ShowAlbum then puts the view in
    // album mode.
    left->OnTabClick(left->TabRect(CTreeShellCustom::kAlbumsTab).center());
    ShowAlbum(album, 3);
    QCOMPARE(View()->ViewMode(), int(CBrowserView2::kAlbum));
    // Waits for the model's thread to end before the first presentation starts.
    QTRY_VERIFY(!Grid()->Model().IsThreadRunning());
    const std::pair<const char*, QWidget*> panes[] = {
        {"grid", Grid()},
        {"albums tree", View()->LeftPane()->AlbumsTree()},
        {"information pane", View()->InfoPane()},
        {"search bar", View()->FindBar()->Combo()},
    };
    for (const auto& [name, pane] : panes) {
        View()->StartPresentation();
        QVERIFY2(Grid()->IsPresenting(), name);
        QVERIFY(View()->InfoPane()->IsPresenting());
        Frame()->activateWindow();
        pane->setFocus();
        // Focusing a pane may leave the focus on a child of it, such as the combo's editor, so
        // either counts. Esc goes to whatever widget holds the focus.
        QTRY_VERIFY2(pane->hasFocus() || pane->isAncestorOf(QApplication::focusWidget()), name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY2(!Grid()->IsPresenting(), name);
        QVERIFY2(!View()->InfoPane()->IsPresenting(), name);
        // The title must leave the presentation text once the presentation stops.
        QVERIFY2(View()->TitleText() != LoadString(IDS_ORG_PRESENTATION), name);
    }
    left->OnTabClick(left->TabRect(CTreeShellCustom::kFoldersTab).center());
    QCOMPARE(View()->ViewMode(), int(CBrowserView2::kFolder));
}

// The loop visits organize mode, then edit mode, then organize mode again, toggling with Ctrl+G
// only when the mode differs.
void OrganizeCommandsQTest::keysHaveOneOwnerPerMode() {
    for (bool edit : {false, true, false}) {
        if (Frame()->IsEditMode() != edit)
            QTest::keyClick(Frame(), Qt::Key_G, Qt::ControlModifier);
        QCOMPARE(Frame()->IsEditMode(), edit);
        const std::map<QString, QStringList> owners = KeyOwners(Frame());
        // Ctrl+K must have an owner in both modes, and every key must have exactly one owner, or
        // the message lists them.
        QVERIFY(owners.count("Ctrl+K"));
        for (const auto& [key, held] : owners)
            QVERIFY2(held.size() == 1, qPrintable((edit ? "edit mode: " : "organize mode: ") + key +
                                                  " held by " + held.join(", ")));
    }
    // Ctrl+K exports the grid's picture to the photo-sharing service
    ShowFolder(m_folder, 3);
    FocusGrid();
    Grid()->SelectFile(QString::fromStdString(m_folder + "p2.jpg"));
    Frame()->UpdateCommandStates();
    // From here on, any "Ambiguous shortcut" warning fails the test, so Ctrl+K must resolve to one
    // action.
    QTest::failOnWarning(QRegularExpression("Ambiguous shortcut"));
    // Exactly one Flickr request arrives, with p2's path, and the frame stays in organize mode.
    QTest::keyClick(Grid(), Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(int(m_requests.size()), 1);
    QCOMPARE(m_requests[0].wizard, ShareWizard::Flickr);
    QCOMPARE(m_requests[0].picturePath, QString::fromStdString(m_folder + "p2.jpg"));
    QVERIFY(!Frame()->IsEditMode());
}

// Renaming p1 to the name of p2, which already exists, must be refused with a prompt that gives
// the reason.
void OrganizeCommandsQTest::renameRefusalSaysWhy() {
    ShowFolder(m_folder, 3);
    FocusGrid();
    QVERIFY(Grid()->SelectFile(QString::fromStdString(m_folder + "p1.jpg")));
    const std::string before = orgtest::FileBytes(m_folder + "p2.jpg");
    QStringList prompts;
    RecordPrompts(prompts);
    // F2 opens the grid's rename box. The text is given without the extension, and the prompt
    // below names p2.jpg.
    QTest::keyClick(Grid(), Qt::Key_F2);
    CValueEditBox* box = Grid()->RenameBox();
    QVERIFY(box);
    box->setText("p2");
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(!Grid()->RenameBox());
    // Exactly one prompt appears, the rename-failed text filled with the old name, the new name
    // and the name-exists reason.
    QCOMPARE(
        prompts,
        QStringList{
            LoadString(IDS_GRID_RENAME_FAILED).arg("p1.jpg", "p2.jpg", LoadString(IDS_TREE_NAME_EXISTS))});
    QVERIFY(std::filesystem::exists(m_folder + "p1.jpg"));
    // p1.jpg still exists, and p2.jpg's bytes are unchanged.
    QCOMPARE(orgtest::FileBytes(m_folder + "p2.jpg"), before);
}

// Mailing a picture merged from the grid, answering Yes to the mat question: the mat is resized for
// the copy only; the picture the organizer opened in the hidden editor is not left modified, so
// nothing asks to save it later, and its file stays as it was.
void OrganizeCommandsQTest::mailingFromTheGridLeavesNothingToSave() {
    // A 40 by 30 picture whose tag at 30,20 of size 30 by 12 ends at 60,32, past the picture's
    // right and bottom edges.
    const std::string folder = pvtest::MakeScratchDir("mailgrid") + "/";
    const std::string path = orgtest::WriteJpeg(folder + "outside.jpg");
    {
        CQuillNote note;
        QVERIFY(note.LoadFromFile(path, false));
        note.SetImageSize(40, 30);
        note.SetDisplaySize(40, 30);
        TagInfo tag;
        tag.x = 30;
        tag.y = 20;
        tag.width = 30;
        tag.height = 12;
        tag.text = "reaches past the mat";
        QVERIFY(note.AddTag(tag));
        QVERIFY(note.SaveToFile(path, path, false));
    }
    const std::string before = orgtest::FileBytes(path);
    const std::string bin = pvtest::MakeScratchDir("mailbin");
    const std::string record = bin + "/record";
    pvtest::WriteMailStandIn(bin + "/xdg-email", record, 0);
    const std::string oldPath = std::getenv("PATH");
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    QStringList asked;
    // Yes/No/Cancel questions are answered Yes, and every other prompt OK. Each text is kept for
    // the failure message.
    SetPromptHandler([&asked](const PromptRequest& r) {
        asked << r.text;
        return r.buttons == PromptButtons::YesNoCancel ? int(IDYES) : int(IDOK);
    });
    int matQuestions = 0;
    // Every dialog run through the view is counted as a mat question and answered IDOK.
    CQuillonEditView::SetDialogRunner([&matQuestions](QDialog&) { return ++matQuestions, int(IDOK); });

    ShowFolder(folder, 1);
    FocusGrid();
    // A click on the single item selects it, and Send Mail then acts on that file.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->ItemRect(0).center());
    QCOMPARE(Grid()->GetSelectedPath(), QString::fromStdString(path));
    QVERIFY(Enabled(ID_ORGANIZER_SEND_MAIL));
    Frame()->Action(ID_ORGANIZER_SEND_MAIL)->trigger();
    CQuillonEditDoc* doc = g_pEditView->GetDocument();
    QTRY_VERIFY_WITH_TIMEOUT(!doc->IsMailRunning(), 10000);
    QVERIFY2(std::filesystem::exists(record), qPrintable(asked.join(" | ") + QString::number(matQuestions)));
    QVERIFY(matQuestions >= 1);
    QCOMPARE(doc->PathName(), QString::fromStdString(path));
    // The document still names the picture but is not modified. SaveModified asks nothing more,
    // and the file keeps its bytes.
    QVERIFY(!doc->IsModified());
    const int questions = int(asked.size());
    QVERIFY(doc->SaveModified());
    QCOMPARE(int(asked.size()), questions);
    QCOMPARE(orgtest::FileBytes(path), before);

    // The dialog runner, PATH and prompt handler are restored, so later tests see the defaults.
    CQuillonEditView::SetDialogRunner({});
    ::setenv("PATH", oldPath.c_str(), 1);
    SetPromptHandler(
        [](const PromptRequest& r) { return r.buttons == PromptButtons::Ok ? int(IDOK) : int(IDNO); });
}

// The generated moc code needs only the class declared above, so the slots defined below this
// point still run.
PV_QTEST_MAIN(OrganizeCommandsQTest)
#include "OrganizeCommandsQTest.moc"

// The grid has the keys after the switch from edit mode and after the comment pencil's dialog:
// the arrow keys, sent to the window as a user types them, move its current picture and Return
// opens that picture in the editor.
void OrganizeCommandsQTest::keysReachTheGrid_data() {
    // Space-separated key names, each read as a key sequence and sent to the window in turn.
    QTest::addColumn<QString>("keys"); // from edit mode, to organize mode; empty: the comment pencil
    QTest::newRow("Ctrl+G from edit mode") << "Ctrl+G";
    QTest::newRow("File > Switch to Organize Mode by keys") << "Alt+F Up Up Return";
    // Opens the find box, types Q, closes it with Esc, then switches modes.
    QTest::newRow("find box, Esc, Ctrl+G") << "Ctrl+F Q Esc Ctrl+G";
    QTest::newRow("comment pencil, Esc") << "";
}

// Reaches organize mode either by keys from edit mode or through the comment pencil's dialog, then
// checks that the grid takes arrow keys and Return.
void OrganizeCommandsQTest::keysReachTheGrid() {
    QFETCH(QString, keys);
    ShowFolder(m_folder, 3);
    Frame()->activateWindow();
    // Keys sent to the window handle go where the window system would deliver them, so the frame
    // must be active.
    QTRY_COMPARE(QApplication::activeWindow(), Frame());
    QWindow* window = Frame()->windowHandle();
    if (keys.isEmpty()) {
        int dialogs = 0;
        // The driver counts each modal dialog. It waits for the dialog to become active and then
        // sends Esc to its window.
        pvtest::ModalDriver user;
        user.onDialog = [&](QWidget* dialog) {
            ++dialogs;
            QTRY_COMPARE(QApplication::activeWindow(), dialog);
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
        };
        // After the click on the first item, the info pane shows p0. Its first button opens
        // exactly one dialog, and no modal widget is left afterwards.
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->ItemRect(0).center());
        QTRY_COMPARE(View()->InfoPane()->CurrentPath(), QString::fromStdString(m_folder + "p0.jpg"));
        const std::vector<QRect> buttons = View()->InfoPane()->ButtonRects();
        QVERIFY(!buttons.empty());
        QTest::mouseClick(View()->InfoPane(), Qt::LeftButton, {}, buttons[0].center());
        QCOMPARE(dialogs, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    } else {
        // Ctrl+G first moves to edit mode. Each key name is parsed, and its first combination is
        // sent with its modifiers.
        QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
        QVERIFY(Frame()->IsEditMode());
        for (const QString& key : keys.split(QLatin1Char(' '))) {
            const QKeyCombination combination = QKeySequence(key)[0];
            QTest::keyClick(window, combination.key(), combination.keyboardModifiers());
        }
        QVERIFY(!Frame()->IsEditMode());
        QTRY_VERIFY(!View()->IsListingRunning());
        QTRY_COMPARE(int(View()->Items().size()), 3);
    }
    // The keys must reach the grid, and the states helper's report must be an empty string.
    QTRY_VERIFY(pvtest::KeysArrived(*Frame(), Grid()));
    QCOMPARE(pvtest::StatesAFreshDecisionChanges(*Frame()), QString());
    const int before = Grid()->CurrentIndex();
    // Right must move the current picture to a valid index different from before. Return then
    // opens that picture, and the editor view takes the keys.
    QTest::keyClick(window, Qt::Key_Right);
    const int current = Grid()->CurrentIndex();
    QVERIFY2(current >= 0 && current != before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(current)));
    const QString picture = QString::fromStdString(View()->Items()[size_t(current)].path);
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(Frame()->IsEditMode());
    QTRY_COMPARE(g_pEditView->GetDocument()->PathName(), picture);
    QTRY_VERIFY(pvtest::KeysArrived(*Frame(), g_pEditView)); // and the picture has the keys
    QCOMPARE(pvtest::StatesAFreshDecisionChanges(*Frame()), QString());
    // Ctrl+G back to organize mode must return the keys to the grid, with the states helper's
    // report empty again.
    QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(!Frame()->IsEditMode());
    QTRY_VERIFY(pvtest::KeysArrived(*Frame(), Grid()));
    QCOMPARE(pvtest::StatesAFreshDecisionChanges(*Frame()), QString());
}

// A menu opened with Alt and its letter shows its commands as a click on it shows them: in organize
// mode with a picture selected in the grid and in an empty folder, in edit mode with the picture's
// view focused. Each menu has a letter of its own, in both modes.
void OrganizeCommandsQTest::menusOpenedByKeysShowWhatAClickShows_data() {
    // The rows are: organize mode with the second picture selected, an empty folder, and edit mode
    // on the opened picture.
    QTest::addColumn<QString>("shown");
    QTest::newRow("a picture selected") << "picture";
    QTest::newRow("an empty folder") << "empty";
    QTest::newRow("edit mode") << "edit";
}

void OrganizeCommandsQTest::menusOpenedByKeysShowWhatAClickShows() {
    QFETCH(QString, shown);
    // Each title's mnemonic letter must exist and differ from the others in its bar. The set drops
    // repeats, so any repeat makes the sizes differ.
    for (QMenuBar* bar : {Frame()->EditMenuBar(), Frame()->OrganizeMenuBar()}) {
        QStringList letters;
        for (QAction* title : bar->actions())
            letters << QKeySequence::mnemonic(title->text()).toString();
        const QStringList distinct(QSet<QString>(letters.begin(), letters.end()).values());
        QVERIFY2(!letters.contains(QString()) && distinct.size() == letters.size(), qPrintable(letters.join(' ')));
    }
    if (shown == "empty")
        ShowFolder(pvtest::MakeScratchDir("nopictures") + "/", 0);
    else
        ShowFolder(m_folder, 3);
    Frame()->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), Frame());
    QWindow* window = Frame()->windowHandle();
    // The widget that should hold the keys: the grid, or the editor view once Return has opened
    // the picture.
    QWidget* keys = Grid();
    if (shown == "empty") {
        Grid()->setFocus();
    } else {
        // A click on item 1 makes it current and selected.
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->ItemRect(1).center());
        QCOMPARE(Grid()->CurrentIndex(), 1);
    }
    if (shown == "edit") {
        QTest::keyClick(window, Qt::Key_Return); // the picture opens in the editor
        QTRY_VERIFY(Frame()->IsEditMode());
        keys = g_pEditView;
    }
    QTRY_VERIFY(pvtest::KeysArrived(*Frame(), keys));
    QCOMPARE(pvtest::StatesAFreshDecisionChanges(*Frame()), QString());
    // In the empty folder, both album-adding commands are expected off.
    if (shown == "empty") // a current picture restored into the folder is not shown: nothing to add
        for (int id : {ID_ORGANIZER_ADD_TO_CURRENT_ALBUM, ID_ORGANIZER_ADD_TO_CHOSEN_ALBUM})
            QVERIFY2(!Frame()->Action(id)->isEnabled(), qPrintable(Frame()->Action(id)->text()));
    QMenuBar* bar = Frame()->IsEditMode() ? Frame()->EditMenuBar() : Frame()->OrganizeMenuBar();
    // Each command is written as + or - followed by its text, joined in menu order.
    const auto shownStates = [](QMenu* menu) {
        QStringList states;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                states << (action->isEnabled() ? "+" : "-") + action->text();
        return states.join(QStringLiteral(", "));
    };
    // Esc until no menu is open and the menu bar has given the keys back.
    const auto closeMenus = [&] {
        for (int i = 0; i < 3; ++i) {
            // the test platform leaves the activation with a closed menu; a desktop gives it back
            if (!QApplication::activePopupWidget() && QApplication::activeWindow() != Frame()) {
                Frame()->activateWindow();
                QTRY_COMPARE(QApplication::activeWindow(), Frame());
            }
            if (!QApplication::activePopupWidget() && QApplication::focusWidget() != bar)
                break;
            QTest::keyClick(window, Qt::Key_Escape);
        }
        QTRY_VERIFY(!QApplication::activePopupWidget());
    };
    // every menu from the keyboard first, then each as a click opens it
    QStringList keyed, clicked;
    for (QAction* title : bar->actions()) {
        // Alt plus the title's letter must open that title's menu. Its states are recorded, the
        // menus are closed, and the keys must be back on the expected widget.
        const QKeyCombination letter = QKeySequence::mnemonic(title->text())[0];
        QTest::keyClick(window, letter.key(), Qt::AltModifier);
        QTRY_VERIFY2(title->menu()->isVisible(), qPrintable(title->text()));
        keyed << shownStates(title->menu());
        // With PV_SCREENSHOT_DIR set: the Albums menu of an empty folder, over the window.
        if (const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
            !dir.isEmpty() && shown == "empty" && letter.key() == Qt::Key_A) {
            QPixmap shot = Frame()->grab();
            QPainter painter(&shot);
            // The menu's global position is mapped into the frame so the shot shows it where it
            // popped up.
            painter.drawPixmap(Frame()->mapFromGlobal(title->menu()->pos()), title->menu()->grab());
            painter.end();
            shot.save(dir + "/organize-empty-folder-albums-menu.png");
        }
        closeMenus();
        QTRY_VERIFY(pvtest::KeysArrived(*Frame(), keys));
        QCOMPARE(pvtest::StatesAFreshDecisionChanges(*Frame()), QString());
    }
    for (QAction* title : bar->actions()) {
        // as a click opens it: the keys stay where they are
        bar->setActiveAction(title);
        QTRY_VERIFY(title->menu()->isVisible());
        QCOMPARE(Frame()->KeysWidget(), keys);
        clicked << shownStates(title->menu());
        title->menu()->hide();
    }
    // Both ways of opening must show identical states. With a picture selected, Copy must be
    // enabled in some menu.
    QCOMPARE(keyed, clicked);
    if (shown == "picture")
        QVERIFY2(keyed.join(' ').contains("+" + Frame()->Action(ID_EDIT_COPY_IMAGE)->text()), qPrintable(keyed.join(' ')));
    if (Frame()->IsEditMode())
        Frame()->OnSwitchMode(); // back for the next case
    QVERIFY(!Frame()->IsEditMode());
}
