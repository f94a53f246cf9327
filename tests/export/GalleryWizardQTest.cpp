// The gallery wizards driven offscreen: page flow, list mode, the pages' checks and resets, the
// settings they keep, a run through the worker with questions, Cancel at every moment of a run.

#include "annotation/PathsAndFiles.h"
#include "app/shell/Settings.h"
#include "app/widgets/COverwriteDlg.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "export/CExportFolderWizard.h"
#include "export/CExportRegionsWizard.h"
#include "export/CHtmlExportFolderPage.h"
#include "export/CHtmlExportImagePage.h"
#include "export/CHtmlExportProgressPage.h"
#include "export/RegionExporter.h"
#include "platform/Image.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include "WizardTestSupport.h"

using namespace wizardtest;

namespace {

// The names that a folder wizard writes when it closes. cancelOnFirstPageSavesEverySetting
// requires each of them to be present and no other values.
const std::vector<std::string> kSavedValues = {
    "SourceFolder", "DestinationFolder", "SourceSubfoldersFlag", "Remember", "TaggedFlag", "OverwriteFlag",
    "MatteAutoResizeFlag", "SkipFlag", "UseCaptionForImage", "UseDateForImage", "UseFileForImage",
    "ResizeOptions", "MaxSize", "Quality", "ImagesSubfolder", "UseCaptionForThumbnail", "UseDateForThumbnail",
    "UseFileForThumbnail", "Delay", "Columns", "IndexName", "IndexTitle", "ThumbnailSize"};

// Empties the store. init calls it before each test function.
void ClearSettings() {
    for (const std::string& name : platform::RegListValues(""))
        platform::RegDeleteValue("", name);
}

// Finds a descendant widget by its object name; the wizard's controls carry numeric names.
// findChild returns null when no child has that name.
template <class T> T* Child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// GetDocumentsFolder ends in a separator, since "Plumavista Pictures/" is appended to it directly.
QString Documents() {
    return QString::fromStdString(GetDocumentsFolder());
}

// Sets the folder page's fields for a folder export into dest.
void SetFolders(CExportFolderWizard& w, const std::string& source, const std::string& dest) {
    Child<QLineEdit>(&w, "1137")->setText(QString::fromStdString(source));
    Child<QLineEdit>(&w, "1130")->setText(QString::fromStdString(dest));
}

// Until the run shows its complete or cancel page.
bool WaitForEnd(GalleryWizard& w, int timeoutMs = 30000) {
    // qWait runs the event loop, so the worker's queued progress and page changes are handled
    // while the test waits. Every id from CompletePageId up is an end page: 3 for complete and 4
    // for cancelled in the folder wizard. The function returns false on timeout.
    QElapsedTimer clock;
    clock.start();
    while (w.currentId() < w.CompletePageId() && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return w.currentId() >= w.CompletePageId();
}

int CountFiles(const std::string& folder, const std::string& suffix) {
    int n = 0;
    // recursive_directory_iterator throws on a missing folder, so a destination that was never
    // created counts as zero files.
    if (!fs::exists(folder))
        return 0;
    // Counts regular files anywhere under folder whose full path ends in suffix. "_t.jpg" counts
    // the thumbnails.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().string().size() >= suffix.size() &&
            e.path().string().compare(e.path().string().size() - suffix.size(), suffix.size(), suffix) == 0)
            ++n;
    return n;
}

// Writes each region as a copy of a fixture picture, as the editor writes its crops.
class FakeRegions : public RegionExporter {
public:
    std::vector<std::string> sources;
    int calls = 0;
    // Copies each fixture to "Region_<i>.jpg" in folder, sets answer to 0, and returns the size of
    // written, which also includes any entries the caller passed in.
    int ExportRegions(const std::string& folder, bool, std::vector<std::string>& written, int& answer) override {
        ++calls;
        answer = 0;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::string target = folder + "Region_" + std::to_string(i) + ".jpg";
            if (platform::WriteFileAtomically(target, ReadFile(sources[i])))
                written.push_back(target);
        }
        return static_cast<int>(written.size());
    }
};

} // namespace

// The Q_OBJECT class sits in this .cpp, so the generated .moc file is included at the end.
class GalleryWizardQTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function, so each one starts from an empty store and sees default
    // settings.
    void init() { ClearSettings(); }

    void pageFlow_data() {
        QTest::addColumn<bool>("skip");
        // Any kind of 0 or more passes a two-file list to SetFileList, which puts the folder page
        // into list mode.
        QTest::addColumn<int>("kind"); // -1: folder mode
        QTest::addColumn<QString>("fromLabel");
        QTest::addColumn<QList<int>>("pages");
        // Each row lists the page ids expected on the way through, one per Next. The checkbox set
        // from skip leaves page 1 out.
        QTest::newRow("folder") << false << -1 << "From folder:" << QList<int>{0, 1, 2};
        QTest::newRow("skip flag") << true << -1 << "From folder:" << QList<int>{0, 2};
        QTest::newRow("selection") << false << 2 << "Selected files:" << QList<int>{0, 1, 2};
        QTest::newRow("album") << true << 11 << "Album's content:" << QList<int>{0, 2};
    }
    void pageFlow() {
        QFETCH(bool, skip);
        QFETCH(int, kind);
        QFETCH(QString, fromLabel);
        QFETCH(QList<int>, pages);
        const std::string source = ThreePictures("flow");
        const std::string dest = pvtest::MakeScratchDir("flow-out") + "/gallery/";
        std::vector<std::string> files = {source + "pic0.jpg", source + "pic2.jpg"};
        Prompts prompts;
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        if (kind >= 0)
            w.SetFileList(&files, "Trip", kind);
        w.show();
        QCOMPARE(w.currentId(), 0);
        QCOMPARE(Child<QLabel>(&w, "1120")->text(), fromLabel);
        const bool list = kind >= 0;
        // List mode hides the source folder edit and checkbox 1089, and shows the file list
        // instead, one path per line.
        QCOMPARE(Child<QLineEdit>(&w, "1137")->isVisible(), !list);
        QCOMPARE(Child<QCheckBox>(&w, "1089")->isVisible(), !list);
        QCOMPARE(Child<QPlainTextEdit>(&w, "1145")->isVisible(), list);
        if (list)
            QCOMPARE(Child<QPlainTextEdit>(&w, "1145")->toPlainText(),
                     QString::fromStdString(files[0] + "\n" + files[1]));
        // In list mode the source is neither compared with the destination nor scanned.
        SetFolders(w, list ? dest : source, dest);
        Child<QCheckBox>(&w, "1139")->setChecked(skip);
        QList<int> seen{w.currentId()};
        // Clicks Next pages.size() - 1 times and records the page after each click. The last click
        // starts the run on page 2.
        for (int i = 1; i < pages.size(); ++i) {
            ClickNext(w);
            seen << w.currentId();
        }
        QCOMPARE(seen, pages);
        QVERIFY(WaitForEnd(w));
        QCOMPARE(w.currentId(), 3);
        QCOMPARE(prompts.asked.size(), std::size_t(0));
        // List mode exports only the two listed files, while folder mode exports every picture in
        // the folder: three thumbnails here.
        QCOMPARE(CountFiles(dest, "_t.jpg"), list ? 2 : 3);
    }

    void sameFolderQuestion_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("asked");
        QTest::newRow("same text") << "text" << true;
        QTest::newRow("link to it") << "link" << true;
        // "case" appends "X" to the source's last component. That folder's path starts with the
        // source's text, yet no question is asked, so the check is not a text prefix match.
        QTest::newRow("other case") << "case" << false;
    }
    void sameFolderQuestion() {
        QFETCH(QString, how);
        QFETCH(bool, asked);
        const std::string source = ThreePictures("same");
        std::string dest = source;
        if (how == "link") {
            dest = pvtest::MakeScratchDir("same-link") + "/to/";
            // The link is created at the destination path without its trailing slash and points at
            // the source, so the question must catch a link as well as equal text.
            fs::create_directory_symlink(fs::path(source), fs::path(dest.substr(0, dest.size() - 1)));
        } else if (how == "case") {
            dest = source.substr(0, source.size() - 1) + "X/";
        }
        Prompts prompts;
        // Answering No keeps the wizard on page 0 whenever the question is asked.
        prompts.yesNo = {IDNO};
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.show();
        SetFolders(w, source, dest);
        ClickNext(w);
        QCOMPARE(prompts.AnyTextContains("To and From folder are the same"), asked);
        QCOMPARE(w.currentId(), asked ? 0 : 1); // No keeps the user on the page
    }

    void folderPageRefusesEmptyFolders() {
        // One case has an empty source and one has an empty destination. Each must bring exactly
        // one message and leave the wizard on page 0.
        for (const auto& [source, dest] : {std::pair<std::string, std::string>{"", "/tmp/x/"},
                                          std::pair<std::string, std::string>{ThreePictures("empty"), ""}}) {
            Prompts prompts;
            CExportFolderWizard w(QStringLiteral("Export Wizard"));
            w.show();
            SetFolders(w, source, dest);
            ClickNext(w);
            QCOMPARE(w.currentId(), 0);
            QCOMPARE(prompts.asked.size(), std::size_t(1));
        }
    }

    void folderWithoutTaggedPicturesIsRefused() {
        const std::string source = pvtest::MakeScratchDir("untagged") + "/";
        MakePicture(source + "plain.jpg", 32, 32, 1, true);
        Prompts prompts;
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.show();
        SetFolders(w, source, source + "out/");
        ClickNext(w);
        QCOMPARE(w.currentId(), 0);
        // The folder holds a single picture, and the wizard refuses it because it finds no tagged
        // file.
        QVERIFY(prompts.AnyTextContains("No tagged files in folder"));
    }

    void imagePageBackKeepsValuesAndQuotes() {
        const std::string source = ThreePictures("back");
        Prompts prompts;
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.show();
        SetFolders(w, source, source + "out/");
        ClickNext(w);
        QCOMPARE(w.currentId(), 1);
        Child<QLineEdit>(&w, "1024")->setText("55");
        Child<QLineEdit>(&w, "1142")->setText("6");
        // The quotes in these texts must come back as backquotes, in the fields and in m_settings
        // alike.
        Child<QLineEdit>(&w, "1006")->setText("My \"best\" 'day'");
        Child<QLineEdit>(&w, "1005")->setText("it's.html");
        w.button(QWizard::CustomButton2)->click(); // Back
        QCOMPARE(w.currentId(), 0);
        ClickNext(w);
        QCOMPARE(w.currentId(), 1);
        QCOMPARE(Child<QLineEdit>(&w, "1024")->text(), QString("55"));
        QCOMPARE(Child<QLineEdit>(&w, "1142")->text(), QString("6"));
        QCOMPARE(Child<QLineEdit>(&w, "1006")->text(), QString("My `best` `day`"));
        QCOMPARE(w.m_settings.IndexTitle, std::string("My `best` `day`"));
        QCOMPARE(w.m_settings.IndexName, std::string("it`s.html"));
    }

    void indexExtensionQuestion_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asked");
        QTest::newRow("htm") << "index.htm" << false;
        QTest::newRow("html") << "index.html" << false;
        // The check is case-sensitive: only lowercase ".htm" and ".html" pass without a question.
        QTest::newRow("capitals") << "INDEX.HTML" << true;
        QTest::newRow("no dot") << "index" << true;
        QTest::newRow("other") << "index.php" << true;
    }
    void indexExtensionQuestion() {
        QFETCH(QString, name);
        QFETCH(bool, asked);
        // Each row is tried twice. No keeps the wizard on page 1, and Yes goes back with the name
        // stored exactly as typed.
        for (const int answer : {IDNO, IDYES}) {
            const std::string source = ThreePictures("ext");
            Prompts prompts;
            prompts.yesNo = {answer};
            CExportFolderWizard w(QStringLiteral("Export Wizard"));
            w.show();
            SetFolders(w, source, source + "out/");
            ClickNext(w);
            Child<QLineEdit>(&w, "1005")->setText(name);
            w.button(QWizard::CustomButton2)->click(); // Back asks as well
            QCOMPARE(prompts.AnyTextContains("Index file should have .htm or .html extension"), asked);
            const bool stays = asked && answer == IDNO;
            QCOMPARE(w.currentId(), stays ? 1 : 0);
            if (!stays)
                QCOMPARE(QString::fromStdString(w.m_settings.IndexName), name); // Yes keeps it unchanged
        }
    }

    void imagePageRefusals_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("said");
        QTest::newRow("quality not a number") << "1024" << "abc" << "from 1 to 100";
        QTest::newRow("quality 0") << "1024" << "0" << "from 1 to 100";
        QTest::newRow("quality 101") << "1024" << "101" << "from 1 to 100";
        // Each row gives a field's object name, the text typed into it, and a phrase the refusal
        // message must contain.
        QTest::newRow("thumbnail too small") << "1099" << "15" << "from 16 to 10000";
        QTest::newRow("no columns") << "1142" << "0" << "from 1 to 100";
        QTest::newRow("negative delay") << "1102" << "-1" << "from 0 to 3600";
        QTest::newRow("custom size") << "1138" << "1.5" << "from 16 to 10000";
        QTest::newRow("subfolder path") << "1122" << "a/b" << "images subfolder";
        QTest::newRow("subfolder up") << "1122" << ".." << "images subfolder";
        QTest::newRow("empty index") << "1005" << "" << "index file name";
        QTest::newRow("index elsewhere") << "1005" << "../x.html" << "index file name";
    }
    void imagePageRefusals() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, said);
        const std::string source = ThreePictures("refuse");
        Prompts prompts;
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.show();
        SetFolders(w, source, source + "out/");
        ClickNext(w);
        // A copy taken before the refused Next shows that no field was written to m_settings.
        const GallerySettings before = w.m_settings;
        // Index 4 is "Custom", which makes the custom size field take part, so its row can be
        // checked. Every row sets it.
        Child<QComboBox>(&w, "1079")->setCurrentIndex(4);
        Child<QLineEdit>(&w, field.toLatin1().constData())->setText(text);
        ClickNext(w);
        QCOMPARE(w.currentId(), 1);
        QCOMPARE(prompts.asked.size(), std::size_t(1));
        QVERIFY2(prompts.asked[0].text.contains(said), qPrintable(prompts.asked[0].text));
        QCOMPARE(w.m_settings.Quality, before.Quality);
        QCOMPARE(w.m_settings.IndexName, before.IndexName);
        QCOMPARE(w.m_settings.ImagesSubfolder, before.ImagesSubfolder);
        QCOMPARE(w.m_settings.ResizeOptions, before.ResizeOptions);
    }

    void resetButtonAndValues() {
        const std::string source = ThreePictures("reset");
        Prompts prompts;
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.show();
        QAbstractButton* reset = w.button(QWizard::CustomButton1);
        // CustomButton1 is the reset button, named "1088". It shows on the two setup pages only.
        QCOMPARE(reset->objectName(), QString("1088"));
        QVERIFY(reset->isVisible());
        for (const char* box : {"1064", "1084", "1139"})
            Child<QCheckBox>(&w, box)->setChecked(true);
        for (const char* box : {"1089", "1091"})
            Child<QCheckBox>(&w, box)->setChecked(false);
        Child<QCheckBox>(&w, "1103")->setChecked(true);
        // Reset restores each checkbox except the one at 1103, and it refills the destination with
        // GetResetDestination.
        reset->click();
        QCOMPARE(Child<QCheckBox>(&w, "1064")->isChecked(), false);
        QCOMPARE(Child<QCheckBox>(&w, "1089")->isChecked(), true);
        QCOMPARE(Child<QCheckBox>(&w, "1084")->isChecked(), false);
        QCOMPARE(Child<QCheckBox>(&w, "1091")->isChecked(), true);
        QCOMPARE(Child<QCheckBox>(&w, "1139")->isChecked(), false);
        QCOMPARE(Child<QCheckBox>(&w, "1103")->isChecked(), true); // Remember keeps its state
        QCOMPARE(Child<QLineEdit>(&w, "1130")->text(), QString::fromStdString(w.GetResetDestination()));
        Child<QCheckBox>(&w, "1103")->setChecked(false);

        SetFolders(w, source, source + "out/");
        ClickNext(w);
        QCOMPARE(w.currentId(), 1);
        QVERIFY(reset->isVisible());
        Child<QLineEdit>(&w, "1024")->setText("99");
        reset->click();
        // The reset values for this page are quality 70, 3 columns and "index.htm". These differ
        // from the empty-store defaults of GallerySettings (80, 4 and "index.html").
        const std::vector<std::pair<const char*, QString>> edits = {
            {"1138", "800"}, {"1024", "70"}, {"1099", "100"}, {"1142", "3"},
            {"1102", "3"},   {"1005", "index.htm"}, {"1006", "Index"}, {"1122", "images"}};
        for (const auto& [id, value] : edits)
            QCOMPARE(Child<QLineEdit>(&w, id)->text(), value);
        QCOMPARE(Child<QComboBox>(&w, "1079")->currentIndex(), 1);
        QCOMPARE(Child<QCheckBox>(&w, "1092")->isChecked(), true);
        for (const char* box : {"1093", "1094", "1095", "1121", "1097"})
            QCOMPARE(Child<QCheckBox>(&w, box)->isChecked(), false);
        // The custom size row shows only with "Custom".
        QVERIFY(!Child<QLineEdit>(&w, "1138")->isVisible());
        Child<QComboBox>(&w, "1079")->setCurrentIndex(4);
        QVERIFY(Child<QLineEdit>(&w, "1138")->isVisible());

        ClickNext(w);
        QCOMPARE(w.currentId(), 2);
        // Once the run starts on page 2, the reset button is hidden and stays hidden after the run
        // ends.
        QVERIFY(!reset->isVisible());
        QVERIFY(WaitForEnd(w));
        QVERIFY(!reset->isVisible());
    }

    void automaticDestination() {
        for (const bool remember : {false, true}) {
            CExportFolderWizard w(QStringLiteral("Export Wizard"));
            w.show();
            Child<QCheckBox>(&w, "1103")->setChecked(remember);
            QLineEdit* dest = Child<QLineEdit>(&w, "1130");
            dest->setText("/kept/");
            QLineEdit* source = Child<QLineEdit>(&w, "1137");
            source->clear();
            // keyClicks types the path one key at a time, as a user would. Without Remember, the
            // destination follows it; with Remember checked, the typed destination stays.
            QTest::keyClicks(source, "/photos/Trip");
            QCOMPARE(dest->text(), remember ? QString("/kept/") : Documents() + "Plumavista Pictures/Trip/");
        }
    }

    void cancelOnFirstPageSavesEverySetting() {
        {
            CExportFolderWizard w(QStringLiteral("Export Wizard"));
            w.show();
            w.reject();
        }
        for (const std::string& name : kSavedValues)
            QVERIFY2(platform::RegHasValue("", name), name.c_str());
        QCOMPARE(platform::RegListValues("").size(), kSavedValues.size());
    }

    void regionWizardSavesNothing() {
        // Stores a single value beforehand. After the run, the store must still hold exactly this
        // one value.
        WriteSettingDword("Columns", 5);
        const std::string source = ThreePictures("regions");
        FakeRegions regions;
        regions.sources = {source + "pic0.jpg", source + "pic1.jpg", source + "pic2.jpg"};
        const std::string dest = pvtest::MakeScratchDir("regions-out") + "/";
        Prompts prompts;
        {
            CExportRegionsWizard w(QStringLiteral("Export Regions"));
            // The destination is set here directly, since a region wizard keeps the folder it is
            // given. The exporter is a local that outlives the wizard's block.
            w.m_settings.DestinationFolder = dest;
            w.m_pExporter = &regions;
            w.show();
            QVERIFY(!w.button(QWizard::CustomButton1)->isVisible());
            QCOMPARE(Child<QLineEdit>(&w, "1142")->text(), QString("5"));
            QVERIFY(!Child<QLineEdit>(&w, "1024")->isVisible()); // crops are not resized
            // Changing the columns to 2 must not be saved: the next region wizard below shows 5
            // again.
            Child<QLineEdit>(&w, "1142")->setText("2");
            ClickNext(w);
            QCOMPARE(w.currentId(), 1);
            QVERIFY(!w.button(QWizard::CustomButton1)->isVisible());
            QVERIFY(WaitForEnd(w));
            // The region wizard has one setup page, so its run ends on page 2.
            QCOMPARE(w.currentId(), 2);
            QVERIFY(Child<QLabel>(&w, "1107")->text().contains("JPEG pictures: 3"));
            QCOMPARE(regions.calls, 1);
        }
        QCOMPARE(platform::RegListValues("").size(), std::size_t(1));
        CExportRegionsWizard next(QStringLiteral("Export Regions"));
        next.show();
        QCOMPARE(Child<QLineEdit>(&next, "1142")->text(), QString("5"));
    }

    void runOfThreePictures() {
        const std::string source = ThreePictures("run");
        const std::string dest = pvtest::MakeScratchDir("run-out") + "/g/";
        Prompts prompts;
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.show();
        SetFolders(w, source, dest);
        ClickNext(w);
        QList<int> bar;
        // Collects every value the progress bar takes. The bar must reach 10 and 90 and must never
        // go back.
        connect(Child<QProgressBar>(&w, "1060"), &QProgressBar::valueChanged, this, [&bar](int v) { bar << v; });
        QVERIFY(!w.button(QWizard::FinishButton)->isEnabled() || w.currentId() != 2);
        ClickNext(w);
        QVERIFY(WaitForEnd(w));
        QCOMPARE(w.currentId(), 3);
        QVERIFY(bar.contains(10) && bar.contains(90));
        for (int i = 1; i < bar.size(); ++i)
            QVERIFY2(bar[i] >= bar[i - 1], "the bar went back");
        const QString stats = Child<QLabel>(&w, "1107")->text();
        QVERIFY2(stats.contains("JPEG pictures: 3") && stats.contains("HTML files: 4"), qPrintable(stats));
        auto* index = w.currentPage()->findChild<CVektLinkCtrl*>("1098");
        auto* folder = w.currentPage()->findChild<CVektLinkCtrl*>("1101");
        QCOMPARE(index->URL(), QString::fromStdString(dest + "index.html"));
        QCOMPARE(index->LinkText(), QString("Open index file"));
        QCOMPARE(folder->URL(), QString::fromStdString(dest));
        QCOMPARE(folder->LinkText(), QString("Open destination folder"));
        QList<QUrl> opened;
        // Replaces the URL opener so the links' targets are recorded instead of launched. The
        // empty opener afterwards restores the default for later tests.
        SetUrlOpener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        index->Open();
        folder->Open();
        SetUrlOpener({});
        // Both links must open as local file URLs built from the paths they show.
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(index->URL()), QUrl::fromLocalFile(folder->URL())}));
        QVERIFY(w.button(QWizard::FinishButton)->isEnabled());
        QCOMPARE(prompts.asked.size(), std::size_t(0));
    }

    void questionsAboutExistingFiles_data() {
        QTest::addColumn<bool>("everything");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        // Without a first run, only index.html exists, so one question is asked. With a full first
        // run, every output exists: an "all" answer covers the later steps with a single question,
        // while Skip brings a question for each of the ten files.
        QTest::newRow("one existing file asks once") << false << int(IDC_OVERWRITE) << 1;
        QTest::newRow("skip all holds across steps") << true << int(IDC_SKIP_ALL) << 1;
        QTest::newRow("overwrite all") << true << int(IDC_OVERWRITE_ALL) << 1;
        QTest::newRow("skip asks for every file") << true << int(IDC_SKIP) << 10;
    }
    void questionsAboutExistingFiles() {
        QFETCH(bool, everything);
        QFETCH(int, answer);
        QFETCH(int, questions);
        const std::string source = ThreePictures("ask");
        const std::string dest = pvtest::MakeScratchDir("ask-out") + "/";
        std::vector<std::string> files = {source + "pic0.jpg", source + "pic1.jpg", source + "pic2.jpg"};
        if (everything) {
            // The first run uses its own Prompts, so its questions are not counted.
            Prompts first;
            CExportFolderWizard w(QStringLiteral("Export Wizard"));
            w.SetFileList(&files, "", 0);
            w.show();
            SetFolders(w, "", dest);
            Child<QCheckBox>(&w, "1139")->setChecked(true);
            ClickNext(w);
            QVERIFY(WaitForEnd(w));
            platform::WriteFileAtomically(dest + "index.html", "old");
        } else {
            fs::create_directories(dest);
            platform::WriteFileAtomically(dest + "index.html", "old");
        }
        const auto before = ReadFile(dest + "index.html");
        Prompts prompts;
        // Queues 20 answers, more than the ten questions any row needs.
        for (int i = 0; i < 20; ++i)
            prompts.overwrite.push_back(answer);
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.SetFileList(&files, "", 0);
        w.show();
        SetFolders(w, "", dest);
        Child<QCheckBox>(&w, "1139")->setChecked(true);
        ClickNext(w);
        QVERIFY(WaitForEnd(w));
        QCOMPARE(w.currentId(), 3);
        QCOMPARE(prompts.Count(PromptButtons::Overwrite), questions);
        // The old index.html survives only for the two skip answers.
        const bool kept = answer == IDC_SKIP_ALL || answer == IDC_SKIP;
        QCOMPARE(ReadFile(dest + "index.html") == before, kept);
    }

    void cancelDuringThumbnails() {
        const std::string source = pvtest::MakeScratchDir("slow") + "/";
        std::vector<std::string> files;
        // enough pictures that the thumbnail step outlasts several turns of the event loop
        for (int i = 0; i < 40; ++i) {
            files.push_back(source + "p" + std::to_string(i) + ".jpg");
            MakePicture(files.back(), 900, 700, i);
        }
        const std::string dest = pvtest::MakeScratchDir("slow-out") + "/";
        Prompts prompts;
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.SetFileList(&files, "", 0);
        w.show();
        SetFolders(w, "", dest);
        Child<QCheckBox>(&w, "1139")->setChecked(true);
        Child<QCheckBox>(&w, "1084")->setChecked(true);
        // Set on m_settings directly, not through the page.
        w.m_settings.ResizeOptions = 0;
        int atCancel = -1;
        QLabel* status = Child<QLabel>(&w, "1104");
        connect(status, &QLabel::windowTitleChanged, this, [] {});
        QTimer poll;
        // Polls every millisecond for the thumbnail step's status text, then counts the thumbnails
        // and presses Cancel once, because atCancel is set after that.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (atCancel < 0 && status->text().startsWith("Generating thumbnails in the destination folder")) {
                atCancel = CountFiles(dest, "_t.jpg");
                w.button(QWizard::CancelButton)->click();
                QVERIFY(w.isVisible()); // Cancel only asks the run to stop
            }
        });
        poll.start(1);
        ClickNext(w);
        QVERIFY(WaitForEnd(w));
        poll.stop();
        QVERIFY(atCancel >= 0);
        // A cancelled run ends on page 4.
        QCOMPARE(w.currentId(), 4);
        // the run stopped soon after the Cancel, long before its last thumbnail
        const int thumbnails = CountFiles(dest, "_t.jpg");
        // Up to three thumbnails may appear after the Cancel, for work already under way when it
        // was seen.
        QVERIFY2(thumbnails <= atCancel + 3 && thumbnails < int(files.size()),
                 qPrintable(QStringLiteral("%1 thumbnails, %2 at Cancel").arg(thumbnails).arg(atCancel)));
        QCOMPARE(CountFiles(dest, ".html"), 0);
        // Every file left must be a whole JPEG that loads.
        for (const auto& e : fs::recursive_directory_iterator(dest)) {
            if (e.is_directory())
                continue;
            QVERIFY2(e.path().extension() == ".jpg", e.path().c_str()); // no temporary file left
            platform::Image image;
            QVERIFY2(image.LoadJpeg(e.path().string()), e.path().c_str());
        }
        QCOMPARE(prompts.asked.size(), std::size_t(0));
    }

    void stopWhileQuestionIsOpen_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "cancel";
        QTest::newRow("close button") << "close";
        QTest::newRow("Escape") << "escape";
    }
    void stopWhileQuestionIsOpen() {
        QFETCH(QString, how);
        const std::string source = ThreePictures("open-question");
        const std::string dest = pvtest::MakeScratchDir("open-question-out") + "/";
        fs::create_directories(dest + "images");
        // This existing file makes the run ask whether to overwrite pic0.
        platform::WriteFileAtomically(dest + "images/pic0.jpg", "old");
        std::vector<std::string> files = {source + "pic0.jpg", source + "pic1.jpg"};
        // The real overwrite dialog stays open until the wizard is told to stop.
        Prompts prompts;
        // Other prompts get IDOK at once. The overwrite question opens a real COverwriteDlg, whose
        // exec blocks until the dialog closes.
        prompts.custom = [](const PromptRequest& r) {
            if (r.buttons != PromptButtons::Overwrite)
                return int(IDOK);
            COverwriteDlg dialog;
            dialog.m_strText = r.text;
            return dialog.exec();
        };
        CExportFolderWizard w(QStringLiteral("Export Wizard"));
        w.SetFileList(&files, "", 0);
        w.show();
        SetFolders(w, "", dest);
        Child<QCheckBox>(&w, "1139")->setChecked(true);
        QElapsedTimer sinceStop;
        QTimer poll; // fires inside the question's own event loop
        connect(&poll, &QTimer::timeout, this, [&] {
            // Acts once only, and only while the modal widget is the overwrite dialog.
            if (sinceStop.isValid() || !qobject_cast<COverwriteDlg*>(QApplication::activeModalWidget()))
                return;
            sinceStop.start();
            if (how == "cancel")
                w.button(QWizard::CancelButton)->click();
            else if (how == "close")
                w.close();
            else
                QTest::keyClick(&w, Qt::Key_Escape);
        });
        poll.start(5);
        ClickNext(w);
        QVERIFY(WaitForEnd(w, 10000));
        poll.stop();
        QVERIFY(sinceStop.isValid());
        // The run ends on its own without waiting for an answer; the bound only tells a prompt end
        // from a hang on a loaded machine.
        QVERIFY(sinceStop.elapsed() < 5000);
        QCOMPARE(w.currentId(), 4);
        QVERIFY(w.isVisible());
        QVERIFY(!QApplication::activeModalWidget() || !qobject_cast<COverwriteDlg*>(QApplication::activeModalWidget()));
        // Stopping does not count as an answer to overwrite: the old file keeps its content.
        QCOMPARE(ReadFile(dest + "images/pic0.jpg"), std::string("old"));
    }

    void destroyedWhileRunning() {
        const std::string source = pvtest::MakeScratchDir("destroy") + "/";
        std::vector<std::string> files;
        // Eight larger pictures, so the run is still open when the wizard is destroyed.
        for (int i = 0; i < 8; ++i) {
            files.push_back(source + "p" + std::to_string(i) + ".jpg");
            MakePicture(files.back(), 800, 600, i);
        }
        Prompts prompts;
        QElapsedTimer clock;
        {
            CExportFolderWizard w(QStringLiteral("Export Wizard"));
            w.SetFileList(&files, "", 0);
            w.show();
            SetFolders(w, "", pvtest::MakeScratchDir("destroy-out") + "/");
            Child<QCheckBox>(&w, "1139")->setChecked(true);
            ClickNext(w);
            QCOMPARE(w.currentId(), 2);
            QVERIFY(w.ProgressPage()->IsRunOpen());
            // Timed from just before the wizard is destroyed mid-run. Its destruction must end
            // within 5 seconds without asking anything.
            clock.start();
        }
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(prompts.asked.size(), std::size_t(0));
    }
};

PV_QTEST_MAIN(GalleryWizardQTest)
#include "GalleryWizardQTest.moc"
