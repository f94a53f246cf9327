#include "app/boxes/CAnnEdit.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/document/PictureOpenCheck.h"
#include "app/editor/CEVFindDlg.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CDlgInstaller.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/OpenPictureDialog.h"
#include "app/shell/RecentFileList.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "platform/FileNames.h"
#include "platform/Image.h"
#include "platform/QuitOnSignals.h"
#include "platform/Registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/editor/EditorTestPicture.h"
#include "support/CommandStates.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestIsolation.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString ProgramFile() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../app/plumavista");
}

QString MakePicture(const QString& dir, const QString& name) {
    const QString path = dir + "/" + name;
    platform::Image(32, 24, QColor(200, 40, 40)).SaveJpeg(QFile::encodeName(path).toStdString(), 90);
    return path;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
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
struct RunningApp {
    CQuillonEditApp app;
    bool started = false;
    explicit RunningApp(DWORD firstRun = 2, const QStringList& args = {}) {
        WriteSettingDword(setting::FirstRun, firstRun);
        started = app.InitInstance(args);
    }
    ~RunningApp() { app.ExitInstance(); }
    CMainFrame& Frame() const { return *app.MainFrame(); }
    QString Path() const { return app.Document()->PathName(); }
    QStringList RecentMenu() const {
        QStringList texts;
        for (int id = ID_FILE_MRU_FILE1; Frame().Action(id); ++id)
            texts << Frame().Action(id)->text();
        return texts;
    }
};

// Questions of the document (a file that does not open) are answered.
void AnswerPromptsOk() {
    SetPromptHandler([](const PromptRequest&) { return int(IDOK); });
}

// Records the text of every question the document asks, answering OK; afterwards questions are
// answered OK unrecorded.
struct ToldTexts {
    QStringList texts;
    ToldTexts() {
        SetPromptHandler([this](const PromptRequest& request) {
            texts << request.text;
            return int(IDOK);
        });
    }
    ~ToldTexts() { AnswerPromptsOk(); }
};

QStringList TagTexts(CQuillNote& note) {
    QStringList texts;
    for (int i = 0; i < note.GetTagCount(); ++i) {
        TagInfo tag;
        if (note.GetTag(i, tag))
            texts << QString::fromStdString(tag.text);
    }
    return texts;
}

QStringList TagTextsOnDisk(const QString& path) {
    CQuillNote note;
    note.LoadFromFile(QFile::encodeName(path).toStdString(), false);
    return TagTexts(note);
}

// Root reads any file whatever its mode. While this lives the calling thread gives that up, so a
// file without read permission cannot be read here, as for any user.
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        if (::geteuid() != 0) {
            m_ok = true;
            return;
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = m_lowered = ::syscall(SYS_capset, &header, lowered) == 0;
    }
    ~WithoutReadOverride() {
        if (!m_lowered)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        ::syscall(SYS_capset, &header, m_saved);
    }
    bool Ok() const { return m_ok; }

private:
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
    bool m_lowered = false;
};

// Keys pressed as the window system delivers them: to the window, and in it to what has focus.
void TypeOnWindow(QWindow* window, const char* text) {
    for (const char* c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// A user's keys, sent to the window: "type:<text>" types the text; anything else is one key
// with its modifiers ("Insert", "Ctrl+Shift+Tab", "Alt+F").
void PressOnWindow(QWindow* window, const QString& keys) {
    for (const QString& step : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1String("type:"))) {
            TypeOnWindow(window, step.mid(5).toLatin1().constData());
            continue;
        }
        const QKeyCombination key = QKeySequence(step)[0];
        QTest::keyClick(window, key.key(), key.keyboardModifiers());
    }
}

// What the desktop's session manager offers the program at log-out, recorded.
struct SessionStandIn {
    int interactionRequests = 0;
    bool released = false;
    bool cancelled = false;
    bool allowsInteraction() {
        ++interactionRequests;
        return true;
    }
    void release() { released = true; }
    void cancel() { cancelled = true; }
};

// Set in the child process that receives the termination signal.
constexpr const char* kHandOverQuitChild = "PV_HANDOVER_QUIT_CHILD";

// Hands a file over as a second copy does (it leaves at once) and waits until the running copy of
// this process took it.
bool HandOverAndWait(const QString& path) {
    SingleInstance* server = AfxGetApp() ? AfxGetApp()->Instance() : nullptr;
    if (!server)
        return false;
    QSignalSpy taken(server, &SingleInstance::openRequested);
    if (!SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_OPEN_FILE,
                                  QFile::encodeName(path) + '\0', 5000))
        return false;
    return QTest::qWaitFor([&] { return taken.count() == 1; }, 20000);
}

// Hands a request to close over as the installer does and waits until the running copy took it.
bool HandOverCloseAndWait() {
    SingleInstance* server = AfxGetApp() ? AfxGetApp()->Instance() : nullptr;
    if (!server)
        return false;
    QSignalSpy taken(server, &SingleInstance::closeRequested);
    if (!SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_CLOSE, {}, 5000))
        return false;
    return QTest::qWaitFor([&] { return taken.count() == 1; }, 20000);
}

// What a picture handed over is: a JPEG, or one of the files that cannot be opened.
enum class Handed { Jpeg, NotJpeg, Fifo, Folder, Unreadable };

QString MakeHanded(Handed kind, const QString& dir, const QString& name) {
    const QString path = dir + "/" + name;
    switch (kind) {
    case Handed::Jpeg:
        return MakePicture(dir, name);
    case Handed::NotJpeg: {
        QFile text(path);
        if (!text.open(QIODevice::WriteOnly) || text.write("plain words, not a picture") < 0)
            return {};
        return path;
    }
    case Handed::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    case Handed::Folder:
        return QDir().mkdir(path) ? path : QString();
    case Handed::Unreadable:
        MakePicture(dir, name);
        return ::chmod(QFile::encodeName(path).constData(), 0) == 0 ? path : QString();
    }
    return {};
}

} // namespace

class CQuillonEditAppQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InstallEditView();
        InstallEditDocument();
        AnswerPromptsOk();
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
            SingleInstance* server = AfxGetApp() ? AfxGetApp()->Instance() : nullptr;
            QVERIFY(server);
            QSignalSpy taken(server, &SingleInstance::openRequested);
            QProcess second;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("ASAN_OPTIONS", "detect_leaks=0");
            second.setProcessEnvironment(env);
            second.start(ProgramFile(), {picture});
            QVERIFY(second.waitForStarted());
            QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
            handedOver = second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0;
            // The record is taken while the dialog still waits.
            QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, 20000);
            dialog->accept();
        });
        RunningApp p(1);
        QVERIFY(p.started);
        QVERIFY(handedOver);
        QCOMPARE(p.Path(), picture);
        QCOMPARE(p.Frame().windowTitle(), QStringLiteral("handed.jpg - Plumavista"));
    }

    // A second copy hands a file over while the running copy holds a picture with a tag not yet
    // saved. The running copy asks about the changes in a box of its own; whatever the answer and
    // whatever the file, it goes on running, the tag is where the answer put it, and a file that does
    // not open is told as an open from the menu tells it.
    void handOverToAPictureWithChanges_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("problem"); // OpenProblem; None: the file opens
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("another"); // a second picture is handed over while the question waits
        const auto row = [](const char* name, Handed kind, QMessageBox::StandardButton answer,
                            OpenProblem problem, int error = 0, bool another = false) {
            QTest::newRow(name) << int(kind) << int(answer) << int(problem) << error << another;
        };
        row("picture, Cancel", Handed::Jpeg, QMessageBox::Cancel, OpenProblem::None);
        row("picture, Yes", Handed::Jpeg, QMessageBox::Yes, OpenProblem::None);
        row("picture, No", Handed::Jpeg, QMessageBox::No, OpenProblem::None);
        row("not a JPEG, No", Handed::NotJpeg, QMessageBox::No, OpenProblem::NotJpeg);
        row("not a JPEG, Yes", Handed::NotJpeg, QMessageBox::Yes, OpenProblem::NotJpeg);
        row("FIFO, No", Handed::Fifo, QMessageBox::No, OpenProblem::NotRegular);
        row("folder, Yes", Handed::Folder, QMessageBox::Yes, OpenProblem::NotRegular);
        row("unreadable, No", Handed::Unreadable, QMessageBox::No, OpenProblem::Unreadable, EACCES);
        row("picture, Yes, another handed over meanwhile", Handed::Jpeg, QMessageBox::Yes, OpenProblem::None,
            0, true);
    }
    void handOverToAPictureWithChanges() {
        QFETCH(int, kind);
        QFETCH(int, answer);
        QFETCH(int, problem);
        QFETCH(int, error);
        QFETCH(bool, another);
        const QString dir = Scratch("changes");
        // Large enough for a new tag to lie inside it.
        const QString a = dir + "/a.jpg";
        QVERIFY(
            platform::Image(400, 300, QColor(90, 140, 60)).SaveJpeg(QFile::encodeName(a).toStdString(), 90));
        const QString handed = MakeHanded(Handed(kind), dir, "b.jpg");
        QVERIFY(!handed.isEmpty());
        const QString next = another ? MakePicture(dir, "c.jpg") : QString();
        std::optional<WithoutReadOverride> readAsUser;
        if (Handed(kind) == Handed::Unreadable) {
            readAsUser.emplace();
            const int fd = ::open(QFile::encodeName(handed).constData(), O_RDONLY);
            if (fd >= 0)
                ::close(fd);
            if (!readAsUser->Ok() || fd >= 0)
                QSKIP("this process reads files without read permission and cannot give that up");
        }

        RunningApp p;
        QVERIFY(p.started);
        QVERIFY(p.app.OpenDocumentFile(a));
        // A tag typed in place, not saved.
        p.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        p.Frame().Action(ID_ADD_TAG)->trigger();
        CAnnEdit* editor = nullptr;
        for (CAnnEdit* open : g_pEditView->viewport()->findChildren<CAnnEdit*>())
            if (open->isVisible())
                editor = open;
        QVERIFY(editor);
        QTest::keyClicks(editor, "heron");
        QTest::keyClick(editor, Qt::Key_F3);
        CQuillonEditDoc* doc = dynamic_cast<CQuillonEditDoc*>(p.app.Document());
        QVERIFY(doc->IsModified());
        QCOMPARE(TagTexts(doc->m_note), QStringList{"heron"});

        // The real boxes, each with its own event loop, answered as a user does.
        SetPromptHandler({});
        auto answerPrompts = qScopeGuard(AnswerPromptsOk);
        QStringList boxes;
        pvtest::ModalDriver user;
        user.onDialog = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box) {
                boxes << dialog->metaObject()->className();
                if (auto* other = qobject_cast<QDialog*>(dialog))
                    QTimer::singleShot(0, other, [other] { other->reject(); });
                return;
            }
            boxes << box->text();
            QAbstractButton* button = box->button(QMessageBox::StandardButton(answer));
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (!next.isEmpty() && boxes.size() == 1) {
                // Answered once the running copy has taken the next picture, while this box waits.
                QObject::connect(
                    AfxGetApp()->Instance(), &SingleInstance::openRequested, button,
                    [button] { button->click(); }, Qt::SingleShotConnection);
                QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_OPEN_FILE,
                                                 QFile::encodeName(next) + '\0'));
                return;
            }
            button->click();
        };
        QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_OPEN_FILE,
                                         QFile::encodeName(handed) + '\0'));
        const bool opens = OpenProblem(problem) == OpenProblem::None && answer != QMessageBox::Cancel;
        QStringList expected{LoadString(AFX_IDP_ASK_TO_SAVE).replace("%1", "a.jpg")};
        if (OpenProblem(problem) != OpenProblem::None && answer != QMessageBox::Cancel)
            expected << OpenProblemText(handed, {OpenProblem(problem), error});
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), expected.size(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QCOMPARE(boxes, expected);

        // Still running, still taking hand-overs.
        QVERIFY(p.Frame().isVisible());
        QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), 0, {}));
        QCOMPARE(p.Path(), opens ? (another ? next : handed) : a);
        const QStringList saved = answer == QMessageBox::Yes ? QStringList{"heron"} : QStringList{};
        QCOMPARE(TagTextsOnDisk(a), saved);
        if (!opens) {
            // The picture stays with its tag, changed as long as it was not saved.
            QCOMPARE(TagTexts(doc->m_note), QStringList{"heron"});
            QCOMPARE(doc->IsModified(), answer != QMessageBox::Yes);
            doc->SetModifiedFlag(false); // no question at the end of the run
        } else {
            QVERIFY(!doc->IsModified());
            QCOMPARE(TagTexts(doc->m_note), QStringList{});
        }
    }

    // A hand-over comes while a tag is not saved: it waits behind "Save changes?", asked for it or
    // for a command of the user's own. The box is answered with a mouse click; afterwards a Ctrl+N
    // pressed on the main window adds a tag, also when the tag's editor was open as the box came.
    void keysReachTheViewAfterABoxClosedByMouse_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("editing"); // the tag's editor still open when the box comes
        QTest::addColumn<bool>("behind");  // the box is File > Close's; the hand-over comes under it
        QTest::newRow("No, tag typed in") << int(QMessageBox::No) << false << false;
        QTest::newRow("No, tag still in its editor") << int(QMessageBox::No) << true << false;
        QTest::newRow("Yes, tag still in its editor") << int(QMessageBox::Yes) << true << false;
        QTest::newRow("Cancel, tag typed in") << int(QMessageBox::Cancel) << false << false;
        QTest::newRow("behind File > Close, No, tag still in its editor") << int(QMessageBox::No) << true << true;
    }
    void keysReachTheViewAfterABoxClosedByMouse() {
        QFETCH(int, answer);
        QFETCH(bool, editing);
        QFETCH(bool, behind);
        const QString dir = Scratch("focus");
        const QString a = dir + "/a.jpg";
        QVERIFY(
            platform::Image(400, 300, QColor(90, 140, 60)).SaveJpeg(QFile::encodeName(a).toStdString(), 90));
        const QString b = dir + "/b.jpg";
        QVERIFY(
            platform::Image(400, 300, QColor(60, 90, 140)).SaveJpeg(QFile::encodeName(b).toStdString(), 90));
        RunningApp p;
        QVERIFY(p.started);
        QVERIFY(p.app.OpenDocumentFile(a));
        p.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        QTRY_VERIFY(pvtest::KeysArrived(p.Frame(), g_pEditView));
        const auto openEditors = [] {
            int count = 0;
            for (CAnnEdit* open : g_pEditView->viewport()->findChildren<CAnnEdit*>())
                count += open->isVisible() ? 1 : 0;
            return count;
        };
        QTest::keyClick(p.Frame().windowHandle(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(openEditors(), 1);
        TypeOnWindow(p.Frame().windowHandle(), "heron");
        if (!editing)
            QTest::keyClick(p.Frame().windowHandle(), Qt::Key_F3);
        CQuillonEditDoc* doc = dynamic_cast<CQuillonEditDoc*>(p.app.Document());

        SetPromptHandler({});
        auto answerPrompts = qScopeGuard(AnswerPromptsOk);
        QStringList boxes;
        bool handedOver = !behind;
        pvtest::ModalDriver user;
        user.onDialog = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            boxes << box->text();
            if (behind)
                handedOver = HandOverAndWait(b);
            QAbstractButton* button = box->button(QMessageBox::StandardButton(answer));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        if (behind)
            p.Frame().Action(ID_FILE_CLOSE)->trigger();
        else
            QVERIFY(HandOverAndWait(b));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 20000);
        QVERIFY(handedOver);
        QCOMPARE(boxes, QStringList{LoadString(AFX_IDP_ASK_TO_SAVE).replace("%1", "a.jpg")});
        const bool opened = answer != QMessageBox::Cancel;
        QTRY_COMPARE_WITH_TIMEOUT(p.Path(), opened ? b : a, 20000);
        QCOMPARE(TagTextsOnDisk(a), answer == QMessageBox::Yes ? QStringList{"heron"} : QStringList{});

        // The window has the keys back once the box has gone: the frame's (Ctrl+N) and the view's own
        // (Insert), which reach the view only while it, or what is in it, has the focus.
        QTRY_COMPARE(QApplication::activeWindow(), &p.Frame());
        for (const auto& [key, modifier, text] : {std::tuple{Qt::Key_Insert, Qt::NoModifier, "egret"},
                                                  std::tuple{Qt::Key_N, Qt::ControlModifier, "ibis"}}) {
            const int editorsBefore = openEditors();
            QTest::keyClick(p.Frame().windowHandle(), key, modifier);
            QCOMPARE(openEditors(), editorsBefore + 1);
            TypeOnWindow(p.Frame().windowHandle(), text);
            QTest::keyClick(p.Frame().windowHandle(), Qt::Key_F3);
            QVERIFY2(TagTexts(doc->m_note).contains(text), text);
        }
        doc->SetModifiedFlag(false); // no question at the end of the run
    }

    // In edit mode the picture has the keys whenever nothing else was chosen by the user: after the
    // start, after a box or dialog that came while a tag was typed in, after an edit that another
    // command ended, and after Esc in the find box. Each row is followed by Insert and a typed tag,
    // which must land in the picture, and an arrow key, which must move the tag.
    void keysReachThePicture_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("answer"); // to the box or dialog the keys bring: "mouse" or "esc"
        QTest::newRow("start with a picture") << "" << "";
        QTest::newRow("File > Close while typing, Cancel by mouse") << "Ctrl+N type:heron Alt+F C" << "mouse";
        QTest::newRow("File > Close while typing, Esc") << "Ctrl+N type:heron Alt+F C" << "esc";
        QTest::newRow("File > Open while typing, Esc") << "Ctrl+N type:heron Ctrl+O" << "esc";
        QTest::newRow("typing ended by Ctrl+Tab") << "Insert type:heron Ctrl+Tab" << "";
        QTest::newRow("typing ended by Ctrl+Shift+Tab") << "Insert type:heron Ctrl+Shift+Tab" << "";
        QTest::newRow("typing ended by Ctrl+H twice") << "Insert type:heron Ctrl+H Ctrl+H" << "";
        QTest::newRow("F2 on a tag ended by Ctrl+Tab") << "Insert type:heron F3 F2 type:egret Ctrl+Tab" << "";
        QTest::newRow("caption ended by Ctrl+Shift+H") << "Ctrl+Shift+H type:heron Ctrl+Shift+H" << "";
        QTest::newRow("typing ended by Esc") << "Insert type:heron Esc" << "";
        QTest::newRow("typing ended by F3") << "Insert type:heron F3" << "";
        QTest::newRow("typing ended by Ctrl+Return") << "Insert type:heron Ctrl+Return" << "";
        QTest::newRow("find box, Esc") << "Ctrl+F type:q Esc" << "";
    }
    void keysReachThePicture() {
        QFETCH(QString, keys);
        QFETCH(QString, answer);
        const QString a = Scratch("keys") + "/a.jpg";
        QVERIFY(
            platform::Image(400, 300, QColor(90, 140, 60)).SaveJpeg(QFile::encodeName(a).toStdString(), 90));
        RunningApp p(2, {a});
        QVERIFY(p.started);
        QTRY_COMPARE(p.Path(), a); // it decodes while the window shows
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        QWindow* window = p.Frame().windowHandle();
        CQuillonEditDoc* doc = dynamic_cast<CQuillonEditDoc*>(p.app.Document());
        auto unmodified = qScopeGuard([doc] { doc->SetModifiedFlag(false); }); // no question at the end

        SetPromptHandler({});
        auto answerPrompts = qScopeGuard(AnswerPromptsOk);
        int boxes = 0;
        pvtest::ModalDriver user;
        user.onDialog = [&](QWidget* dialog) {
            ++boxes;
            QTRY_COMPARE(QApplication::activeWindow(), dialog); // keys go to the window the user sees
            if (answer == QLatin1String("mouse")) {
                auto* box = qobject_cast<QMessageBox*>(dialog);
                QVERIFY(box);
                QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
            } else {
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            }
        };
        PressOnWindow(window, keys);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(boxes, answer.isEmpty() ? 0 : 1);
        QCOMPARE(p.Path(), a);
        QTRY_VERIFY(pvtest::KeysArrived(p.Frame(), g_pEditView));
        QCOMPARE(pvtest::StatesAFreshDecisionChanges(p.Frame()), QString());

        const int before = int(g_pEditView->m_boxes.size());
        PressOnWindow(window, "Insert type:ibis F3");
        QCOMPARE(int(g_pEditView->m_boxes.size()), before + 1);
        QVERIFY2(TagTexts(doc->m_note).contains("ibis"), qPrintable(TagTexts(doc->m_note).join('|')));
        const int moved = g_pEditView->m_nSelected;
        QVERIFY(moved >= 0);
        const int left = g_pEditView->m_boxes[moved].GetFrameRect().left;
        PressOnWindow(window, "Right");
        QVERIFY(g_pEditView->m_boxes[moved].GetFrameRect().left > left);
        QCOMPARE(pvtest::StatesAFreshDecisionChanges(p.Frame()), QString());
    }

    // While the picture keeps the keys, Paste Image follows the clipboard as another program fills
    // or empties it, with no key pressed in between.
    void pasteImageFollowsTheClipboard() {
        const QString a = Scratch("clip") + "/a.jpg";
        QVERIFY(
            platform::Image(120, 90, QColor(90, 140, 60)).SaveJpeg(QFile::encodeName(a).toStdString(), 90));
        RunningApp p(2, {a});
        QVERIFY(p.started);
        QTRY_COMPARE(p.Path(), a);
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        QTRY_VERIFY(pvtest::KeysArrived(p.Frame(), g_pEditView));
        QClipboard* clipboard = QGuiApplication::clipboard();
        auto emptied = qScopeGuard([clipboard] { clipboard->clear(); });
        clipboard->clear();
        QAction* paste = p.Frame().Action(ID_EDIT_PASTE_IMAGE);
        QTRY_VERIFY(!paste->isEnabled());
        const struct {
            const char* copied;
            std::function<QMimeData*()> make;
            bool enables;
        } copies[] = {
            {"a picture",
             [] {
                 auto* data = new QMimeData;
                 QImage image(8, 8, QImage::Format_RGB32);
                 image.fill(Qt::red);
                 data->setImageData(image);
                 return data;
             },
             true},
            {"words",
             [] {
                 auto* data = new QMimeData;
                 data->setText(QStringLiteral("heron"));
                 return data;
             },
             false},
            {"files",
             [a] {
                 auto* data = new QMimeData;
                 data->setUrls({QUrl::fromLocalFile(a)});
                 return data;
             },
             true},
            {"nothing", [] { return new QMimeData; }, false},
        };
        for (const auto& copy : copies) {
            clipboard->setMimeData(copy.make());
            QTRY_VERIFY2(paste->isEnabled() == copy.enables, copy.copied);
            QVERIFY2(pvtest::KeysArrived(p.Frame(), g_pEditView), copy.copied);
            QCOMPARE(pvtest::StatesAFreshDecisionChanges(p.Frame()), QString());
        }
    }

    // Keys that move while the states are decided (a rule's side effect) are followed by one more
    // decision: the states shown are those of where the keys are.
    void keysMovedDuringADecisionAreDecidedAfter() {
        RunningApp p(2, {QString::fromStdString(edittest::MakeTaggedPicture({"crane"}))});
        QVERIFY(p.started);
        CQuillonEditDoc* doc = dynamic_cast<CQuillonEditDoc*>(p.app.Document());
        QTRY_VERIFY(doc->HasPicture());
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        QTRY_VERIFY(pvtest::KeysArrived(p.Frame(), g_pEditView));
        QGuiApplication::clipboard()->clear();
        QTRY_VERIFY(!p.Frame().Action(ID_EDIT_PASTE_IMAGE)->isEnabled());
        QVERIFY(g_pEditView->FindPanel() && g_pEditView->FindPanel()->isVisible());
        auto* findLine = g_pEditView->FindPanel()->findChild<QLineEdit*>();
        QVERIFY(findLine);
        // after the view's rules, once: the keys go to the find box
        bool moved = false;
        const QMetaObject::Connection mover =
            connect(&p.Frame(), &CMainFrame::updatingCommandStates, this, [&moved, findLine] {
                if (!std::exchange(moved, true))
                    findLine->setFocus();
            });
        p.Frame().UpdateCommandStates();
        disconnect(mover);
        QVERIFY(moved);
        QVERIFY(pvtest::KeysArrived(p.Frame(), findLine));
        QVERIFY(p.Frame().Action(ID_EDIT_PASTE_IMAGE)->isEnabled()); // the picture has not the keys
        QCOMPARE(pvtest::StatesAFreshDecisionChanges(p.Frame()), QString());
    }

    // A command run by its key decides the window's command states once, after it.
    void aKeyCommandDecidesTheStatesOnce() {
        RunningApp p(2, {QString::fromStdString(edittest::MakeTaggedPicture({"crane", "heron", "ibis"}))});
        QVERIFY(p.started);
        CQuillonEditDoc* doc = dynamic_cast<CQuillonEditDoc*>(p.app.Document());
        QTRY_VERIFY(doc->HasPicture());
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        QTRY_VERIFY(pvtest::KeysArrived(p.Frame(), g_pEditView));
        auto unmodified = qScopeGuard([doc] { doc->SetModifiedFlag(false); });
        QWindow* window = p.Frame().windowHandle();
        QSignalSpy passes(&p.Frame(), &CMainFrame::updatingCommandStates);
        // the next tag, the one before, a move of the tag (which changes the document), the mat (a
        // command of the frame's menu)
        for (const char* key : {"Ctrl+Tab", "Ctrl+Shift+Tab", "Right", "Ctrl+Tab", "Ctrl+M"}) {
            passes.clear();
            PressOnWindow(window, QString::fromLatin1(key));
            QVERIFY2(passes.count() == 1, qPrintable(QStringLiteral("%1: %2").arg(key).arg(passes.count())));
        }
        QVERIFY(doc->IsModified()); // the move happened
        QCOMPARE(pvtest::StatesAFreshDecisionChanges(p.Frame()), QString());
    }

    // The desktop session ends (log-out) with a tag not saved: the user is asked as closing the window
    // asks. Cancel cancels the log-out and loses nothing; with nothing unsaved nothing is asked and the
    // log-out goes on at once. The close that ends the session afterwards asks nothing more.
    void logOutAsksAboutUnsavedTags_data() {
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<int>("answer"); // to "Save changes?"
        QTest::newRow("unsaved, Save") << true << int(QMessageBox::Yes);
        QTest::newRow("unsaved, Don't save") << true << int(QMessageBox::No);
        QTest::newRow("unsaved, Cancel") << true << int(QMessageBox::Cancel);
        QTest::newRow("nothing unsaved") << false << int(QMessageBox::NoButton);
    }
    void logOutAsksAboutUnsavedTags() {
        QFETCH(bool, unsaved);
        QFETCH(int, answer);
        const QString a = Scratch("logout") + "/a.jpg";
        QVERIFY(
            platform::Image(400, 300, QColor(90, 140, 60)).SaveJpeg(QFile::encodeName(a).toStdString(), 90));
        RunningApp p;
        QVERIFY(p.started);
        QVERIFY(p.app.OpenDocumentFile(a));
        p.Frame().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        if (unsaved) {
            QTest::keyClick(p.Frame().windowHandle(), Qt::Key_N, Qt::ControlModifier);
            TypeOnWindow(p.Frame().windowHandle(), "heron");
            QTest::keyClick(p.Frame().windowHandle(), Qt::Key_F3);
        }
        CQuillonEditDoc* doc = dynamic_cast<CQuillonEditDoc*>(p.app.Document());
        QCOMPARE(doc->IsModified(), unsaved);

        SetPromptHandler({});
        auto answerPrompts = qScopeGuard(AnswerPromptsOk);
        QStringList boxes;
        pvtest::ModalDriver user;
        user.onDialog = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            boxes << box->text();
            QAbstractButton* button = box->button(QMessageBox::StandardButton(answer));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        SessionStandIn session;
        p.Frame().OnCommitData(session);
        const QString question = LoadString(AFX_IDP_ASK_TO_SAVE).replace("%1", "a.jpg");
        QCOMPARE(boxes, unsaved ? QStringList{question} : QStringList{});
        QCOMPARE(session.interactionRequests, unsaved ? 1 : 0);
        QCOMPARE(session.released, unsaved);
        const bool cancel = answer == QMessageBox::Cancel;
        QCOMPARE(session.cancelled, cancel);
        QCOMPARE(TagTextsOnDisk(a), answer == QMessageBox::Yes ? QStringList{"heron"} : QStringList{});
        QCOMPARE(TagTexts(doc->m_note), unsaved ? QStringList{"heron"} : QStringList{});
        QCOMPARE(doc->IsModified(), cancel);
        if (cancel) {
            doc->SetModifiedFlag(false); // no question at the end of the run
            return;
        }
        // The session's end closes the window: nothing more is asked.
        QVERIFY(p.Frame().close());
        QCOMPARE(boxes.size(), unsaved ? 1 : 0);
    }

    // Hand-overs while the first-run dialog waits are all served once the window is there: none is
    // dropped without a word, and the last one that opens is the picture shown.
    void handOversDuringTheFirstRunDialog_data() {
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<int>("shown"); // index of the picture shown
        QTest::addColumn<QList<int>>("refused");
        QTest::newRow("two pictures")
            << QList<int>{int(Handed::Jpeg), int(Handed::Jpeg)} << 1 << QList<int>{};
        QTest::newRow("a picture, then a text file")
            << QList<int>{int(Handed::Jpeg), int(Handed::NotJpeg)} << 0 << QList<int>{1};
        QTest::newRow("a FIFO, then a picture")
            << QList<int>{int(Handed::Fifo), int(Handed::Jpeg)} << 1 << QList<int>{0};
    }
    void handOversDuringTheFirstRunDialog() {
        QFETCH(QList<int>, kinds);
        QFETCH(int, shown);
        QFETCH(QList<int>, refused);
        const QString dir = Scratch("firstrun");
        QStringList paths;
        for (int i = 0; i < kinds.size(); ++i)
            paths << MakeHanded(Handed(kinds[i]), dir, QStringLiteral("handed%1.jpg").arg(i));
        QVERIFY(!paths.contains(QString()));
        ToldTexts told;
        bool handedOver = false;
        OnNextModal<CDlgInstaller>([&](CDlgInstaller* dialog) {
            handedOver = true;
            for (const QString& path : paths)
                handedOver = handedOver && HandOverAndWait(path);
            dialog->accept();
        });
        RunningApp p(1);
        QVERIFY(p.started);
        QVERIFY(handedOver);
        QCOMPARE(p.Path(), paths[shown]);
        QCOMPARE(p.Frame().windowTitle(), QFileInfo(paths[shown]).fileName() + " - Plumavista");
        QStringList expected;
        for (int i : refused)
            expected << OpenProblemText(paths[i],
                                        CheckPictureType(QFile::encodeName(paths[i]).toStdString()));
        QCOMPARE(told.texts, expected);
    }

    // This copy's own file and the requests that come while the first-run dialog waits are all
    // served once the window is there, in the order they came; a file that does not open is told.
    void ownFileAndRequestsDuringTheFirstRunDialog_data() {
        QTest::addColumn<int>("own");             // Handed kind of this copy's own file; -1: none
        QTest::addColumn<QList<int>>("requests"); // Handed kinds; -1: a request to close
        QTest::addColumn<bool>("runs");           // the program goes on after the start
        QTest::addColumn<int>("shown");           // -1: this copy's own file, else the request's index
        QTest::addColumn<bool>("ownRefused");
        const int jpeg = int(Handed::Jpeg);
        QTest::newRow("a request to close") << -1 << QList<int>{-1} << false << -2 << false;
        QTest::newRow("own picture, then a picture handed over")
            << jpeg << QList<int>{jpeg} << true << 0 << false;
        QTest::newRow("own file not a picture, then a picture handed over")
            << int(Handed::NotJpeg) << QList<int>{jpeg} << true << 0 << true;
        QTest::newRow("own picture, then a request to close")
            << jpeg << QList<int>{-1} << false << -1 << false;
        QTest::newRow("own picture, then a text file handed over")
            << jpeg << QList<int>{int(Handed::NotJpeg)} << true << -1 << false;
    }
    void ownFileAndRequestsDuringTheFirstRunDialog() {
        QFETCH(int, own);
        QFETCH(QList<int>, requests);
        QFETCH(bool, runs);
        QFETCH(int, shown);
        QFETCH(bool, ownRefused);
        const QString dir = Scratch("firstrunown");
        const QString ownPath = own < 0 ? QString() : MakeHanded(Handed(own), dir, "own.jpg");
        QStringList paths;
        for (int i = 0; i < requests.size(); ++i)
            paths << (requests[i] < 0
                          ? QString()
                          : MakeHanded(Handed(requests[i]), dir, QStringLiteral("handed%1.jpg").arg(i)));
        ToldTexts told;
        bool handedOver = false;
        OnNextModal<CDlgInstaller>([&](CDlgInstaller* dialog) {
            handedOver = true;
            for (const QString& path : paths)
                handedOver = handedOver && (path.isEmpty() ? HandOverCloseAndWait() : HandOverAndWait(path));
            dialog->accept();
        });
        RunningApp p(1, ownPath.isEmpty() ? QStringList{} : QStringList{ownPath});
        QVERIFY(handedOver);
        QCOMPARE(p.started, runs);
        QCOMPARE(p.Frame().isVisible(), runs);
        if (shown >= -1)
            QCOMPARE(p.Path(), shown < 0 ? ownPath : paths[shown]);
        // The own file was served first.
        if (!ownPath.isEmpty() && !ownRefused)
            QCOMPARE(p.app.RecentFiles().Paths().last(), ownPath);
        QStringList expected;
        if (ownRefused)
            expected << OpenProblemText(ownPath, CheckPictureType(QFile::encodeName(ownPath).toStdString()));
        for (int i = 0; i < requests.size(); ++i)
            if (requests[i] == int(Handed::NotJpeg))
                expected << OpenProblemText(paths[i],
                                            CheckPictureType(QFile::encodeName(paths[i]).toStdString()));
        QCOMPARE(told.texts, expected);
    }

    // A request to close that cannot wait among the hand-overs (64 already wait under a box) is refused
    // at once, so the uninstaller that sent it does not wait for an answer that would never come.
    void closeRequestThatCannotWaitIsRefusedAtOnce() {
        const QString dir = Scratch("refused");
        RunningApp p;
        QVERIFY(p.started);
        ToldTexts told;
        // Shared with the asking thread, which a failing run leaves behind.
        auto result = std::make_shared<std::atomic<int>>(-1);
        QDialog box(&p.Frame());
        bool handedOver = true;
        OnNextModal<QDialog>([&](QDialog* dialog) {
            const auto closeBox = qScopeGuard([dialog] { dialog->accept(); });
            for (int i = 0; i < 64; ++i)
                handedOver = handedOver && HandOverAndWait(dir + QStringLiteral("/missing%1.jpg").arg(i));
            std::thread([result, name = SingleInstance::ServerName()] {
                result->store(int(SingleInstance::CloseAndWait(name)));
            }).detach();
            QTRY_VERIFY_WITH_TIMEOUT(result->load() >= 0, 20000);
        });
        box.exec();
        QVERIFY(handedOver);
        QCOMPARE(result->load(), int(SingleInstance::CloseResult::Stays));
        QTRY_COMPARE_WITH_TIMEOUT(told.texts.size(), 64, 20000);
        QVERIFY(p.Frame().isVisible());
    }

    // While a box is up, hand-overs wait: at most 64 of them, each path once. The box, not the window
    // beneath it, comes to the front.
    void handOversWaitingUnderABox() {
        const QString dir = Scratch("queue");
        RunningApp p;
        QVERIFY(p.started);
        ToldTexts told;
        QStringList paths; // files that do not exist: each open tells so
        for (int i = 0; i < 80; ++i)
            paths << dir + QStringLiteral("/missing%1.jpg").arg(i);
        QDialog box(&p.Frame());
        QWidget* activeAfterHandOver = nullptr;
        bool handedOver = false;
        OnNextModal<QDialog>([&](QDialog* dialog) {
            handedOver = HandOverAndWait(paths[0]);
            // The box loses the front to the window first, as a click elsewhere would do.
            p.Frame().activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &p.Frame());
            for (int i = 0; i < 3; ++i)
                handedOver = handedOver && HandOverAndWait(paths[0]);
            activeAfterHandOver = QApplication::activeWindow();
            for (const QString& path : paths.mid(1))
                handedOver = handedOver && HandOverAndWait(path);
            QVERIFY(told.texts.isEmpty());
            dialog->accept();
        });
        box.exec();
        QVERIFY(handedOver);
        QCOMPARE(activeAfterHandOver, &box);
        QTRY_VERIFY_WITH_TIMEOUT(!told.texts.isEmpty(), 20000);
        QStringList expected;
        for (const QString& path : paths.mid(0, 64))
            expected << OpenProblemText(path, CheckPictureType(QFile::encodeName(path).toStdString()));
        QCOMPARE(told.texts, expected);
        // Still taking hand-overs afterwards.
        const QString picture = MakePicture(dir, "after.jpg");
        QVERIFY(HandOverAndWait(picture));
        QTRY_COMPARE_WITH_TIMEOUT(p.Path(), picture, 20000);
    }

    // Run in a child process by the case below (the termination signal cannot be taken back): the
    // signal arrives while hand-overs wait under a box; none of them is opened afterwards.
    void handOversWaitingWhenTheProgramEndsChild() {
        if (qEnvironmentVariableIsEmpty(kHandOverQuitChild))
            QSKIP("run by handOversWaitingWhenTheProgramEndsAreDropped");
        const QString dir = Scratch("ending");
        RunningApp p;
        QVERIFY(p.started);
        platform::QuitOnTerminationSignals();
        ToldTexts told;
        QDialog box(&p.Frame());
        bool handedOver = true;
        OnNextModal<QDialog>([&](QDialog* dialog) {
            for (int i = 0; i < 5; ++i)
                handedOver = handedOver && HandOverAndWait(dir + QStringLiteral("/missing%1.jpg").arg(i));
            ::raise(SIGTERM);
            dialog->reject();
        });
        box.exec();
        QVERIFY(handedOver);
        QVERIFY(platform::TerminationRequested());
        // Another record wakes the queue with no box up: what waited is dropped, and it is refused
        QVERIFY(HandOverAndWait(MakePicture(dir, "late.jpg")));
        QCOMPARE(told.texts, QStringList());
        QVERIFY(!p.Path().endsWith(QLatin1String("late.jpg")));
    }

    void handOversWaitingWhenTheProgramEndsAreDropped() {
        if (!qEnvironmentVariableIsEmpty(kHandOverQuitChild))
            QSKIP("the child's own run");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kHandOverQuitChild, "1");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("CQuillonEditAppQTest"),
                     QStringLiteral("handOversWaitingWhenTheProgramEndsChild")});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(-1)); // a child that hangs is ended by the test run's own limit
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("PASS   : CQuillonEditAppQTest::handOversWaitingWhenTheProgramEndsChild")),
                 qPrintable(output));
    }

    void openDialogStartsInThePicturesFolder() {
        const QString first = Scratch("first");
        const QString second = Scratch("second");
        RunningApp p;
        QVERIFY(p.started);
        QVERIFY(p.app.OpenDocumentFile(MakePicture(first, "a.jpg")));
        QString shown;
        auto look = [&](OpenPictureDialog* dialog) {
            shown = dialog->Folder();
            dialog->reject();
        };
        OnNextModal<OpenPictureDialog>(look);
        p.Frame().Action(ID_FILE_OPEN)->trigger();
        QCOMPARE(shown, first);

        QVERIFY(p.app.OpenDocumentFile(MakePicture(second, "b.jpg")));
        OnNextModal<OpenPictureDialog>(look);
        p.Frame().Action(ID_FILE_OPEN)->trigger();
        QCOMPARE(shown, second);

        // With the picture closed, the folder last opened.
        p.Frame().Action(ID_FILE_CLOSE)->trigger();
        QVERIFY(p.Path().isEmpty());
        OnNextModal<OpenPictureDialog>(look);
        p.Frame().Action(ID_FILE_OPEN)->trigger();
        QCOMPARE(shown, second);
    }

    // File > Open lists the folders and pictures by their bytes: a name that is not UTF-8 is listed,
    // entered and opened as it is.
    void openDialogListsEveryName_data() {
        QTest::addColumn<QByteArray>("folder"); // a sub-folder to enter first; empty: none
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("UTF-8 name") << QByteArray() << QByteArray("caf\xC3\xA9.jpg");
        QTest::newRow("Latin-1 name") << QByteArray() << QByteArray("caf\xE9.jpg");
        QTest::newRow("Latin-1 folder and name") << QByteArray("d\xE9j\xE0") << QByteArray("caf\xE9.JPEG");
    }
    void openDialogListsEveryName() {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        const QString dir = Scratch("bytes");
        const QString start = MakePicture(dir, "start.jpg");
        std::string where = platform::PathBytes(dir);
        if (!folder.isEmpty()) {
            where += "/" + folder.toStdString();
            QVERIFY(::mkdir(where.c_str(), 0700) == 0);
        }
        const std::string picture = where + "/" + name.toStdString();
        QVERIFY(platform::Image(32, 24, QColor(20, 90, 200)).SaveJpeg(picture, 90));
        QVERIFY(WriteBytes(where + "/notes.txt", "not listed"));
        RunningApp p;
        QVERIFY(p.started);
        QVERIFY(p.app.OpenDocumentFile(start));
        QStringList listed;
        OnNextModal<OpenPictureDialog>([&](OpenPictureDialog* dialog) {
            const auto pick = [dialog](const QByteArray& bytes) {
                const QString wanted = platform::PathText(bytes.toStdString());
                for (int i = 0; i < dialog->List()->count(); ++i)
                    if (dialog->List()->item(i)->data(Qt::UserRole).toString() == wanted)
                        return dialog->List()->item(i);
                return static_cast<QListWidgetItem*>(nullptr);
            };
            if (!folder.isEmpty()) {
                QListWidgetItem* sub = pick(folder);
                QVERIFY(sub);
                dialog->List()->setCurrentItem(sub);
                QTest::keyClick(dialog->List(), Qt::Key_Return);
            }
            for (int i = 0; i < dialog->List()->count(); ++i)
                listed << dialog->List()->item(i)->data(Qt::UserRole).toString();
            QListWidgetItem* item = pick(name);
            QVERIFY(item);
            dialog->List()->setCurrentItem(item);
            // With PV_SCREENSHOT set, the dialog is saved there as a PNG.
            if (const QByteArray shot = qgetenv("PV_SCREENSHOT"); !shot.isEmpty())
                QVERIFY(dialog->grab().save(QString::fromLocal8Bit(shot)));
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        });
        p.Frame().Action(ID_FILE_OPEN)->trigger();
        QStringList expected{"..", platform::PathText(name.toStdString())};
        if (folder.isEmpty())
            expected << "start.jpg";
        std::sort(expected.begin() + 1, expected.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(listed, expected);
        QCOMPARE(p.Path(), platform::PathText(picture));
        QCOMPARE(platform::PathBytes(p.Path()), picture);
    }

    // File > Open's path line takes what is typed or pasted: a picture opens, a folder is shown
    // (and a picture is then chosen from its list), a path that leads nowhere is told and the
    // dialog stays. Paths are full, from the folder shown, or from the home folder. The line has the
    // focus as the dialog opens; Tab leads on to the list.
    void openDialogPathLine_data() {
        QTest::addColumn<QString>("typed");    // "<dir>" stands for the scratch folder
        QTest::addColumn<QString>("opened");   // the picture that ends up open; empty: none
        QTest::addColumn<QString>("shown");    // the folder the dialog shows after the path; empty: closed
        // false: typed into the line, focused by hand; true: the dialog is opened with Ctrl+O and every
        // key goes to its window, to whatever has the focus
        QTest::addColumn<bool>("byKeys");
        QTest::addColumn<QKeySequence>("first"); // pressed on the window before the path is typed
        const QKeySequence none;
        QTest::newRow("full path of a picture") << "<dir>/sub/deep.jpg" << "<dir>/sub/deep.jpg" << "" << false
                                                << none;
        QTest::newRow("picture from the folder shown")
            << "../sub/deep.jpg" << "<dir>/sub/deep.jpg" << "" << false << none;
        QTest::newRow("picture from home") << "~/home pic.jpg" << "~/home pic.jpg" << "" << false << none;
        QTest::newRow("spaces around a pasted path")
            << "  ../sub/deep.jpg " << "<dir>/sub/deep.jpg" << "" << false << none;
        QTest::newRow("full path of a folder") << "<dir>/sub/" << "" << "<dir>/sub" << false << none;
        QTest::newRow("folder from the folder shown") << "../sub" << "" << "<dir>/sub" << false << none;
        QTest::newRow("the folder above") << ".." << "" << "<dir>" << false << none;
        QTest::newRow("home") << "~" << "" << "~" << false << none;
        QTest::newRow("nothing there") << "missing.jpg" << "" << "<dir>/start" << false << none;
        QTest::newRow("typed as the dialog opens")
            << "<dir>/sub/deep.jpg" << "<dir>/sub/deep.jpg" << "" << true << none;
        QTest::newRow("Tab to the list, Down, Return")
            << "" << "<dir>/start/next.jpg" << "" << true << QKeySequence(Qt::Key_Tab, Qt::Key_Down);
    }
    void openDialogPathLine() {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QFETCH(QString, shown);
        QFETCH(bool, byKeys);
        QFETCH(QKeySequence, first);
        const QString dir = Scratch("pathline");
        const auto expand = [&dir](QString path) {
            path.replace(QLatin1String("<dir>"), dir);
            if (path.startsWith(QLatin1Char('~')))
                path = QDir::homePath() + path.mid(1);
            return path;
        };
        QVERIFY(QDir().mkpath(dir + "/start") && QDir().mkpath(dir + "/sub"));
        const QString start = MakePicture(dir + "/start", "start.jpg");
        MakePicture(dir + "/start", "next.jpg");
        MakePicture(dir + "/sub", "deep.jpg");
        MakePicture(QDir::homePath(), "home pic.jpg");
        RunningApp p;
        QVERIFY(p.started);
        QVERIFY(p.app.OpenDocumentFile(start));
        if (byKeys) {
            p.Frame().activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&p.Frame()));
        }
        ToldTexts told;
        QString folderAfter;
        QString picked = start; // what the list opens after the path, when it shows a picture
        bool stayed = false;
        // polled, not queued: the Ctrl key alone runs the events queued before the O
        pvtest::ModalDriver user;
        user.onDialog = [&](QWidget* modal) {
            auto* dialog = qobject_cast<OpenPictureDialog*>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->Folder(), dir + "/start");
            QLineEdit* line = dialog->PathLine();
            QVERIFY(line && line->isVisible());
            typed.replace(QLatin1String("<dir>"), dir);
            if (byKeys) {
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                QWindow* window = dialog->windowHandle();
                for (int i = 0; i < first.count(); ++i)
                    QTest::keyClick(window, first[i].key(), first[i].keyboardModifiers());
                TypeOnWindow(window, typed.toUtf8().constData());
                QTest::keyClick(window, Qt::Key_Return);
            } else {
                line->setFocus();
                QTest::keyClicks(line, typed);
                if (QTest::currentDataTag() == QByteArray("picture from the folder shown"))
                    pvtest::Screenshot(dialog, "open-dialog-path.png");
                QTest::keyClick(line, Qt::Key_Return);
            }
            if (!dialog->isVisible())
                return;
            stayed = true;
            folderAfter = dialog->Folder();
            // the line is ready for the next path; the list still opens what it shows
            QVERIFY(line->text().isEmpty() || line->hasSelectedText());
            QListWidgetItem* last = dialog->List()->item(dialog->List()->count() - 1);
            if (last->text().endsWith(QLatin1Char('/')) || last->text() == QLatin1String("..")) {
                dialog->reject();
                return;
            }
            picked = folderAfter + "/" + last->data(Qt::UserRole).toString();
            dialog->List()->setCurrentItem(last);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
        };
        if (byKeys)
            QTest::keyClick(p.Frame().windowHandle(), Qt::Key_O, Qt::ControlModifier);
        else
            p.Frame().Action(ID_FILE_OPEN)->trigger();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (shown.isEmpty()) {
            QVERIFY(!stayed);
            QCOMPARE(p.Path(), expand(opened));
            QVERIFY(told.texts.isEmpty());
            return;
        }
        QVERIFY(stayed);
        QCOMPARE(folderAfter, QDir::cleanPath(expand(shown)));
        const bool missing = QTest::currentDataTag() == QByteArray("nothing there");
        QCOMPARE(told.texts, missing ? QStringList{LoadString(IDS_OPEN_PATH_MISSING).arg("missing.jpg")}
                                     : QStringList{});
        QCOMPARE(p.Path(), picked);
    }

    void recentFilesAreListedOpenedAndKept() {
        const QString dir = Scratch("recent");
        const QString a = MakePicture(dir, "a.jpg");
        const QString b = MakePicture(dir, "b&w.jpg");
        const QString c = MakePicture(dir, "c.jpg");
        {
            RunningApp p;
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
        RunningApp p;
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
