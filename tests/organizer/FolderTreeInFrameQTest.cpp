// The folder tree beside the organizer in the real main window, in organize mode.
#include "OrganizerTestFiles.h"

#include "organizer/CBrowserView2.h"
#include "organizer/CShellTreeCtrl2.h"

#include "app/document/DocumentHooks.h"
#include "app/shell/CMainFrame.h"

#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QtTest>

namespace {

// The editor's side of the frame: remembers what it was asked to open.
struct FrameEditorStandIn : IDocumentHost {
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

// Builds a fixed tree under the home folder's Pictures: five folders, two of them nested, with
// JPEGs only in 2007 Rome. That folder then lists 6 images and Birthdays lists 0, as the status
// checks expect. mkpath also makes missing parents, and a rerun rewrites the same IMG_100 to
// IMG_105. Colours run from (0,120,200) for i = 0 to (200,120,50) for i = 5.
QString MakePictures() {
    const QString root = QDir::homePath() + "/Pictures";
    for (const char* folder : {"2006 Summer/Beach", "2007 Rome", "Birthdays", "Family/Kids", "Garden"})
        QDir().mkpath(root + "/" + folder);
    for (int i = 0; i < 6; ++i)
        platform::WriteFileAtomically(
            (root + QString("/2007 Rome/IMG_%1.jpg").arg(100 + i)).toStdString(),
            orgtest::JpegBytes(160, 120, (unsigned char)(40 * i), 120, (unsigned char)(200 - 30 * i)));
    return root;
}

} // namespace

class FolderTreeInFrameQTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { orgtest::OpenIndex(); }

    void treeDrivesTheOrganizerInTheMainWindow() {
        const QString root = MakePictures();
        FrameEditorStandIn editor;
        auto* view = new CBrowserView2;
        // editor is declared before frame, so it is destroyed after it and outlives every call the
        // frame makes through it.
        CMainFrame frame(&editor, view);
        auto* dock = new QDockWidget(&frame);
        auto* tree = new CShellTreeCtrl2(dock);
        dock->setWidget(tree);
        frame.addDockWidget(Qt::LeftDockWidgetArea, dock);
        // Links the tree to the organizer view, so a folder picked in the tree becomes
        // view->CurrentFolder(), which the checks below read.
        tree->SetOwner(view);
        frame.resize(1000, 640);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Leaves edit mode so the organizer and its tree are the active side before any folder is
        // chosen.
        frame.OnSwitchMode(); // Ctrl+G
        QVERIFY(!frame.IsEditMode());

        tree->SelectFolder(root + "/2007 Rome/");
        // Listing finishes asynchronously, so the test waits for it before comparing. Pane 1 then
        // names the folder with a trailing slash, and pane 2 gives its image count.
        QTRY_VERIFY(!tree->IsListing());
        QCOMPARE(view->CurrentFolder(), root + "/2007 Rome/");
        QTRY_COMPARE(frame.StatusPane(1)->text(), "Folder content: " + root + "/2007 Rome/");
        QTRY_COMPARE(frame.StatusPane(2)->text(), QStringLiteral("Images: 6"));

        // a click on another folder lists it in the grid
        const QModelIndex birthdays = tree->FindPath(root + "/Birthdays");
        // Brings the item into view so visualRect returns an on-screen rectangle for the click.
        tree->scrollTo(birthdays);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(birthdays).center());
        // Checked without waiting: the click changes the folder at once, and the slash is added to
        // "/Birthdays".
        QCOMPARE(view->CurrentFolder(), root + "/Birthdays/");
        QTRY_COMPARE(frame.StatusPane(1)->text(), "Folder content: " + root + "/Birthdays/");
        QTRY_COMPARE(frame.StatusPane(2)->text(), QStringLiteral("Images: 0"));

        // the verbs' help texts show in the main window's status bar on hover
        std::unique_ptr<QMenu> menu(tree->BuildContextMenu(tree->currentIndex()));
        menu->popup(tree->mapToGlobal(tree->visualRect(tree->currentIndex()).center()));
        QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
        for (QAction* action : menu->actions()) {
            // Only enabled, non-separator actions are made active. Each one's status tip must then
            // reach the main frame's status bar, not the tree's.
            if (action->isSeparator() || !action->isEnabled())
                continue;
            menu->setActiveAction(action);
            QTRY_COMPARE(frame.statusBar()->currentMessage(), action->statusTip());
        }
        // The tip still shown belongs to the last enabled action.
        QVERIFY(frame.statusBar()->currentMessage().contains("properties"));
        menu->close();
        // Closing the menu must clear the message again.
        QTRY_COMPARE(frame.statusBar()->currentMessage(), QString());

        // Given without a trailing slash here; 2007 Rome is listed again for the final view.
        tree->SelectFolder(root + "/2007 Rome");
        tree->expand(tree->FindPath(root));
        tree->expand(tree->FindPath(root + "/Family"));
        QTRY_VERIFY(!tree->IsListing());
        // Waits until all six thumbnails are finished and shown, so a saved picture holds the full
        // grid.
        QTRY_COMPARE(view->Grid()->Model().FinishedCount(), 6);
        QTRY_COMPARE(view->Grid()->Model().ShownCount(), 6);
        tree->setFocus();
        // With PV_SCREENSHOT_DIR set, the window is saved there for the documentation.
        if (const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR"); !dir.isEmpty()) {
            // Gives the window a moment to paint before it is grabbed.
            QTest::qWait(200);
            QVERIFY(frame.grab().save(dir + "/folder-tree.png"));
        }
    }
};

PV_QTEST_MAIN(FolderTreeInFrameQTest)
#include "FolderTreeInFrameQTest.moc"
