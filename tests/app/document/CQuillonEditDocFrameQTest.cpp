/*
 * Drives the main window's commands against a real document, checking that command states, the
 * window title and navigation follow the open picture. Each test makes a scratch folder of small
 * JPEGs and builds a document with a frame bound to it. It then opens, steps or closes through the
 * document or the frame's actions and checks both sides. The second test marks the picture changed
 * and checks that closing the window asks the user, with the answers scripted through Prompts.
 */
#include "app/shell/CMainFrame.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/shell/CommandIds.h"
#include "index/CFilesDB.h"

#include "DocumentTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include "support/TestIsolation.h"

using namespace doctest;

class CQuillonEditDocFrameQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    void frameCommandsReachTheDocument() {
        const QString dir = QString::fromStdString(pvtest::MakeScratchDir("frame"));
        // Two pictures in one folder, so 1.jpg has a next picture and 2.jpg has a previous one.
        QVERIFY(MakeJpeg(dir + "/1.jpg", 16, 16));
        QVERIFY(MakeJpeg(dir + "/2.jpg", 16, 16));
        CQuillonEditDoc doc;
        CMainFrame frame(&doc, nullptr);

        const int pictureCommands[] = {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_DELETE_IMAGE, ID_EXTERNAL_EDITOR,
                                       ID_NEXT_IMAGE};
        for (int id : pictureCommands)
            QVERIFY2(!frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
        QVERIFY(frame.Action(ID_HELP_FORUM)->isEnabled());

        QVERIFY(doc.OpenDocumentFile(dir + "/1.jpg"));
        for (int id : pictureCommands)
            QVERIFY2(frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
        // 1.jpg is the first of the two, so there is nothing before it.
        QVERIFY(!frame.Action(ID_PREV_IMAGE)->isEnabled());
        QVERIFY(!frame.Action(ID_PUBLISH_TO_BLOG)->isEnabled());
        QCOMPARE(frame.windowTitle(), doc.Title());

        frame.Action(ID_NEXT_IMAGE)->trigger();
        QCOMPARE(doc.PathName(), dir + "/2.jpg");
        QCOMPARE(frame.windowTitle(), doc.Title());
        QVERIFY(frame.Action(ID_PREV_IMAGE)->isEnabled());
        QVERIFY(!frame.Action(ID_NEXT_IMAGE)->isEnabled());

        frame.Action(ID_FILE_CLOSE)->trigger();
        QVERIFY(!doc.HasPicture());
        QVERIFY(!frame.Action(ID_FILE_SAVE)->isEnabled());
    }

    void closingTheWindowAsksAboutChanges() {
        const QString dir = QString::fromStdString(pvtest::MakeScratchDir("closing"));
        QVERIFY(MakeJpeg(dir + "/1.jpg", 16, 16));
        CQuillonEditDoc doc;
        CMainFrame frame(&doc, nullptr);
        QVERIFY(doc.OpenDocumentFile(dir + "/1.jpg"));
        doc.SetModifiedFlag(true);
        {
            Prompts prompts({IDCANCEL});
            QVERIFY(!frame.close());
            QCOMPARE(prompts.seen.size(), 1);
        }
        Prompts prompts({IDNO});
        QVERIFY(frame.close());
    }
};

PV_QTEST_MAIN(CQuillonEditDocFrameQTest)
#include "CQuillonEditDocFrameQTest.moc"
