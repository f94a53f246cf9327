#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/DialogResults.h"
#include "platform/Image.h"
#include "platform/MailCache.h"

#include <QAction>
#include <QTest>

#include "support/MailStandIn.h"
#include "support/TestIsolation.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// A normal start of the whole program in this process.
struct Running {
    CQuillonEditApp app;
    bool started = false;
    Running() {
        WriteSettingDword(setting::FirstRun, 2);
        started = app.InitInstance({});
    }
    ~Running() { app.ExitInstance(); }
};

std::string MailFolder(const std::string& name) {
    const std::string folder = platform::MailCacheFolder() + "/" + name;
    fs::create_directories(folder);
    std::ofstream(folder + "/picture Merged.jpg") << "merged";
    return folder;
}

} // namespace

class CQuillonEditAppMailQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InstallEditView();
        InstallEditDocument();
        SetPromptHandler([](const PromptRequest&) { return int(IDOK); });
    }

    // Attachments of mails from an earlier day have been read by their mail program long ago.
    void oldMailAttachmentsGoAtStart() {
        const std::string old = MailFolder("old");
        const std::string recent = MailFolder("recent");
        fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(25));
        fs::last_write_time(recent, fs::file_time_type::clock::now() - std::chrono::hours(23));
        Running p;
        QVERIFY(p.started);
        QVERIFY(!fs::exists(old));
        QVERIFY(fs::exists(recent + "/picture Merged.jpg"));
    }

    // Quitting while the mail program still runs: the program is the user's and runs on; the
    // application does not wait for it. The program is held at a gate until the application ended.
    void quittingDoesNotWaitForTheMailProgram() {
        const std::string dir = pvtest::MakeScratchDir("quit");
        const std::string oldPath = std::getenv("PATH");
        ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
        pvtest::MailGate gate(dir + "/gate");
        pvtest::WriteMailStandIn(dir + "/xdg-email", dir + "/record", 0, &gate);
        const QString picture = QString::fromStdString(dir + "/quit.jpg");
        QVERIFY(platform::Image(32, 24, QColor(20, 80, 160)).SaveJpeg(dir + "/quit.jpg", 90));

        auto p = std::make_unique<Running>();
        QVERIFY(p->started);
        QVERIFY(p->app.OpenDocumentFile(picture));
        p->app.MainFrame()->Action(ID_MAIL_TAGGED)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(fs::exists(dir + "/record"), 5000);

        p.reset();
        ::setenv("PATH", oldPath.c_str(), 1);
        QVERIFY(!gate.Passed());
        QCOMPARE(pvtest::ReadMailRecord(dir + "/record").back(), dir + "/quit.jpg");
    }
};

PV_QTEST_MAIN(CQuillonEditAppMailQTest)
#include "CQuillonEditAppMailQTest.moc"
