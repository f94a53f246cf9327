// The image picker (layout, clicks, pictures from its worker) and the wizard's small dialogs: the
// wait dialog's Cancel, the authorization dialog through a recording https handler, and the
// new-set entry.

#include "annotation/PathsAndFiles.h"
#include "publish/CFlickrAuthorizationDlg.h"
#include "publish/CFlickrExportParamsPage.h"
#include "publish/CFlickrImportImagesPage.h"
#include "publish/CFlickrImportSetPage.h"
#include "publish/CFlickrOperationPage.h"
#include "publish/CFlickrWizard.h"
#include "publish/CNewSetDialog.h"
#include "publish/CSelectImagesWnd.h"
#include "publish/CWaitDlg.h"

#include "FlickrWizardFixtures.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

using namespace flickrtest;

namespace {

constexpr int kPickerWait = 20000;
// A download gives up on a silent site after 60 s; a stop that took half of that waited for it.
constexpr qint64 kStopBoundMs = 30000;

// Plays the browser for https addresses: records them and grants the authorization.
class Browser : public QObject {
    Q_OBJECT
public:
    Site* site = nullptr;
    QList<QUrl> opened;
    Browser() { QDesktopServices::setUrlHandler("https", this, "Open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler("https"); }
public slots:
    void Open(const QUrl& url) {
        opened << url;
        if (site)
            site->service.AuthorizeFromUrl(url.toString(QUrl::FullyEncoded).toStdString(), true);
    }
};

// A picker of count items in a viewport of the given width.
std::unique_ptr<CSelectImagesWnd> Picker(int count, int viewportWidth, bool multiple) {
    auto picker = std::make_unique<CSelectImagesWnd>();
    picker->m_bMultipleChoice = multiple;
    picker->resize(400, 260);
    picker->show();
    picker->resize(viewportWidth + picker->width() - picker->viewport()->width(), 260);
    for (int i = 0; i < count; ++i)
        picker->AddItemForDownload(QStringLiteral("item %1").arg(i), "https://127.0.0.1:1/none", i * 10);
    picker->RecalcLayout();
    return picker;
}

} // namespace

class FlickrPickerDialogsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Site> m_site;

private slots:
    void init() {
        OpenIndex();
        m_site = std::make_unique<Site>();
        m_site->SignIn();
    }
    void cleanup() { m_site.reset(); }

    void layoutFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("maximum");
        QTest::newRow("narrow") << 100 << 2 << 1 << 2 << 101;
        QTest::newRow("three columns") << 320 << 7 << 3 << 3 << 202;
        QTest::newRow("empty") << 320 << 0 << 3 << 0 << 0;
    }

    void layoutFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(int, items);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, maximum);
        auto picker = Picker(items, width, false);
        QCOMPARE(picker->viewport()->width(), width);
        QCOMPARE(picker->Columns(), columns);
        QCOMPARE(picker->Rows(), rows);
        QCOMPARE(picker->verticalScrollBar()->minimum(), 0);
        QCOMPARE(picker->verticalScrollBar()->maximum(), maximum);
        QCOMPARE(CSelectImagesWnd::PictureRect(4, 3, 10), QRect(21 + 96, 21 + 101 - 10, 75, 75));
    }

    void clicksCheckOneOrToggle() {
        auto single = Picker(3, 320, false);
        QTest::mouseClick(single->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mouseClick(single->viewport(), Qt::LeftButton, {}, QPoint(21 + 96 + 95, 60)); // right edge of item 1
        QCOMPARE(single->CountChecked(), 1);
        QCOMPARE(single->GetFirstCheckedData(), 10);
        QTest::mouseClick(single->viewport(), Qt::LeftButton, {}, QPoint(10, 10)); // the margin
        QCOMPARE(single->CountChecked(), 0);
        QCOMPARE(single->GetFirstCheckedData(), -1);

        auto multiple = Picker(3, 320, true);
        QTest::mouseClick(multiple->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mouseClick(multiple->viewport(), Qt::LeftButton, {}, QPoint(21 + 2 * 96 + 10, 30));
        QCOMPARE(multiple->GetCheckedData(10), (std::vector<int>{0, 20}));
        QCOMPARE(multiple->GetCheckedData(1), (std::vector<int>{0}));
        QTest::mouseClick(multiple->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(multiple->GetCheckedData(10), (std::vector<int>{20}));
        multiple->CheckAll();
        QCOMPARE(multiple->CountChecked(), 3);
        multiple->UncheckAll();
        QCOMPARE(multiple->CountChecked(), 0);
    }

    void picturesStayAfterTheirFilesAreGone() {
        auto picker = std::make_unique<CSelectImagesWnd>();
        picker->resize(330, 260);
        picker->show();
        const std::string base = "https://" + m_site->Host() + "/img/";
        picker->AddItemForDownload(QStringLiteral("red"), base + "red.jpg", 0);
        m_site->Serve("/img/missing.jpg", pvtest::MakeReply(404, "text/plain", "gone"));
        picker->AddItemForDownload(QStringLiteral("missing"), base + "missing.jpg", 1);
        picker->StartDownloads();
        QTRY_VERIFY_WITH_TIMEOUT(picker->Item(1).downloaded, kPickerWait);
        QVERIFY(picker->HasPicture(0));
        QVERIFY(!picker->HasPicture(1));
        QVERIFY(picker->Item(1).file.empty());
        const std::string file = picker->Item(0).file;
        QVERIFY(FileExists(file));
        std::remove(file.c_str());
        const QImage shot = picker->viewport()->grab().toImage();
        const QColor centre = shot.pixelColor(21 + 37, 21 + 37);
        QVERIFY2(centre.red() > 180 && centre.green() < 80, qPrintable(centre.name()));

        // The picker's temporary files go with it.
        picker->AddItemForDownload(QStringLiteral("again"), base + "again.jpg", 2);
        picker->StopDownloads();
        picker->Clear();
        picker->AddItemForDownload(QStringLiteral("third"), base + "third.jpg", 3);
        picker->StartDownloads();
        QTRY_VERIFY_WITH_TIMEOUT(picker->HasPicture(0), kPickerWait);
        const std::string third = picker->Item(0).file;
        QVERIFY(FileExists(third));
        picker.reset();
        QVERIFY(!FileExists(third));
    }

    void stopEndsAHangingDownloadAtOnce() {
        m_site->stallImages = true;
        auto picker = std::make_unique<CSelectImagesWnd>();
        picker->AddItemForDownload(QStringLiteral("hangs"), "https://" + m_site->Host() + "/img/hang.jpg", 0);
        picker->StartDownloads();
        // the download has begun: the site holds it after the head until the test ends
        QTRY_VERIFY_WITH_TIMEOUT(m_site->Stalled() == 1, kPickerWait);
        QElapsedTimer clock;
        clock.start();
        picker->StopDownloads();
        QVERIFY2(clock.elapsed() < kStopBoundMs, "the stop waited for the download's time-out");
        QVERIFY(!picker->Item(0).downloaded);
    }

    void waitDialogEndsOnCancelAndEscape_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    void waitDialogEndsOnCancelAndEscape() {
        QFETCH(bool, escape);
        CFlickrWizard wizard(QStringLiteral("Flickr Wizard"), nullptr, 0, 0);
        QVERIFY(wizard.RunQuery(CFlickrWizard::kSignIn));
        m_site->stallQueries = true;
        ModalDriver driver;
        QString text;
        driver.onDialog = [&](QWidget* modal) {
            auto* wait = qobject_cast<CWaitDlg*>(modal);
            if (!wait)
                return;
            text = wait->findChild<QLabel*>()->text();
            QTimer::singleShot(200, wait, [wait, escape] {
                if (escape)
                    QTest::keyClick(wait, Qt::Key_Escape);
                else
                    wait->findChild<QPushButton*>("2")->click();
            });
        };
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!wizard.RunQuery(CFlickrWizard::kSetList));
        QVERIFY2(clock.elapsed() < kStopBoundMs, "the query waited for the client's time-out");
        QCOMPARE(text, QStringLiteral("Please wait..."));
        // The client answers again afterwards (a slow answer's wait dialog is not cancelled this time).
        driver.onDialog = nullptr;
        m_site->stallQueries = false;
        QVERIFY(wizard.RunQuery(CFlickrWizard::kSetList));
    }

    void authorizationOpensTheBrowserThenCompletes() {
        platform::DeleteSecret("", "Token");
        Browser browser;
        browser.site = m_site.get();
        ModalDriver driver;
        QStringList buttonTexts;
        driver.onDialog = [&](QWidget* modal) {
            auto* dialog = qobject_cast<CFlickrAuthorizationDlg*>(modal);
            if (!dialog)
                return;
            auto* authorize = dialog->findChild<QPushButton*>("1063");
            buttonTexts << authorize->text();
            authorize->click();
            buttonTexts << authorize->text();
            authorize->click();
        };
        CFlickrWizard wizard(QStringLiteral("Flickr Wizard"), nullptr, 0, 0);
        QVERIFY(wizard.RunQuery(CFlickrWizard::kSignIn));
        QCOMPARE(wizard.m_flickr.GetUserName(), std::string("alice"));
        QCOMPARE(buttonTexts, (QStringList{"Authorize...", "Complete Authorization"}));
        QCOMPARE(browser.opened.size(), 1);
        QCOMPARE(browser.opened[0].scheme(), QStringLiteral("https"));

        // Cancel refuses.
        driver.onDialog = [](QWidget* modal) {
            if (auto* cancel = modal->findChild<QPushButton*>("1135"))
                cancel->click();
        };
        QVERIFY(!ShowFlickrAuthorization(nullptr, "https://127.0.0.1:1/auth"));
    }

    void emptyNewSetAndTheSetPageChoices() {
        Prompts prompts;
        const std::string p1 = m_site->AddPhoto("One");
        const std::string p2 = m_site->AddPhoto("Two");
        m_site->AddPhoto("Loose");
        m_site->AddSet("10", "Zoo", {p1, p2});
        m_site->AddSet("11", "Empty", {});
        CFlickrWizard wizard(QStringLiteral("Flickr Wizard"), nullptr, 0, 0);
        wizard.StartAtExportParams();
        wizard.show();
        auto* sets = wizard.m_pExportParamsPage->findChild<QComboBox*>("1073");
        QTRY_COMPARE_WITH_TIMEOUT(sets->count(), 3, kPickerWait);
        QCOMPARE(sets->currentText(), QStringLiteral("Not in set"));
        ModalDriver driver;
        driver.onDialog = [](QWidget* modal) {
            if (auto* dialog = qobject_cast<CNewSetDialog*>(modal))
                dialog->findChild<QPushButton*>()->click(), dialog->accept();
        };
        wizard.m_pExportParamsPage->findChild<QPushButton*>("1072")->click();
        QCOMPARE(sets->currentText(), QStringLiteral(" (new set)"));
        QStringList entries;
        for (int i = 0; i < sets->count(); ++i)
            entries << sets->itemText(i);
        QCOMPARE(entries, (QStringList{" (new set)", "Empty (0 photos)", "Not in set", "Zoo (2 photos)"}));
        QCOMPARE(wizard.m_strNewSetTitle, std::string());

        // The import's set page offers sets with photos and the photos in no set.
        CFlickrWizard importer(QStringLiteral("Flickr Wizard"), nullptr, 0, 0);
        importer.SetImportOnly();
        importer.show();
        QTRY_VERIFY_WITH_TIMEOUT(!importer.m_strUserName.empty(), kPickerWait);
        QCoreApplication::sendPostedEvents(); // a page's activation waiting in the queue runs
        importer.next();
        auto* picker = importer.m_pImportSetPage->m_picker;
        QTRY_COMPARE_WITH_TIMEOUT(picker->ItemCount(), 2, kPickerWait);
        QCOMPARE(picker->Item(0).title, QStringLiteral("Zoo (2 photos)"));
        QCOMPARE(picker->Item(1).title, QStringLiteral("Not in set (1 photos)"));
        QCOMPARE(picker->Item(1).data, -1);
        importer.next();
        QCOMPARE(importer.currentId(), int(CFlickrWizard::kImportSetPage));
        QCOMPARE(prompts.Texts(), QStringList{"You should select some set to proceed"});

        // The photo page's picker stops when the page is left.
        QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
        m_site->stallImages = true;
        importer.next();
        QTRY_COMPARE_WITH_TIMEOUT(importer.currentId(), int(CFlickrWizard::kImportImagesPage), kPickerWait);
        auto* photos = importer.m_pImportImagesPage->m_picker;
        QTRY_COMPARE_WITH_TIMEOUT(photos->ItemCount(), 2, kPickerWait);
        // a download has begun, and the site holds it
        QTRY_VERIFY_WITH_TIMEOUT(m_site->Stalled() > 0, kPickerWait);
        importer.back();
        QTRY_COMPARE_WITH_TIMEOUT(importer.currentId(), int(CFlickrWizard::kImportSetPage), kPickerWait);
        QVERIFY(!photos->Item(0).downloaded);
        m_site->stallImages = false;
    }

    void failedSetListOffersOnlyBack() {
        Prompts prompts;
        m_site->service.fixed["flickr.photosets.getList"] = "<rsp stat=\"fail\"><err code=\"1\" msg=\"down\" /></rsp>";
        CFlickrWizard wizard(QStringLiteral("Flickr Wizard"), nullptr, 0, 0);
        wizard.show();
        QTRY_VERIFY_WITH_TIMEOUT(!wizard.m_strUserName.empty(), kPickerWait);
        QCoreApplication::sendPostedEvents(); // a page's activation waiting in the queue runs
        wizard.m_pOperationPage->findChild<QWidget*>("1132")->setProperty("checked", true);
        wizard.next();
        QTRY_COMPARE_WITH_TIMEOUT(wizard.currentId(), int(CFlickrWizard::kImportLoginPage), kPickerWait);
        QVERIFY(wizard.button(QWizard::BackButton)->isVisible());
        QCoreApplication::sendPostedEvents(); // the page's activation, queued by the switch, runs
        wizard.next();
        QTRY_COMPARE_WITH_TIMEOUT(prompts.Texts(), QStringList{"Failed to read photosets"}, kPickerWait);
        QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
        QVERIFY(wizard.button(QWizard::BackButton)->isEnabled());
    }
};

PV_QTEST_MAIN(FlickrPickerDialogsQTest)
#include "FlickrPickerDialogsQTest.moc"
