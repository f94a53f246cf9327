// The program as it starts (application object, main window, document, editor view, organizer),
// driven through its main window: open a picture, add a tag, type it, draw its region, set the
// caption, colour the tag, turn the picture, save and quit; started again, everything is there.
// With PV_SCREENSHOT set, the window is saved there as a PNG before quitting. A camera's picture with
// stray bytes between its segments opens, takes a tag and is saved decodable.

#include "EditorMouse.h"
#include "annotation/CQuillNote.h"
#include "app/boxes/CAnnEdit.h"
#include "app/boxes/CTagRegion.h"
#include "app/boxes/Colors.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "annotation/JpegFixtures.h"
#include "app/document/DocumentPrompts.h"
#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/DialogResults.h"
#include "organizer/CBrowserView2.h"
#include "platform/AtomicFile.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/TestIsolation.h"

namespace {

const QColor kTagColour(250, 128, 20);

using edittest::SendMouse;

// Answers the modal dialogs the way a user would: the colour picker takes the tag colour, any
// question about the mat is answered Yes.
void AnswerDialogs() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* picker = qobject_cast<QColorDialog*>(modal)) {
        picker->setCurrentColor(kTagColour);
        picker->accept();
    } else if (auto* question = qobject_cast<CDlgMessageBox*>(modal)) {
        question->Button(1)->click();
    }
}

} // namespace

class EditingEndToEndQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
    }

    void editSaveAndStartAgain() {
        const QString path = QString::fromStdString(pvtest::MakeScratchDir("e2e") + "/harbour.jpg");
        QImage pixels(320, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                pixels.setPixel(x, y, qRgb(40 + x / 3, 90 + y / 3, 160));
        QVERIFY(platform::Image(pixels).SaveJpeg(path.toStdString(), 92));

        // An installed program past its first run: no installer questions at start.
        WriteSettingDword(setting::FirstRun, 2);
        QTimer answers;
        answers.setInterval(30);
        connect(&answers, &QTimer::timeout, &AnswerDialogs);
        answers.start();

        {
            CQuillonEditApp app;
            QVERIFY(app.InitInstance({path}));
            CMainFrame* frame = app.MainFrame();
            QVERIFY(frame);
            frame->resize(900, 640);
            QVERIFY(QTest::qWaitForWindowExposed(frame));
            frame->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(frame));
            CQuillonEditView* view = g_pEditView;
            QVERIFY(view);
            // The picture decodes while the window shows.
            QTRY_VERIFY_WITH_TIMEOUT(view->GetDocument()->HasPicture(), 20000);
            QCOMPARE(view->GetDocument()->m_image.Width(), 320);
            view->setFocus();

            // Add a tag (Ctrl+N): its editor opens with the text selected; type over it, F3 ends.
            QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
            QCOMPARE(view->m_nBoxes, 1);
            auto* editor = qobject_cast<CAnnEdit*>(QApplication::focusWidget());
            QVERIFY(editor);
            QTest::keyClicks(editor, "Harbour crane");
            QTest::keyClick(editor, Qt::Key_F3);
            QVERIFY(!view->m_boxes[0].IsEditing());

            // Draw its region: drag from the tag's anchor square.
            const IntRect anchor = view->m_boxes[0].Geometry().AnchorSquare();
            const QPoint from = QPoint((anchor.left + anchor.right) / 2, (anchor.top + anchor.bottom) / 2) -
                                view->ScrollPosition();
            SendMouse(view->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
            SendMouse(view->viewport(), QEvent::MouseMove, from + QPoint(60, 40), Qt::LeftButton);
            SendMouse(view->viewport(), QEvent::MouseMove, from + QPoint(120, 80), Qt::LeftButton);
            SendMouse(view->viewport(), QEvent::MouseButtonRelease, from + QPoint(120, 80), Qt::NoButton);
            QVERIFY(view->m_boxes[0].GetRegion());

            // Set the caption (Ctrl+Shift+H) and type it.
            QTest::keyClick(frame, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(view->m_nBoxes, 2);
            editor = qobject_cast<CAnnEdit*>(QApplication::focusWidget());
            QVERIFY(editor);
            QTest::keyClicks(editor, "Evening at the harbour");
            QTest::keyClick(editor, Qt::Key_F3);

            // Colour the tags from the Tags menu's Colors submenu.
            frame->Action(ID_TAG_COLOR)->trigger();
            QCOMPARE(view->m_crTagBack, QColorToColorRef(kTagColour));

            // Back in the window after the dialog, turn right (Ctrl+Alt+Right) and wait for the turn.
            frame->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(frame));
            view->setFocus();
            QTest::keyClick(frame, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
            QTRY_VERIFY(!view->IsBusy());
            QCOMPARE(view->GetDocument()->m_image.Width(), 200);

            // Drag the caption down to the foot of the picture.
            const int top = view->m_boxes[1].m_y;
            const QPoint caption = view->ImageOrigin() +
                                   QPoint(view->m_boxes[1].m_x + 20, view->m_boxes[1].m_y + 5) -
                                   view->ScrollPosition();
            SendMouse(view->viewport(), QEvent::MouseButtonPress, caption, Qt::LeftButton);
            SendMouse(view->viewport(), QEvent::MouseMove, caption + QPoint(0, 120), Qt::LeftButton);
            SendMouse(view->viewport(), QEvent::MouseMove, caption + QPoint(0, 250), Qt::LeftButton);
            SendMouse(view->viewport(), QEvent::MouseButtonRelease, caption + QPoint(0, 250), Qt::NoButton);
            QCOMPARE(view->m_boxes[1].m_y, top + 250);
            // Show the mat (Ctrl+M), then save (Ctrl+S).
            QTest::keyClick(frame, Qt::Key_M, Qt::ControlModifier);
            QVERIFY(view->m_matte.IsShown());
            QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
            QVERIFY(!view->GetDocument()->IsModified());

            view->SelectBox(-1);
            QCoreApplication::processEvents();
            if (const QByteArray shot = qgetenv("PV_SCREENSHOT"); !shot.isEmpty())
                QVERIFY(frame->grab().save(QString::fromLocal8Bit(shot)));
            frame->close();
            app.ExitInstance();
        }

        // Started again on the file: all of it is there.
        {
            CQuillonEditApp app;
            QVERIFY(app.InitInstance({path}));
            CQuillonEditView* view = g_pEditView;
            QVERIFY(view);
            QTRY_VERIFY_WITH_TIMEOUT(view->GetDocument()->HasPicture(), 20000);
            QCOMPARE(view->GetDocument()->m_image.Width(), 200);
            QCOMPARE(view->m_nBoxes, 2);
            QCOMPARE(view->m_boxes[0].m_strText, std::string("Harbour crane"));
            QVERIFY(view->m_boxes[0].GetRegion());
            QVERIFY(view->m_boxes[1].m_bCaption);
            QCOMPARE(QString::fromStdString(view->m_boxes[1].m_strText),
                     QStringLiteral("Evening at the harbour"));
            QCOMPARE(view->m_crTagBack, QColorToColorRef(kTagColour));
            app.MainFrame()->close();
            app.ExitInstance();
        }

        // And read back by the annotation store itself.
        CQuillNote note;
        QVERIFY(note.LoadFromFile(path.toStdString(), true));
        platform::Image saved;
        QVERIFY(saved.Load(path.toStdString()));
        QCOMPARE(QSize(saved.Width(), saved.Height()), QSize(200, 320));
        QCOMPARE(note.GetTagCount(), 1);
        TagInfo tag;
        QVERIFY(note.GetTag(0, tag));
        QCOMPARE(tag.text, std::string("Harbour crane"));
        QCOMPARE(tag.region.type, RegionKindRect);
        QCOMPARE(QSize(tag.region.width, tag.region.height), QSize(80, 80));
        CaptionInfo caption;
        QVERIFY(note.GetCaption(caption));
        QCOMPARE(caption.text, std::string("Evening at the harbour"));
        int32_t missing = 0;
        QCOMPARE(note.GetTagColor(&missing), QColorToColorRef(kTagColour));
        QCOMPARE(missing, 0);
    }

    // Two zero bytes after the first segment, as some cameras write them: libjpeg decodes such a
    // picture with a warning and skips them. The editor opens it, a tag typed in is saved, and the
    // saved file holds every segment but the stray bytes and decodes without a warning.
    void strayBytesBetweenSegments() {
        const std::string path = pvtest::MakeScratchDir("stray") + "/camera.jpg";
        QImage pixels(160, 100, QImage::Format_RGB32);
        pixels.fill(qRgb(40, 90, 160));
        QVERIFY(platform::Image(pixels).SaveJpeg(path, 92));
        std::string clean;
        QVERIFY(platform::ReadWholeFile(path, clean));
        const std::size_t firstEnd = 4 + ((std::size_t(std::uint8_t(clean[4])) << 8) | std::uint8_t(clean[5]));
        const std::string stray = clean.substr(0, firstEnd) + std::string(2, '\0') + clean.substr(firstEnd);
        QVERIFY(platform::WriteFileAtomically(path, stray));
        QVERIFY(!jpegfix::Decodes(stray));
        QCOMPARE(jpegfix::DecodedPixels(stray), jpegfix::DecodedPixels(clean));

        WriteSettingDword(setting::FirstRun, 2);
        QStringList told;
        SetPromptHandler([&told](const PromptRequest& r) {
            told << r.text;
            return r.buttons == PromptButtons::YesNo ? int(IDYES) : int(IDOK);
        });
        {
            CQuillonEditApp app;
            QVERIFY(app.InitInstance({QString::fromStdString(path)}));
            CMainFrame* frame = app.MainFrame();
            QVERIFY(frame);
            QVERIFY(QTest::qWaitForWindowExposed(frame));
            frame->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(frame));
            CQuillonEditView* view = g_pEditView;
            QVERIFY(view);
            QTRY_VERIFY_WITH_TIMEOUT(view->GetDocument()->HasPicture() || !told.isEmpty(), 20000);
            QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));
            view->setFocus();
            QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
            QCOMPARE(view->m_nBoxes, 1);
            auto* editor = qobject_cast<CAnnEdit*>(QApplication::focusWidget());
            QVERIFY(editor);
            QTest::keyClicks(editor, "Stray");
            QTest::keyClick(editor, Qt::Key_F3);
            QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
            QVERIFY(!view->GetDocument()->IsModified());
            frame->close();
            app.ExitInstance();
        }
        SetPromptHandler({});
        QVERIFY2(told.isEmpty(), qPrintable(told.join('\n')));

        std::string saved;
        QVERIFY(platform::ReadWholeFile(path, saved));
        QVERIFY(jpegfix::Decodes(saved));
        CQuillNote note;
        QVERIFY(note.LoadFromFile(path, true));
        QCOMPARE(note.GetTagCount(), 1);
        TagInfo tag;
        QVERIFY(note.GetTag(0, tag));
        QCOMPARE(tag.text, std::string("Stray"));
        // the packet's segment taken out, what is left is the picture without its stray bytes
        const std::size_t packetAt = saved.find("\xFF\xE9");
        QVERIFY(packetAt != std::string::npos);
        const std::size_t packetSize =
            2 + ((std::size_t(std::uint8_t(saved[packetAt + 2])) << 8) | std::uint8_t(saved[packetAt + 3]));
        QCOMPARE(saved.substr(0, packetAt) + saved.substr(packetAt + packetSize), clean);
    }
};

PV_QTEST_MAIN(EditingEndToEndQTest)
#include "EditingEndToEndQTest.moc"
