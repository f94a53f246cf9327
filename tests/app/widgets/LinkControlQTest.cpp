#include "app/shell/CAboutDlg.h"
#include "app/shell/Settings.h"
#include "app/widgets/CImageButton.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "platform/widgets/BrowserWidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "support/ShownText.h"
#include "support/TestIsolation.h"

#include <sys/stat.h>

namespace {

QStringList g_opened;

bool RecordOpen(const QString& url) {
    g_opened << url;
    return true;
}

struct Link {
    QWidget parent;
    CVektLinkCtrl* link = new CVektLinkCtrl(&parent);
    Link(const QString& url, const QString& text) {
        g_opened.clear();
        CVektLinkCtrl::SetOpener(RecordOpen);
        if (!url.isNull())
            link->SetURL(url);
        link->SetLinkText(text);
        link->resize(link->sizeHint() + QSize(40, 10));
        parent.resize(300, 60);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
    }
    QPoint Inside() const { return link->TextRect().center(); }
    QPoint Outside() const { return QPoint(link->width() - 2, link->height() - 2); }
};

} // namespace

class LinkControlQTest : public QObject {
    Q_OBJECT
private slots:
    void clickOpensOnlyWhenPressAndReleaseAreOnTheText_data() {
        QTest::addColumn<bool>("releaseInside");
        QTest::addColumn<bool>("opens");
        QTest::newRow("inside") << true << true;
        QTest::newRow("released outside") << false << false;
    }
    void clickOpensOnlyWhenPressAndReleaseAreOnTheText() {
        QFETCH(bool, releaseInside);
        Link l("https://example.org/a", "Download now");
        QTest::mousePress(l.link, Qt::LeftButton, {}, l.Inside());
        QTest::mouseRelease(l.link, Qt::LeftButton, {}, releaseInside ? l.Inside() : l.Outside());
        QTEST(!g_opened.isEmpty(), "opens");
    }

    void enterOpensLikeAClick() {
        Link l("https://example.org/#part", "Site");
        l.link->setFocus();
        QTest::keyClick(l.link, Qt::Key_Return);
        QCOMPARE(g_opened, QStringList{"https://example.org/#part"});
        QVERIFY(l.link->StateBits() & CVektLinkCtrl::Visited);
    }

    void emptyAddressOnlyMarksVisited() {
        Link l(QString(), "Nothing");
        QTest::keyClick(l.link, Qt::Key_Return);
        QVERIFY(g_opened.isEmpty());
        QVERIFY(l.link->StateBits() & CVektLinkCtrl::Visited);
    }

    void onlyWebAndMailAddressesAreOpened_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.org" << true;
        QTest::newRow("http") << "http://example.org" << true;
        QTest::newRow("ftp") << "ftp://example.org/f" << true;
        QTest::newRow("mailto") << "mailto:someone@example.org" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("program") << "/usr/bin/xterm" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
    }
    void onlyWebAndMailAddressesAreOpened() {
        QFETCH(QString, url);
        Link l(url, "x");
        l.link->Open();
        QTEST(!g_opened.isEmpty(), "opens");
    }

    void parentMayCancelTheOpening() {
        Link l("https://example.org", "Site");
        QObject::connect(l.link, &CVektLinkCtrl::notify, [](int code, int& value) {
            if (code == CVektLinkCtrl::NM_BEFORE_OPEN)
                value = 0;
        });
        l.link->Open();
        QVERIFY(g_opened.isEmpty());
        QVERIFY(!(l.link->StateBits() & CVektLinkCtrl::Visited));
    }

    void tooltipFallsBackToTheAddress_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("shown");
        QTest::newRow("own tip") << "https://a.example"
                                 << "Plumavista at the web"
                                 << "Plumavista at the web";
        QTest::newRow("address") << "https://a.example"
                                 << ""
                                 << "https://a.example";
        QTest::newRow("text") << ""
                              << ""
                              << "Text";
    }
    void tooltipFallsBackToTheAddress() {
        QFETCH(QString, url);
        QFETCH(QString, tip);
        CVektLinkCtrl link;
        link.SetURL(url);
        link.SetLinkText("Text");
        link.SetToolTipText(tip);
        QTEST(pvtest::ToolTipShows(link.toolTip()).text, "shown");
    }

    void imageButtonDrawsItsPictures() {
        CImageButton button;
        button.resize(16, 16);
        QImage before(16, 16, QImage::Format_ARGB32);
        before.fill(Qt::transparent);
        button.render(&before, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(before.pixelColor(8, 8).alpha(), 0); // no picture: nothing drawn

        button.SetBitmaps(999991, 0);
        button.setEnabled(false);
        QImage disabled(16, 16, QImage::Format_ARGB32);
        disabled.fill(Qt::transparent);
        button.render(&disabled, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(disabled.pixelColor(8, 8), QColor(0xC0, 0xC0, 0xC0)); // disabled without its picture: grey
    }

    void aboutShowsTheProgramVersion() {
        CAboutDlg about;
        QVERIFY(about.m_strVersion.startsWith("Plumavista, Version "));
        QCOMPARE(about.m_picture.size(), QSize(282, 82));
        QCOMPARE(about.VersionLabel()->text(), about.m_strVersion);
        QCOMPARE(about.Link()->URL(), ReadStringWithDefault(setting::ProductSite));
        QCOMPARE(pvtest::ToolTipShows(about.Link()->toolTip()).text, QString("Plumavista at the web"));
        QCOMPARE(AboutVersionLine("2.14.0.0"), QString("Plumavista, Version 2.14.0.0"));
        QVERIFY(AboutVersionLine("").isEmpty());
    }

    // What a page names is read only when it is a local regular file; anything else is an empty
    // resource, also through the document, which would otherwise load it itself.
    void browserReadsOnlyLocalRegularFiles_data() {
        QTest::addColumn<QString>("source"); // "%1": the page's folder, "%2": the picture in base64
        QTest::addColumn<bool>("read");
        QTest::newRow("picture beside the page") << "word.png" << true;
        QTest::newRow("picture by file address") << "file://%1/word.png" << true;
        QTest::newRow("outside address") << "http://127.0.0.1:9/remote.png" << false;
        QTest::newRow("data: picture") << "data:image/png;base64,%2" << false;
        QTest::newRow("FIFO beside the page") << "fifo.png" << false;
        QTest::newRow("device") << "file:///dev/zero" << false;
        QTest::newRow("folder") << "file://%1" << false;
        QTest::newRow("missing file") << "gone.png" << false;
    }
    void browserReadsOnlyLocalRegularFiles() {
        QFETCH(QString, source);
        QFETCH(bool, read);
        const QString dir = QString::fromStdString(pvtest::MakeScratchDir("page"));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir + "/word.png"));
        QFile png(dir + "/word.png");
        QVERIFY(png.open(QIODevice::ReadOnly));
        const QByteArray pngBytes = png.readAll();
        QVERIFY(::mkfifo(QFile::encodeName(dir + "/fifo.png").constData(), 0600) == 0);
        const QUrl url(
            QString(source).replace("%1", dir).replace("%2", QString::fromLatin1(pngBytes.toBase64())));

        platform::InstallBrowserHostingDefaults(); // as the program's start-up does
        platform::BrowserWidget browser;
        browser.document()->setBaseUrl(QUrl::fromLocalFile(dir + "/"));
        const QVariant direct = browser.loadResource(QTextDocument::ImageResource, url);
        QVERIFY(direct.isValid());
        QCOMPARE(direct.toByteArray(), read ? pngBytes : QByteArray());
        const QVariant loaded = browser.document()->resource(QTextDocument::ImageResource, url);
        if (read) {
            QVERIFY(!loaded.isNull());
        } else {
            QVERIFY(loaded.isValid());
            QVERIFY(loaded.value<QPixmap>().isNull() && loaded.value<QImage>().isNull());
            QVERIFY(loaded.toByteArray().isEmpty());
        }
    }

    // Hosted, the control neither follows a link inside itself nor walks its history by keys, and
    // shows no menu of its own.
    void hostedBrowserHasNoBrowserInterface_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("link activated") << "link";
        QTest::newRow("Alt+Left") << "alt-left";
        QTest::newRow("Back key") << "back";
        QTest::newRow("context menu") << "menu";
    }
    void hostedBrowserHasNoBrowserInterface() {
        QFETCH(QString, way);
        const QString dir = QString::fromStdString(pvtest::MakeScratchDir("pages"));
        for (const auto& [name, html] :
             {std::pair{"first.html", "<p>First page</p><a href=\"second.html\">second</a>"},
              std::pair{"second.html", "<p>Second page</p><a href=\"first.html\">first</a>"}}) {
            QFile page(dir + "/" + name);
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write(html);
        }
        platform::InstallBrowserHostingDefaults(); // as the program's start-up does
        platform::BrowserWidget browser;
        browser.resize(300, 200);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        // Two pages shown by the program itself: a history the keys could walk.
        browser.setSource(QUrl::fromLocalFile(dir + "/first.html"));
        browser.setSource(QUrl::fromLocalFile(dir + "/second.html"));
        QVERIFY(browser.toPlainText().contains("Second page"));
        QVERIFY(browser.isBackwardAvailable());
        QSignalSpy activated(&browser, &platform::BrowserWidget::linkActivated);

        if (way == "link") {
            browser.setFocus();
            QTest::keyClick(&browser, Qt::Key_Tab);
            QTest::keyClick(&browser, Qt::Key_Return);
            QCOMPARE(activated.count(), 1);
            QCOMPARE(activated.first().first().toUrl().fileName(), QString("first.html"));
        } else if (way == "alt-left") {
            QTest::keyClick(&browser, Qt::Key_Left, Qt::AltModifier);
        } else if (way == "back") {
            QTest::keyClick(&browser, Qt::Key_Back);
        } else {
            QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
            QApplication::sendEvent(browser.viewport(), &right);
            QVERIFY(!qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        }
        QVERIFY(browser.toPlainText().contains("Second page"));
        QCOMPARE(browser.source().fileName(), QString("second.html"));
        QVERIFY(!browser.openLinks());
    }
};

PV_QTEST_MAIN(LinkControlQTest)
#include "LinkControlQTest.moc"
