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
#include <QTest>

#include "support/ShownText.h"
#include "support/TestIsolation.h"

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

    void browserShowsLocalPagesWithoutAContextMenu() {
        const QString dir = QString::fromStdString(pvtest::MakeScratchDir("page"));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(dir + "/word.png");
        QFile page(dir + "/page.html");
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(
            "<html><body><p>Type the word</p><img src=\"word.png\">"
            "<img src=\"http://127.0.0.1:9/remote.png\"><script>document.write('x')</script></body></html>");
        page.close();

        platform::InstallBrowserHostingDefaults(); // as the program's start-up does
        platform::BrowserWidget browser;
        QVERIFY(browser.ShowFile(dir + "/page.html"));
        QVERIFY(browser.toPlainText().contains("Type the word"));
        QVERIFY(!browser.loadResource(QTextDocument::ImageResource, QUrl("word.png")).isNull());
        QVERIFY(browser.loadResource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/remote.png"))
                    .isNull());
        QCOMPARE(browser.contextMenuPolicy(), Qt::NoContextMenu);
        browser.show();
        QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(browser.viewport(), &right);
        QVERIFY(!qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QVERIFY(!browser.openLinks());
    }
};

PV_QTEST_MAIN(LinkControlQTest)
#include "LinkControlQTest.moc"
