#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CDlgInstaller.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/RecentFileList.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "app/widgets/DialogResults.h"
#include "platform/Image.h"
#include "platform/Registry.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "support/TestIsolation.h"

#include <functional>

namespace {

QString ProgramFile() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../app/plumavista");
}

QString MakePicture(const QString& dir, const QString& name) {
    const QString path = dir + "/" + name;
    platform::Image(32, 24, QColor(200, 40, 40)).SaveJpeg(QFile::encodeName(path).toStdString(), 90);
    return path;
}

QString Scratch(const char* hint) {
    return QString::fromStdString(pvtest::MakeScratchDir(hint));
}

// Runs check on the next modal window of type T once it shows, then closes it with close.
template <class T> void OnNextModal(std::function<void(T*)> check) {
    QTimer::singleShot(0, [check] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<T*>(QApplication::activeModalWidget()), 10000);
        check(qobject_cast<T*>(QApplication::activeModalWidget()));
    });
}

// A normal start of the whole program in this process: the real document and editor view.
struct Running {
    CQuillonEditApp app;
    bool started = false;
    explicit Running(DWORD firstRun = 2) {
        WriteSettingDword(setting::FirstRun, firstRun);
        started = app.InitInstance({});
    }
    ~Running() { app.ExitInstance(); }
    CMainFrame& Frame() const { return *app.MainFrame(); }
    QString Path() const { return app.Document()->PathName(); }
    QStringList RecentMenu() const {
        QStringList texts;
        for (int id = ID_FILE_MRU_FILE1; Frame().Action(id); ++id)
            texts << Frame().Action(id)->text();
        return texts;
    }
};

} // namespace

class CQuillonEditAppQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InstallEditView();
        InstallEditDocument();
        // Questions of the document (a file that does not open) are answered.
        SetPromptHandler([](const PromptRequest&) { return int(IDOK); });
    }

    void init() {
        platform::RegDeleteKey(RecentFileList::Key());
        WriteSettingDword(setting::State, 0);
        WriteSettingString(setting::File, "");
    }

    // The first-run dialog waits for the user; a second copy started meanwhile hands its picture over.
    void handOverDuringTheFirstRunDialogIsOpened() {
        QVERIFY2(QFileInfo(ProgramFile()).isExecutable(), "build the plumavista target first");
        const QString picture = MakePicture(Scratch("handover"), "handed.jpg");
        bool handedOver = false;
        OnNextModal<CDlgInstaller>([&](CDlgInstaller* dialog) {
            QProcess second;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("ASAN_OPTIONS", "detect_leaks=0");
            second.setProcessEnvironment(env);
            second.start(ProgramFile(), {picture});
            QVERIFY(second.waitForStarted());
            QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
            handedOver = second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
            // The record is taken while the dialog still waits.
            QTest::qWait(300);
            dialog->accept();
        });
        Running p(1);
        QVERIFY(p.started);
        QVERIFY(handedOver);
        QCOMPARE(p.Path(), picture);
        QCOMPARE(p.Frame().windowTitle(), QStringLiteral("handed.jpg - Plumavista"));
    }

    void openDialogStartsInThePicturesFolder() {
        const QString first = Scratch("first");
        const QString second = Scratch("second");
        Running p;
        QVERIFY(p.started);
        QVERIFY(p.app.OpenDocumentFile(MakePicture(first, "a.jpg")));
        QString shown;
        auto look = [&](QFileDialog* dialog) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
        };
        OnNextModal<QFileDialog>(look);
        p.Frame().Action(ID_FILE_OPEN)->trigger();
        QCOMPARE(shown, first);

        QVERIFY(p.app.OpenDocumentFile(MakePicture(second, "b.jpg")));
        OnNextModal<QFileDialog>(look);
        p.Frame().Action(ID_FILE_OPEN)->trigger();
        QCOMPARE(shown, second);

        // With the picture closed, the folder last opened.
        p.Frame().Action(ID_FILE_CLOSE)->trigger();
        QVERIFY(p.Path().isEmpty());
        OnNextModal<QFileDialog>(look);
        p.Frame().Action(ID_FILE_OPEN)->trigger();
        QCOMPARE(shown, second);
    }

    void recentFilesAreListedOpenedAndKept() {
        const QString dir = Scratch("recent");
        const QString a = MakePicture(dir, "a.jpg");
        const QString b = MakePicture(dir, "b&w.jpg");
        const QString c = MakePicture(dir, "c.jpg");
        {
            Running p;
            QVERIFY(p.started);
            QVERIFY(p.RecentMenu().isEmpty());
            for (const QString& path : {a, b, c, a})
                QVERIFY(p.app.OpenDocumentFile(path));
            QCOMPARE(p.RecentMenu(), (QStringList{"&1 " + a, "&2 " + c, "&3 " + dir + "/b&&w.jpg"}));
            QMenu* file = p.Frame().EditMenuBar()->actions().first()->menu();
            QVERIFY(file->actions().contains(p.Frame().Action(ID_FILE_MRU_FILE1)));
        }
        QCOMPARE(QString::fromStdString(platform::RegReadString(RecentFileList::Key(), "File1")), a);
        QCOMPARE(QString::fromStdString(platform::RegReadString(RecentFileList::Key(), "File3")), b);

        // The next run shows them again; choosing one opens it; one that is gone leaves the list.
        QVERIFY(QFile::remove(c));
        Running p;
        QCOMPARE(p.RecentMenu().size(), 3);
        p.Frame().Action(ID_FILE_MRU_FILE1 + 2)->trigger();
        QCOMPARE(p.Path(), b);
        QCOMPARE(p.RecentMenu(), (QStringList{"&1 " + dir + "/b&&w.jpg", "&2 " + a, "&3 " + c}));
        p.Frame().Action(ID_FILE_MRU_FILE1 + 2)->trigger();
        QCOMPARE(p.Path(), b);
        QCOMPARE(p.RecentMenu(), (QStringList{"&1 " + dir + "/b&&w.jpg", "&2 " + a}));
    }
};

PV_QTEST_MAIN(CQuillonEditAppQTest)
#include "CQuillonEditAppQTest.moc"
