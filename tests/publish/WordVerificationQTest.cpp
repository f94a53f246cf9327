/*
 * Drives the word-verification dialog in four ways: through its own modal run, through
 * OnInitDialog alone to check the picture and link it sets up, from a worker thread through
 * WordVerificationBridge, and with a stop flag that refuses the question. DoModal and the bridge's
 * dialog block until something closes them, so the helpers reach into the modal run with a
 * zero-delay timer or one that polls every 10 ms. The worker tests join their threads only after
 * the dialog has been answered on this thread, and they check the shared g_WordVerificationRefused
 * after each answer.
 */
#include "app/shell/StringTable.h"
#include "app/widgets/CVektLinkCtrl.h"
#include "platform/widgets/BrowserWidget.h"
#include "publish/BrowserControl.h"
#include "publish/CWordVerificationDlg.h"
#include "publish/WordVerificationBridge.h"
#include "publish/core/WordVerificationPicture.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "support/TestIsolation.h"

#include <thread>

namespace {

// A challenge picture like the services draw: letters on a light background.
QString ChallengePicture() {
    // A 200x70 picture with diagonal strokes every 17 pixels and 34-pixel italic text, saved as a
    // JPEG at quality 90, so the dialog gets a real file that decodes.
    QImage image(200, 70, QImage::Format_RGB32);
    image.fill(QColor(235, 240, 225));
    QPainter p(&image);
    p.setPen(QPen(QColor(40, 60, 120), 2));
    for (int x = 0; x < 200; x += 17)
        p.drawLine(x, 0, x + 30, 70);
    QFont font;
    font.setPixelSize(34);
    font.setItalic(true);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("kwbq7"));
    p.end();
    // Both helpers name their file code.jpg, so the extension gives the dialog no hint and only
    // the contents decide whether a picture shows.
    const QString path = QString::fromStdString(pvtest::MakeScratchDir("captcha")) + "/code.jpg";
    image.save(path, "JPEG", 90);
    return path;
}

// An HTML error page under a .jpg name, which the dialog must treat as having no picture.
QString NotAPicture() {
    const QString path = QString::fromStdString(pvtest::MakeScratchDir("captcha")) + "/code.jpg";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<html><body>Service unavailable</body></html>");
    return path;
}

// Runs fn on the dialog of the next modal run, then lets the run go on.
void OnNextDialog(const std::function<void(CWordVerificationDlg*)>& fn) {
    // A zero-delay timer fires only once the event loop runs again, which happens inside the
    // DoModal call that follows, so by then activeModalWidget is the dialog.
    QTimer::singleShot(0, [fn] {
        auto* dialog = qobject_cast<CWordVerificationDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        fn(dialog);
    });
}

// Calls fn with the bridge's dialog once it is open (inside its modal run); true when it did.
void WhenDialogOpens(WordVerificationBridge& bridge, bool& done,
                     const std::function<void(CWordVerificationDlg*)>& fn) {
    // The timer is parented to the bridge, so it goes away with the bridge if the dialog never
    // opens. Once it finds the dialog it stops and deletes itself before calling fn, so fn runs
    // once.
    auto* timer = new QTimer(&bridge);
    // bridge and done are captured by reference, so the caller must keep both alive until done
    // turns true. Every caller waits for that with QTRY_VERIFY.
    QObject::connect(timer, &QTimer::timeout, [&bridge, &done, fn, timer] {
        // Requiring isVisible as well as a non-null dialog makes fn act on a dialog that has
        // already entered its modal run, not one that has only been created.
        if (CWordVerificationDlg* dialog = bridge.OpenDialog(); dialog && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            fn(dialog);
            done = true;
        }
    });
    timer->start(10);
}

// Saves a picture of the dialog only when PV_SCREENSHOT_DIR is set, so ordinary runs write
// nothing.
void Screenshot(QWidget* dialog, const char* name) {
    const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        dialog->grab().save(dir + "/" + name);
}

} // namespace

class WordVerificationQTest : public QObject {
    Q_OBJECT
private slots:
    // m_strWord must hold what was typed whether the dialog is accepted or rejected. The cases
    // cover an empty word on OK and text with a space and an ampersand on Cancel.
    void okAndCancelHandBackTheWord() {
        struct Case {
            const char* typed;
            bool ok;
        };
        for (const Case c : {Case{"", true}, Case{"kwbq7 & more", false}, Case{"abc", true}}) {
            CWordVerificationDlg dialog;
            dialog.m_strPrompt = "https://www.blog.service.example/unlock-blog.g?blogID=42";
            OnNextDialog([c](CWordVerificationDlg* d) {
                QTest::keyClicks(d->WordEdit(), c.typed);
                if (c.ok)
                    d->accept();
                else
                    d->reject();
            });
            // DoModal blocks here. The callback queued by OnNextDialog runs inside it, types the
            // word and ends it.
            QCOMPARE(dialog.DoModal() == QDialog::Accepted, c.ok);
            QCOMPARE(dialog.m_strWord, QString::fromUtf8(c.typed));
        }
    }

    // A valid JPEG shows. An HTML file and an empty path both fall back to the no-picture text and
    // a null picture. A BrowserControl navigated to a remote address must not count as showing a
    // picture.
    void pictureShowsOnlyWhenItDecodes() {
        struct Case {
            QString picture;
            bool shows;
        };
        for (const Case& c :
             {Case{ChallengePicture(), true}, Case{NotAPicture(), false}, Case{QString(), false}}) {
            CWordVerificationDlg dialog;
            dialog.m_strPicture = c.picture;
            dialog.OnInitDialog();
            QCOMPARE(dialog.Browser()->ShowsPicture(), c.shows);
            const QString shown = dialog.Browser()->View()->toPlainText();
            if (c.shows)
                QVERIFY(!shown.contains(LoadString(IDS_WORD_VERIFY_NO_PICTURE)));
            else
                QCOMPARE(shown, LoadString(IDS_WORD_VERIFY_NO_PICTURE));
            QCOMPARE(dialog.Browser()->View()->Picture().isNull(), !c.shows);
        }
        BrowserControl browser;
        browser.Navigate("https://example.com/code.jpg");
        QVERIFY(!browser.ShowsPicture());
    }

    // Only the https prompt becomes the link's URL. The javascript: and file: prompts leave it
    // empty, while the link text stays the same string-table entry. The object names 1048 and 1129
    // must still find the edit and the link.
    void linkOpensOnlyWebAddresses() {
        struct Case {
            QString prompt;
            QString url;
        };
        const QString web = "https://www.blog.service.example/unlock-blog.g?blogID=42";
        for (const Case& c :
             {Case{web, web}, Case{"javascript:alert(1)", ""}, Case{"file:///etc/passwd", ""}}) {
            CWordVerificationDlg dialog;
            dialog.m_strPrompt = c.prompt;
            dialog.OnInitDialog();
            QCOMPARE(dialog.Link()->URL(), c.url);
            QCOMPARE(dialog.Link()->LinkText(), LoadString(IDS_WORD_VERIFY_LINK));
            QCOMPARE(dialog.findChild<QLineEdit*>("1048"), dialog.WordEdit());
            QCOMPARE(dialog.findChild<CVektLinkCtrl*>("1129"), dialog.Link());
        }
    }

    void workerQuestionIsAnsweredOnTheUiThread() {
        WordVerificationBridge bridge;
        SetWordVerificationPicture(ChallengePicture().toStdString());
        struct Case {
            bool ok;
            const char* typed;
        };
        for (const Case c : {Case{true, "kwbq7"}, Case{false, "typed"}}) {
            // result starts as the opposite of the expected answer, so a call that never sets it
            // fails the comparison below.
            bool result = !c.ok;
            std::string answer;
            std::thread worker([&] {
                std::string prompt = "https://www.blog.service.example/unlock-blog.g?blogID=42";
                result = WordVerificationBridge::ConfirmWordVerification(&bridge, prompt, answer);
            });
            bool done = false, showsPicture = false;
            QString link;
            WhenDialogOpens(bridge, done, [&](CWordVerificationDlg* dialog) {
                showsPicture = dialog->Browser()->ShowsPicture();
                link = dialog->Link()->URL();
                QTest::keyClicks(dialog->WordEdit(), c.typed);
                if (c.ok) {
                    Screenshot(dialog, "word-verification.png");
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            });
            // QTRY_VERIFY spins the event loop, and that is what lets the bridge open the dialog
            // on this thread. Joining the worker first would block the only thread that can answer
            // it.
            QTRY_VERIFY(done);
            worker.join();
            QVERIFY(showsPicture);
            QCOMPARE(link, QString("https://www.blog.service.example/unlock-blog.g?blogID=42"));
            QCOMPARE(result, c.ok);
            QCOMPARE(answer, std::string(c.typed));
            QCOMPARE(g_WordVerificationRefused.load(), !c.ok);
        }
        SetWordVerificationPicture({});
        std::string prompt, answer;
        // A null bridge must refuse without asking anyone.
        QVERIFY(!WordVerificationBridge::ConfirmWordVerification(nullptr, prompt, answer));
    }

    // Raising the stop flag while a dialog is open closes that dialog with no answer, and the
    // waiting worker gets false.
    void cancelRefusesTheOpenQuestionAndEveryLaterOne() {
        WordVerificationBridge bridge;
        std::atomic<bool> stop{false};
        bridge.SetStopFlag(&stop);
        bool result = true;
        std::thread worker([&] {
            std::string prompt = "p", answer;
            result = WordVerificationBridge::ConfirmWordVerification(&bridge, prompt, answer);
        });
        bool done = false;
        WhenDialogOpens(bridge, done, [&](CWordVerificationDlg*) { stop = true; });
        QTRY_VERIFY(done);
        // Nobody answers: the open dialog closes by itself and the worker hears "refused".
        QTRY_VERIFY(bridge.OpenDialog() == nullptr);
        worker.join();
        QVERIFY(!result);

        // A question after the stop is refused at once, without a dialog.
        bridge.Stop();
        // The flag is cleared again after bridge.Stop(), so the refusal that follows comes from
        // the bridge's stopped state, not from the flag.
        stop = false;
        std::thread later([&] {
            std::string prompt = "p", answer;
            result = WordVerificationBridge::ConfirmWordVerification(&bridge, prompt, answer);
        });
        later.join();
        QVERIFY(!result);
        // Delivering posted events would bring out any question the worker posted, so a still-null
        // OpenDialog shows that none was posted.
        QCoreApplication::sendPostedEvents(); // it posted no question
        QVERIFY(bridge.OpenDialog() == nullptr);
        QVERIFY(g_WordVerificationRefused.load());

        // A new upload asks again.
        bridge.Restart();
        // After Restart the bridge opens a dialog again, and accepting it gives true.
        std::thread again([&] {
            std::string prompt = "p", answer;
            result = WordVerificationBridge::ConfirmWordVerification(&bridge, prompt, answer);
        });
        done = false;
        WhenDialogOpens(bridge, done, [](CWordVerificationDlg* dialog) { dialog->accept(); });
        QTRY_VERIFY(done);
        again.join();
        QVERIFY(result);
    }
};

PV_QTEST_MAIN(WordVerificationQTest)
#include "WordVerificationQTest.moc"
