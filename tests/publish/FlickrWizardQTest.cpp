// The photo-sharing wizard driven offscreen against the service on a local https server: folder
// export with sets and errors, import with its file names and failed downloads, the set page's
// subfolder, and Cancel while a transfer hangs.

#include "annotation/PathsAndFiles.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "publish/CFlickrExportErrorPage.h"
#include "publish/CFlickrExportParamsPage.h"
#include "publish/CFlickrExportSucceedPage.h"
#include "publish/CFlickrImportImagesPage.h"
#include "publish/CFlickrImportLoginPage.h"
#include "publish/CFlickrImportSetPage.h"
#include "publish/CFlickrOperationPage.h"
#include "publish/CFlickrWizard.h"
#include "publish/CNewSetDialog.h"
#include "publish/CSelectImagesWnd.h"
#include "publish/FlickrWizardFiles.h"

#include "FlickrWizardFixtures.h"
#include "support/RefusingPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>

using namespace flickrtest;

namespace {

// Each wait for the wizard's asynchronous work gives up after 20000 ms (20 s).
constexpr int kWizardWait = 20000;
// The clients give up on a silent site after 60 s; a cancel that took half of that waited for it.
constexpr qint64 kCancelWaitBoundMs = 30000;

// A wizard on a folder export, shown and signed in.
std::unique_ptr<CFlickrWizard> ShowWizard(int mode = 0) {
    // Only constructs the wizard; WaitSignedIn is what shows it. The cancel test passes mode 1 for
    // its current-picture case and 0 otherwise.
    auto wizard = std::make_unique<CFlickrWizard>(QStringLiteral("Flickr Wizard"), nullptr, 0, mode);
    return wizard;
}

bool WaitSignedIn(CFlickrWizard& wizard) {
    // Showing the wizard starts its sign-in. Success means m_strUserName is filled within
    // kWizardWait.
    wizard.show();
    return QTest::qWaitFor([&] { return !wizard.m_strUserName.empty(); }, kWizardWait);
}

// Takes a signed-in import-only wizard from its login page to the set page for dest, once the set
// page lists count items.
bool OpenSetPage(CFlickrWizard& wizard, const std::string& dest, int count) {
    // First waits until the page has put its own text in the destination field, then replaces that
    // text. This way the test's folder is the one in place when next is pressed. Returns false if
    // the field stays empty or the set page never reaches count items.
    auto* destination = wizard.m_pImportLoginPage->findChild<QLineEdit*>("1056");
    if (!QTest::qWaitFor([&] { return !destination->text().isEmpty(); }, kWizardWait))
        return false;
    destination->setText(QString::fromStdString(dest));
    wizard.next();
    return QTest::qWaitFor([&] { return wizard.m_pImportSetPage->m_picker->ItemCount() == count; }, kWizardWait);
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    // Lists files only, hidden ones included. QDir sorts by name by default, so the import test
    // can compare against a fixed order.
    for (const QString& name : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden))
        names.push_back(name.toStdString());
    return names;
}

} // namespace

// Each test gets a fresh Site from init and drops it in cleanup, so host settings, photos, sets,
// stored replies and stall flags do not carry over. The index opened by OpenIndex is shared by
// every test in the process.
class FlickrWizardQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Site> m_site;

private slots:
    // The index is opened before the Site. SignIn then stores a token so each wizard starts signed
    // in; the signed-out tests delete it first.
    void init() {
        OpenIndex();
        m_site = std::make_unique<Site>();
        m_site->SignIn();
    }
    // Destroying the Site shuts down its server and drops every photo, set and stored reply.
    void cleanup() { m_site.reset(); }

    void folderExportUploadsItsJpegFilesIntoANewSet() {
        Prompts prompts;
        const std::string folder = pvtest::MakeScratchDir("export") + "/";
        // Only a.JPG and b.Jpeg are expected on the service. The bare ".jpg", the ".jpe" file and
        // the file in the hidden subfolder must be left behind.
        for (const char* name : {"a.JPG", "b.Jpeg", ".jpg", "c.jpe"})
            WriteFile(folder + name, Jpeg(40, 30));
        QDir().mkpath(QString::fromStdString(folder + ".hidden"));
        WriteFile(folder + ".hidden/d.jpg", Jpeg(40, 30));
        for (const char* name : {"a.JPG", "b.Jpeg"})
            QVERIFY(GetFilesDB().AddImage(folder + name) > 0);

        auto wizard = ShowWizard();
        wizard->m_strFolder = folder;
        // The start page is chosen before the wizard is shown.
        wizard->StartAtExportParams();
        QVERIFY(WaitSignedIn(*wizard));
        QCOMPARE(wizard->currentId(), int(CFlickrWizard::kExportParamsPage));
        auto* page = wizard->m_pExportParamsPage;
        QTRY_COMPARE_WITH_TIMEOUT(page->findChild<QLabel*>("1061")->text(),
                                  QStringLiteral("Connected as alice"), kWizardWait);
        QCOMPARE(page->findChild<QLineEdit*>("1056")->text(), QString::fromStdString(folder));
        page->findChild<QCheckBox*>("1064")->setChecked(true);

        // "Create Set" with a title: the first picture creates the set, the second joins it.
        ModalDriver driver;
        // Only a new-set dialog is filled and accepted; any other modal is left alone.
        driver.onDialog = [](QWidget* modal) {
            if (auto* dialog = qobject_cast<CNewSetDialog*>(modal)) {
                dialog->findChild<QLineEdit*>("1037")->setText(QStringLiteral("Harbour"));
                dialog->accept();
            }
        };
        // The combo is checked right after the click, so the dialog has run and the new set is
        // chosen by the time click returns.
        page->findChild<QPushButton*>("1072")->click();
        auto* sets = page->findChild<QComboBox*>("1073");
        QCOMPARE(sets->currentText(), QStringLiteral("Harbour (new set)"));

        // Next runs the uploads. The succeed page and an empty prompt list mean no file failed.
        wizard->next();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CFlickrWizard::kExportSucceedPage), kWizardWait);
        QVERIFY2(prompts.seen.isEmpty(), qPrintable(prompts.Texts().join('|')));

        std::vector<std::string> uploaded;
        std::vector<pvtest::PhotoShareService::Set> made;
        {
            // The photos and sets are copied under the service's lock, since the server's handler
            // may touch them.
            std::lock_guard<std::mutex> guard(m_site->service.lock);
            for (const auto& p : m_site->service.photos)
                uploaded.push_back(p.id);
            made = m_site->service.sets;
        }
        QCOMPARE(uploaded.size(), std::size_t(2));
        QCOMPARE(made.size(), std::size_t(1));
        QCOMPARE(made[0].title, std::string("Harbour"));
        // The set's primary is the first upload, and its photo list holds the uploads in order.
        QCOMPARE(made[0].primary, uploaded[0]);
        QCOMPARE(made[0].photos, uploaded);
        const auto* link = wizard->m_pExportSucceedPage->findChild<CVektLinkCtrl*>("1129");
        QTRY_VERIFY(link->URL().startsWith("https://")); // the page fills itself once shown
        // The link names the second, last uploaded picture.
        QVERIFY(link->URL().contains(QString::fromStdString(uploaded[1])));
        // Each uploaded file has exactly one history row, with the values expected for a
        // successful share.
        for (const char* name : {"a.JPG", "b.Jpeg"}) {
            const auto rows = History(folder + name);
            QCOMPARE(rows.size(), std::size_t(1));
            QCOMPARE(rows[0].Action, std::string("Share To Flickr"));
            QCOMPARE(rows[0].Service, std::string("Flickr"));
            QCOMPARE(rows[0].Result, 0);
            QCOMPARE(rows[0].Flags, 2);
        }
    }

    void serviceErrorEndsOnTheErrorPageAsPlainText() {
        Prompts prompts;
        const std::string folder = pvtest::MakeScratchDir("export-error") + "/";
        WriteFile(folder + "a.jpg", Jpeg(40, 30));
        QVERIFY(GetFilesDB().AddImage(folder + "a.jpg") > 0);
        // Overrides the reply to uploads. The message holds &lt;b&gt;, which decodes to <b>. The
        // label must then show those tags as text rather than render them.
        m_site->service.fixed["upload"] = "<?xml version=\"1.0\"?><rsp stat=\"fail\"><err code=\"96\" "
                                          "msg=\"Bad &lt;b&gt;signature&lt;/b&gt;\" /></rsp>";
        auto wizard = ShowWizard();
        wizard->m_strFolder = folder;
        wizard->StartAtExportParams();
        QVERIFY(WaitSignedIn(*wizard));
        // Waits until the set list has loaded before pressing next.
        QTRY_VERIFY_WITH_TIMEOUT(wizard->m_pExportParamsPage->findChild<QComboBox*>("1073")->count() > 0,
                                 kWizardWait);
        wizard->next();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CFlickrWizard::kExportErrorPage), kWizardWait);
        auto* code = wizard->m_pExportErrorPage->findChild<QLabel*>("1082");
        auto* message = wizard->m_pExportErrorPage->findChild<QLabel*>("1081");
        QTRY_COMPARE(code->text(), QStringLiteral("Error code: 96")); // the page fills itself once shown
        QCOMPARE(message->text(), QStringLiteral("Server message: Bad <b>signature</b>"));
        QCOMPARE(message->textFormat(), Qt::PlainText);
        // The failure is also prompted, naming the full path of the file.
        QTRY_VERIFY(prompts.Texts().contains(
            QStringLiteral("Failed to upload file \"%1a.jpg\"").arg(QString::fromStdString(folder))));
        const auto rows = History(folder + "a.jpg");
        QCOMPARE(rows.size(), std::size_t(1));
        // The one history row records the failure with Result 4 and Error "Error".
        QCOMPARE(rows[0].Result, 4);
        QCOMPARE(rows[0].Error, std::string("Error"));
    }

    // The service takes the picture but refuses its notes: the refused row and its message, and the
    // uploaded row as well, since the picture is on the service.
    void refusedNotesRecordTheRefusalBesideTheUpload() {
        Prompts prompts;
        const std::string folder = pvtest::MakeScratchDir("export-notes") + "/";
        WriteFile(folder + "a.jpg", Jpeg(40, 30));
        {
            // Writes one tag into a.jpg itself, so the export has a note to send.
            CQuillNote note;
            note.SetImageSize(40, 30);
            note.SetDisplaySize(40, 30);
            TagInfo tag;
            tag.x = 10;
            tag.y = 20;
            tag.width = 15;
            tag.height = 8;
            tag.text = "Boat";
            QVERIFY(note.AddTag(tag));
            QVERIFY(note.SaveToFile(folder + "a.jpg", folder + "a.jpg", false));
        }
        QVERIFY(GetFilesDB().AddImage(folder + "a.jpg") > 0);
        // Every notes.add call now fails, while uploads still succeed.
        m_site->service.fixed["flickr.photos.notes.add"] =
            "<rsp stat=\"fail\"><err code=\"1\" msg=\"Photo not found\"/></rsp>";
        auto wizard = ShowWizard();
        wizard->m_strFolder = folder;
        wizard->StartAtExportParams();
        QVERIFY(WaitSignedIn(*wizard));
        QTRY_VERIFY_WITH_TIMEOUT(wizard->m_pExportParamsPage->findChild<QComboBox*>("1073")->count() > 0,
                                 kWizardWait);
        wizard->next();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CFlickrWizard::kExportErrorPage), kWizardWait);
        QTRY_VERIFY(prompts.Texts().contains(
            QStringLiteral("Failed to upload file \"%1a.jpg\"").arg(QString::fromStdString(folder))));
        {
            std::lock_guard<std::mutex> guard(m_site->service.lock);
            // The picture itself reached the service, even though the export ended on the error
            // page.
            QCOMPARE(m_site->service.photos.size(), std::size_t(1));
        }
        const auto rows = History(folder + "a.jpg");
        QCOMPARE(rows.size(), std::size_t(2));
        // Keyed by Result, so the check does not depend on the order of the two rows. One row must
        // have Result 0 with no error, and the other Result 4 with "Error".
        std::map<int, std::string> errorByResult;
        for (const HistoryRecord& row : rows) {
            QCOMPARE(row.Action, std::string("Share To Flickr"));
            QCOMPARE(row.Service, std::string("Flickr"));
            QCOMPARE(row.Flags, 2);
            errorByResult[row.Result] = row.Error;
        }
        QCOMPARE(errorByResult, (std::map<int, std::string>{{0, ""}, {4, "Error"}}));
    }

    void notSignedInStaysOnTheExportPage() {
        Prompts prompts;
        // With the token gone, showing the wizard cannot sign in from storage.
        platform::DeleteSecret("", "Token");
        auto wizard = ShowWizard();
        wizard->StartAtExportParams();
        ModalDriver driver;
        driver.onDialog = [](QWidget* modal) {
            if (auto* b = modal->findChild<QPushButton*>("1135"))
                b->click(); // refuses the authorization
        };
        wizard->show();
        // Both conditions are waited on together: no prompt yet, and the status label reading "Not
        // logged in".
        QTRY_VERIFY_WITH_TIMEOUT(prompts.seen.isEmpty() &&
                                     wizard->m_pExportParamsPage->findChild<QLabel*>("1061")->text() ==
                                         QStringLiteral("Not logged in"),
                                 kWizardWait);
        // Next must refuse to leave the page and show exactly one prompt.
        wizard->next();
        QCOMPARE(wizard->currentId(), int(CFlickrWizard::kExportParamsPage));
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("You should login to Flickr to proceed")});
    }

    void changeUserSaysWhySignInFailed_data() {
        QTest::addColumn<int>("fault");
        // Row 0 points all hosts at a closed port, row 1 puts the API host on a self-signed
        // server, and row 2 keeps the hosts but stores a wrong shared secret.
        QTest::newRow("closed port") << 0;
        QTest::newRow("certificate refused") << 1;
        QTest::newRow("wrong shared secret") << 2;
    }

    void changeUserSaysWhySignInFailed() {
        QFETCH(int, fault);
        Prompts prompts;
        platform::DeleteSecret("", "Token");
        std::unique_ptr<pvtest::LocalHttpsServer> untrusted;
        // Built for every row, but only row 0 points hosts at it.
        const pvtest::RefusingPort closed;
        QString expected;
        const auto unreachable = [](const std::string& host, unsigned reason) {
            // Builds the unreachable message from the host and the reason string, so the expected
            // text matches the program's string table.
            return LoadString(IDS_FLICKR_UNREACHABLE).arg(QString::fromStdString(host), LoadString(reason));
        };
        switch (fault) {
        case 0: {
            QVERIFY(closed.Port() > 0);
            const std::string host = "127.0.0.1:" + std::to_string(closed.Port());
            // All four hosts go to the refusing port, so no request can reach Site.
            for (const char* name : {ServiceSettings::kPhotoApiHost, ServiceSettings::kPhotoAuthHost,
                                     ServiceSettings::kPhotoWebHost, ServiceSettings::kPhotoImageHost})
                ServiceSettings::WriteHost(name, host);
            expected = unreachable(host, IDS_NET_REFUSED);
            break;
        }
        case 1: {
            // The handler would answer "ok", so the expected failure has to come from the
            // certificate rather than from the reply.
            untrusted = std::make_unique<pvtest::LocalHttpsServer>(
                pvtest::LocalHttpsServer::Kind::HttpsSelfSigned,
                [](const std::string&) { return pvtest::MakeReply(200, "text/xml", "<rsp stat=\"ok\"/>"); });
            const std::string host = "127.0.0.1:" + std::to_string(untrusted->Port());
            // Only the API host moves; the other hosts stay on Site.
            ServiceSettings::WriteHost(ServiceSettings::kPhotoApiHost, host);
            expected = unreachable(host, IDS_NET_TLS_REFUSED);
            break;
        }
        default:
            // Site's service still holds the right secret, so calls signed with this one are
            // refused. The expected message carries "Invalid signature" and code 96.
            FlickrSettings::WriteSharedSecret("not-the-secret");
            expected = LoadString(IDS_FLICKR_SIGN_IN_REFUSED)
                           .arg(QStringLiteral("Invalid signature"), QStringLiteral("96"));
            break;
        }
        auto wizard = ShowWizard();
        wizard->SetImportOnly();
        auto* status = wizard->m_pImportLoginPage->findChild<QLabel*>("1061");
        // The sign-in after the wizard shows fails: the status line says why.
        wizard->show();
        // The status keeps "Not logged in" on its first line and the reason on the second.
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Not logged in\n") + expected, kWizardWait);
        QVERIFY(prompts.seen.isEmpty());
        // Change User tries again and tells it.
        wizard->m_pImportLoginPage->ChangeUser();
        QCOMPARE(prompts.Texts(), QStringList{expected});
        QCOMPARE(prompts.seen[0].caption, LoadString(IDS_FLICKR_SIGN_IN_FAILED));
        QCOMPARE(status->text(), QStringLiteral("Not logged in\n") + expected);
    }

    void importWritesNumberedFilesWithTheirNotes() {
        Prompts prompts;
        const std::string dest = pvtest::MakeScratchDir("import") + "/";
        // The existing Beach.jpg forces both photos, also titled Beach, onto numbered names, and
        // it must itself survive.
        WriteFile(dest + "Beach.jpg", Jpeg(20, 20));
        const std::string p1 = m_site->AddPhoto("Beach", "Sunny day", {{5, 5, 20, 10, "Sand"}});
        const std::string p2 =
            m_site->AddPhoto("Beach", "Windy day", {{1, 1, 10, 10, "Kite"}, {20, 20, 10, 10, "Dog"}});
        // One set holds both photos, so the set page lists a single item.
        m_site->AddSet("77", "Summer", {p1, p2});
        for (const std::string& id : {p1, p2})
            m_site->Serve("/img/" + id + "_Original.jpg", pvtest::MakeReply(200, "image/jpeg", Jpeg(64, 48)));

        auto wizard = ShowWizard();
        wizard->SetImportOnly();
        int finishShown = 0;
        // Counts each time the finish page becomes current. It must end at 1, so the page is
        // entered only once.
        connect(wizard.get(), &QWizard::currentIdChanged, this,
                [&](int id) { finishShown += id == CFlickrWizard::kImportFinishPage; });
        QVERIFY(WaitSignedIn(*wizard));
        QCOMPARE(wizard->currentId(), int(CFlickrWizard::kImportLoginPage));
        QVERIFY(!wizard->button(QWizard::BackButton)->isVisible());
        QVERIFY(OpenSetPage(*wizard, dest, 1));
        auto* setPage = wizard->m_pImportSetPage;
        QCOMPARE(setPage->m_picker->Item(0).title, QStringLiteral("Summer (2 photos)"));
        // A click at (50, 50) in the picker's viewport checks its first item, as
        // GetFirstCheckedData returning 0 confirms.
        QTest::mouseClick(setPage->m_picker->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(setPage->m_picker->GetFirstCheckedData(), 0);
        setPage->findChild<QCheckBox*>("1074")->setChecked(true);
        wizard->next();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CFlickrWizard::kImportFinishPage), kWizardWait);
        QCoreApplication::sendPostedEvents(); // what the run queued for the window comes now
        QCOMPARE(finishShown, 1);
        QVERIFY2(prompts.seen.isEmpty(), qPrintable(prompts.Texts().join('|')));

        // Name order: '(' sorts before '.', so Beach(1).jpg and Beach(2).jpg come before
        // Beach.jpg.
        const std::vector<std::string> expected{"Beach(1).jpg", "Beach(2).jpg", "Beach.jpg"};
        QCOMPARE(FilesIn(dest), expected);
        // Beach(1).jpg must carry one tag and Beach(2).jpg two, matching the notes of p1 and p2.
        const std::pair<const char*, int> notes[] = {{"Beach(1).jpg", 1}, {"Beach(2).jpg", 2}};
        const char* comments[] = {"Sunny day", "Windy day"};
        for (int i = 0; i < 2; ++i) {
            CQuillNote note;
            QVERIFY(note.LoadFromFile(dest + notes[i].first, true));
            QCOMPARE(note.GetTagCount(), notes[i].second);
            // Each photo's description must appear somewhere in the written file's bytes.
            QVERIFY(ReadFile(dest + notes[i].first).find(comments[i]) != std::string::npos);
            const auto rows = History(dest + notes[i].first);
            QCOMPARE(rows.size(), std::size_t(1));
            QCOMPARE(rows[0].Action, std::string("Downloaded From Flickr"));
            // A download has exactly one history row, with Result 5 and Flags 1.
            QCOMPARE(rows[0].Result, 5);
            QCOMPARE(rows[0].Flags, 1);
            // the index row is the file's as the import left it: Add to index finds it unchanged
            int32_t id = 0;
            ImageRecord row;
            QVERIFY(GetFilesDB().GetImageId(dest + notes[i].first, id));
            QVERIFY(GetFilesDB().GetDb()->get_image(id, row));
            QVERIFY(CFilesDB::IsUnchanged(row, dest + notes[i].first));
        }
        QCOMPARE(wizard->m_strFirstDownloadedFile, dest + "Beach(1).jpg");
    }

    void failedDownloadsLeaveNoFileAndTitlesStayInside() {
        Prompts prompts;
        const std::string dest = pvtest::MakeScratchDir("import-table") + "/";
        struct Bad {
            const char* title;
            pvtest::HttpReply reply;
        };
        // The base64 text is turned into raw bytes and served below with an image/jpeg content
        // type; the import must still fail on it.
        const std::string png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQ"
                                                       "VR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==")
                                    .toStdString();
        // Four failing replies: a 404, an HTML page, the bytes above, and a reply whose headers
        // promise 9000 bytes but which closes after 100 bytes of a JPEG.
        const Bad bad[] = {
            {"missing", pvtest::MakeReply(404, "text/plain", "no such picture")},
            {"page", pvtest::MakeReply(200, "text/html", "<html>sign in</html>")},
            {"png", pvtest::MakeReply(200, "image/jpeg", png)},
            {"cut",
             {"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 9000\r\nConnection: "
              "close\r\n\r\n" +
              Jpeg(64, 48).substr(0, 100)}},
        };
        const std::string longTitle(300, 'x');
        // Titles that could name other folders, hidden files or overlong names. The longest is 300
        // characters.
        const std::string titles[] = {"../x", "a/b", "", "..", longTitle};
        std::vector<std::string> ids;
        // The four failing photos come first in the set, then the five good ones in title order.
        for (const Bad& b : bad) {
            ids.push_back(m_site->AddPhoto(b.title));
            m_site->Serve("/img/" + ids.back() + "_Original.jpg", b.reply);
        }
        for (const std::string& title : titles) {
            ids.push_back(m_site->AddPhoto(title));
            m_site->Serve("/img/" + ids.back() + "_Original.jpg",
                          pvtest::MakeReply(200, "image/jpeg", Jpeg(16, 16)));
        }
        m_site->AddSet("88", "Mixed", ids);

        auto wizard = ShowWizard();
        wizard->SetImportOnly();
        QVERIFY(WaitSignedIn(*wizard));
        QVERIFY(OpenSetPage(*wizard, dest, 1));
        auto* setPage = wizard->m_pImportSetPage;
        QTest::mouseClick(setPage->m_picker->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
        setPage->findChild<QCheckBox*>("1074")->setChecked(true);
        wizard->next();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CFlickrWizard::kImportFinishPage), kWizardWait);
        // Exactly one prompt per failing photo, each naming its title with ".jpg", all under the
        // import error caption.
        QTRY_COMPARE(prompts.seen.size(), 4);
        for (const char* name : {"missing", "page", "png", "cut"})
            QVERIFY2(prompts.Texts().contains(QStringLiteral("Failed to import file \"%1.jpg\"").arg(name)),
                     name);
        for (const PromptRequest& r : prompts.seen)
            QCOMPARE(r.caption, QStringLiteral("Error during Import"));

        const std::vector<std::string> files = FilesIn(dest);
        // One file per good title. Each name must not start with '.', must be at most 204
        // characters, must end in ".jpg" and must have no '/'. The first good title, "../x", is
        // expected as "_x.jpg".
        QCOMPARE(files.size(), std::size_t(5));
        for (const std::string& name : files) {
            QVERIFY2(name[0] != '.' && name.size() <= 204 && IsJpegFileName(name), name.c_str());
            QVERIFY(IsFileInside(dest, name));
        }
        // No title may have made a subfolder.
        QVERIFY(QDir(QString::fromStdString(dest)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        // The first picture imported, not the first of the list, is the one the finish page opens.
        QCOMPARE(wizard->m_strFirstDownloadedFile, dest + "_x.jpg");
    }

    void subfolderIsAddedOnceHoweverOftenTheSetPageIsLeft() {
        Prompts prompts;
        const std::string dest = pvtest::MakeScratchDir("import-sub") + "/";
        const std::string p1 = m_site->AddPhoto("One");
        m_site->AddSet("55", "Trip", {p1});
        auto wizard = ShowWizard();
        wizard->SetImportOnly();
        QVERIFY(WaitSignedIn(*wizard));
        QVERIFY(OpenSetPage(*wizard, dest, 1));
        auto* setPage = wizard->m_pImportSetPage;
        // With this box checked, the set's folder is made under dest. Going forward and back twice
        // must still give dest + "Trip/", not Trip/Trip.
        setPage->findChild<QCheckBox*>("1075")->setChecked(true);
        // Each pass goes forward to the images page, waits for its single item, and goes back to
        // the set page.
        for (int pass = 0; pass < 2; ++pass) {
            QTRY_COMPARE_WITH_TIMEOUT(setPage->m_picker->ItemCount(), 1, kWizardWait);
            QTest::mouseClick(setPage->m_picker->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
            wizard->next();
            QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CFlickrWizard::kImportImagesPage), kWizardWait);
            QTRY_COMPARE_WITH_TIMEOUT(
                wizard->m_pImportImagesPage->findChild<CSelectImagesWnd*>()->ItemCount(), 1, kWizardWait);
            wizard->back();
            QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CFlickrWizard::kImportSetPage), kWizardWait);
        }
        QCOMPARE(wizard->m_strFolder, dest + "Trip/");
        QVERIFY(QDir(QString::fromStdString(dest + "Trip")).exists());
        QVERIFY(!QDir(QString::fromStdString(dest + "Trip/Trip")).exists());
    }

    // Nothing is written through a link in the destination: a file named like a photo is a link and
    // the photo takes the next name; a link where the set's subfolder goes keeps the user on the page
    // with a message naming it. The service's http photo addresses are fetched over https.
    void importNeverWritesThroughALink() {
        Prompts prompts;
        const std::string outside = pvtest::MakeScratchDir("outside") + "/";
        WriteFile(outside + "private.jpg", "private");
        const std::string dest = pvtest::MakeScratchDir("import-links") + "/";
        // Beach.jpg in dest is a link to a file outside, so the photo titled Beach must go
        // elsewhere.
        QVERIFY(QFile::link(QString::fromStdString(outside + "private.jpg"),
                            QString::fromStdString(dest + "Beach.jpg")));
        // Trip in dest is a link to the outside folder, where the subfolder for the set "Trip"
        // would go.
        QVERIFY(QFile::link(QString::fromStdString(outside), QString::fromStdString(dest + "Trip")));
        {
            std::lock_guard<std::mutex> guard(m_site->service.lock);
            m_site->service.imageBase = "http://" + m_site->Host() + "/img/";
        }
        const std::string p1 = m_site->AddPhoto("Beach");
        m_site->Serve("/img/" + p1 + "_Original.jpg", pvtest::MakeReply(200, "image/jpeg", Jpeg(32, 24)));
        m_site->AddSet("66", "Trip", {p1});
        auto wizard = ShowWizard();
        wizard->SetImportOnly();
        QVERIFY(WaitSignedIn(*wizard));
        QVERIFY(OpenSetPage(*wizard, dest, 1));
        auto* setPage = wizard->m_pImportSetPage;
        QTest::mouseClick(setPage->m_picker->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
        setPage->findChild<QCheckBox*>("1074")->setChecked(true);
        setPage->findChild<QCheckBox*>("1075")->setChecked(true);
        // With the subfolder box checked, next is refused at once on the set page, with a prompt
        // naming the link.
        wizard->next();
        QCOMPARE(wizard->currentId(), int(CFlickrWizard::kImportSetPage));
        QVERIFY2(prompts.Texts().join('|').contains(QString::fromStdString("\"" + dest + "Trip\" is a link")),
                 qPrintable(prompts.Texts().join('|')));

        // Without the subfolder, the import goes ahead into dest itself.
        setPage->findChild<QCheckBox*>("1075")->setChecked(false);
        wizard->next();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), int(CFlickrWizard::kImportFinishPage), kWizardWait);
        // The outside file is unchanged and no file was added beside it.
        QCOMPARE(ReadFile(outside + "private.jpg"), std::string("private"));
        QCOMPARE(FilesIn(outside), std::vector<std::string>{"private.jpg"});
        QVERIFY(QFileInfo(QString::fromStdString(dest + "Beach.jpg")).isSymLink());
        // The photo took the next name, because Beach.jpg was the link.
        QVERIFY(IsJpegFile(dest + "Beach(1).jpg"));
    }

    void cancelDuringAHangingTransferClosesAtOnce_data() {
        QTest::addColumn<int>("page");
        // Each row names the page whose transfer hangs when Cancel is pressed.
        QTest::newRow("folder export") << int(CFlickrWizard::kExportProgressPage);
        QTest::newRow("current picture") << int(CFlickrWizard::kExportFileProgressPage);
        QTest::newRow("import") << int(CFlickrWizard::kImportProgressPage);
    }

    void cancelDuringAHangingTransferClosesAtOnce() {
        QFETCH(int, page);
        Prompts prompts;
        const std::string folder = pvtest::MakeScratchDir("cancel") + "/";
        WriteFile(folder + "a.jpg", Jpeg(40, 30));
        const std::string p1 = m_site->AddPhoto("One");
        m_site->AddSet("66", "Hang", {p1});
        // Mode 1 starts the wizard on a single picture, m_strFilePath; the other rows use mode 0.
        auto wizard = ShowWizard(page == CFlickrWizard::kExportFileProgressPage ? 1 : 0);
        // Both the file and the folder are set, so every mode has its input.
        wizard->m_strFilePath = folder + "a.jpg";
        wizard->m_strFolder = folder;
        if (page == CFlickrWizard::kExportProgressPage)
            wizard->StartAtExportParams();
        if (page == CFlickrWizard::kImportProgressPage)
            wizard->SetImportOnly();
        QVERIFY(WaitSignedIn(*wizard));
        // Waits until the current page is one that has the status label, so the start page is up
        // before the posted events run.
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentPage()->findChild<QLabel*>("1061") ? 1 : 0, 1, kWizardWait);
        QCoreApplication::sendPostedEvents(); // a page's activation waiting in the queue runs
        // For import, the set list and the item's download must finish before images are stalled.
        // Otherwise the set page's own image fetch would be held instead of the worker's.
        if (page == CFlickrWizard::kImportProgressPage) {
            wizard->next();
            auto* picker = wizard->m_pImportSetPage->m_picker;
            QTRY_VERIFY_WITH_TIMEOUT(picker->ItemCount() == 1 && picker->Item(0).downloaded, kWizardWait);
            QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
            wizard->m_pImportSetPage->findChild<QCheckBox*>("1074")->setChecked(true);
            m_site->stallImages = true;
        } else {
            // Both export rows hang on their upload, which gets only a status line.
            m_site->stallUploads = true;
        }
        wizard->next();
        // Waits for the page, for the worker to run and for the site to hold a request. Cancel
        // therefore comes mid-transfer, not before it starts.
        QTRY_COMPARE_WITH_TIMEOUT(wizard->currentId(), page, kWizardWait);
        QTRY_VERIFY_WITH_TIMEOUT(wizard->IsWorkerRunning(), kWizardWait);
        // the worker's transfer has begun, and the site holds it until the test ends
        QTRY_VERIFY_WITH_TIMEOUT(m_site->Stalled() > 0, kWizardWait);
        QElapsedTimer clock;
        clock.start();
        // The checks follow the click with no wait, so the window must close and the worker stop
        // within the click.
        wizard->button(QWizard::CancelButton)->click();
        QVERIFY(!wizard->isVisible());
        QVERIFY(!wizard->IsWorkerRunning());
        // The held request is never answered, so a cancel that waited on it would take about the
        // client's 60 s give-up and fail this bound.
        QVERIFY2(clock.elapsed() < kCancelWaitBoundMs, "the cancel waited for the client's time-out");
        QVERIFY(prompts.seen.isEmpty());

        // The service is still usable by a new run.
        m_site->stallImages = m_site->stallUploads = false;
        auto again = ShowWizard();
        QVERIFY(WaitSignedIn(*again));
        // A fresh wizard must sign in and load the set list, so the cancel left the service
        // usable.
        QVERIFY(again->RunQuery(CFlickrWizard::kSetList));
    }

private:
    static bool IsJpegFileName(const std::string& name) {
        // Case-sensitive, and the name needs something before the extension: "_x.jpg" passes,
        // while ".jpg" (only 4 characters) and "a.JPG" fail.
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
    }
    static bool IsFileInside(const std::string& dest, const std::string& name) {
        // A name with no '/' that exists directly under dest.
        return name.find('/') == std::string::npos && FileExists(dest + name);
    }
};

PV_QTEST_MAIN(FlickrWizardQTest)
#include "FlickrWizardQTest.moc"
