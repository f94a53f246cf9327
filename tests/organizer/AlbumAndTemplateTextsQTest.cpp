// The texts organize mode shows for albums and tag templates follow what the user just did, in the
// running program: the grid's words when no album shows pictures, the information pane's album note
// after "Album's Note", and the title of the templates tab.
#include "OrganizeWindow.h"
#include "OrganizerTestFiles.h"

#include "organizer/CAlbumsControl.h"
#include "organizer/CBrowseThreadSearch.h"
#include "organizer/CBrowserView2.h"
#include "organizer/CDlgAlbumNote.h"
#include "organizer/CExtraViewBrowse.h"
#include "organizer/COVFindDlg.h"
#include "organizer/CShellTreeCtrl2.h"
#include "organizer/CTreeShellCustom.h"

#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"

#include <QLabel>
#include <QtTest>

// Every test works on the one program started in initTestCase. The helpers look up its widgets
// anew on each call through the main frame, so they always follow the view it shows at that
// moment.
class AlbumAndTemplateTextsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_folder;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CBrowserView2* View() const { return Frame()->findChild<CBrowserView2*>(); }
    CThumbViewBrowse* Grid() const { return View()->Grid(); }
    CTreeShellCustom* Left() const { return View()->LeftPane(); }
    CAlbumsControl* Albums() const { return Left()->AlbumsTree(); }
    CExtraViewBrowse* Pane() const { return View()->InfoPane(); }
    // The title checked by the templates test is the text of the frame's status pane at index 1.
    QString Title() const { return Frame()->StatusPane(1)->text(); }
    // Calls the left pane's click handler directly at the centre of the tab's rectangle, without
    // sending a mouse event.
    void ClickTab(int tab) { Left()->OnTabClick(Left()->TabRect(tab).center()); }

    // A new top album with that note, shown in album mode with nothing in it.
    int ShowNewAlbum(const QString& name, const QString& note) {
        ClickTab(CTreeShellCustom::kAlbumsTab);
        // Parent -1 is passed for a top album. The id is returned even when it is not positive, so
        // callers must check it themselves.
        const int album = Albums()->CreateChildAlbum(-1, name);
        AlbumFileRecord rec;
        rec.Id = album;
        // The note is written only when the album was created and its record could be read back
        // from the index.
        if (album > 0 && GetFilesDB().GetAlbum(rec)) {
            rec.Comment = note.toStdString();
            GetFilesDB().UpdateAlbum(rec, 2);
        }
        // The album's content is shown only when the tree could select the new album.
        if (album > 0 && Albums()->SelectAlbumById(album))
            View()->ShowAlbumContent();
        return album;
    }
    // Runs the albums tree's menu command on the album's item.
    void RunAlbumCommand(int album, int command) {
        // The menu item is set first because OnCommand runs the command on that item, as the
        // tree's context menu would.
        Albums()->SetMenuItem(Albums()->FindItemById(album));
        QVERIFY(Albums()->OnCommand(command));
    }
    static QString NoteShown(const QString& note) {
        // An empty note is shown as the pane's empty-note string, so a cleared note is compared
        // with that text and not with an empty string.
        return note.isEmpty() ? LoadString(IDS_EV_ALBUM_NOTE_EMPTY) : note;
    }

private slots:
    void initTestCase() {
        orgtest::OpenIndex();
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        // The folder holds one picture and is stored as the browse folder before the start, so the
        // program opens in organize mode on it.
        m_folder = pvtest::MakeScratchDir("texts") + "/";
        orgtest::WriteJpeg(m_folder + "harbour.jpg");
        WriteSettingString("BrowseFolder", QString::fromStdString(m_folder));
        orgtest::StartInOrganizeMode(m_app);
    }

    void cleanupTestCase() {
        // The program is stopped first, then the prompt handler and dialog runner are reset.
        orgtest::StopProgram(m_app);
        SetPromptHandler({});
        CAlbumsControl::SetDialogRunner({});
    }

    void init() {
        // Every prompt answers Yes, which lets the delete-album command go through without a
        // dialog.
        SetPromptHandler([](const PromptRequest&) { return int(IDYES); });
    }

    // What the empty grid says in album mode while other albums are left in the tree.
    void anEmptyAlbumViewSaysWhy_data() {
        QTest::addColumn<bool>("deleteIt");
        QTest::addColumn<QString>("said");
        QTest::newRow("an empty album is chosen") << false << LoadString(IDS_ORG_ALBUM_ADD_HINT);
        QTest::newRow("the chosen album was deleted") << true << QStringLiteral("No album is selected.");
    }
    void anEmptyAlbumViewSaysWhy() {
        QFETCH(bool, deleteIt);
        QFETCH(QString, said);
        const int album = ShowNewAlbum(QStringLiteral("Quay"), {});
        QVERIFY(album > 0);
        // Before any command, both rows must show the hint for an empty chosen album.
        QTRY_COMPARE(Grid()->EmptyText(), LoadString(IDS_ORG_ALBUM_ADD_HINT));
        if (deleteIt)
            RunAlbumCommand(album, CAlbumsControl::kDeleteAlbum);
        // Albums left by earlier rows and tests keep the tree non-empty, so the text checked next
        // is the one for a deleted choice, not for an empty tree.
        QVERIFY(Albums()->topLevelItemCount() > 0);
        QTRY_COMPARE(Grid()->EmptyText(), said);
    }

    // The information pane shows the note the user just gave the album it shows.
    void theShownNoteFollowsAlbumsNote_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::newRow("a first note") << QString() << QStringLiteral("Boats at dawn");
        QTest::newRow("a changed note") << QStringLiteral("Boats at dawn") << QStringLiteral("Nets at noon");
        QTest::newRow("a cleared note") << QStringLiteral("Boats at dawn") << QString();
    }
    void theShownNoteFollowsAlbumsNote() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        const int album = ShowNewAlbum(QStringLiteral("Harbour"), before);
        QVERIFY(album > 0);
        QTRY_COMPARE(Pane()->ShownAlbumNote(), NoteShown(before));
        // The runner replaces the note dialog. It types the row's text and returns OK without
        // showing the dialog, and it is cleared right after the command so later dialogs are not
        // answered this way.
        CAlbumsControl::SetDialogRunner([typed](QDialog& dialog) {
            static_cast<CDlgAlbumNote&>(dialog).SetText(typed);
            return int(IDOK);
        });
        RunAlbumCommand(album, CAlbumsControl::kAlbumNote);
        CAlbumsControl::SetDialogRunner({});
        AlbumFileRecord rec;
        rec.Id = album;
        // Reading the record back checks that the note reached the index, not only the pane.
        QVERIFY(GetFilesDB().GetAlbum(rec));
        QCOMPARE(QString::fromStdString(rec.Comment), typed);
        QTRY_COMPARE(Pane()->ShownAlbumNote(), NoteShown(typed));
    }

    // The templates tab is titled as such whatever was shown before it, and the title names the
    // folder again when the folders tab comes back.
    void theTemplatesTabIsTitled_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("from a folder") << int(CBrowserView2::kFolder);
        QTest::newRow("from an album") << int(CBrowserView2::kAlbum);
        QTest::newRow("from an index search") << int(CBrowserView2::kIndexSearch);
    }
    void theTemplatesTabIsTitled() {
        QFETCH(int, from);
        // Each row starts from the folders tab with the scratch folder selected and shown, so the
        // album and search rows move away from a known folder view.
        ClickTab(CTreeShellCustom::kFoldersTab);
        Left()->FolderTree()->SelectFolder(QString::fromStdString(m_folder));
        QTRY_COMPARE(View()->CurrentFolder(), QString::fromStdString(m_folder));
        if (from == CBrowserView2::kAlbum)
            QVERIFY(ShowNewAlbum(QStringLiteral("Pier"), {}) > 0);
        else if (from == CBrowserView2::kIndexSearch)
            QCOMPARE(View()->StartSearch(0, QStringLiteral("harbour"), kSearchFileNames), 1);
        QTRY_COMPARE(View()->ViewMode(), from);
        // The title is compared only once no search is running.
        QTRY_VERIFY(!View()->FindBar()->IsSearching());
        QVERIFY(Title() != QStringLiteral("Tag Template"));
        ClickTab(CTreeShellCustom::kTemplatesTab);
        QCOMPARE(View()->ViewMode(), int(CBrowserView2::kTemplate));
        // Whatever the previous mode, the templates tab's title must be the same fixed text.
        QTRY_COMPARE(Title(), QStringLiteral("Tag Template"));
        ClickTab(CTreeShellCustom::kFoldersTab);
        // Only the folder row checks that the title goes back to the folder-content text followed
        // by the folder path.
        if (from == CBrowserView2::kFolder)
            QTRY_COMPARE(Title(), LoadString(IDS_ORG_FOLDER_CONTENT) + QString::fromStdString(m_folder));
    }
};

PV_QTEST_MAIN(AlbumAndTemplateTextsQTest)
#include "AlbumAndTemplateTextsQTest.moc"
