// The open picture's file changed by another program, and saves that meet the system's limits, in
// the running program (application object, main window, document and editor view). A save over the
// open path asks before it writes over a file that is no longer the one opened, and never puts the
// note onto other pixels; a hand-over or a reload of that path reads the new file; the index row
// describes the file as written. A save past the file-size limit or onto a read-only file system
// fails like any other, naming the system's reason, and leaves the picture as it was.

#include "annotation/CQuillNote.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "index/IndexRecords.h"
#include "platform/Image.h"
#include "platform/QuitOnSignals.h"

#include "DocumentTestSupport.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QScopeGuard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

#include "support/ChangeTime.h"
#include "support/ModalDriver.h"
#include "support/TestIsolation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace changedfile {

// The picture the user opened, and the other one another program puts at its path.
constexpr QSize kOpened(320, 240);
constexpr QSize kOther(480, 360);

// What another program does to the open picture's file.
enum class Disk { Unchanged, Replaced, Rewritten, RewrittenTimePutBack, Removed, NotJpeg };
// How the save over the open path is asked for.
enum class SaveRequest { Save, SaveAfterTurn, SaveOnClose };

QString ChangedScratch(const char* hint) {
    return QString::fromStdString(pvtest::MakeScratchDir(hint));
}

QByteArray PictureBytes(QSize size, QColor color) {
    std::string bytes;
    platform::Image(size.width(), size.height(), color).EncodeJpeg(bytes, 90);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

bool ChangeOnDisk(Disk disk, const QString& path) {
    const QString aside = path + ".new";
    switch (disk) {
    case Disk::Unchanged:
        return true;
    case Disk::Replaced: // cp other.jpg p.new && mv p.new p.jpg
        return doctest::WriteBytes(aside, PictureBytes(kOther, Qt::blue)) &&
               ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) == 0;
    case Disk::Rewritten: // the same file, other bytes
        return doctest::WriteBytes(path, PictureBytes(kOther, Qt::blue));
    case Disk::RewrittenTimePutBack: { // the same file, other pixels, the same size, then touch -r
        struct stat before {};
        if (::stat(QFile::encodeName(path).constData(), &before) != 0 ||
            !pvtest::PassChangeTimeOf(path.toStdString()))
            return false;
        // the decoder stops at the picture's end: what follows makes the sizes equal
        QByteArray bytes = PictureBytes(QSize(16, 16), Qt::blue);
        if (bytes.size() > before.st_size)
            return false;
        bytes.append(QByteArray(qsizetype(before.st_size) - bytes.size(), '\0'));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        return doctest::WriteBytes(path, bytes) &&
               ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }
    case Disk::Removed:
        return QFile::remove(path);
    case Disk::NotJpeg:
        return doctest::WriteBytes(aside, "plain words") &&
               ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) == 0;
    }
    return false;
}

QSize PictureSizeOf(const QString& path) {
    return QImageReader(path).size();
}

QStringList TagTextsOf(CQuillNote& note) {
    QStringList texts;
    for (int i = 0; i < note.GetTagCount(); ++i) {
        TagInfo tag;
        if (note.GetTag(i, tag))
            texts << QString::fromStdString(tag.text);
    }
    return texts;
}

// The tags the file holds, and the picture size its packet gives.
QStringList TagTextsOnDisk(const QString& path, QSize* packetSize = nullptr) {
    CQuillNote note;
    note.LoadFromFile(QFile::encodeName(path).toStdString(), false);
    if (packetSize) {
        int32_t w = 0, h = 0;
        note.GetStoredImageSize(w, h);
        *packetSize = QSize(w, h);
    }
    return TagTextsOf(note);
}

// The index row's picture size and file size.
bool IndexRow(const QString& path, QSize& picture, qint64& fileSize) {
    const auto db = GetFilesDB().GetDb();
    int32_t rowid = 0;
    ImageRecord rec;
    if (!db || !GetFilesDB().GetImageId(QFile::encodeName(path).toStdString(), rowid) ||
        !db->get_image(rowid, rec))
        return false;
    picture = QSize(rec.SizeW, rec.SizeH);
    fileSize = rec.FileSize;
    return true;
}

// In a mount namespace of this process alone, the folder becomes a read-only file system. The
// kernel ignores the type of these mounts; it is named anyway, as memcheck reads it as a string.
bool MountReadOnlyHere(const QString& dir) {
    const QByteArray folder = QFile::encodeName(dir);
    const char* at = folder.constData();
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(at, at, "none", MS_BIND, nullptr) == 0 &&
           mount(nullptr, at, "none", MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

QStringList SaveLeftovers(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".pv-save-*")}, QDir::Files | QDir::Hidden);
}

} // namespace changedfile

using namespace changedfile;

class ChangedFileQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    PromptHandler m_prompts;
    QList<PromptRequest> m_asked;
    // Answers to the changed-file question, in order; the save question is answered saveAnswer.
    QList<int> m_answers;
    int m_saveAnswer = IDYES;
    // Where the Save As dialog saves (empty: it is cancelled).
    QString m_saveAsPath;
    QStringList m_dialogs;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CQuillonEditView* View() const { return g_pEditView; }
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

    void Trigger(int id) {
        QAction* action = Frame()->Action(id);
        QVERIFY2(action, qPrintable(QString::number(id)));
        View()->UpdateCommandStates();
        QVERIFY2(action->isEnabled(), qPrintable(QString::number(id)));
        action->trigger();
    }

    // Opens the picture and types a tag into it, as the user does.
    void OpenWithTag(const QString& path, const QString& text) {
        QVERIFY(m_app->OpenDocumentFile(path));
        QCOMPARE(Doc()->PathName(), path);
        AddTag(text);
    }

    void AddTag(const QString& text) {
        QVERIFY(View()->AddTagAt(8, 8, &text));
        View()->CommitTagsToNote();
        QVERIFY(Doc()->IsModified());
    }

    QStringList ChangedQuestions() const {
        QStringList texts;
        for (const PromptRequest& r : m_asked)
            if (r.buttons == PromptButtons::SaveOverSaveAs)
                texts << r.text;
        return texts;
    }

private slots:
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({}));
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QVERIFY(View());
        // The editor's own dialogs (the mat question) are not part of these runs.
        CQuillonEditView::SetDialogRunner([this](QDialog& d) {
            m_dialogs << QString::fromLatin1(d.metaObject()->className());
            return int(QDialog::Rejected);
        });
        m_prompts = [this](const PromptRequest& r) {
            m_asked << r;
            switch (r.buttons) {
            case PromptButtons::SaveOverSaveAs:
                return m_answers.isEmpty() ? int(IDCANCEL) : m_answers.takeFirst();
            case PromptButtons::YesNoCancel:
                return m_saveAnswer;
            case PromptButtons::YesNo:
                return int(IDYES);
            default:
                return int(IDOK);
            }
        };
        SetPromptHandler(m_prompts);
    }

    void init() {
        m_asked.clear();
        m_answers.clear();
        m_dialogs.clear();
        m_saveAnswer = IDYES;
        m_saveAsPath.clear();
    }

    void cleanup() {
        if (Doc()) {
            Doc()->SetModifiedFlag(false);
            Doc()->CloseImage();
        }
    }

    void cleanupTestCase() {
        SetPromptHandler({});
        CQuillonEditView::SetDialogRunner({});
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
    }

    // A save over the open path, whatever asked for it, checks the file first. Save Over It writes
    // the open picture in full, re-encoded once; Save As writes it elsewhere and leaves the other
    // file alone; Cancel writes nothing.
    void saveOverAChangedFile_data() {
        QTest::addColumn<Disk>("disk");
        QTest::addColumn<SaveRequest>("command");
        QTest::addColumn<int>("answer"); // to the changed-file question; 0: none is asked

        QTest::newRow("unchanged, Save") << Disk::Unchanged << SaveRequest::Save << 0;
        QTest::newRow("unchanged, Save after a turn") << Disk::Unchanged << SaveRequest::SaveAfterTurn << 0;
        QTest::newRow("unchanged, Save on close") << Disk::Unchanged << SaveRequest::SaveOnClose << 0;
        QTest::newRow("replaced, Save, over it") << Disk::Replaced << SaveRequest::Save << int(IDYES);
        QTest::newRow("replaced, Save, Save As") << Disk::Replaced << SaveRequest::Save << int(IDNO);
        QTest::newRow("replaced, Save, Cancel") << Disk::Replaced << SaveRequest::Save << int(IDCANCEL);
        QTest::newRow("replaced, Save after a turn, over it")
            << Disk::Replaced << SaveRequest::SaveAfterTurn << int(IDYES);
        QTest::newRow("replaced, Save on close, over it")
            << Disk::Replaced << SaveRequest::SaveOnClose << int(IDYES);
        QTest::newRow("replaced, Save on close, Cancel")
            << Disk::Replaced << SaveRequest::SaveOnClose << int(IDCANCEL);
        QTest::newRow("rewritten in place, Save, over it")
            << Disk::Rewritten << SaveRequest::Save << int(IDYES);
        QTest::newRow("same size in place, time put back, Save, over it")
            << Disk::RewrittenTimePutBack << SaveRequest::Save << int(IDYES);
        QTest::newRow("same size in place, time put back, Save, Cancel")
            << Disk::RewrittenTimePutBack << SaveRequest::Save << int(IDCANCEL);
        QTest::newRow("removed, Save, over it") << Disk::Removed << SaveRequest::Save << int(IDYES);
        QTest::newRow("removed, Save, Cancel") << Disk::Removed << SaveRequest::Save << int(IDCANCEL);
        QTest::newRow("not a JPEG any more, Save, over it")
            << Disk::NotJpeg << SaveRequest::Save << int(IDYES);
        QTest::newRow("not a JPEG any more, Save after a turn, Save As")
            << Disk::NotJpeg << SaveRequest::SaveAfterTurn << int(IDNO);
    }
    void saveOverAChangedFile() {
        QFETCH(Disk, disk);
        QFETCH(SaveRequest, command);
        QFETCH(int, answer);
        const QString dir = ChangedScratch("changed");
        const QString path = dir + "/p.jpg";
        const QString elsewhere = dir + "/saved.jpg";
        QVERIFY(doctest::WriteBytes(path, PictureBytes(kOpened, Qt::darkGreen)));
        OpenWithTag(path, "kept");
        const int reencodes = Doc()->ReencodeCount();
        const bool turned = command == SaveRequest::SaveAfterTurn;
        if (turned) {
            Trigger(ID_ROTATE_LEFT);
            QTRY_VERIFY(!View()->IsBusy());
        }
        const QSize ours = turned ? kOpened.transposed() : kOpened;

        QVERIFY(ChangeOnDisk(disk, path));
        const bool existed = QFileInfo::exists(path);
        const QByteArray theirs = doctest::ReadBytes(path);
        if (answer)
            m_answers << answer;
        m_saveAsPath = elsewhere;
        pvtest::ModalDriver user;
        user.onDialog = [this](QWidget* dialog) {
            m_dialogs << QString::fromLatin1(dialog->metaObject()->className());
        };
        CQuillonEditDoc::SetSaveAsChooser([this](QWidget*, const QString&) {
            m_dialogs << QStringLiteral("QFileDialog");
            return m_saveAsPath;
        });
        const auto chooserReset = qScopeGuard([] { CQuillonEditDoc::SetSaveAsChooser({}); });
        Trigger(command == SaveRequest::SaveOnClose ? ID_FILE_CLOSE : ID_FILE_SAVE);

        // Asked only when the file changed, naming it.
        const QStringList questions = ChangedQuestions();
        QCOMPARE(questions.size(), answer ? 1 : 0);
        if (answer)
            QVERIFY2(questions[0].contains("\"" + path + "\""), qPrintable(questions[0]));
        QCOMPARE(m_dialogs.size(), answer == IDNO ? 1 : 0);

        // With PV_SCREENSHOT set, the question is shown again as the user sees it and saved there as
        // a PNG.
        if (const QByteArray shot = qgetenv("PV_SCREENSHOT"); !shot.isEmpty() && answer) {
            const auto asked = std::find_if(m_asked.cbegin(), m_asked.cend(), [](const PromptRequest& r) {
                return r.buttons == PromptButtons::SaveOverSaveAs;
            });
            bool grabbed = false;
            pvtest::ModalDriver shooter;
            shooter.onDialog = [&](QWidget* box) {
                grabbed = box->grab().save(QString::fromLocal8Bit(shot));
                box->close();
            };
            SetPromptHandler({});
            const int shown = ShowPrompt(*asked);
            SetPromptHandler(m_prompts);
            QCOMPARE(shown, int(IDCANCEL));
            QVERIFY(grabbed);
        }

        const bool savedOver = answer == 0 || answer == IDYES;
        const QString saved = savedOver ? path : answer == IDNO ? elsewhere : QString();
        if (answer != 0) {
            // The other program's file stays as it left it unless the user chose to save over it.
            if (!savedOver)
                QCOMPARE(QFileInfo::exists(path) ? doctest::ReadBytes(path) : QByteArray(), theirs);
            QCOMPARE(QFileInfo::exists(path), savedOver || existed);
        }
        if (saved.isEmpty()) {
            // Nothing written: the picture is still open with its changes.
            QVERIFY(Doc()->HasPicture());
            QVERIFY(Doc()->IsModified());
            QCOMPARE(Doc()->ReencodeCount(), reencodes);
            QCOMPARE(TagTextsOf(Doc()->m_note), QStringList{"kept"});
            QCOMPARE(SaveLeftovers(dir), QStringList());
            return;
        }
        // The open picture, whole, with its tag: never the other file's pixels.
        QCOMPARE(PictureSizeOf(saved), ours);
        QSize packet;
        QCOMPARE(TagTextsOnDisk(saved, &packet), QStringList{"kept"});
        QCOMPARE(packet, ours);
        QCOMPARE(Doc()->ReencodeCount(), reencodes + ((answer != 0 || turned) ? 1 : 0));
        QSize indexed;
        qint64 fileSize = 0;
        QVERIFY(IndexRow(saved, indexed, fileSize));
        QCOMPARE(indexed, ours);
        QCOMPARE(fileSize, QFileInfo(saved).size());
        if (command == SaveRequest::SaveOnClose) {
            QVERIFY(!Doc()->HasPicture());
            return;
        }
        QCOMPARE(Doc()->PathName(), saved);
        QVERIFY(!Doc()->IsModified());

        // The file just written is the document's own: the next save asks nothing.
        m_asked.clear();
        AddTag("again");
        Trigger(ID_FILE_SAVE);
        QCOMPARE(ChangedQuestions(), QStringList());
        QVERIFY(!Doc()->IsModified());
        QCOMPARE(TagTextsOnDisk(saved).size(), 2);
    }

    // A hand-over of the open path, or Reload, after another program replaced the file reads the new
    // file, after the question about changes not saved; Cancel keeps the picture and its changes.
    void changedFileIsReadAgain_data() {
        QTest::addColumn<bool>("handOver"); // else F6
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer"); // to "Save changes?"
        QTest::addColumn<bool>("reloaded");

        QTest::newRow("hand-over, no changes") << true << false << 0 << true;
        QTest::newRow("hand-over, changes, No") << true << true << int(IDNO) << true;
        QTest::newRow("hand-over, changes, Cancel") << true << true << int(IDCANCEL) << false;
        QTest::newRow("F6, no changes") << false << false << 0 << true;
        QTest::newRow("F6, changes, No") << false << true << int(IDNO) << true;
        QTest::newRow("F6, changes, Cancel") << false << true << int(IDCANCEL) << false;
    }
    void changedFileIsReadAgain() {
        QFETCH(bool, handOver);
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, reloaded);
        const QString dir = ChangedScratch("reread");
        const QString path = dir + "/p.jpg";
        QVERIFY(doctest::WriteBytes(path, PictureBytes(kOpened, Qt::darkGreen)));
        QVERIFY(m_app->OpenDocumentFile(path));
        if (modified)
            AddTag("unsaved");
        QVERIFY(ChangeOnDisk(Disk::Replaced, path));
        m_saveAnswer = answer;

        if (handOver) {
            SingleInstance* server = m_app->Instance();
            QVERIFY(server);
            QSignalSpy taken(server, &SingleInstance::openRequested);
            QVERIFY(SingleInstance::HandOver(SingleInstance::ServerName(), COPYDATA_OPEN_FILE,
                                             QFile::encodeName(path) + '\0', 5000));
            QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, 20000);
            if (reloaded)
                QTRY_COMPARE_WITH_TIMEOUT(Doc()->m_image.Size(), kOther, 20000);
            else
                QTRY_COMPARE_WITH_TIMEOUT(m_asked.size(), 1, 20000);
        } else {
            Trigger(ID_RELOAD);
        }

        QCOMPARE(m_asked.size(), modified ? 1 : 0);
        if (modified)
            QCOMPARE(m_asked[0].text, LoadString(AFX_IDP_ASK_TO_SAVE).replace("%1", "p.jpg"));
        QCOMPARE(Doc()->PathName(), path);
        if (!reloaded) {
            QCOMPARE(Doc()->m_image.Size(), kOpened);
            QVERIFY(Doc()->IsModified());
            QCOMPARE(TagTextsOf(Doc()->m_note), QStringList{"unsaved"});
            return;
        }
        QCOMPARE(Doc()->m_image.Size(), kOther);
        QVERIFY(!Doc()->IsModified());
        QCOMPARE(TagTextsOf(Doc()->m_note), QStringList());
        // the index row describes the file read, not the one replaced
        QSize indexed;
        qint64 fileSize = 0;
        QVERIFY(IndexRow(path, indexed, fileSize));
        QCOMPARE(indexed, kOther);
        QCOMPARE(fileSize, QFileInfo(path).size());
        // The file read is the document's: a save goes onto it without a question.
        m_asked.clear();
        AddTag("on the new picture");
        Trigger(ID_FILE_SAVE);
        QCOMPARE(ChangedQuestions(), QStringList());
        QCOMPARE(PictureSizeOf(path), kOther);
        QCOMPARE(TagTextsOnDisk(path), QStringList{"on the new picture"});
        QCOMPARE(m_dialogs, QStringList());
    }

    // Save As records in the new file's index row the comment written into that file, not the
    // index's text for the source.
    void saveAsRecordsTheCommentItWrote() {
        const QString dir = ChangedScratch("comment");
        const QString path = dir + "/from.jpg";
        const QString copy = dir + "/to.jpg";
        QVERIFY(doctest::MakeJpeg(path, 40, 30, "in the file"));
        OpenWithTag(path, "copied");
        QVERIFY(GetFilesDB().SetComment(QFile::encodeName(path).toStdString(), 0, "only in the index") != 0);
        m_saveAsPath = copy;
        CQuillonEditDoc::SetSaveAsChooser([this](QWidget*, const QString&) { return m_saveAsPath; });
        const auto chooserReset = qScopeGuard([] { CQuillonEditDoc::SetSaveAsChooser({}); });
        Trigger(ID_FILE_SAVE_AS);
        QCOMPARE(Doc()->PathName(), copy);
        const std::string written = CFilesDB::ReadJpegComment(QFile::encodeName(copy).toStdString());
        QCOMPARE(written, std::string("in the file"));
        TagRecord row;
        int32_t rowid = 0;
        QCOMPARE(GetFilesDB().GetComment(QFile::encodeName(copy).toStdString(), rowid, row), 1);
        QCOMPARE(row.TagText, written);
    }

    // A save that the system refuses (the file-size limit, a read-only file system) is told with the
    // system's reason; the picture on disk is whole, no temporary file is left, the changes are still
    // there and can be saved elsewhere. Run in a child process, which meets the limit alone.
    void refusedSaveKeepsThePicture_data() {
        QTest::addColumn<int>("error");
        QTest::newRow("file-size limit") << EFBIG;
        QTest::newRow("read-only file system") << EROFS;
    }
    void refusedSaveKeepsThePicture() {
        QFETCH(int, error);
        const QString dir = ChangedScratch("refused");
        const QString other = ChangedScratch("elsewhere");
        const QString path = dir + "/big.jpg";
        QVERIFY(doctest::MakeJpeg(path, 200, 150));
        QVERIFY(QFileInfo(path).size() > 4096);
        OpenWithTag(path, "not lost");
        Trigger(ID_ROTATE_RIGHT);
        QTRY_VERIFY(!View()->IsBusy());
        const QByteArray before = doctest::ReadBytes(path);

        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (error == EFBIG) {
                // As the program does at its start.
                platform::IgnoreFileSizeSignal();
                const rlimit limit{4096, RLIM_INFINITY};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    _exit(100);
            } else {
                if (!MountReadOnlyHere(dir))
                    _exit(77);
            }
            m_asked.clear();
            Trigger(ID_FILE_SAVE);
            int result = 0;
            const QString reason = QString::fromLocal8Bit(std::strerror(error));
            if (m_asked.size() == 1 && m_asked[0].text.startsWith(LoadString(IDS_SAVE_FAILED)) &&
                m_asked[0].text.endsWith("\n" + reason))
                result |= 1;
            if (Doc()->IsModified() && Doc()->PathName() == path)
                result |= 2;
            if (error == EFBIG) {
                const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &none);
            }
            if (Doc()->OnSaveDocument(other + "/big.jpg") && !Doc()->IsModified())
                result |= 4;
            _exit(result);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("signal %1").arg(WTERMSIG(status))));
        if (WEXITSTATUS(status) == 77)
            QSKIP("no private read-only mount can be made here");
        QCOMPARE(WEXITSTATUS(status), 7);
        QCOMPARE(doctest::ReadBytes(path), before);
        QCOMPARE(SaveLeftovers(dir), QStringList());
        QCOMPARE(TagTextsOnDisk(other + "/big.jpg"), QStringList{"not lost"});
    }
};

PV_QTEST_MAIN(ChangedFileQTest)
#include "ChangedFileQTest.moc"
