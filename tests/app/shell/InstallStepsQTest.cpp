/*
 * Tests the install-related steps: the desktop entry the installer writes and how it quotes the
 * program path, the first-run counter, the first-run dialog and the answers it saves, and the
 * uninstall. The uninstall removes the entry, asks about the data folder, and first asks any
 * running copy to close. Several cases start the built program as a separate process. One case
 * starts this test binary again as a child that plays a running copy with an unsaved tag. The
 * parent talks to that child through environment variables and a ready line on the child's output,
 * and passes it the HOME and XDG folders so both processes work in the same folders.
 */
#include "app/boxes/CAnnEdit.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CDlgInstaller.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/InstallSteps.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StringTable.h"
#include "platform/Image.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "support/ModalDriver.h"
#include "support/TestIsolation.h"

#include <cstdio>

namespace {

// The built program is looked for one folder up from the test binary, in app/;
// installerStepWritesTheDesktopEntry checks that it is executable before using it.
QString Program() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../app/plumavista");
}

// Missing parent folders are created first, so nested paths such as thumbs/0000001i.tb can be
// written into a fresh data folder. QVERIFY returns only from this helper, so a failed open
// records the failure but the caller goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Set in the child process that plays the running copy: its answers to "Save changes?", in order.
constexpr const char* kCopyAnswers = "PV_UNINSTALL_COPY_ANSWERS";
// Also set in the child: the JPEG it opens and keeps the unsaved tag on.
constexpr const char* kCopyPicture = "PV_UNINSTALL_COPY_PICTURE";
// The line the child writes once it holds its unsaved tag and takes requests.
constexpr const char* kCopyReady = "pv-uninstall-copy-ready";
// The folders the child shares with this process (its own main gave it folders of its own).
const char* const kSharedFolders[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                      "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR"};

// Name under which the parent passes one shared folder: for example, HOME travels as
// PV_PARENT_HOME and the child copies it back into HOME.
QByteArray ParentFolderVariable(const char* name) {
    return QByteArray("PV_PARENT_") + name;
}

// True once the process has ended (a zombie not yet reaped counts: it holds no file any more).
bool ProcessHasEnded(qint64 pid) {
    // Reads the Linux /proc stat line, and a missing file means the process is gone. The state
    // letter follows the last ')' and one space, because the command name in parentheses may
    // itself contain ')'. For '1234 (plumavista) Z ...', close + 2 points at 'Z'.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // A line too short to hold a state letter after the name is taken as ended.
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

// Loads the picture's saved note and returns each tag text in order. When GetTagCount is 0 the
// list stays empty, which the uninstall test expects when the copy's answer was No.
QStringList TagsSavedIn(const QString& path) {
    CQuillNote note;
    note.LoadFromFile(QFile::encodeName(path).toStdString(), false);
    QStringList texts;
    for (int i = 0; i < note.GetTagCount(); ++i) {
        TagInfo tag;
        // Tags that GetTag fails to read are left out, not added as empty text.
        if (note.GetTag(i, tag))
            texts << QString::fromStdString(tag.text);
    }
    return texts;
}

} // namespace

// The slots share the settings and folders set up by the test main, so cases write the FirstRun
// value they need before acting. Cases that keep a data folder remove it with DeleteTreeNoFollow
// at the end.
class InstallStepsQTest : public QObject {
    Q_OBJECT
private slots:
    void installerStepWritesTheDesktopEntry() {
        QVERIFY2(QFileInfo(Program()).isExecutable(), "build the plumavista target first");
        // FirstRun 0 means never started; besides writing the entry, the /fp run must move it to
        // 1, which is checked below.
        WriteSettingDword(setting::FirstRun, 0);
        QProcess run;
        run.start(Program(), {"/fp"});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 0);

        const QString entry = DesktopEntryPath();
        // The entry must land under the user's own data location.
        QVERIFY(entry.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains("MimeType=image/jpeg;"));
        QVERIFY(text.contains("Name=Edit with Plumavista"));
        QCOMPARE(ReadSettingDword(setting::FirstRun), 1u);
        // Never made the default handler.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(!QFileInfo::exists(config + "/mimeapps.list"));
        // mimeapps.list is looked for both in the config folder and beside the entry.
        QVERIFY(!QFileInfo::exists(QFileInfo(entry).absolutePath() + "/mimeapps.list"));

        // The syntax check is optional here: without desktop-file-validate it is skipped, and with
        // it any complaint fails the case and shows the validator's output.
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validator.isEmpty()) {
            QProcess check;
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(validator, {entry});
            QVERIFY(check.waitForFinished(30000));
            QVERIFY2(check.exitCode() == 0, check.readAll().constData());
        }
    }

    void reinstallationMarksAFirstRunOfItsOwn() {
        // A counter of 2 stands for a finished earlier first run. The installer's last step
        // restarts it at 11; AdvanceFirstRun then returns 11 and stores 12, just as a first
        // install goes from 1 to 2.
        WriteSettingDword(setting::FirstRun, 2);
        RunInstallerLastStep(Program(), {});
        QCOMPARE(ReadSettingDword(setting::FirstRun), 11u);
        QCOMPARE(AdvanceFirstRun(), 11u);
        QCOMPARE(ReadSettingDword(setting::FirstRun), 12u);
    }

    // AdvanceFirstRun is expected to return the stored value unchanged and to move only 0, 1 and
    // 11 on by one; other values such as 2 or 3 are kept.
    void firstRunCounter_data() {
        QTest::addColumn<uint>("before");
        QTest::addColumn<uint>("after");
        QTest::newRow("never started") << 0u << 1u;
        QTest::newRow("installed") << 1u << 2u;
        QTest::newRow("reinstalled") << 11u << 12u;
        QTest::newRow("odd stays") << 3u << 3u;
        QTest::newRow("even stays") << 2u << 2u;
    }
    void firstRunCounter() {
        QFETCH(uint, before);
        WriteSettingDword(setting::FirstRun, before);
        QCOMPARE(AdvanceFirstRun(), DWORD(before));
        QTEST(uint(ReadSettingDword(setting::FirstRun)), "after");
    }

    // The path is put in double quotes every time. A dollar sign or double quote gets a backslash
    // that is itself escaped: two backslashes in the file, four in this C++ literal. A % is
    // doubled so it is not read as a field code like %f.
    void programPathsAreQuotedForTheDesktopEntry_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/pv/plumavista"
                               << "Exec=\"/opt/pv/plumavista\" %f";
        QTest::newRow("blank") << "/opt/my pv/plumavista"
                               << "Exec=\"/opt/my pv/plumavista\" %f";
        QTest::newRow("dollar and quote") << "/opt/$x\"/pv"
                                          << "Exec=\"/opt/\\\\$x\\\\\"/pv\" %f";
        QTest::newRow("percent") << "/opt/100%/pv"
                                 << "Exec=\"/opt/100%%/pv\" %f";
    }
    void programPathsAreQuotedForTheDesktopEntry() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const QStringList lines = DesktopEntryText(program).split('\n');
        // Each expected Exec line must appear exactly twice: in the main group and in the edit
        // action.
        QCOMPARE(lines.count(exec), 2);
    }

    void uninstallRemovesTheEntryAndAsksAboutTheData_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps the data folder") << false;
        // Links inside the data folder point to a scratch folder outside it. Deleting the data
        // must remove the links themselves and leave keep.jpg with its 7 bytes.
        QTest::newRow("yes deletes it, not what a link points to") << true;
    }
    void uninstallRemovesTheEntryAndAsksAboutTheData() {
        QFETCH(bool, yes);
        // Registers the entry and creates the data folder, so the uninstall has something to
        // remove.
        QVERIFY(RegisterEditVerbs(Program()));
        QCOMPARE(PrepareDataFolder(), 1);
        const QString data = AppDataFolder();
        WriteFile(data + "Plumavista.db", "index");
        WriteFile(data + "thumbs/0000001i.tb", "thumb");
        const QString outside = QString::fromStdString(pvtest::MakeScratchDir("outside"));
        WriteFile(outside + "/keep.jpg", "picture");
        // One link to a folder and one to a file, so both kinds of target are covered.
        QVERIFY(QFile::link(outside, data + "linked"));
        QVERIFY(QFile::link(outside + "/keep.jpg", data + "thumbs/linked.jpg"));

        bool asked = false;
        // The first callback, the notice about a running copy, is empty because nothing runs. The
        // second callback is the question about the data folder and answers with the row's value.
        RunUninstall({}, [&] {
            asked = true;
            return yes;
        });
        QVERIFY(asked);
        QVERIFY(!QFileInfo::exists(DesktopEntryPath()));
        QCOMPARE(QFileInfo::exists(data + "Plumavista.db"), !yes);
        QCOMPARE(QFileInfo::exists(data), !yes);
        QVERIFY(QFileInfo::exists(outside + "/keep.jpg"));
        // 7 is the length of "picture", so the file was neither removed nor truncated through the
        // link.
        QCOMPARE(QFile(outside + "/keep.jpg").size(), qint64(7));
        if (yes)
            QVERIFY(RemoveDataFolder() == 1); // nothing left to remove is no failure
        // Removes the folder the "no" row keeps, so the next case starts without it.
        DeleteTreeNoFollow(data);
    }

    void dataFolderThatIsALinkLosesOnlyTheLink() {
        const QString data = AppDataFolder();
        DeleteTreeNoFollow(data);
        const QString outside = QString::fromStdString(pvtest::MakeScratchDir("real-data"));
        WriteFile(outside + "/Plumavista.db", "index");
        // AppDataFolder ends in a slash, so chopped(1) is the folder's own path. Its parent is
        // created, and the folder itself is made a link to the scratch folder.
        QDir().mkpath(QFileInfo(data.chopped(1)).absolutePath());
        QVERIFY(QFile::link(outside, data.chopped(1)));
        // RemoveDataFolder reports 1 here too: the link goes, while the database it pointed at
        // remains.
        QCOMPARE(RemoveDataFolder(), 1);
        QVERIFY(!QFileInfo(data.chopped(1)).isSymLink());
        QVERIFY(QFileInfo::exists(outside + "/Plumavista.db"));
    }

    // BalloonStartFile swaps start.jpg for startb.jpg in the same folder and writes the extension
    // in lower case, so '/Opt/PV/start.JPG' gives '/Opt/PV/startb.jpg'. Any other name, and a bare
    // 'start.jpg' without a folder, comes back unchanged.
    void balloonStartPicture_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("balloon");
        QTest::newRow("start.jpg") << "/opt/pv/start.jpg"
                                   << "/opt/pv/startb.jpg";
        QTest::newRow("upper-case extension keeps the folder") << "/Opt/PV/start.JPG"
                                                               << "/Opt/PV/startb.jpg";
        QTest::newRow("other picture") << "/opt/pv/a.jpg"
                                       << "/opt/pv/a.jpg";
        QTest::newRow("at the start") << "start.jpg"
                                      << "start.jpg";
    }
    void balloonStartPicture() {
        QFETCH(QString, file);
        QTEST(BalloonStartFile(file), "balloon");
    }

    void firstRunKeepsTheAnswers_data() {
        QTest::addColumn<bool>("balloons");
        QTest::addColumn<bool>("checkVersion");
        QTest::newRow("classic, check") << false << true;
        QTest::newRow("balloons, no check") << true << false;
    }
    void firstRunKeepsTheAnswers() {
        QFETCH(bool, balloons);
        QFETCH(bool, checkVersion);
        // The start file is preset to the classic start picture, so the balloons row can see it
        // switched to startb.jpg.
        WriteSettingString(setting::File, "/opt/pv/start.jpg");
        // The callback gives the first-run question its answers, as a FirstRunChoice of balloons
        // and version check.
        RunFirstRun(Program(), [&] { return FirstRunChoice{balloons, checkVersion}; });
        QCOMPARE(ReadSettingDword(setting::ShowTagAsEllipse), balloons ? 1u : 0u);
        QCOMPARE(ReadSettingDword(setting::CheckVersion), checkVersion ? 1u : 0u);
        QCOMPARE(ReadSettingString(setting::File),
                 balloons ? QString("/opt/pv/startb.jpg") : QString("/opt/pv/start.jpg"));
        // Besides keeping the answers, the first run creates the thumbs folder and the desktop
        // entry.
        QVERIFY(QFileInfo(AppDataFolder() + "thumbs").isDir());
        QVERIFY(QFileInfo::exists(DesktopEntryPath()));
    }

    void uninstallAsksARunningCopyToClose() {
        // FirstRun 2 marks the first-run question as answered before, so the started copy begins
        // normally.
        WriteSettingDword(setting::FirstRun, 2);
        QProcess running;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Appends to any ASAN_OPTIONS already set, so the child keeps its other options and only
        // leak checks are off.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        running.setProcessEnvironment(env);
        running.start(Program(), {});
        QVERIFY(running.waitForStarted());
        bool listening = false;
        // Polls for up to 300 × 50 ms, about 15 s. The hand-over with command 0 is used here only
        // to see whether the copy answers on its single-instance server.
        for (int i = 0; i < 300 && !listening; ++i) {
            listening = SingleInstance::HandOver(SingleInstance::ServerName(), 0, {});
            if (!listening)
                QTest::qWait(50);
        }
        QVERIFY(listening);

        int notices = 0;
        // The copy has nothing unsaved, so it closes on request. Exactly one notice about the
        // running copy is expected, and the data question is answered no.
        RunUninstall([&] { ++notices; }, [] { return false; });
        QCOMPARE(notices, 1);
        QVERIFY(running.waitForFinished(30000));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);

        // The counter is reset for a second run after the copy has exited.
        notices = 0;
        RunUninstall([&] { ++notices; }, [] { return false; });
        QCOMPARE(notices, 0); // nothing running: no notice
    }

    // Run in a child process by the case below: a running copy holding a picture with a tag not yet
    // saved, answering each "Save changes?" box with the next answer of its list, by a mouse click.
    void runningCopyWithAnUnsavedTagChild() {
        // Only the parent sets the answers, so in a plain test run this case is skipped.
        if (qEnvironmentVariableIsEmpty(kCopyAnswers))
            QSKIP("run by uninstallWaitsForTheRunningCopy");
        // Takes over the parent's folders, so settings, data and the single-instance server are
        // the ones the uninstall uses.
        for (const char* name : kSharedFolders)
            qputenv(name, qgetenv(ParentFolderVariable(name).constData()));
        QStringList answers = qEnvironmentVariable(kCopyAnswers).split(',');
        // One box is expected per answer. With 'Cancel,No', the uninstall's close request is
        // cancelled and a later close is answered No.
        const int expectedBoxes = int(answers.size());
        InstallEditView();
        InstallEditDocument();
        CQuillonEditApp app;
        // ExitInstance runs on every way out, including a failed QVERIFY below.
        const auto exit = qScopeGuard([&] { app.ExitInstance(); });
        QVERIFY(app.InitInstance({}));
        QVERIFY(app.OpenDocumentFile(qEnvironmentVariable(kCopyPicture)));
        CMainFrame& frame = *app.MainFrame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // Adding a tag opens a CAnnEdit on the edit view's viewport, and the visible one is taken
        // as the new tag's editor.
        frame.Action(ID_ADD_TAG)->trigger();
        CAnnEdit* editor = nullptr;
        for (CAnnEdit* open : g_pEditView->viewport()->findChildren<CAnnEdit*>())
            if (open->isVisible())
                editor = open;
        QVERIFY(editor);
        QTest::keyClicks(editor, "heron");
        // Typing the text and pressing F3 must leave the document modified, which is the unsaved
        // state the uninstall has to handle.
        QTest::keyClick(editor, Qt::Key_F3);
        QVERIFY(app.Document()->IsModified());

        QStringList boxes;
        pvtest::ModalDriver user;
        // Each modal dialog is recorded by its text, or by its class name when it is not a message
        // box, so the final compare also catches unexpected dialogs. A box gets the next answer by
        // a real mouse click; boxes beyond the list are left open.
        user.onDialog = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            boxes << (box ? box->text() : QString::fromLatin1(dialog->metaObject()->className()));
            if (!box || answers.isEmpty())
                return;
            const QString answer = answers.takeFirst();
            QAbstractButton* button = box->button(answer == "Yes"  ? QMessageBox::Yes
                                                  : answer == "No" ? QMessageBox::No
                                                                   : QMessageBox::Cancel);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        // The ready line tells the parent it may start the uninstall. The flush is needed because
        // stdout to a pipe is buffered.
        std::printf("%s\n", kCopyReady);
        std::fflush(stdout);
        // As the program's own loop: until a close request closes the window.
        while (frame.isVisible())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Every box must have been the save question naming copy.jpg, once per answer.
        QCOMPARE(boxes, QStringList(expectedBoxes, LoadString(AFX_IDP_ASK_TO_SAVE).replace("%1", "copy.jpg")));
    }

    // "/u" while a copy runs with a tag not yet saved: the copy asks about it; the uninstall waits
    // until the copy has ended before it asks about the data folder, and when the copy stays open
    // (Cancel) it says so and removes nothing.
    void uninstallWaitsForTheRunningCopy_data() {
        QTest::addColumn<QString>("answers"); // of the copy, to each "Save changes?"
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("saved");
        // Each row gives the copy's answers, whether the copy ends, and whether the tag reaches
        // the file.
        QTest::newRow("Cancel: the copy stays, nothing is removed") << "Cancel,No" << false << false;
        QTest::newRow("Yes: the tag is saved, then the data folder goes") << "Yes" << true << true;
        QTest::newRow("No: the tag is dropped, then the data folder goes") << "No" << true << false;
    }
    void uninstallWaitsForTheRunningCopy() {
        // The child runs with the answers variable set, and this guard keeps it from starting a
        // nested uninstall there.
        if (!qEnvironmentVariableIsEmpty(kCopyAnswers))
            QSKIP("the child's own run");
        QFETCH(QString, answers);
        QFETCH(bool, ends);
        QFETCH(bool, saved);
        WriteSettingDword(setting::FirstRun, 2);
        WriteSettingDword(setting::State, 0);
        WriteSettingString(setting::File, "");
        QVERIFY(RegisterEditVerbs(Program()));
        QCOMPARE(PrepareDataFolder(), 1);
        const QString data = AppDataFolder();
        WriteFile(data + "albums.db", "albums");
        const QString picture = QString::fromStdString(pvtest::MakeScratchDir("copy")) + "/copy.jpg";
        // A real 400×300 JPEG at quality 90, named copy.jpg, the name the save question shows.
        QVERIFY(platform::Image(400, 300, QColor(90, 140, 60)).SaveJpeg(QFile::encodeName(picture).toStdString(), 90));

        QProcess copy;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kCopyAnswers, answers);
        env.insert(kCopyPicture, picture);
        // The shared folders go under PV_PARENT_ names, which the child copies back into the plain
        // names.
        for (const char* name : kSharedFolders)
            env.insert(QString::fromLatin1(ParentFolderVariable(name)), qEnvironmentVariable(name));
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        // The child is this test binary, run with only the named case.
        copy.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("InstallStepsQTest"), QStringLiteral("runningCopyWithAnUnsavedTagChild")});
        QVERIFY(copy.waitForStarted());
        QByteArray output;
        // A child that hangs is ended by the test run's own limit.
        while (!output.contains(kCopyReady) && copy.waitForReadyRead(-1))
            output += copy.readAll();
        QVERIFY2(output.contains(kCopyReady), output.constData());

        int notices = 0;
        int stays = 0;
        bool asked = false;
        bool endedWhenAsked = false;
        // Three callbacks: the notice about the running copy; the data-folder question, which
        // records whether the copy had already ended when asked; and the notice that the copy
        // stays open.
        const bool done = RunUninstall([&] { ++notices; },
                                       [&] {
                                           asked = true;
                                           endedWhenAsked = ProcessHasEnded(copy.processId());
                                           return true;
                                       },
                                       [&] { ++stays; });
        QCOMPARE(notices, 1);
        // With Cancel, the uninstall returns false, reports the staying copy once, never asks
        // about the data, and leaves albums.db and the entry in place.
        QCOMPARE(done, ends);
        QCOMPARE(stays, ends ? 0 : 1);
        QCOMPARE(asked, ends);
        QCOMPARE(endedWhenAsked, ends);
        QCOMPARE(QFileInfo::exists(data + "albums.db"), !ends);
        QCOMPARE(QFileInfo::exists(DesktopEntryPath()), !ends);
        if (!ends) {
            // The copy still takes requests; the next close is answered No and ends it.
            QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_CLOSE, {}));
        }
        // No time limit here either; the copy exits after its last box is answered.
        QVERIFY(copy.waitForFinished(-1));
        output += copy.readAll();
        QVERIFY2(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0, output.constData());
        // The child's own checks must have passed, as seen in its merged output.
        QVERIFY2(output.contains("PASS   : InstallStepsQTest::runningCopyWithAnUnsavedTagChild"), output.constData());
        // Yes saves the tag text 'heron' into the picture. No, and the later No of the Cancel row,
        // leave the picture with no tag.
        QCOMPARE(TagsSavedIn(picture), saved ? QStringList{"heron"} : QStringList());
        DeleteTreeNoFollow(data);
    }

    void installerDialogKeepsTheLastClickOnEscape_data() {
        QTest::addColumn<bool>("clickBalloons");
        QTest::addColumn<bool>("untickCheck");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("balloons");
        QTest::addColumn<bool>("checkVersion");
        // The defaults are Classic and the version check ticked. The last row clicks and then
        // presses Escape, and expects the clicked values kept although the dialog is rejected.
        QTest::newRow("defaults") << false << false << true << false << true;
        QTest::newRow("balloons, no check") << true << true << true << true << false;
        QTest::newRow("escape keeps the click, not the box") << true << true << false << true << true;
    }
    void installerDialogKeepsTheLastClickOnEscape() {
        QFETCH(bool, clickBalloons);
        QFETCH(bool, untickCheck);
        QFETCH(bool, accept);
        CDlgInstaller dialog;
        // Runs once exec has started the dialog's loop, so clicks and keys reach the shown dialog.
        QTimer::singleShot(0, &dialog, [&] {
            QTRY_VERIFY(dialog.isVisible());
            QVERIFY(dialog.Classic()->isChecked());
            QVERIFY(dialog.CheckVersion()->isChecked());
            if (clickBalloons)
                dialog.Balloons()->click();
            if (untickCheck)
                dialog.CheckVersion()->click();
            if (accept)
                dialog.accept();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        dialog.exec();
        // m_bBalloons and m_bCheckVersion are read after exec returns, whichever way the dialog
        // closed.
        QTEST(dialog.m_bBalloons, "balloons");
        QTEST(dialog.m_bCheckVersion, "checkVersion");
    }
};

PV_QTEST_MAIN(InstallStepsQTest)
#include "InstallStepsQTest.moc"
