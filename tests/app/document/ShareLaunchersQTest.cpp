/*
 * Checks how the edit document starts the sharing wizards through replaceable hooks. Share
 * commands stay disabled until runners are installed, and each command opens one wizard with its
 * title, mode and flags. A modified picture is saved through a prompt before a wizard opens, and
 * organizer entry points hand over a folder or a file list. A large picture raises a size question
 * before the blog wizard, and blog outcomes are written to the files database history.
 * RecordingRunners and Prompts each undo their hook when destroyed, so every test builds its own.
 */
#include "app/document/CQuillonEditDoc.h"
#include "app/shell/CommandIds.h"
#include "app/shell/ShareHooks.h"
#include "app/shell/StringTable.h"
#include "index/CFilesDB.h"

#include "DocumentTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include "support/TestIsolation.h"

using namespace doctest;

namespace {

// Keeps every request the wizards got and answers with a set outcome.
struct RecordingRunners {
    QList<ShareRequest> runs;
    // Returned to every runner call, so a test changes it between calls to steer the next outcome;
    // it stays default-constructed until set.
    ShareOutcome outcome;
    RecordingRunners() {
        // One runner per wizard, each capturing this, so any command shows up in runs regardless
        // of which wizard it opens.
        for (ShareWizard w : {ShareWizard::Blog, ShareWizard::Flickr, ShareWizard::Gallery})
            SetShareRunner(w, [this](const ShareRequest& r) {
                runs << r;
                return outcome;
            });
    }
    ~RecordingRunners() {
        // Clearing the runners lets the next test start with share commands disabled, which
        // commandsWaitForTheirRunner checks before it installs any.
        for (ShareWizard w : {ShareWizard::Blog, ShareWizard::Flickr, ShareWizard::Gallery})
            SetShareRunner(w, {});
    }
};

const int kShareCommands[] = {ID_PUBLISH_TO_BLOG,      ID_FLICKR,
                              ID_IMPORT_FROM_FLICKR,   ID_EXPORT_IMAGE_FLICKR,
                              ID_EXPORT_FOLDER_FLICKR, ID_EXPORT_FOLDER_HTML};

std::vector<HistoryRecord> History(const QString& path) {
    std::vector<HistoryRecord> rows;
    GetFilesDB().GetHistory(QFile::encodeName(path).toStdString(), rows);
    return rows;
}

} // namespace

class ShareLaunchersQTest : public QObject {
    Q_OBJECT

    QString Picture(int width, int height) {
        const QString path = QString::fromStdString(pvtest::MakeScratchDir("share")) + "/picture.jpg";
        MakeJpeg(path, width, height);
        return path;
    }

private slots:
    // initTestCase runs once before the other slots; the history checks below read from this
    // database.
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    void commandsWaitForTheirRunner() {
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(Picture(64, 48)));
        for (int id : kShareCommands) {
            bool enabled = true;
            // CommandEnabled reports whether the document handles the command and writes the state
            // into enabled, which starts true so a false result proves it was set.
            QVERIFY(doc.CommandEnabled(id, enabled));
            QVERIFY2(!enabled, qPrintable(QString::number(id)));
        }
        // Installing runners for all three wizards must enable every share command on the open
        // picture.
        RecordingRunners runners;
        for (int id : kShareCommands) {
            bool enabled = false;
            QVERIFY(doc.CommandEnabled(id, enabled));
            QVERIFY2(enabled, qPrintable(QString::number(id)));
        }
        // With no picture open and the runners still installed, the blog command stays disabled
        // while the HTML folder export is enabled; enabled is false after the first call, so the
        // second call must set it.
        CQuillonEditDoc empty;
        bool enabled = true;
        QVERIFY(empty.CommandEnabled(ID_PUBLISH_TO_BLOG, enabled));
        QVERIFY(!enabled);
        QVERIFY(empty.CommandEnabled(ID_EXPORT_FOLDER_HTML, enabled));
        QVERIFY(enabled);
    }

    void commandsOpenTheirWizardWithItsInput_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("wizard");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("importOnly");
        QTest::addColumn<bool>("atExportParams");
        QTest::addColumn<bool>("withPicture");
        // Only the one-picture export uses mode 1, only the import sets importOnly, only the
        // folder export starts at the export parameters, and the two folder exports get no picture
        // path.
        QTest::newRow("blog") << int(ID_PUBLISH_TO_BLOG) << int(ShareWizard::Blog) << "Blog Upload" << 0
                              << false << false << true;
        QTest::newRow("flickr") << int(ID_FLICKR) << int(ShareWizard::Flickr) << "Flickr Wizard" << 0 << false
                                << false << true;
        QTest::newRow("import") << int(ID_IMPORT_FROM_FLICKR) << int(ShareWizard::Flickr) << "Flickr Wizard"
                                << 0 << true << false << true;
        QTest::newRow("one picture") << int(ID_EXPORT_IMAGE_FLICKR) << int(ShareWizard::Flickr)
                                     << "Flickr Wizard" << 1 << false << false << true;
        QTest::newRow("folder") << int(ID_EXPORT_FOLDER_FLICKR) << int(ShareWizard::Flickr) << "Flickr Wizard"
                                << 0 << false << true << false;
        QTest::newRow("gallery") << int(ID_EXPORT_FOLDER_HTML) << int(ShareWizard::Gallery) << "Export Wizard"
                                 << 0 << false << false << false;
    }

    void commandsOpenTheirWizardWithItsInput() {
        QFETCH(int, id);
        QFETCH(int, wizard);
        QFETCH(QString, title);
        QFETCH(int, mode);
        QFETCH(bool, importOnly);
        QFETCH(bool, atExportParams);
        QFETCH(bool, withPicture);
        RecordingRunners runners;
        Prompts prompts;
        CQuillonEditDoc doc;
        const QString path = Picture(64, 48);
        QVERIFY(doc.OpenDocumentFile(path));
        QVERIFY(doc.OnCommand(id));
        QCOMPARE(runners.runs.size(), 1);
        const ShareRequest& r = runners.runs[0];
        QCOMPARE(int(r.wizard), wizard);
        QCOMPARE(r.title, title);
        QCOMPARE(r.mode, mode);
        QCOMPARE(r.importOnly, importOnly);
        QCOMPARE(r.startAtExportParams, atExportParams);
        QCOMPARE(r.picturePath, withPicture ? path : QString());
        QVERIFY(r.folder.isEmpty());
        QVERIFY(!r.hasFileList);
        // An unmodified picture opens its wizard without any prompt.
        QVERIFY(prompts.seen.isEmpty());
    }

    void modifiedPictureIsSavedFirstOrNothingOpens() {
        RecordingRunners runners;
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(Picture(64, 48)));
        // A modified document must ask to save before any wizard opens.
        doc.SetModifiedFlag(true);
        {
            // Cancelling leaves the command handled but opens nothing; the inner scope removes
            // this script before the next one is installed.
            Prompts prompts({IDCANCEL});
            QVERIFY(doc.OnCommand(ID_PUBLISH_TO_BLOG));
            QCOMPARE(prompts.seen.size(), 1);
        }
        QVERIFY(runners.runs.isEmpty());
        // Confirming saves the picture, clearing the modified flag, and then opens the wizard
        // once.
        Prompts prompts({IDOK});
        QVERIFY(doc.OnCommand(ID_PUBLISH_TO_BLOG));
        QVERIFY(!doc.IsModified());
        QCOMPARE(runners.runs.size(), 1);
    }

    void organizerEntriesHandTheirSelection() {
        RecordingRunners runners;
        CQuillonEditDoc doc;
        const QString folder = "/pictures/trip";
        const QStringList files = {"/pictures/a.jpg", "/pictures/b.jpg"};
        // Of these five calls only the one with a null file list records nothing, so runs 0 to 3
        // are, in order, the folder, the selection, the HTML folder and the HTML selection.
        doc.RunFlickrWizardForFolder(folder);
        doc.RunFlickrWizardForSelection(&files);
        doc.ExportFolderToHtml(&folder);
        doc.ExportSelectionToHtml(nullptr, "none", 1);
        doc.ExportSelectionToHtml(&files, "Album", 2);
        QCOMPARE(runners.runs.size(), 4);
        QCOMPARE(runners.runs[0].folder, folder);
        QVERIFY(runners.runs[0].startAtExportParams);
        QCOMPARE(runners.runs[1].files, files);
        QVERIFY(runners.runs[1].startAtExportParams);
        QCOMPARE(runners.runs[2].folder, folder);
        QCOMPARE(int(runners.runs[2].wizard), int(ShareWizard::Gallery));
        QCOMPARE(runners.runs[3].files, files);
        QCOMPARE(runners.runs[3].label, QString("Album"));
        QCOMPARE(runners.runs[3].kind, 2);
    }

    void largePictureAsksBeforeTheBlogWizard_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("runs");
        // A 1600 x 1200 picture asks one question, where No stops the wizard and Yes lets it run;
        // 1024 x 768 asks nothing.
        QTest::newRow("1600 x 1200, No") << 1600 << 1200 << QList<int>{IDNO} << 1 << 0;
        QTest::newRow("1600 x 1200, Yes") << 1600 << 1200 << QList<int>{IDYES} << 1 << 1;
        QTest::newRow("1024 x 768") << 1024 << 768 << QList<int>{} << 0 << 1;
    }

    void largePictureAsksBeforeTheBlogWizard() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<int>, answers);
        QFETCH(int, questions);
        QFETCH(int, runs);
        RecordingRunners runners;
        CQuillonEditDoc doc;
        QVERIFY(doc.OpenDocumentFile(Picture(width, height)));
        // The script is installed after opening, so seen holds only prompts raised by
        // PublishToBlog.
        Prompts prompts(answers);
        doc.PublishToBlog();
        QCOMPARE(prompts.seen.size(), questions);
        if (questions)
            QCOMPARE(prompts.seen[0].text, LoadString(IDS_TOO_LARGE_FOR_BLOG));
        QCOMPARE(runners.runs.size(), runs);
    }

    void blogOutcomeGoesToTheHistory() {
        RecordingRunners runners;
        CQuillonEditDoc doc;
        const QString path = Picture(64, 48);
        QVERIFY(doc.OpenDocumentFile(path));
        // Counts are taken relative to this baseline, so rows the database already holds for this
        // path don't affect the checks.
        const size_t before = History(path).size();

        runners.outcome = {ShareOutcome::End::Cancelled, "Blogger", {}, {}, 0, 0};
        doc.PublishToBlog();
        // A cancelled wizard adds no history row.
        QCOMPARE(History(path).size(), before);

        runners.outcome = {ShareOutcome::End::Finished, "Blogger", "https://cats.example/", {}, 0, 0};
        doc.PublishToBlog();
        std::vector<HistoryRecord> rows = History(path);
        // A finished run adds one row with its service and URL and Result 0.
        QCOMPARE(rows.size(), before + 1);
        QCOMPARE(QString::fromStdString(rows.back().Action), QString("Publication To Blogs"));
        QCOMPARE(QString::fromStdString(rows.back().Service), QString("Blogger"));
        QCOMPARE(QString::fromStdString(rows.back().Url), QString("https://cats.example/"));
        QCOMPARE(rows.back().Result, 0);

        // A failure copies the error text, context and code from the outcome into the row, with
        // Result 4 against 0 for the finished run.
        runners.outcome = {ShareOutcome::End::Failed, "Blogger", {}, "Blog is full", 9, 409};
        doc.PublishToBlog();
        rows = History(path);
        QCOMPARE(rows.size(), before + 2);
        QCOMPARE(QString::fromStdString(rows.back().Error), QString("Blog is full"));
        QCOMPARE(rows.back().Result, 4);
        QCOMPARE(rows.back().ErrorContext, 9);
        QCOMPARE(rows.back().ErrorCode, 409);

        // The one-picture photo-sharing export leaves the rows to its workers.
        runners.outcome = {ShareOutcome::End::Finished, "Flickr", {}, {}, 0, 0};
        doc.ExportImageToFlickr();
        QCOMPARE(History(path).size(), before + 2);
    }
};

PV_QTEST_MAIN(ShareLaunchersQTest)
#include "ShareLaunchersQTest.moc"
