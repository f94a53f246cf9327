#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "index/CFilesDB.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "support/TestIsolation.h"

#include <csignal>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString CopyProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../app/plumavista");
}

// True once a copy answers on the socket (polling, the program needs a moment to start).
bool WaitForListener() {
    for (int i = 0; i < 300; ++i) {
        if (SingleInstance::HandOver(SingleInstance::ServerName(), 0, {}))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void StartCopy(QProcess& process, const QStringList& args = {}, const QString& program = CopyProgram()) {
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // What the copies leak at exit is not this test's business; the leak checker would turn it into
    // an exit code.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
    process.setProcessEnvironment(env);
    process.start(program, args);
    QVERIFY(process.waitForStarted());
}

void CloseCopy(QProcess& process) {
    QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_CLOSE, {}));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QString MakeJpeg(const QString& name) {
    const QString path = QString::fromStdString(pvtest::MakeScratchDir("pictures")) + QLatin1Char('/') + name;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(path, "JPEG");
    return path;
}

// The user another person's processes run as.
constexpr uid_t kOtherUser = 65534;

// In a forked child: from now on this process runs as the other user. Raw system calls, as the child
// of a process with threads must keep to them.
bool BecomeOtherUser() {
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
           ::syscall(SYS_setresgid, kOtherUser, kOtherUser, kOtherUser) == 0 &&
           ::syscall(SYS_setresuid, kOtherUser, kOtherUser, kOtherUser) == 0;
}

bool FillAddress(sockaddr_un& address, const QByteArray& path) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// A socket another user listens on at path (bound here, listening as that user, so that is who a
// client finds at the other end). It counts what it receives; the count is read at the end.
class OtherUsersListener {
public:
    explicit OtherUsersListener(const QString& path) {
        int counts[2];
        if (::pipe2(counts, O_CLOEXEC) != 0)
            return;
        sockaddr_un address;
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || !FillAddress(address, QFile::encodeName(path)) ||
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(QFile::encodeName(path).constData(), 0777) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(counts[0]);
            if (!BecomeOtherUser() || ::listen(listener, 16) != 0)
                ::_exit(1);
            if (::write(counts[1], "L", 1) != 1) // listening
                ::_exit(1);
            for (;;) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client < 0)
                    continue;
                char buffer[512];
                ssize_t n;
                while ((n = ::read(client, buffer, sizeof buffer)) > 0)
                    if (::write(counts[1], "B", 1) != 1) // a read with bytes in it
                        ::_exit(1);
                ::close(client);
            }
        }
        ::close(counts[1]);
        ::close(listener);
        m_counts = counts[0];
        char ready = 0;
        m_ok = m_pid > 0 && ::read(m_counts, &ready, 1) == 1 && ready == 'L';
    }
    ~OtherUsersListener() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_counts >= 0)
            ::close(m_counts);
    }
    bool Ok() const { return m_ok; }
    // Reads that brought bytes, so far.
    int Received() {
        ::fcntl(m_counts, F_SETFL, O_NONBLOCK);
        char buffer[256];
        ssize_t n;
        while ((n = ::read(m_counts, buffer, sizeof buffer)) > 0)
            m_received += int(n);
        return m_received;
    }

private:
    pid_t m_pid = -1;
    int m_counts = -1;
    int m_received = 0;
    bool m_ok = false;
};

// A record sent by a process of the other user to the socket at path; true once it was written.
bool SendAsOtherUser(const QString& path, const QByteArray& record) {
    const QByteArray name = QFile::encodeName(path);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The other user as the socket's peer sees it (the effective ids), while the file system is
        // still passed as root: no other user could enter this user's folder otherwise.
        sockaddr_un address;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool other = ::syscall(SYS_setresgid, -1, kOtherUser, -1) == 0 &&
                           ::syscall(SYS_setresuid, -1, kOtherUser, -1) == 0;
        ::syscall(SYS_setfsuid, 0);
        ::syscall(SYS_setfsgid, 0);
        if (!other || fd < 0 || !FillAddress(address, name) ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::write(fd, record.constData(), size_t(record.size())) != ssize_t(record.size()))
            ::_exit(1);
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The socket a copy listens on: in the runtime folder run, or in the temporary folder tmp in
// "plumavista-<uid>" or a folder of its own ("plumavista-<uid>-XXXXXX"); only in folders that are this
// user's alone, and not the socket with inode other. Empty while there is none.
QString CopySocket(const QString& run, const QString& tmp, ino_t other) {
    QStringList folders{run};
    const QString user = QStringLiteral("plumavista-") + QString::number(::getuid());
    for (const QString& folder : QDir(tmp).entryList({user + "*"}, QDir::Dirs | QDir::NoDotAndDotDot))
        folders << tmp + "/" + folder;
    for (const QString& folder : folders) {
        if (!SingleInstance::IsPrivateFolder(folder))
            continue;
        for (const QString& name : QDir(folder).entryList({"app_Plumavista*"}, QDir::System | QDir::Hidden)) {
            const QString path = folder + "/" + name;
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
                st.st_ino != other)
                return path;
        }
    }
    return {};
}

} // namespace

class SingleInstanceQTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY2(QFileInfo(CopyProgram()).isExecutable(), "build the plumavista target first");
        // A start that is not a first run, that keeps the last picture at exit.
        WriteSettingDword(setting::FirstRun, 2);
        WriteSettingDword(setting::State, 1);
        WriteSettingString(setting::File, "");
    }

    void secondCopyHandsItsFileToTheFirst() {
        const QString a = MakeJpeg("a.jpg");
        QProcess first;
        StartCopy(first);
        QVERIFY(WaitForListener());

        QProcess second;
        StartCopy(second, {a});
        QVERIFY(second.waitForFinished(30000)); // a loaded machine starts a sanitized copy slowly
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        CloseCopy(first);
        QCOMPARE(ReadSettingString(setting::File), a);
    }

    void foreignOrOversizedRecordsAreIgnored() {
        const QString a = MakeJpeg("a.jpg");
        const QString b = MakeJpeg("b.jpg");
        QProcess first;
        StartCopy(first);
        QVERIFY(WaitForListener());
        const QString name = SingleInstance::ServerName();
        QVERIFY(SingleInstance::HandOver(name, COPYDATA_OPEN_FILE, QFile::encodeName(a) + '\0'));

        const QByteArray pathB = QFile::encodeName(b) + '\0';
        QByteArray huge = QFile::encodeName(b);
        huge.append(QByteArray(SingleInstance::kMaxPathBytes, '\0'));
        struct Record {
            const char* what;
            unsigned id;
            QByteArray payload;
        };
        const Record records[] = {
            {"foreign id", 4242, pathB},
            {"oversized", COPYDATA_OPEN_FILE, huge},
            {"relative path", COPYDATA_OPEN_FILE, QByteArray("b.jpg")},
        };
        for (const Record& r : records)
            QVERIFY2(SingleInstance::HandOver(name, r.id, r.payload, 2000), r.what);
        // A record cut short must not keep the copy from serving the next one.
        QLocalSocket cut;
        cut.connectToServer(name);
        QVERIFY(cut.waitForConnected(2000));
        cut.write(SingleInstance::MakeRecord(COPYDATA_OPEN_FILE, pathB).left(5));
        cut.waitForBytesWritten(2000);

        CloseCopy(first);
        QCOMPARE(ReadSettingString(setting::File), a);
    }

    void copyKilledLeavesNoObstacle() {
        QProcess first;
        StartCopy(first);
        QVERIFY(WaitForListener());
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(SingleInstance::ServerName())); // the dead copy's socket is left behind

        QProcess next;
        StartCopy(next);
        QVERIFY(WaitForListener());
        QCOMPARE(next.state(), QProcess::Running);
        CloseCopy(next);
    }

    // SIGTERM, SIGINT and SIGHUP end the program through its event loop: it returns from main, so its
    // exit handlers run, instead of being killed.
    void aSignalEndsTheProgramTheNormalWay_data() {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void aSignalEndsTheProgramTheNormalWay() {
        QFETCH(int, signo);
        QProcess copy;
        StartCopy(copy);
        QVERIFY(WaitForListener());
        ::kill(pid_t(copy.processId()), signo);
        QVERIFY(copy.waitForFinished(30000));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        QVERIFY(!SingleInstance::HandOver(SingleInstance::ServerName(), 0, {}));
    }

    // Where the socket would be is not this user's alone, or another user answers there: the copy
    // hands nothing over and starts as the only copy, in a place that is this user's alone; a folder
    // made for it alone goes at exit.
    void aPlaceOfAnotherUserIsNotUsed_data() {
        QTest::addColumn<QString>("runtime"); // "unset", "open to others" or "own"
        QTest::addColumn<bool>("takenTemp");  // another user made "plumavista-<uid>" in the temp folder
        QTest::addColumn<QString>("place");   // where the copy listens: "own folder", "temp", "runtime"
        QTest::newRow("no runtime folder, the temp folder's place taken") << "unset" << true << "own folder";
        QTest::newRow("runtime folder open to others") << "open to others" << false << "temp";
        QTest::newRow("own runtime folder, another user listening in it") << "own" << false << "runtime";
    }
    void aPlaceOfAnotherUserIsNotUsed() {
        QFETCH(QString, runtime);
        QFETCH(bool, takenTemp);
        QFETCH(QString, place);
        if (::geteuid() != 0)
            QSKIP("only root can stand in for another user here");
        const QString scratch = QString::fromStdString(pvtest::MakeScratchDir("places"));
        const QString tmp = scratch + "/tmp";
        const QString run = scratch + "/run";
        QVERIFY(QDir().mkpath(tmp) && QDir().mkpath(run));
        QVERIFY(::chmod(QFile::encodeName(run).constData(), runtime == "open to others" ? 0777 : 0700) == 0);
        const QString uid = QString::number(::getuid());
        const QString temp = tmp + "/plumavista-" + uid;
        QString foreignSocket = run + "/app_Plumavista-" + uid;
        if (takenTemp) {
            QVERIFY(QDir().mkdir(temp));
            QVERIFY(::chown(QFile::encodeName(temp).constData(), kOtherUser, kOtherUser) == 0);
            QVERIFY(::chmod(QFile::encodeName(temp).constData(), 0700) == 0);
            foreignSocket = temp + "/app_Plumavista-" + uid;
        }
        OtherUsersListener other(foreignSocket);
        QVERIFY(other.Ok());
        struct stat foreign {};
        QVERIFY(::stat(QFile::encodeName(foreignSocket).constData(), &foreign) == 0);

        const QString picture = MakeJpeg("mine.jpg");
        QProcess copy;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp);
        if (runtime == "unset")
            env.remove("XDG_RUNTIME_DIR");
        else
            env.insert("XDG_RUNTIME_DIR", run);
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(CopyProgram(), {picture});
        QVERIFY(copy.waitForStarted());
        QString mine;
        QTRY_VERIFY_WITH_TIMEOUT(!(mine = CopySocket(run, tmp, foreign.st_ino)).isEmpty() ||
                                     copy.state() != QProcess::Running,
                                 30000);
        QCOMPARE(copy.state(), QProcess::Running);
        const QString folder = QFileInfo(mine).path();
        const QString expected = place == "runtime" ? run : place == "temp" ? temp : QString();
        if (expected.isEmpty())
            QVERIFY2(QFileInfo(folder).fileName().startsWith("plumavista-" + uid + "-"), qPrintable(folder));
        else
            QCOMPARE(folder, expected);

        QVERIFY(SingleInstance::HandOver(mine, COPYDATA_CLOSE, {}, 5000));
        QVERIFY(copy.waitForFinished(30000));
        QCOMPARE(copy.exitCode(), 0);
        QCOMPARE(ReadSettingString(setting::File), picture);
        QCOMPARE(other.Received(), 0);
        QCOMPARE(QFileInfo::exists(folder), !expected.isEmpty());
    }

    // A process of another user that reaches the socket is not listened to.
    void aClientOfAnotherUserIsRefused() {
        if (::geteuid() != 0)
            QSKIP("only root can stand in for another user here");
        SingleInstance server;
        QCOMPARE(server.Listen(SingleInstance::ServerName()), SingleInstance::ListenResult::Listening);
        const QString name = server.ListeningName();
        QSignalSpy activated(&server, &SingleInstance::activateRequested);
        QSignalSpy opened(&server, &SingleInstance::openRequested);
        const QString foreign = MakeJpeg("foreign.jpg");
        const QString own = MakeJpeg("own.jpg");
        QVERIFY(SendAsOtherUser(
            name, SingleInstance::MakeRecord(COPYDATA_OPEN_FILE, QFile::encodeName(foreign) + '\0')));
        QVERIFY(SingleInstance::HandOver(name, COPYDATA_OPEN_FILE, QFile::encodeName(own) + '\0', 5000));
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 10000);
        // Each accepted connection asks for the window first, so the other user's would be in by now.
        QCOMPARE(activated.count(), 1);
        QCOMPARE(opened.first().first().toString(), own);
    }

    // Where a copy is found: a folder this user owns with mode 0700, nothing else.
    void privateFolders_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("usable");
        QTest::newRow("own, 0700") << 0700 << false << false << true;
        QTest::newRow("own, 0755") << 0755 << false << false << false;
        QTest::newRow("own, 0770") << 0770 << false << false << false;
        QTest::newRow("own, 1777") << 01777 << false << false << false;
        QTest::newRow("another user's, 0700") << 0700 << true << false << false;
        QTest::newRow("a link to an own 0700 folder") << 0700 << false << true << false;
    }
    void privateFolders() {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, link);
        QFETCH(bool, usable);
        if (otherOwner && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        const QString scratch = QString::fromStdString(pvtest::MakeScratchDir("folders"));
        const QString folder = scratch + "/f";
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);
        if (otherOwner)
            QVERIFY(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) == 0);
        QString asked = folder;
        if (link) {
            asked = scratch + "/link";
            QVERIFY(QFile::link(folder, asked));
        }
        QCOMPARE(SingleInstance::IsPrivateFolder(asked), usable);
    }

    // A name that is not UTF-8 (a Latin-1 "café.jpg") keeps its bytes from the command line and through
    // the hand-over to the open: the picture opens and the index records it under its own bytes.
    void namesThatAreNotUtf8Open_data() {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("on the first copy's command line") << false;
        QTest::newRow("handed over by a second copy") << true;
    }
    void namesThatAreNotUtf8Open() {
        QFETCH(bool, handedOver);
        const std::string dir = pvtest::MakeScratchDir("latin1");
        const std::string path = dir + "/caf\xE9.jpg";
        {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "JPEG"));
            std::ofstream(path, std::ios::binary).write(jpeg.constData(), jpeg.size());
        }
        QVERIFY(QFileInfo::exists(QString::fromStdString(dir)));
        // Qt's own process start would turn the byte into U+FFFD: a shell writes it.
        const auto startNamed = [&dir](QProcess& process) {
            process.setWorkingDirectory(QString::fromStdString(dir));
            StartCopy(process, {"-c", "exec \"$0\" \"$(printf 'caf\\351.jpg')\"", CopyProgram()}, "/bin/sh");
        };
        QProcess first;
        if (handedOver)
            StartCopy(first);
        else
            startNamed(first);
        QVERIFY(WaitForListener());
        if (handedOver) {
            QProcess second;
            startNamed(second);
            QVERIFY(second.waitForFinished(30000));
            QCOMPARE(second.exitCode(), 0);
        }
        CloseCopy(first);
        QCOMPARE(GetFilesDB().Initialize(), 1);
        qint32 rowid = 0;
        QVERIFY(GetFilesDB().GetImageId(path, rowid));
    }

    void comSwitchesEndWithoutAWindow_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("/RegServer") << QStringList{"/RegServer"};
        QTest::newRow("-unregserver") << QStringList{"-unregserver"};
        QTest::newRow("/REGSERVER") << QStringList{"/REGSERVER"};
    }
    void comSwitchesEndWithoutAWindow() {
        QFETCH(QStringList, args);
        QProcess run;
        StartCopy(run, args);
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(!SingleInstance::HandOver(SingleInstance::ServerName(), 0, {}));
    }
};

PV_QTEST_MAIN(SingleInstanceQTest)
#include "SingleInstanceQTest.moc"
