#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>

#include "support/TestIsolation.h"

#include <csignal>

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

void StartCopy(QProcess& process, const QStringList& args = {}) {
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // What the copies leak at exit is not this test's business; the leak checker would turn it into
    // an exit code.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
    process.setProcessEnvironment(env);
    process.start(CopyProgram(), args);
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
