#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/CQuillonEditView.h"
#include "app/editor/CResizeDlg.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"
#include "index/CFilesDB.h"
#include "platform/Image.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "support/JpegTraits.h"
#include "support/TestIsolation.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

QString MakePictures(const char* hint, const std::vector<QString>& names, int width, int height) {
    const QString dir = QString::fromStdString(pvtest::MakeScratchDir(hint));
    for (const QString& name : names)
        if (!platform::Image(width, height, QColor(30, 120, 60))
                 .SaveJpeg(QFile::encodeName(dir + "/" + name).toStdString(), 90))
            return {};
    return dir;
}

// The document and the real editor view inside the main window, as the program runs them.
struct FrameTestEditor {
    CQuillonEditDoc doc;
    CQuillonEditView* view = new CQuillonEditView(&doc); // owned by the frame
    std::unique_ptr<CMainFrame> frame;

    FrameTestEditor() {
        doc.SetView(view);
        frame = std::make_unique<CMainFrame>(&doc, nullptr);
        frame->resize(700, 500);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }
    ~FrameTestEditor() {
        doc.SetView(nullptr);
        frame.reset();
    }
    bool Enabled(int id) const { return frame->Action(id) && frame->Action(id)->isEnabled(); }
    // Every party that updates command states has had its turn, in both orders, as menus and
    // changes of the picture bring them.
    void UpdateAll() {
        view->UpdateCommandStates();
        doc.UpdateCommandStates();
        frame->UpdateCommandStates();
        view->UpdateCommandStates();
        for (QMenu* menu : frame->EditMenuBar()->findChildren<QMenu*>())
            emit menu->aboutToShow();
    }
    QMenu* FileMenu() const { return frame->EditMenuBar()->actions().first()->menu(); }
};

// Answers every question of the document and its view, keeping the texts.
struct Answers {
    QStringList texts;
    Answers() {
        SetPromptHandler([this](const PromptRequest& r) {
            texts << r.text;
            return int(IDOK);
        });
    }
    ~Answers() { SetPromptHandler({}); }
};

} // namespace

class CQuillonEditViewFrameQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    // Publish to Blog and Properties have no handler yet: they stay disabled with a picture open,
    // whoever updates the states last.
    void commandsWithoutAHandlerStayDisabled() {
        const QString dir = MakePictures("states", {"a.jpg"}, 64, 48);
        FrameTestEditor e;
        QVERIFY(e.doc.OpenDocumentFile(dir + "/a.jpg"));
        e.UpdateAll();
        QVERIFY(e.Enabled(ID_ZOOM_IN));
        QVERIFY(e.Enabled(ID_FILE_SAVE));
        QVERIFY(!e.Enabled(ID_PUBLISH_TO_BLOG));
        QVERIFY(!e.Enabled(ID_PROPERTIES));
        e.view->OnUpdate();
        QVERIFY(!e.Enabled(ID_PUBLISH_TO_BLOG));
    }

    void fileCloseIsOnTheFileMenu() {
        const QString dir = MakePictures("close", {"a.jpg"}, 64, 48);
        FrameTestEditor e;
        QAction* close = e.frame->Action(ID_FILE_CLOSE);
        QVERIFY(close);
        QVERIFY(e.FileMenu()->actions().contains(close));
        QVERIFY(e.doc.OpenDocumentFile(dir + "/a.jpg"));
        e.UpdateAll();
        QVERIFY(close->isEnabled());
        close->trigger();
        QVERIFY(!e.doc.HasPicture());
        e.UpdateAll();
        QVERIFY(!close->isEnabled());
    }

    void folderSlideShowRunsOnInFitScreenMode() {
        // Larger than the window, so fitting really changes the zoom for every picture.
        const QString dir = MakePictures("show", {"1.jpg", "2.jpg", "3.jpg"}, 1200, 900);
        FrameTestEditor e;
        Answers answers;
        QVERIFY(e.doc.OpenDocumentFile(dir + "/1.jpg"));
        e.frame->Action(ID_FIT_SCREEN)->trigger();
        QVERIFY(e.view->m_bFitScreen);
        QVERIFY(e.view->m_fZoom < 1.0f);
        e.frame->Action(ID_FOLDER_PRESENTATION)->trigger();
        QVERIFY(e.view->m_bSlideShow);
        e.view->m_slideShowTimer.setInterval(20);
        for (const char* next : {"2.jpg", "3.jpg", "1.jpg", "2.jpg"}) {
            QTRY_COMPARE_WITH_TIMEOUT(e.doc.PathName(), dir + "/" + next, 10000);
            QVERIFY(e.view->m_bSlideShow);
            QVERIFY(e.doc.m_bFolderSlideShow);
            QVERIFY(e.view->m_bFitScreen);
        }
        QVERIFY(answers.texts.isEmpty());
        QCOMPARE(e.frame->StatusPane(1)->text(), LoadString(IDS_PRESENTATION_MODE));

        // A command of the user stops it.
        e.frame->Action(ID_ZOOM_IN)->trigger();
        QVERIFY(!e.view->m_bSlideShow);
        QVERIFY(!e.view->m_slideShowTimer.isActive());
        QVERIFY(!e.doc.m_bFolderSlideShow);
    }

    // A folder show meets a file that does not open, or a changed picture whose question the user
    // answers: the file is told once and passed over from then on; Cancel ends the show.
    void folderSlideShowMeetsWhatStopsAStep_data() {
        QTest::addColumn<bool>("brokenSecond");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("shown"); // the picture after each step
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("running");
        QTest::newRow("a file that does not open")
            << true << false << int(IDOK) << QStringList{"3.jpg", "1.jpg", "3.jpg", "1.jpg"} << 1 << true;
        QTest::newRow("changed picture, Cancel")
            << false << true << int(IDCANCEL) << QStringList{"1.jpg"} << 1 << false;
        QTest::newRow("changed picture, No")
            << false << true << int(IDNO) << QStringList{"2.jpg", "3.jpg"} << 1 << true;
    }
    void folderSlideShowMeetsWhatStopsAStep() {
        QFETCH(bool, brokenSecond);
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(QStringList, shown);
        QFETCH(int, questions);
        QFETCH(bool, running);
        const QString dir = MakePictures("showstops", {"1.jpg", "2.jpg", "3.jpg"}, 120, 90);
        if (brokenSecond) {
            QFile broken(dir + "/2.jpg");
            QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(broken.write("no picture in here") > 0);
        }
        FrameTestEditor e;
        QStringList asked;
        SetPromptHandler([&asked, answer](const PromptRequest& r) {
            asked << r.text;
            return answer;
        });
        auto answers = qScopeGuard([] { SetPromptHandler({}); });
        QVERIFY(e.doc.OpenDocumentFile(dir + "/1.jpg"));
        if (changed) {
            e.doc.m_note.AddTag(TagInfo{2, 2, 10, 10, {}, "unsaved"});
            e.doc.SetModifiedFlag(true);
        }
        e.frame->Action(ID_FOLDER_PRESENTATION)->trigger();
        QVERIFY(e.view->m_bSlideShow);
        // The steps are taken here, one by one, not by the clock.
        e.view->m_slideShowTimer.setInterval(3600 * 1000);
        for (const QString& next : shown) {
            e.view->OnSlideShowTick();
            QCOMPARE(e.doc.PathName(), dir + "/" + next);
        }
        QCOMPARE(asked.size(), questions);
        if (brokenSecond)
            QVERIFY(asked.first().contains(dir + "/2.jpg"));
        if (changed)
            QCOMPARE(asked.first(), LoadString(AFX_IDP_ASK_TO_SAVE).replace("%1", "1.jpg"));
        QCOMPARE(e.view->m_bSlideShow, running);
        QCOMPARE(e.doc.m_bFolderSlideShow, running);
        QCOMPARE(e.view->m_slideShowTimer.isActive(), running);
        e.doc.SetModifiedFlag(false);
    }

    void slideShowRunsOnOverAOnePictureFolder() {
        const QString dir = MakePictures("single", {"only.jpg"}, 1200, 900);
        FrameTestEditor e;
        Answers answers;
        QVERIFY(e.doc.OpenDocumentFile(dir + "/only.jpg"));
        e.frame->Action(ID_FIT_SCREEN)->trigger();
        e.doc.OnFolderPresentation();
        e.view->m_slideShowTimer.setInterval(20);
        // Each step reloads the one picture through the view's Reload; a few steps pass.
        QSignalSpy steps(&e.view->m_slideShowTimer, &QTimer::timeout);
        QTRY_VERIFY(steps.count() >= 3);
        QVERIFY(e.view->m_bSlideShow);
        QVERIFY(e.view->m_slideShowTimer.isActive());
        QVERIFY(e.doc.m_bFolderSlideShow);
        QVERIFY(!e.view->m_bKeepSlideShow);
        QCOMPARE(e.doc.PathName(), dir + "/only.jpg");
    }

    // A note near its size limit: the edit that would outgrow it is refused or cut as the note
    // decides, and the user is told.
    void packetTooLargeIsReported_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("add tag") << "add";
        QTest::newRow("update tag") << "update";
        QTest::newRow("set caption") << "caption";
    }
    void packetTooLargeIsReported() {
        QFETCH(QString, edit);
        const QString dir = MakePictures("limit", {"a.jpg"}, 200, 100);
        const std::string file = QFile::encodeName(dir + "/a.jpg").toStdString();
        {
            CQuillNote note;
            QVERIFY(note.LoadFromFile(file, false));
            note.SetImageSize(200, 100);
            QVERIFY(note.AddTag(TagInfo{10, 10, 0, 0, {}, "short"}));
            QVERIFY(note.SetCaption(CaptionInfo{10, 60, 0, 0, "caption"}));
            QVERIFY(note.SaveToFile(file, file, false));
        }
        FrameTestEditor e;
        QVERIFY(e.doc.OpenDocumentFile(dir + "/a.jpg"));
        CQuillonEditView& v = *e.view;
        QCOMPARE(v.m_nBoxes, 2);
        const std::string huge(70000, 'x');
        Answers answers;
        if (edit == "add") {
            QVERIFY(!v.AddTagToNote(TagInfo{20, 20, 0, 0, {}, huge}));
            QCOMPARE(e.doc.m_note.GetTagCount(), 1);
        } else {
            const int box = edit == "caption" ? 1 : 0;
            QCOMPARE(v.m_boxes[box].m_bCaption, edit == "caption");
            v.m_boxes[box].SetText(huge);
            v.CommitBoxToNote(box);
        }
        QCOMPARE(answers.texts, QStringList{LoadString(IDS_PACKET_TOO_LARGE)});
        if (edit == "caption")
            QCOMPARE(e.doc.m_note.GetCapText(), std::string("caption"));
    }

    // A tag template applied to the open picture (as the organizer does) keeps the JPEG quality
    // the picture carries: 90 as opened, whose file then keeps its image data; the quality of its
    // last re-encode otherwise, which its next re-encode (here after a turn) uses again. Another
    // picture opened after a re-encode carries 90 again.
    void templateKeepsThePicturesQuality_data() {
        QTest::addColumn<int>("resizedQuality"); // 0: not resized
        QTest::addColumn<bool>("openOther");     // another picture opened after the resize
        QTest::addColumn<int>("quality");        // the document's after the template
        QTest::addColumn<int>("fileQuality");    // the file's after the template, turn and save
        QTest::newRow("as opened") << 0 << false << 90 << 90;
        QTest::newRow("saved at quality 60") << 60 << false << 60 << 60;
        QTest::newRow("saved at quality 97") << 97 << false << 97 << 97;
        QTest::newRow("saved at 60, another opened") << 60 << true << 90 << 90;
    }
    void templateKeepsThePicturesQuality() {
        QFETCH(int, resizedQuality);
        QFETCH(bool, openOther);
        const QString dir = QString::fromStdString(pvtest::MakeScratchDir("tplquality"));
        std::string file;
        for (const char* name : {"q.jpg", "other.jpg"}) {
            file = QFile::encodeName(dir + "/" + name).toStdString();
            QVERIFY(platform::Image(200, 100, QColor(30, 120, 60)).SaveJpeg(file, 95));
        }
        file = QFile::encodeName(dir + "/q.jpg").toStdString();
        auto fileBytes = [&file] {
            std::string bytes;
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
            return bytes;
        };
        auto imageData = [](const std::string& jpeg) { return jpeg.substr(jpeg.find("\xFF\xDA")); };
        CQuillNote templ;
        templ.SetImageSize(200, 100);
        QVERIFY(templ.AddTag(TagInfo{20, 20, 60, 20, {}, "from the template"}));
        const std::string packet = templ.GetPacketText();

        FrameTestEditor e;
        Answers answers;
        QVERIFY(e.doc.OpenDocumentFile(dir + "/q.jpg"));
        if (resizedQuality) {
            CQuillonEditView::SetDialogRunner([resizedQuality](QDialog& d) {
                auto& resize = static_cast<CResizeDlg&>(d);
                resize.QualityEdit()->setText(QString::number(resizedQuality));
                resize.accept();
                return resize.result() == QDialog::Accepted ? int(IDOK) : int(IDCANCEL);
            });
            e.frame->Action(ID_RESIZE_IMAGE)->trigger();
            CQuillonEditView::SetDialogRunner({});
            e.frame->Action(ID_FILE_SAVE)->trigger();
            QVERIFY(!e.doc.IsModified());
            QCOMPARE(pvtest::ReadJpegTraits(fileBytes()).quality, resizedQuality);
        }
        if (openOther) {
            QVERIFY(e.doc.OpenDocumentFile(dir + "/other.jpg"));
            file = QFile::encodeName(dir + "/other.jpg").toStdString();
            resizedQuality = 0;
        }
        const std::string before = fileBytes();
        const int reencodes = e.doc.ReencodeCount();

        e.doc.ApplyTemplateText(packet.c_str());
        QCOMPARE(e.doc.m_note.GetTagCount(), 1);
        QTEST(int(e.doc.m_nJpegQuality), "quality");
        const std::string applied = fileBytes();
        QVERIFY(applied != before); // the template is in the file
        QCOMPARE(pvtest::ReadJpegTraits(applied).quality, resizedQuality ? resizedQuality : 95);
        if (!resizedQuality) {
            QCOMPARE(e.doc.ReencodeCount(), reencodes);
            QVERIFY(imageData(applied) == imageData(before));
        }

        e.frame->Action(ID_ROTATE_RIGHT)->trigger();
        QTRY_VERIFY(!e.view->IsBusy());
        QCOMPARE(e.doc.m_image.Width(), 100);
        e.frame->Action(ID_FILE_SAVE)->trigger();
        QVERIFY(!e.doc.IsModified());
        QTEST(pvtest::ReadJpegTraits(fileBytes()).quality, "fileQuality");
        QVERIFY(answers.texts.isEmpty());
    }

    // New Tag and Show Caption on a picture whose packet is a little short of its limit: the user
    // is told, and the picture, its note and the view stay as they were.
    void commandsRefusedNearTheLimitChangeNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("New Tag, Ctrl+N") << "ctrl+n";
        QTest::newRow("New Tag, action") << "add";
        QTest::newRow("Show Caption, Ctrl+Shift+H") << "ctrl+shift+h";
        QTest::newRow("Show Caption, action") << "caption";
    }
    void commandsRefusedNearTheLimitChangeNothing() {
        QFETCH(QString, command);
        const QString dir = MakePictures("nearlimit", {"full.jpg"}, 200, 100);
        const std::string file = QFile::encodeName(dir + "/full.jpg").toStdString();
        {
            CQuillNote note;
            QVERIFY(note.LoadFromFile(file, false));
            note.SetImageSize(200, 100);
            const std::size_t bare = note.GetPacketText().size();
            QVERIFY(note.AddTag(TagInfo{10, 10, 60, 20, {}, "x"}));
            const std::size_t oneTag = note.GetPacketText().size();
            QVERIFY(note.RemoveTag(0));
            // One tag whose text leaves 60 bytes to the limit: too few for another tag or a caption.
            const std::size_t room = 65536 - 60 - (oneTag - bare) - bare;
            QVERIFY(note.AddTag(TagInfo{10, 10, 60, 20, {}, std::string(room + 1, 'x')}));
            QCOMPARE(note.GetPacketText().size() + 60, std::size_t(65536));
            QVERIFY(note.SaveToFile(file, file, false));
        }
        FrameTestEditor e;
        QVERIFY(e.doc.OpenDocumentFile(dir + "/full.jpg"));
        CQuillonEditView& v = *e.view;
        QCOMPARE(v.m_nBoxes, 1);
        QVERIFY(!v.m_bShowCaption);
        QVERIFY(!e.doc.IsModified());
        const std::string packet = e.doc.m_note.GetPacketText();
        e.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e.frame.get()));
        v.setFocus();

        QStringList texts, captions;
        SetPromptHandler([&](const PromptRequest& r) {
            texts << r.text;
            captions << r.caption;
            return int(IDOK);
        });
        auto answers = qScopeGuard([] { SetPromptHandler({}); });
        if (command == "ctrl+n")
            QTest::keyClick(e.frame.get(), Qt::Key_N, Qt::ControlModifier);
        else if (command == "ctrl+shift+h")
            QTest::keyClick(e.frame.get(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        else
            e.frame->Action(command == "add" ? ID_ADD_TAG : ID_SHOW_CAPTION)->trigger();
        QCOMPARE(texts, QStringList{LoadString(IDS_PACKET_TOO_LARGE)});
        QCOMPARE(captions, QStringList{QString("Error")});
        QVERIFY(!e.doc.IsModified());
        QCOMPARE(e.doc.m_note.GetPacketText(), packet);
        QCOMPARE(e.doc.m_note.GetTagCount(), 1);
        QCOMPARE(v.m_nBoxes, 1);
        QVERIFY(!v.m_bShowCaption);
        e.UpdateAll();
        QVERIFY(!e.frame->Action(ID_SHOW_CAPTION)->isChecked());
    }
};

PV_QTEST_MAIN(CQuillonEditViewFrameQTest)
#include "CQuillonEditViewFrameQTest.moc"
