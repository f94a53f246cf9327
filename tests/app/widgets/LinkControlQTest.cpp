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

#include <cerrno>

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

bool FailOpen(const QString&) {
    return false;
}

// The codes the link sends its parent, in order; the parent answers the drag questions.
struct Notifications {
    QList<int> codes;
    int dragAnswer = 1;
    QMetaObject::Connection connection;
    explicit Notifications(CVektLinkCtrl* link) {
        connection = QObject::connect(link, &CVektLinkCtrl::notify, link, [this](int code, int& value) {
            codes << code;
            if (code == CVektLinkCtrl::NM_LEFT_DRAG_BEGIN || code == CVektLinkCtrl::NM_RIGHT_DRAG_BEGIN)
                value = dragAnswer;
        });
    }
    // The link outlives the record and still tells of losing the focus as it goes.
    ~Notifications() { QObject::disconnect(connection); }
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;
    // Without the hover, which comes whenever the mouse has rested long enough.
    QList<int> WithoutHover() const {
        QList<int> list = codes;
        list.removeAll(int(CVektLinkCtrl::NM_MOUSE_HOVER));
        return list;
    }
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

    // Mouse actions on the text of a focused link the mouse is already over, and what the parent is
    // told of each.
    void mouseActionsNotifyTheParent_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("dragAnswer");
        QTest::addColumn<QList<int>>("codes");
        using L = CVektLinkCtrl;
        QTest::newRow("left click") << "left click" << 1 << QList<int>{L::NM_BEFORE_OPEN};
        QTest::newRow("middle click") << "middle click" << 1 << QList<int>{L::NM_MIDDLE_CLICK};
        QTest::newRow("middle double-click")
            << "middle double" << 1 << QList<int>{L::NM_MIDDLE_CLICK, L::NM_MIDDLE_DBLCLK};
        QTest::newRow("right click") << "right click" << 1 << QList<int>{L::NM_RCLICK};
        QTest::newRow("right double-click") << "right double" << 1 << QList<int>{L::NM_RCLICK, L::NM_RDBLCLK};
        QTest::newRow("right drag") << "right drag" << 1
                                    << QList<int>{L::NM_RIGHT_DRAG_BEGIN, L::NM_RIGHT_DRAG_END};
        QTest::newRow("right drag the parent refuses")
            << "right drag" << 0 << QList<int>{L::NM_RIGHT_DRAG_BEGIN, L::NM_RCLICK};
        QTest::newRow("left drag") << "left drag" << 1
                                   << QList<int>{L::NM_LEFT_DRAG_BEGIN, L::NM_LEFT_DRAG_END};
        QTest::newRow("left drag the parent refuses")
            << "left drag" << 0 << QList<int>{L::NM_LEFT_DRAG_BEGIN};
    }
    void mouseActionsNotifyTheParent() {
        QFETCH(QString, action);
        QFETCH(int, dragAnswer);
        Link l("https://example.org/a", "Download now");
        QTest::mouseMove(l.link, l.Inside());
        l.link->setFocus();
        QVERIFY(l.link->hasFocus());
        Notifications seen(l.link);
        seen.dragAnswer = dragAnswer;
        const Qt::MouseButton button = action.startsWith("left")     ? Qt::LeftButton
                                       : action.startsWith("middle") ? Qt::MiddleButton
                                                                     : Qt::RightButton;
        const QPoint at = l.Inside();
        if (action.endsWith("click")) {
            QTest::mouseClick(l.link, button, {}, at);
        } else if (action.endsWith("double")) {
            // As a widget meets it: the second press comes with the double-click.
            QTest::mouseClick(l.link, button, {}, at);
            QTest::mousePress(l.link, button, {}, at);
            QTest::mouseDClick(l.link, button, {}, at);
            QTest::mouseRelease(l.link, button, {}, at);
        } else {
            QTest::mousePress(l.link, button, {}, at);
            QTest::mouseMove(l.link, at + QPoint(QApplication::startDragDistance() + 2, 0));
            QTest::mouseRelease(l.link, button, {}, at + QPoint(QApplication::startDragDistance() + 2, 0));
        }
        QTEST(seen.WithoutHover(), "codes");
        QCOMPARE(g_opened.isEmpty(), action != "left click");
    }

    // The mouse resting over the link is told once each time it comes over the link.
    void restingMouseIsToldOncePerVisit() {
        Link l("https://example.org/a", "Download now");
        const QPoint away(l.parent.width() - 5, l.parent.height() - 5);
        QVERIFY(!l.link->geometry().contains(away));
        // The mouse starts away from the link, wherever the window showed under it.
        QTest::mouseMove(l.link, l.Inside());
        QTest::mouseMove(l.link, l.Inside() + QPoint(1, 0));
        QTest::mouseMove(&l.parent, away);
        QTRY_VERIFY(!(l.link->StateBits() & CVektLinkCtrl::MouseOver));
        Notifications seen(l.link);
        using L = CVektLinkCtrl;
        for (int visit = 1; visit <= 2; ++visit) {
            QTest::mouseMove(l.link, l.Inside());
            QTRY_COMPARE(seen.codes.count(int(L::NM_MOUSE_HOVER)), visit);
            // Moving on over it after the rest tells nothing new.
            QTest::mouseMove(l.link, l.Inside() + QPoint(3, 0));
            QTest::mouseMove(&l.parent, away);
            QTRY_VERIFY(!(l.link->StateBits() & L::MouseOver));
        }
        QCOMPARE(seen.codes, (QList<int>{L::NM_MOUSE_ENTER, L::NM_MOUSE_HOVER, L::NM_MOUSE_LEAVE,
                                         L::NM_MOUSE_ENTER, L::NM_MOUSE_HOVER, L::NM_MOUSE_LEAVE}));
    }

    // The last open that had an address is kept: done, refused by its kind, or failed.
    void lastOpenErrorIsKept() {
        Link l("https://example.org/a", "Site");
        QCOMPARE(l.link->LastOpenError(), 0);
        CVektLinkCtrl::SetOpener(FailOpen);
        l.link->Open();
        QCOMPARE(l.link->LastOpenError(), ENOENT);
        l.link->SetURL(QString());
        l.link->Open(); // nothing to open: the last error stays
        QCOMPARE(l.link->LastOpenError(), ENOENT);
        CVektLinkCtrl::SetOpener(RecordOpen);
        l.link->SetURL("file:///etc/passwd");
        l.link->Open();
        QCOMPARE(l.link->LastOpenError(), EACCES);
        l.link->SetURL("https://example.org/b");
        l.link->setFocus();
        QTest::keyClick(l.link, Qt::Key_Return);
        QCOMPARE(l.link->LastOpenError(), 0);
        QCOMPARE(g_opened, QStringList{"https://example.org/b"});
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
