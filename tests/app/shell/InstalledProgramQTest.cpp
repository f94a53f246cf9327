#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "index/CFilesDB.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "support/TestIsolation.h"

namespace {

// The build tree this test belongs to.
QString BuildDir() {
    return QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath();
}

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

QMap<QString, QString> DesktopGroup(const QString& file, const QString& group) {
    QFile f(file);
    QMap<QString, QString> values;
    if (!f.open(QIODevice::ReadOnly))
        return values;
    bool inside = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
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

private slots:
    void installedProgramFindsItsShippedFiles() {
        const QString cmake = QStandardPaths::findExecutable("cmake");
        QVERIFY2(!cmake.isEmpty(), "cmake is needed to install");
        QVERIFY2(QFileInfo(BuildDir() + "/app/plumavista").isExecutable(),
                 "build the plumavista target first");
        const QString prefix = QString::fromStdString(pvtest::MakeScratchDir("prefix with space"));
        int code = 0;
        const QString log = Run(cmake, {"--install", BuildDir(), "--prefix", prefix}, &code);
        QVERIFY2(code == 0, qPrintable(log));

        const QString program = prefix + "/bin/plumavista";
        const QString shared = prefix + "/share/plumavista/";
        const QString launcher = prefix + "/share/applications/plumavista.desktop";
        QVERIFY(QFileInfo(program).isExecutable());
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
        QCOMPARE(edit.value("Exec"), entry.value("Exec"));
        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        QVERIFY2(!validate.isEmpty(), "desktop-file-validate (desktop-file-utils) is needed");
        const QString complaints = Run(validate, {launcher}, &code);
        QVERIFY2(code == 0 && complaints.trimmed().isEmpty(), qPrintable(complaints));

        // A user's first start of the installed program, nowhere near the build tree.
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_DIRS", prefix + "/nothing");
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(QDir::tempPath());
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(program, {});
        QVERIFY(run.waitForStarted());
        bool listening = false;
        for (int i = 0; i < 600 && !listening; ++i) {
            listening = SingleInstance::HandOver(SingleInstance::ServerName(), 0, {});
            if (!listening)
                QTest::qWait(50);
        }
        QVERIFY(listening);
        QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_CLOSE, {}));
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);

        // It opened its start picture (the index recorded it) and took its templates.
        QCOMPARE(ReadSettingString(setting::File), shared + "start.jpg");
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
        QCOMPARE(names, (QStringList{"Default", "start", "startB"}));
    }
};

PV_QTEST_MAIN(InstalledProgramQTest)
#include "InstalledProgramQTest.moc"
