/*
 * Tests CMainFrame's switching between edit and organize modes, using fake document and organizer
 * hosts that count calls and record paths. Frame builds a shown, active frame around the two
 * fakes. ShowsEdit and ShowsOrganize check menus, toolbars and the visibility of both content
 * widgets together, so a half-finished switch fails. The cases cover Ctrl+G and the menu commands,
 * clearing of the status panes, the unsaved-changes question, reopening the edited picture, the
 * minimum size, and the mode stored at close.
 */
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/document/DocumentHooks.h"
#include "app/shell/OrganizerHooks.h"
#include "app/shell/Settings.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "support/TestIsolation.h"

namespace {

// A document host whose save result is set by saveWorks and whose opens, saves and reloads are
// counted, so a test can tell which path the frame took.
class FakeDocument : public IDocumentHost {
public:
    QWidget* View() override { return view; }
    bool OpenDocumentFile(const QString& p) override {
        path = p;
        ++opens;
        return true;
    }
    QString PathName() const override { return path; }
    void CloseImage() override { path.clear(); }
    // An empty path gives just the application name, which is the title the organize-mode check
    // expects.
    QString Title() const override { return path.isEmpty() ? "Plumavista" : path + " - Plumavista"; }
    bool IsModified() const override { return modified; }
    void SetModified(bool m) override { modified = m; }
    // A failed save leaves modified set, and in that case the test expects the frame to stay in
    // edit mode.
    bool SaveDocument() override {
        ++saves;
        if (saveWorks)
            modified = false;
        return saveWorks;
    }
    void ReloadFromFile() override { ++reloads; }

    QWidget* view = new QWidget; // owned by the frame
    QString path;
    bool modified = false;
    bool saveWorks = true;
    int opens = 0;
    int saves = 0;
    int reloads = 0;
};

class FakeOrganizer : public IOrganizerView {
public:
    QWidget* Widget() override { return widget; }
    // Each entry into organize mode is counted; one Ctrl+G must give exactly 1.
    void RefreshOnEnter() override { ++entered; }
    void SetFileToSelect(const QString& p) override { fileToSelect = p; }
    QWidget* widget = new QWidget; // owned by the frame
    int entered = 0;
    QString fileToSelect;
};

// Answers the next message box with the given button.
void AnswerNextQuestion(QMessageBox::StandardButton answer) {
    // This must be called before the call that shows the box, because that call blocks until the
    // box is answered. QTRY_VERIFY waits until the box is the active modal widget before clicking
    // the requested button.
    QTimer::singleShot(0, [answer] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        box->button(answer)->click();
    });
}

struct Frame {
    FakeDocument document;
    FakeOrganizer organizer;
    // Declared after the two fakes, the frame is built after them and destroyed before them, so
    // the pointers it holds stay valid for its whole life.
    CMainFrame frame{&document, &organizer};
    // The frame is shown and exposed so the isVisible checks mean something, and activated so key
    // clicks reach the Ctrl+G shortcut.
    Frame() {
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.activateWindow();
    }
    // Edit mode also requires the document view to sit inside the central widget; checking
    // visibility alone would miss a view shown somewhere else.
    bool ShowsEdit() const {
        return frame.IsEditMode() && frame.EditMenuBar()->isVisible() && frame.EditToolBar()->isVisible() &&
               !frame.OrganizeMenuBar()->isVisible() && !frame.OrganizeToolBar()->isVisible() &&
               frame.centralWidget()->isAncestorOf(document.view) && document.view->isVisible() &&
               !organizer.widget->isVisible();
    }
    bool ShowsOrganize() const {
        return !frame.IsEditMode() && !frame.EditMenuBar()->isVisible() &&
               !frame.EditToolBar()->isVisible() && frame.OrganizeMenuBar()->isVisible() &&
               frame.OrganizeToolBar()->isVisible() && organizer.widget->isVisible() &&
               !document.view->isVisible();
    }
};

} // namespace

class CMainFrameQTest : public QObject {
    Q_OBJECT
private slots:
    void ctrlGSwapsMenusToolbarsAndTitleBothWays() {
        Frame f;
        f.document.path = "/pictures/a.jpg";
        f.frame.UpdateEditTitle();
        QVERIFY(f.ShowsEdit());
        QCOMPARE(f.frame.windowTitle(), QString("/pictures/a.jpg - Plumavista"));

        QTest::keyClick(&f.frame, Qt::Key_G, Qt::ControlModifier);
        QVERIFY(f.ShowsOrganize());
        QCOMPARE(f.frame.windowTitle(), QString("Plumavista"));
        QCOMPARE(f.organizer.entered, 1);
        // The checked state of the two mode actions must follow the mode.
        QVERIFY(f.frame.Action(ID_SWITCH_TO_ORGANIZE)->isChecked());
        QVERIFY(!f.frame.Action(ID_SWITCH_TO_EDIT)->isChecked());

        QTest::keyClick(&f.frame, Qt::Key_G, Qt::ControlModifier);
        QVERIFY(f.ShowsEdit());
        QCOMPARE(f.frame.windowTitle(), QString("/pictures/a.jpg - Plumavista"));
        QVERIFY(f.frame.Action(ID_SWITCH_TO_EDIT)->isChecked());
    }

    void menuCommandsSwitchToo() {
        Frame f;
        f.frame.Action(ID_SWITCH_TO_ORGANIZE)->trigger();
        QVERIFY(f.ShowsOrganize());
        f.frame.Action(ID_SWITCH_TO_EDIT)->trigger();
        QVERIFY(f.ShowsEdit());
    }

    // Any switch must empty all three status panes.
    void statusPanesAreClearedBySwitching() {
        Frame f;
        for (int i = 0; i < 3; ++i)
            f.frame.StatusPane(i)->setText("busy");
        f.frame.OnSwitchMode();
        for (int i = 0; i < 3; ++i)
            QVERIFY(f.frame.StatusPane(i)->text().isEmpty());
    }

    // Each row gives the answer, whether the save works, the expected mode, and the expected save
    // and reload counts. Yes switches only when the save works, No discards by reloading, and
    // Cancel stays without any calls.
    void unsavedChangesQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveWorks");
        QTest::addColumn<bool>("organize");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("reloads");
        QTest::newRow("yes saves") << int(QMessageBox::Yes) << true << true << 1 << 0;
        QTest::newRow("yes, save fails: stays") << int(QMessageBox::Yes) << false << false << 1 << 0;
        QTest::newRow("no reloads") << int(QMessageBox::No) << true << true << 0 << 1;
        QTest::newRow("cancel stays") << int(QMessageBox::Cancel) << true << false << 0 << 0;
    }
    void unsavedChangesQuestion() {
        QFETCH(int, answer);
        QFETCH(bool, saveWorks);
        QFETCH(bool, organize);
        Frame f;
        f.document.path = "/pictures/a.jpg";
        f.document.modified = true;
        f.document.saveWorks = saveWorks;
        f.frame.UpdateEditTitle();
        const QString title = f.frame.windowTitle();
        AnswerNextQuestion(QMessageBox::StandardButton(answer));
        f.frame.OnSwitchMode();
        QCOMPARE(f.ShowsOrganize(), organize);
        if (!organize) {
            QVERIFY(f.ShowsEdit());
            QCOMPARE(f.frame.windowTitle(), title);
        }
        QTEST(f.document.saves, "saves");
        QTEST(f.document.reloads, "reloads");
        // The flag stays set only for Cancel or a failed Yes. The No row expects it cleared even
        // though the fake's reload never touches it, so the frame itself must clear it.
        QCOMPARE(f.document.modified, answer == QMessageBox::Cancel || !saveWorks);
        if (answer == QMessageBox::Yes && saveWorks)
            QCOMPARE(f.organizer.fileToSelect, QString("/pictures/a.jpg"));
    }

    void returningReopensThePictureOfTheEditor() {
        Frame f;
        f.document.path = "/pictures/a.jpg";
        f.frame.OnSwitchMode();
        // Going back to edit mode must open the path the editor had when it left, not the one the
        // document holds now.
        f.document.path = "/pictures/other.jpg"; // something opened the document meanwhile
        f.frame.OnSwitchMode();
        QVERIFY(f.ShowsEdit());
        QCOMPARE(f.document.path, QString("/pictures/a.jpg"));
    }

    void keepsTheMinimumSize() {
        Frame f;
        // A resize below the minimum must be held at kMinWidth by kMinHeight.
        f.frame.resize(100, 50);
        QVERIFY(f.frame.width() >= CMainFrame::kMinWidth);
        QVERIFY(f.frame.height() >= CMainFrame::kMinHeight);
        QCOMPARE(f.frame.minimumSize(), QSize(CMainFrame::kMinWidth, CMainFrame::kMinHeight));
    }

    void modeAtCloseIsKept() {
        for (bool organize : {true, false}) {
            Frame f;
            if (organize)
                f.frame.OnSwitchMode();
            f.frame.close();
            // MainState stores 1 when the frame closes in organize mode and 0 when it closes in
            // edit mode.
            QCOMPARE(ReadSettingDword(setting::MainState), organize ? 1u : 0u);
        }
    }
};

PV_QTEST_MAIN(CMainFrameQTest)
#include "CMainFrameQTest.moc"
