#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "app/widgets/FormatText.h"
#include "index/CFilesDB.h"
#include "platform/MailCache.h"
#include "platform/Registry.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "app/editor/EditorTestPicture.h"
#include "support/MailStandIn.h"
#include "support/ModalDriver.h"
#include "support/TestIsolation.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

// A recording stand-in for the mail program first on PATH; the working folder is a scratch
// folder, so a file that a shell would make there is seen.
struct MailProgram {
    std::string dir = pvtest::MakeScratchDir("mailer");
    std::string bin = dir + "/bin";
    std::string record = dir + "/record";
    std::string oldPath = std::getenv("PATH");
    fs::path oldCwd = fs::current_path();

    MailProgram() {
        fs::create_directory(bin);
        ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        fs::current_path(dir);
        StandIn(0);
    }
    ~MailProgram() {
        fs::current_path(oldCwd);
        ::setenv("PATH", oldPath.c_str(), 1);
        platform::RegDeleteValue("", "MailProgram");
    }
    void StandIn(int exitCode, const pvtest::MailGate* gate = nullptr, const std::string& complaint = {}) {
        pvtest::WriteMailStandIn(bin + "/xdg-email", record, exitCode, gate, complaint);
    }
    Args Received() const { return pvtest::ReadMailRecord(record); }
    bool Ran() const { return fs::exists(record); }
};

// Answers the document's questions from a script (then OK) and keeps what was asked and where.
struct MailPrompts {
    QList<int> answers;
    QStringList texts;
    bool offUiThread = false;
    explicit MailPrompts(QList<int> script = {}) : answers(std::move(script)) {
        SetPromptHandler([this](const PromptRequest& r) {
            texts << r.text;
            offUiThread |= QThread::currentThread() != qApp->thread();
            return answers.isEmpty() ? int(IDOK) : answers.takeFirst();
        });
    }
    ~MailPrompts() { SetPromptHandler({}); }
};

// The editor inside the active main window, as the program runs it.
struct MailEditor : edittest::FramedEditor {
    explicit MailEditor(const std::string& picture) {
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        QVERIFY(Open(picture));
        // The fixture's boxes got their sizes on opening; nothing the user changed.
        doc.SetModifiedFlag(false);
        doc.UpdateCommandStates();
    }
    // What the merged outputs hand over: a new "<stem> Merged.jpg" in a temporary folder of its own.
    void FakeMergedCopies() {
        view->m_mergedMailCopy = [this] {
            ++copies;
            limited = view->m_bLimitMergedSize;
            tempCopy =
                QString::fromStdString(pvtest::MakeScratchDir("tmp")) + QStringLiteral("/picture Merged.jpg");
            QFile file(tempCopy);
            return file.open(QIODevice::WriteOnly) && file.write("merged") == 6 ? tempCopy : QString();
        };
        doc.UpdateCommandStates();
    }
    void WaitForSend() { QTRY_VERIFY_WITH_TIMEOUT(!doc.IsMailRunning(), 10000); }

    int copies = 0;
    bool limited = false;
    QString tempCopy;
};

enum Command { CtrlE, MailTagged, MailMerged, Images };

const QString kSite = QStringLiteral("https://www.plumavista.example");

QString TaggedBody() {
    return FormatText(LoadString(IDS_MAIL_BODY_TAGGED), {kSite + QStringLiteral("/downloads"), kSite});
}

QString MergedBody() {
    return FormatText(LoadString(IDS_MAIL_BODY_MERGED), {kSite});
}

std::vector<std::string> CacheEntries() {
    std::vector<std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(platform::MailCacheFolder(), ec), end; !ec && it != end;
         it.increment(ec))
        entries.push_back(it->path().string());
    return entries;
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void ClearCache() {
    std::error_code ec;
    fs::remove_all(platform::MailCacheFolder(), ec);
}

} // namespace

class CQuillonEditDocMailQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }
    void init() { ClearCache(); }

    // Each command hands the mail program exactly: --utf8, the subject, the body and one --attach
    // per file, in order; texts that a shell would act on arrive verbatim inside one argument.
    void argumentVectors_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("merged");
        QTest::addColumn<bool>("limited");

        const QString hostile = QStringLiteral("-x \"; $(touch pwned) & |");
        QTest::newRow("Ctrl+E, No: the picture itself")
            << int(CtrlE) << QList<int>{IDNO} << QStringLiteral("Harbour at dusk")
            << QStringLiteral("Image Caption: Harbour at dusk") << false << false;
        QTest::newRow("Ctrl+E, Yes: a merged copy limited in size")
            << int(CtrlE) << QList<int>{IDYES} << QStringLiteral("Harbour at dusk")
            << QStringLiteral("Image Caption: Harbour at dusk") << true << true;
        QTest::newRow("tagged without caption") << int(MailTagged) << QList<int>{} << QString()
                                                << QStringLiteral("Annotated image") << false << false;
        QTest::newRow("merged, shell syntax in the caption")
            << int(MailMerged) << QList<int>{} << hostile << QStringLiteral("Image Caption: ") + hostile
            << true << false;
        QTest::newRow("tagged, line breaks in the caption")
            << int(MailTagged) << QList<int>{} << QStringLiteral("Line one\nLine two\tend")
            << QStringLiteral("Image Caption: Line one Line two end") << false << false;
        QTest::newRow("four files") << int(Images) << QList<int>{} << QStringLiteral("Ignored")
                                    << QStringLiteral("Images") << false << false;
    }

    void argumentVectors() {
        QFETCH(int, command);
        QFETCH(QList<int>, answers);
        QFETCH(QString, caption);
        QFETCH(QString, subject);
        QFETCH(bool, merged);
        QFETCH(bool, limited);

        MailProgram mailer;
        const std::string picture = edittest::MakeTaggedPicture({"crane"}, caption.toStdString());
        MailEditor e(picture);
        e.FakeMergedCopies();
        MailPrompts prompts(answers);
        std::vector<std::string> files{picture};
        switch (command) {
        case CtrlE:
            QTest::keyClick(e.frame.get(), Qt::Key_E, Qt::ControlModifier);
            break;
        case MailTagged:
            e.frame->Action(ID_MAIL_TAGGED)->trigger();
            break;
        case MailMerged:
            e.frame->Action(ID_MAIL_MERGED)->trigger();
            break;
        case Images:
            files = {edittest::MakeTaggedPicture({}, {}, "d.jpg"),
                     edittest::MakeTaggedPicture({}, {}, "a.jpg"),
                     edittest::MakeTaggedPicture({}, {}, "c.jpg"), picture};
            e.doc.MailImages({QString::fromStdString(files[0]), QString::fromStdString(files[1]),
                              QString::fromStdString(files[2]), QString::fromStdString(files[3])});
            break;
        }
        QVERIFY(e.doc.IsMailRunning());

        // A merged copy is already where the mail program can read it after the command returns.
        if (merged) {
            QCOMPARE(e.copies, 1);
            QCOMPARE(e.limited, limited);
            QVERIFY(!e.view->m_bLimitMergedSize);
            QVERIFY(!QFile::exists(e.tempCopy));
            const std::vector<std::string> cached = CacheEntries();
            QCOMPARE(cached.size(), size_t(2));
            const std::string& folder = cached[0].size() < cached[1].size() ? cached[0] : cached[1];
            const std::string& copy = cached[0].size() < cached[1].size() ? cached[1] : cached[0];
            QCOMPARE(copy, folder + "/picture Merged.jpg");
            QCOMPARE(Mode(folder), mode_t(0700));
            QCOMPARE(Mode(copy), mode_t(0600));
            files = {copy};
        } else {
            QCOMPARE(e.copies, 0);
        }
        e.WaitForSend();

        Args expected{"--utf8", "--subject", subject.toStdString(), "--body",
                      (merged ? MergedBody() : TaggedBody()).toStdString()};
        for (const std::string& file : files) {
            expected.push_back("--attach");
            expected.push_back(file);
        }
        QCOMPARE(mailer.Received(), expected);
        QVERIFY(!fs::exists(mailer.dir + "/pwned"));
        QVERIFY(!fs::exists(mailer.bin + "/pwned"));
        // A sent copy stays for the mail client, which reads it later.
        QCOMPARE(CacheEntries().size(), merged ? size_t(2) : size_t(0));
        QCOMPARE(prompts.texts.size(), qsizetype(answers.size()));
        QVERIFY(e.Enabled(ID_SEND_BY_MAIL));
    }

    // What the user hears of the mail program's end: once, on the user-interface thread, and
    // nothing for a good send; the commands are off while it runs.
    // The message names the mail program and says why, in its own words when it wrote some.
    void results_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("unread"); // no mail program can have read the copy
        const auto notFound = [](const QString& program) {
            return LoadString(IDS_MAIL_NOT_FOUND).arg(program, LoadString(IDS_MAIL_REASON_NOT_FOUND));
        };
        const auto failed = [](int code, const QString& reason) {
            return LoadString(IDS_MAIL_SEND_ERROR)
                .arg(QStringLiteral("xdg-email"), QString::number(code), reason);
        };
        QTest::newRow("exit 0") << "exit 0" << QString() << false;
        QTest::newRow("exit 3: no mail tool")
            << "exit 3" << failed(3, LoadString(IDS_MAIL_REASON_NO_TOOL)) << true;
        QTest::newRow("exit 4") << "exit 4" << failed(4, LoadString(IDS_MAIL_XDG_EXIT_4)) << false;
        QTest::newRow("exit 30, nothing said")
            << "exit 30" << failed(30, LoadString(IDS_MAIL_REASON_NONE)) << false;
        QTest::newRow("exit 4 in its own words")
            << "complain 4"
            << failed(4, QStringLiteral("xdg-email: no method available for opening 'mailto:'")) << false;
        QTest::newRow("no program on PATH") << "missing" << notFound(QStringLiteral("xdg-email")) << true;
        QTest::newRow("setting: an absolute path") << "absolute" << QString() << false;
        QTest::newRow("setting: a relative path")
            << "relative" << notFound(QStringLiteral("bin/mail")) << true;
    }

    void results() {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(bool, unread);
        MailProgram mailer;
        const std::string other = mailer.dir + "/other-record";
        if (setup.startsWith(QLatin1String("exit ")))
            mailer.StandIn(setup.mid(5).toInt());
        if (setup.startsWith(QLatin1String("complain ")))
            mailer.StandIn(setup.mid(9).toInt(), nullptr, "xdg-email: no method available for opening 'mailto:'");
        if (setup == QLatin1String("missing")) {
            // Only the stand-in's folder: the machine's own mail program must never start.
            fs::remove(mailer.bin + "/xdg-email");
            ::setenv("PATH", mailer.bin.c_str(), 1);
        }
        if (setup == QLatin1String("absolute")) {
            mailer.StandIn(4); // not this one
            pvtest::WriteMailStandIn(mailer.dir + "/own-mailer", other, 0);
            platform::RegWriteString("", "MailProgram", mailer.dir + "/own-mailer");
        }
        if (setup == QLatin1String("relative")) {
            // It would resolve from the working folder, which is exactly what is refused.
            pvtest::WriteMailStandIn(mailer.bin + "/mail", other, 0);
            platform::RegWriteString("", "MailProgram", "bin/mail");
        }

        MailEditor e(edittest::MakeTaggedPicture({"crane"}));
        e.FakeMergedCopies();
        MailPrompts prompts;
        e.frame->Action(ID_MAIL_MERGED)->trigger();
        for (int id : {ID_SEND_BY_MAIL, ID_MAIL_TAGGED, ID_MAIL_MERGED})
            QVERIFY(!e.Enabled(id));
        e.WaitForSend();
        // The worker is joined by now: what it posted is queued and runs here; nothing comes later.
        QCoreApplication::sendPostedEvents();

        QCOMPARE(prompts.texts, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!prompts.offUiThread);
        for (int id : {ID_SEND_BY_MAIL, ID_MAIL_TAGGED, ID_MAIL_MERGED})
            QVERIFY(e.Enabled(id));
        QCOMPARE(fs::exists(other), setup == QLatin1String("absolute"));
        // A copy that no mail program can have read goes at once.
        QCOMPARE(CacheEntries().empty(), unread);
    }

    // A long complaint shows in the message box from a whole line or character, and the box wraps
    // it at its usual width.
    void longComplaintsKeepTheBoxNarrow_data() {
        QTest::addColumn<QString>("complaint");
        QTest::addColumn<QString>("kept"); // what the box shows of it, line breaks aside
        QString lines;
        for (int i = 1; i <= 100; ++i)
            lines += QStringLiteral("line %1 of the complaint\n").arg(i, 3, 10, QLatin1Char('0'));
        lines.chop(1);
        QTest::newRow("one long line") << QString(1500, QLatin1Char('a')) << QString(999, QLatin1Char('a'));
        QTest::newRow("two-byte characters cut in one")
            << QString(800, QChar(0xE9)) << QString(499, QChar(0xE9));
        QTest::newRow("many lines") << lines << lines.mid(62 * 26);
        QTest::newRow("a long path") << QStringLiteral("xdg-email: cannot read /home/someone/") +
                                            QString(300, QLatin1Char('p'))
                                     << QStringLiteral("xdg-email: cannot read /home/someone/") +
                                            QString(300, QLatin1Char('p'));
    }
    void longComplaintsKeepTheBoxNarrow() {
        QFETCH(QString, complaint);
        QFETCH(QString, kept);
        MailProgram mailer;
        mailer.StandIn(4, nullptr, complaint.toStdString());
        MailEditor e(edittest::MakeTaggedPicture({"crane"}));
        e.FakeMergedCopies();
        // The real message box, as the user sees it.
        QString shown;
        int width = 0;
        pvtest::ModalDriver driver;
        driver.onDialog = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box)
                return;
            shown = box->text();
            width = box->width();
            box->accept();
        };
        e.frame->Action(ID_MAIL_MERGED)->trigger();
        e.WaitForSend();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);

        const QString head =
            LoadString(IDS_MAIL_SEND_ERROR).arg(QStringLiteral("xdg-email"), QString::number(4), QString());
        QVERIFY2(shown.startsWith(head), qPrintable(shown));
        const QString reason = shown.mid(head.size());
        QVERIFY(!reason.contains(QChar(0xFFFD)));
        QString joined = reason;
        joined.remove(QLatin1Char('\n'));
        QString expected = kept;
        expected.remove(QLatin1Char('\n'));
        QCOMPARE(joined, expected);
        // Whole lines of the complaint stay lines.
        if (kept.contains(QLatin1Char('\n')))
            QCOMPARE(reason, kept);
        const int screen = e.frame->screen()->availableGeometry().width();
        QVERIFY2(width <= std::min(600, screen * 3 / 4), qPrintable(QString::number(width)));
    }

    // Whatever bytes the mail program writes, the box shows printable text, and none of what it
    // prints reaches this program's own output.
    void garbledComplaintsShowPrintably_data() {
        QTest::addColumn<QByteArray>("said"); // printf format the stand-in writes to its error output
        QTest::addColumn<QString>("shown");   // empty: only printable characters are checked
        QTest::newRow("escape sequences and a bell")
            << QByteArray("bad\\001\\033[31mred\\033[0m\\a\\tend") << QStringLiteral("bad??[31mred?[0m? end");
        QTest::newRow("binary output")
            << QByteArray("\\377\\376\\000\\200\\302garbage\\001\\002") << QString();
    }
    void garbledComplaintsShowPrintably() {
        QFETCH(QByteArray, said);
        QFETCH(QString, shown);
        MailProgram mailer;
        {
            std::ofstream out(mailer.bin + "/xdg-email", std::ios::trunc);
            out << "#!/bin/sh\nprintf 'said-on-stdout\\n'\nprintf '" << said.toStdString()
                << "\\n' >&2\nexit 4\n";
        }
        ::chmod((mailer.bin + "/xdg-email").c_str(), 0755);
        // This program's output, for the time of the send, goes to a file.
        const std::string caught = mailer.dir + "/stdout";
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        const int file = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(saved >= 0 && file >= 0);
        ::dup2(file, STDOUT_FILENO);
        ::close(file);
        auto restore = qScopeGuard([saved] {
            std::fflush(stdout);
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        });

        MailEditor e(edittest::MakeTaggedPicture({"crane"}));
        e.FakeMergedCopies();
        MailPrompts prompts;
        e.frame->Action(ID_MAIL_MERGED)->trigger();
        e.WaitForSend();
        restore.dismiss();
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);

        QCOMPARE(prompts.texts.size(), 1);
        const QString head =
            LoadString(IDS_MAIL_SEND_ERROR).arg(QStringLiteral("xdg-email"), QString::number(4), QString());
        QVERIFY2(prompts.texts[0].startsWith(head), qPrintable(prompts.texts[0]));
        const QString reason = prompts.texts[0].mid(head.size());
        if (!shown.isEmpty())
            QCOMPARE(reason, shown);
        QVERIFY(!reason.isEmpty());
        for (const QChar c : reason)
            QVERIFY2(c == QLatin1Char('\n') || (c.isPrint() && c != QChar::ReplacementCharacter),
                     qPrintable(QString::number(c.unicode(), 16)));
        std::ifstream in(caught, std::ios::binary);
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QVERIFY2(output.find("said-on-stdout") == std::string::npos, output.c_str());
    }

    // The window stays alive while the mail program takes its time; a second mail is refused
    // rather than queued; quitting meanwhile does not wait for the program. The program is held
    // at a gate until the test has seen all that.
    void slowMailProgram() {
        MailProgram mailer;
        pvtest::MailGate gate(mailer.dir + "/gate");
        mailer.StandIn(0, &gate);
        const std::string picture = edittest::MakeTaggedPicture({"crane"});
        auto e = std::make_unique<MailEditor>(picture);
        e->FakeMergedCopies();
        MailPrompts prompts;
        e->frame->Action(ID_MAIL_TAGGED)->trigger();

        int ticks = 0;
        QTimer timer;
        timer.setInterval(50);
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        QTRY_VERIFY_WITH_TIMEOUT(mailer.Ran(), 5000);
        QTRY_VERIFY(ticks >= 5);
        QVERIFY(e->doc.IsMailRunning());
        for (int id : {ID_SEND_BY_MAIL, ID_MAIL_TAGGED, ID_MAIL_MERGED})
            QVERIFY(!e->Enabled(id));

        e->doc.MailImages({QString::fromStdString(picture)});
        QCOMPARE(prompts.texts, QStringList{LoadString(IDS_MAIL_BUSY)});
        QCOMPARE(mailer.Received().at(2), "Annotated image");

        // Closed while the program still waits at its gate: the window did not wait for it.
        e.reset();
        QVERIFY(!gate.Passed());
        // The send's worker is joined: what it posted runs here, and tells the user nothing.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(prompts.texts.size(), qsizetype(1));
    }

    // Nothing runs and nothing is left behind when the user or the copy says no.
    void nothingSent_data() {
        QTest::addColumn<QString>("why");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("message");
        QTest::newRow("Cancel at the merged question") << "cancel" << QList<int>{IDCANCEL} << QString();
        QTest::newRow("no merged copy made") << "no copy" << QList<int>{IDYES} << QString();
        QTest::newRow("the copy cannot be kept")
            << "cache blocked" << QList<int>{IDYES}
            << LoadString(IDS_MAIL_COPY_FAILED).arg(QString::fromStdString(platform::MailCacheFolder()));
        QTest::newRow("Cancel at the changed-picture question")
            << "modified" << QList<int>{IDCANCEL} << QString();
    }

    void nothingSent() {
        QFETCH(QString, why);
        QFETCH(QList<int>, answers);
        QFETCH(QString, message);
        MailProgram mailer;
        MailEditor e(edittest::MakeTaggedPicture({"crane"}));
        e.FakeMergedCopies();
        if (why == QLatin1String("no copy"))
            e.view->m_mergedMailCopy = [] { return QString(); };
        if (why == QLatin1String("cache blocked")) {
            fs::create_directories(
                platform::MailCacheFolder().substr(0, platform::MailCacheFolder().rfind('/')));
            std::ofstream(platform::MailCacheFolder()) << "not a folder";
        }
        if (why == QLatin1String("modified"))
            e.doc.SetModifiedFlag(true);
        MailPrompts prompts(answers);
        QTest::keyClick(e.frame.get(), Qt::Key_E, Qt::ControlModifier);

        QVERIFY(!e.doc.IsMailRunning());
        QVERIFY(!mailer.Ran());
        QStringList expected{
            LoadString(why == QLatin1String("modified") ? IDS_CHANGED_FILE : IDS_MAIL_MERGED_QUESTION)};
        if (!message.isEmpty())
            expected << message;
        QCOMPARE(prompts.texts, expected);
        if (!e.tempCopy.isEmpty())
            QVERIFY(!QFile::exists(e.tempCopy));
        if (why == QLatin1String("cache blocked"))
            fs::remove(platform::MailCacheFolder());
        QVERIFY(CacheEntries().empty());
        QVERIFY(e.Enabled(ID_SEND_BY_MAIL));
    }

    // A changed picture is saved before it leaves, then mailed as the question says.
    void modifiedPictureIsSavedFirst() {
        MailProgram mailer;
        const std::string picture = edittest::MakeTaggedPicture({"crane"});
        MailEditor e(picture);
        e.doc.SetModifiedFlag(true);
        MailPrompts prompts({IDOK, IDNO});
        e.frame->Action(ID_SEND_BY_MAIL)->trigger();
        QVERIFY(!e.doc.IsModified());
        e.WaitForSend();
        QCOMPARE(prompts.texts,
                 (QStringList{LoadString(IDS_CHANGED_FILE), LoadString(IDS_MAIL_MERGED_QUESTION)}));
        QCOMPARE(mailer.Received().back(), picture);
    }

    // Without a stand-in the view's own maker runs: the mail carries a real merged JPEG of the
    // picture's size with the tag drawn in, kept private in the mail cache.
    void mergedMailAttachesTheViewsMergedCopy() {
        MailProgram mailer;
        const std::string picture = edittest::MakeTaggedPicture({"crane"}, "Harbour");
        MailEditor e(picture);
        QVERIFY(e.Enabled(ID_MAIL_MERGED));
        MailPrompts prompts;
        e.frame->Action(ID_MAIL_MERGED)->trigger();
        e.WaitForSend();
        QVERIFY(prompts.texts.isEmpty());
        const Args received = mailer.Received();
        QVERIFY(received.size() >= 2);
        QCOMPARE(received[received.size() - 2], std::string("--attach"));
        const std::string copy = received.back();
        QVERIFY(copy != picture);
        QCOMPARE(fs::path(copy).filename().string(), std::string("picture Merged.jpg"));
        QCOMPARE(Mode(copy), mode_t(0600));
        platform::Image merged, plain;
        QVERIFY(merged.LoadJpeg(copy));
        QVERIFY(plain.LoadJpeg(picture));
        QCOMPARE(merged.Size(), QSize(200, 100));
        // The tag and caption boxes changed pixels of the plain picture; the rest is the picture.
        int changed = 0;
        for (int y = 0; y < 100; y += 2)
            for (int x = 0; x < 200; x += 2) {
                const QRgb a = merged.Pixels().pixel(x, y), b = plain.Pixels().pixel(x, y);
                changed += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                               std::abs(qBlue(a) - qBlue(b)) >
                           60;
            }
        QVERIFY2(changed > 20 && changed < 2500, qPrintable(QString::number(changed)));
    }

    // Until the view can make merged copies, Mail Merged stays off and Send mails the picture
    // without asking; without a picture every mail command is off.
    void mergedMailNeedsItsMaker() {
        MailProgram mailer;
        const std::string picture = edittest::MakeTaggedPicture({"crane"});
        MailEditor e(picture);
        e.view->m_mergedMailCopy = nullptr;
        e.doc.UpdateCommandStates();
        QVERIFY(e.Enabled(ID_SEND_BY_MAIL));
        QVERIFY(e.Enabled(ID_MAIL_TAGGED));
        QVERIFY(!e.Enabled(ID_MAIL_MERGED));

        MailPrompts prompts;
        QTest::keyClick(e.frame.get(), Qt::Key_E, Qt::ControlModifier);
        e.WaitForSend();
        QVERIFY(prompts.texts.isEmpty());
        QCOMPARE(mailer.Received().back(), picture);

        e.FakeMergedCopies();
        QVERIFY(e.Enabled(ID_MAIL_MERGED));
        e.doc.OnFileClose();
        e.doc.UpdateCommandStates();
        for (int id : {ID_SEND_BY_MAIL, ID_MAIL_TAGGED, ID_MAIL_MERGED})
            QVERIFY(!e.Enabled(id));
    }
};

PV_QTEST_MAIN(CQuillonEditDocMailQTest)
#include "CQuillonEditDocMailQTest.moc"
