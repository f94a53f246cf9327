#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"

#include "DocumentTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include "support/TestIsolation.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

using namespace doctest;

namespace {

QString Scratch(const char* hint) {
    return QString::fromStdString(pvtest::MakeScratchDir(hint));
}

// The document with its editor view, as the program runs them.
struct Editor {
    CQuillonEditDoc doc;
    std::unique_ptr<CQuillonEditView> view = std::make_unique<CQuillonEditView>(&doc);
    explicit Editor(const QString& path) {
        doc.SetView(view.get());
        view->resize(300, 200);
        view->show();
        QVERIFY(doc.OpenDocumentFile(path));
    }
    ~Editor() {
        doc.SetView(nullptr);
        view.reset();
    }
    void Annotate(const char* text) {
        QVERIFY(doc.m_note.AddTag(TagInfo{5, 5, 0, 0, {}, text}));
        doc.SetModifiedFlag(true);
    }
};

// Sets a file's (not a link target's) change time minutes into the past.
bool Age(const QString& path, int minutes) {
    const timespec when{std::time(nullptr) - minutes * 60, 0};
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

QStringList SaveTemps(const QString& dir) {
    return QDir(dir).entryList({".pv-save-*"}, QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Name);
}

// A save of doc killed by the system half-way through writing its temporary file.
bool KillSaveHalfWay(CQuillonEditDoc& doc) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The file size limit kills the process (SIGXFSZ) in the middle of the write.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        SetPromptHandler([](const PromptRequest&) { return int(IDOK); });
        doc.SaveDocument();
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

} // namespace

class CQuillonEditDocFileQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    void killedSaveLeavesNothingForTheNextSave() {
        const QString dir = Scratch("killed");
        const QString path = dir + "/big.jpg";
        QVERIFY(MakeJpeg(path, 300, 200));
        const QByteArray before = ReadBytes(path);
        Editor e(path);
        e.Annotate("kept");
        QVERIFY(KillSaveHalfWay(e.doc));
        QCOMPARE(ReadBytes(path), before);
        const QStringList left = SaveTemps(dir);
        QCOMPARE(left.size(), 1);
        QVERIFY(QFileInfo(dir + "/" + left[0]).size() > 0);

        // What is not a stale leftover of ours stays: a save running right now, other names, a
        // link (and what it points to), a folder.
        const QString outside = Scratch("outside") + "/target.jpg";
        QVERIFY(WriteBytes(outside, "not ours"));
        QVERIFY(WriteBytes(dir + "/.pv-save-young1", "a save running now"));
        QVERIFY(WriteBytes(dir + "/.pv-save-toolong1", "other name"));
        QVERIFY(WriteBytes(dir + "/x.pv-save-abcdef", "other name"));
        QVERIFY(QFile::link(outside, dir + "/.pv-save-link01"));
        QVERIFY(QDir(dir).mkdir(".pv-save-dir001"));
        for (const QString& name : {left[0], QString(".pv-save-toolong1"), QString("x.pv-save-abcdef"),
                                    QString(".pv-save-link01"), QString(".pv-save-dir001")})
            QVERIFY2(Age(dir + "/" + name, 2), qPrintable(name));
        QVERIFY(Age(outside, 2));

        QVERIFY(e.doc.SaveDocument());
        QCOMPARE(SaveTemps(dir),
                 (QStringList{".pv-save-dir001", ".pv-save-link01", ".pv-save-toolong1", ".pv-save-young1"}));
        QVERIFY(QFileInfo::exists(dir + "/x.pv-save-abcdef"));
        QCOMPARE(ReadBytes(outside), QByteArray("not ours"));
        CQuillNote saved;
        QVERIFY(saved.LoadFromFile(QFile::encodeName(path).toStdString(), false));
        QCOMPARE(saved.GetTagCount(), 1);

        // Opening a picture of the folder clears it too, once the running save's file is old.
        QVERIFY(Age(dir + "/.pv-save-young1", 2));
        QVERIFY(MakeJpeg(dir + "/other.jpg", 16, 16));
        QVERIFY(e.doc.OpenDocumentFile(dir + "/other.jpg"));
        QCOMPARE(SaveTemps(dir), (QStringList{".pv-save-dir001", ".pv-save-link01", ".pv-save-toolong1"}));
    }

    void externalEditorThatCannotStart_data() {
        QTest::addColumn<QString>("desktopDefault");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("message");
        QTest::newRow("no default program") << QString() << true << int(IDS_EXTERNAL_EDITOR_NONE);
        QTest::newRow("program does not start")
            << "viewer.desktop" << false << int(IDS_EXTERNAL_EDITOR_FAILED);
    }
    void externalEditorThatCannotStart() {
        QFETCH(QString, desktopDefault);
        QFETCH(bool, starts);
        QFETCH(int, message);
        const QString path = Scratch("noeditor") + "/p.jpg";
        QVERIFY(MakeJpeg(path, 40, 30));
        Editor e(path);
        QVERIFY(e.doc.m_note.AddTag(TagInfo{5, 5, 0, 0, {}, "stays"}));
        e.doc.m_note.SetDisplaySize(40, 30);
        QVERIFY(e.doc.m_note.SaveToFile(QFile::encodeName(path).toStdString(),
                                        QFile::encodeName(path).toStdString(), false));
        const QByteArray before = ReadBytes(path);
        SetDefaultJpegAppQuery([desktopDefault] { return desktopDefault; });
        int opened = 0;
        SetUrlOpener([&](const QUrl&) {
            ++opened;
            return starts;
        });
        Prompts prompts({IDOK});
        e.doc.OnEditInExternalEditor();
        SetUrlOpener({});
        SetDefaultJpegAppQuery({});
        // Reported as it is, and no question whether the annotation should come back.
        QCOMPARE(prompts.Texts(), QStringList{FormatString(unsigned(message), path)});
        QCOMPARE(opened, starts ? 0 : 1);
        QCOMPARE(ReadBytes(path), before);
        QCOMPARE(e.doc.m_note.GetTagCount(), 1);
    }

    void failedSaveNamesTheFileAndTheReason() {
        const QString dir = Scratch("failing");
        const QString path = dir + "/p.jpg";
        QVERIFY(MakeJpeg(path, 40, 30));
        Editor e(path);
        e.Annotate("unsaved");
        // The picture's folder became a plain file: nothing can be written where the picture was.
        QVERIFY(QDir().rename(dir, dir + ".moved"));
        QVERIFY(WriteBytes(dir, "in the way"));
        // The picture is gone from its path: asked first, then told why it could not be saved over.
        Prompts prompts({IDYES, IDOK});
        QVERIFY(!e.doc.SaveDocument());
        QCOMPARE(prompts.Texts(), (QStringList{FormatString(IDS_FILE_CHANGED_ON_DISK, path),
                                               LoadString(IDS_SAVE_FAILED) + "\n\n" + path + "\n" +
                                                   QString::fromLocal8Bit(std::strerror(ENOTDIR))}));
        QVERIFY(e.doc.IsModified());
    }

    void deleteAsksAboutTheTrash() {
        const QString path = Scratch("trash") + "/p.jpg";
        QVERIFY(MakeJpeg(path, 16, 16));
        Editor e(path);
        Prompts prompts({IDNO});
        e.doc.OnDeleteImage();
        QCOMPARE(prompts.seen.size(), 1);
        QCOMPARE(prompts.seen[0].text, "Do you really want to delete file \"" + path + "\" to the Trash?");
        QVERIFY(!prompts.seen[0].text.contains("Recycle"));
        QVERIFY(QFileInfo::exists(path));
    }
};

PV_QTEST_MAIN(CQuillonEditDocFileQTest)
#include "CQuillonEditDocFileQTest.moc"
