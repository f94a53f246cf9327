/*
 * Installs the build tree once with cmake --install into a scratch prefix that has a blank in its
 * path. It then checks the installed copy as a user would meet it: its shared files, icon and
 * desktop launcher, and a first start that opens the start picture and loads the templates into
 * the index. It also checks that the installed grab host queues a web picture and that the program
 * then imports it into an album. The installed program runs offscreen from a temporary folder and
 * is stopped through the single-instance close request.
 */
#include "annotation/PathsAndFiles.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "index/CFilesDB.h"
#include "index/GrabQueueFile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "support/JpegEncode.h"
#include "support/LocalHttpsServer.h"
#include "support/TestIsolation.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace {

// The build tree this test belongs to.
QString BuildDir() {
    return QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
}

// Runs the command to completion with stdout and stderr merged and returns the output. After 300 s
// the process is killed. A crash or kill gives exit code -1, so callers cannot read it as success.
QString Run(const QString& program, const QStringList& args, int* exitCode) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

// Reads the keys of one [group] of a desktop file, split at the first '='; a later duplicate key
// replaces the earlier one. Lines without '=' are ignored, and an unreadable file gives an empty
// map.
QMap<QString, QString> DesktopGroup(const QString& file, const QString& group) {
    QFile f(file);
    QMap<QString, QString> values;
    if (!f.open(QIODevice::ReadOnly))
        return values;
    bool inside = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Every header line switches the state, so only lines after the exact header and before
        // the next header count.
        if (line.startsWith('['))
            inside = line == "[" + group + "]";
        else if (inside && line.contains('='))
            values.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return values;
}

} // namespace

class InstalledProgramQTest : public QObject {
    Q_OBJECT

    QString m_prefix;

    // The installed program's environment: offscreen, and nowhere near the build tree.
    QProcessEnvironment InstalledEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // ASAN_OPTIONS is replaced outright, with leak checks off.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // XDG_DATA_DIRS is pointed away from the system data folders, so the files the program
        // finds must come from its own prefix.
        env.insert("XDG_DATA_DIRS", m_prefix + "/nothing");
        return env;
    }

    // Starts the installed program, waits until it serves the hand-over (and, when given, until
    // ready() holds), then closes it as a user would.
    void RunInstalledProgram(const std::function<bool()>& ready = {}) {
        QProcess run;
        run.setProcessEnvironment(InstalledEnvironment());
        // Started from the temporary folder, so paths relative to the build tree cannot help it.
        run.setWorkingDirectory(QDir::tempPath());
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(m_prefix + "/bin/plumavista", {});
        QVERIFY(run.waitForStarted());
        bool listening = false;
        // Waits up to 600 × 50 ms, about 30 s, for the program to answer on its single-instance
        // server.
        for (int i = 0; i < 600 && !listening; ++i) {
            listening = SingleInstance::HandOver(SingleInstance::ServerName(), 0, {});
            if (!listening)
                QTest::qWait(50);
        }
        QVERIFY(listening);
        // ready is polled for at most 60 s. The close request is sent either way so the program is
        // not left running, and the wait result is checked only after the exit code.
        const bool wasReady = !ready || QTest::qWaitFor(ready, 60000);
        QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_CLOSE, {}));
        // A program that has not exited within 60 s is killed so it does not outlive the test.
        if (!run.waitForFinished(60000))
            run.kill();
        QCOMPARE(run.exitCode(), 0);
        QVERIFY(wasReady);
    }

private slots:
    // One installation into a prefix with a blank in its path serves every check.
    void initTestCase() {
        const QString cmake = QStandardPaths::findExecutable("cmake");
        QVERIFY2(!cmake.isEmpty(), "cmake is needed to install");
        QVERIFY2(QFileInfo(BuildDir() + "/app/plumavista").isExecutable(),
                 "build the plumavista target first");
        // One scratch prefix serves the whole class, and every case reads m_prefix.
        m_prefix = QString::fromStdString(pvtest::MakeScratchDir("prefix with space"));
        int code = 0;
        const QString log = Run(cmake, {"--install", BuildDir(), "--prefix", m_prefix}, &code);
        QVERIFY2(code == 0, qPrintable(log));
    }

    void installedProgramFindsItsShippedFiles() {
        const QString prefix = m_prefix;
        int code = 0;
        const QString program = prefix + "/bin/plumavista";
        const QString shared = prefix + "/share/plumavista/";
        const QString launcher = prefix + "/share/applications/plumavista.desktop";
        QVERIFY(QFileInfo(program).isExecutable());
        // Each shipped data file must be a regular file under share/plumavista.
        for (const char* name :
             {"start.jpg", "startb.jpg", "Default.xml", "start.xml", "startB.xml", "plumavista_help.htm"})
            QVERIFY2(QFileInfo(shared + name).isFile(), name);
        QVERIFY(QFileInfo(prefix + "/share/icons/hicolor/scalable/apps/plumavista.svg").isFile());

        // The launcher starts the installed program (quoted: the prefix has a blank), shows its icon
        // and offers the edit action.
        const auto entry = DesktopGroup(launcher, "Desktop Entry");
        QCOMPARE(entry.value("Exec"), "\"" + program + "\" %f");
        QCOMPARE(entry.value("Icon"), QString("plumavista"));
        QCOMPARE(entry.value("MimeType"), QString("image/jpeg;"));
        QVERIFY(!entry.contains("NoDisplay"));
        const auto edit = DesktopGroup(launcher, "Desktop Action edit");
        QCOMPARE(edit.value("Name"), QString("Edit with Plumavista"));
        // The edit action must run the same command line as the launcher itself.
        QCOMPARE(edit.value("Exec"), entry.value("Exec"));
        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        QVERIFY2(!validate.isEmpty(), "desktop-file-validate (desktop-file-utils) is needed");
        const QString complaints = Run(validate, {launcher}, &code);
        // A zero exit and no output at all are both required, so warnings fail too.
        QVERIFY2(code == 0 && complaints.trimmed().isEmpty(), qPrintable(complaints));

        // A user's first start of the installed program, nowhere near the build tree.
        RunInstalledProgram();
        // The QVERIFYs inside RunInstalledProgram return only from that helper, so this case stops
        // here itself after a failure.
        if (QTest::currentTestFailed())
            return;

        // It opened its start picture (the index recorded it) and took its templates.
        QCOMPARE(ReadSettingString(setting::File), shared + "start.jpg");
        // Initialize is expected to return 1, and the index must then hold the start picture under
        // its installed path.
        QCOMPARE(GetFilesDB().Initialize(), 1);
        int32_t rowid = 0;
        QVERIFY(GetFilesDB().GetImageId(QFile::encodeName(shared + "start.jpg").toStdString(), rowid));
        QVERIFY(rowid > 0);
        std::vector<TemplateRecord> templates;
        QVERIFY(GetFilesDB().GetTemplates(templates));
        QStringList names;
        for (const TemplateRecord& t : templates)
            names << QString::fromStdString(t.Name);
        names.sort();
        // Sorted, so the order of templates in the index does not matter.
        QCOMPARE(names, (QStringList{"Default", "start", "startB"}));
    }

    // The installed grab host, run from elsewhere, queues a web picture where the installed program
    // imports it from.
    void installedGrabHostQueuesForTheInstalledProgram() {
        const QString host = m_prefix + "/bin/plumavista-grab";
        QVERIFY(QFileInfo(host).isExecutable());
        // The grab host's library must be in the install's library folder, not beside the
        // binaries.
        QVERIFY(QFileInfo(m_prefix + "/" + PV_INSTALL_LIBDIR + "/libPlumavistaSnag.so").isFile());
        QVERIFY(!QFileInfo(m_prefix + "/bin/libPlumavistaSnag.so").exists());

        const std::string picture =
            pvtest::EncodeJpegRows(64, 48, 3, JCS_RGB, 85, [](int y, std::vector<unsigned char>& row) {
                std::fill(row.begin(), row.end(), static_cast<unsigned char>(40 + y));
            });
        // A local HTTP server that answers every path with that picture.
        pvtest::LocalHttpsServer site(pvtest::LocalHttpsServer::Kind::Http, [&](const std::string&) {
            return pvtest::MakeReply(200, "image/jpeg", picture);
        });
        QProcess grab;
        QProcessEnvironment env = InstalledEnvironment();
        env.insert("QT_PLUGIN_PATH", PV_TEST_PLUGIN_PATH);
        env.insert("QT_QPA_GENERIC_PLUGINS", "pvacceptdialogs:101"); // the grab dialog's proposals
        grab.setProcessEnvironment(env);
        // Run from an unrelated folder, so the host has to find its library and this user's
        // folders by itself.
        grab.setWorkingDirectory(QString::fromStdString(pvtest::MakeScratchDir("elsewhere")));
        grab.setProcessChannelMode(QProcess::ForwardedChannels);
        grab.start(host, {QString::fromStdString(site.Url("/cat.jpg")),
                          "https://www.example.invalid/gallery/", "A grey cat"});
        QVERIFY(grab.waitForStarted());
        QVERIFY(grab.waitForFinished(120000));
        QCOMPARE(grab.exitCode(), 0);

        // The picture and its record, in the grabbed-images folder of this user.
        const std::string folder = GetGrabbedImagesFolder();
        const std::string target = folder + "gallery_1.jpg";
        std::ifstream in(target, std::ios::binary);
        // The saved file must match the served bytes exactly.
        QVERIFY(std::string(std::istreambuf_iterator<char>(in), {}) == picture);
        std::ifstream queueFile(folder + GrabQueueFile::kFileName, std::ios::binary);
        const std::vector<GrabRecord> queue =
            GrabQueueFile::DecodeAll(std::string(std::istreambuf_iterator<char>(queueFile), {}));
        // Exactly one record, pointing at the saved file and naming the served URL as its source.
        QCOMPARE(queue.size(), size_t(1));
        QCOMPARE(queue[0].FilePath, target);
        QCOMPARE(queue[0].Source, site.Url("/cat.jpg"));

        // The installed program, started in organize mode (its first-run question answered before),
        // takes the queue into its album.
        WriteSettingDword(setting::FirstRun, 2);
        WriteSettingDword(setting::MainState, 1);
        // Once imported, neither the queue nor the copy the import took of it is left.
        const QDir grabbed(QString::fromStdString(folder));
        RunInstalledProgram(
            [&] { return grabbed.entryList({QString(GrabQueueFile::kFileName) + "*"}).isEmpty(); });
        // MainState is reset so later starts use the usual mode.
        WriteSettingDword(setting::MainState, 0);
        QCOMPARE(GetFilesDB().Initialize(), 1);
        int32_t id = 0;
        QVERIFY(GetFilesDB().GetImageId(target, id));
        QVERIFY(id > 0);
        std::string albums;
        QVERIFY(GetFilesDB().GetImageAlbumNames(id, albums));
        // The imported picture must belong to an album whose names include Default.
        QVERIFY2(QString::fromStdString(albums).contains("Default"), albums.c_str());
    }
};

PV_QTEST_MAIN(InstalledProgramQTest)
#include "InstalledProgramQTest.moc"
