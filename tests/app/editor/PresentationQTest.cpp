/*
 * Tests the editor view's tag presentation, in which timed steps mark picture boxes as shown and
 * the status bar reports progress on each tick. Each test opens a tagged picture in a FramedEditor
 * and assigns the view's step list directly. It then drives the view through OnCommand and
 * OnPresentationTick, and checks the status text, the shown-box flags and the timer. Script tests
 * also write or read the per-picture script file and check the box count it records.
 */
#include "annotation/PathsAndFiles.h"
#include "annotation/PresentationStep.h"
#include "app/shell/CommandIds.h"
#include "index/CFilesDB.h"

#include "EditorTestPicture.h"

#include <QLabel>

using edittest::FramedEditor;
using edittest::MakeTaggedPicture;

class PresentationQTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before any test function, so the files database is ready before
    // pictures are opened.
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    void ticksShowTheStepsThenStop_data() {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QStringList>("texts");
        // With looping off, the two-second step shows its second second on the first tick. The
        // three-second step then takes three ticks, and a fifth tick clears the status and stops.
        const QStringList once = {"Step 1 of 2(2s of 2)", "Step 2 of 2(1s of 3)", "Step 2 of 2(2s of 3)",
                                  "Step 2 of 2(3s of 3)", ""};
        QTest::newRow("looping off") << false << once;
        // With looping on, the same first four texts appear, but the fifth tick wraps to step 1 at
        // 1s instead of stopping.
        QStringList again = once.mid(0, 4);
        again << "Step 1 of 2(1s of 2)"
              << "Step 1 of 2(2s of 2)"
              << "Step 2 of 2(1s of 3)";
        QTest::newRow("looping on") << true << again;
    }
    void ticksShowTheStepsThenStop() {
        QFETCH(bool, loop);
        QFETCH(QStringList, texts);
        FramedEditor e;
        QVERIFY(e.Open(MakeTaggedPicture({"one", "two"}, "cap")));
        CQuillonEditView& v = *e.view;
        // Stored in the opposite order: the second record plays first.
        v.m_steps = {{2, {1}, 2, 3, 0, ""}, {1, {0, 2}, 1, 2, 0, ""}};
        v.m_bPresentationLoop = loop;
        v.OnCommand(ID_TAGS_PRESENTATION);
        QVERIFY(v.m_bPresentation);
        QVERIFY(v.m_presentationTimer.isActive());
        QCOMPARE(v.m_presentationTimer.interval(), 1000);
        QVERIFY(v.m_boxes[0].m_bShownInStep && !v.m_boxes[1].m_bShownInStep && v.m_boxes[2].m_bShownInStep);
        for (int i = 0; i < texts.size(); ++i) {
            v.OnPresentationTick();
            QCOMPARE(e.Status(), texts[i]);
            // After the second tick the view has moved to step 2, so only box 1 is marked.
            if (i == 1)
                QVERIFY(!v.m_boxes[0].m_bShownInStep && v.m_boxes[1].m_bShownInStep);
        }
        QCOMPARE(v.m_bPresentation, loop);
        QCOMPARE(v.m_presentationTimer.isActive(), loop);
        // After running past the last step, the index is left at the step count, not reset.
        if (!loop)
            QCOMPARE(v.m_nPresentationStep, 2);
    }

    void oneSecondStepsShowNoSecondsAndRestartsBeginAtTheFirst() {
        FramedEditor e;
        QVERIFY(e.Open(MakeTaggedPicture({"one", "two"})));
        CQuillonEditView& v = *e.view;
        // Lengths 1, 3 and 1: the first step lasts a single tick, so the first tick already shows
        // step 2.
        v.m_steps = {{1, {0}, 1, 1, 0, ""}, {2, {1}, 2, 3, 0, ""}, {3, {0}, 3, 1, 0, ""}};
        v.m_bPresentationLoop = false;
        v.OnCommand(ID_RUN_TAGS_PRESENTATION); // forwards to the presentation command
        v.OnPresentationTick();
        QCOMPARE(e.Status(), QStringLiteral("Step 2 of 3(1s of 3)"));
        // Stopped in the middle of a step: the command again stops, and once more starts anew.
        v.OnCommand(ID_TAGS_PRESENTATION);
        QVERIFY(!v.m_bPresentation);
        QCOMPARE(v.m_nPresentationStep, 0);
        // Starting again resets both the step index and the seconds counter to zero.
        v.OnCommand(ID_TAGS_PRESENTATION);
        QVERIFY(v.m_bPresentation);
        QCOMPARE(v.m_nPresentationStep, 0);
        QCOMPARE(v.m_nPresentationSeconds, 0);
        v.OnPresentationTick();
        QCOMPARE(e.Status(), QStringLiteral("Step 2 of 3(1s of 3)"));
        v.OnPresentationTick();
        v.OnPresentationTick();
        // Ticks two to four take step 2 through its 2nd and 3rd seconds, then onto step 3.
        v.OnPresentationTick();
        // A step of one second shows without seconds, and lasts one tick.
        QCOMPARE(e.Status(), QStringLiteral("Step 3 of 3"));
        // One tick past the one-second final step ends the run, because looping is off.
        v.OnPresentationTick();
        QVERIFY(!v.m_bPresentation);
    }

    void anyOtherCommandStopsIt() {
        FramedEditor e;
        QVERIFY(e.Open(MakeTaggedPicture({"one", "two"})));
        CQuillonEditView& v = *e.view;
        v.m_steps = {{1, {0}, 1, 2, 0, ""}, {2, {1}, 2, 2, 0, ""}};
        // Each command restarts the presentation first, so every id is checked against a running
        // presentation.
        for (int id : {int(ID_ZOOM_IN), int(ID_SHOW_MATTE), int(ID_RELOAD)}) {
            v.OnCommand(ID_TAGS_PRESENTATION);
            QVERIFY(v.m_bPresentation);
            v.OnCommand(id);
            QVERIFY2(!v.m_bPresentation && !v.m_presentationTimer.isActive(),
                     qPrintable(QString::number(id)));
        }
    }

    void boxIndicesOutsideThePictureAreNeverMarked() {
        FramedEditor e;
        QVERIFY(e.Open(MakeTaggedPicture({"one", "two"})));
        CQuillonEditView& v = *e.view;
        // Index 999 is skipped when marking, while index 1 is still marked.
        v.m_steps = {{1, {999, 1}, 1, 1, 0, ""}, {2, {0}, 2, 1, 0, ""}};
        v.OnTagsPresentation();
        QVERIFY(!v.m_boxes[0].m_bShownInStep);
        QVERIFY(v.m_boxes[1].m_bShownInStep);
        // The out-of-range index stays in the step record; only the marking ignores it.
        QCOMPARE(v.m_steps[0].boxes.size(), size_t(2));
        v.StopTagPresentation();
    }

    void scriptFileLoadsWhenThePictureHasEnoughBoxes_data() {
        QTest::addColumn<int>("tags");
        QTest::addColumn<int>("steps");
        // The script claims 3 boxes. One tag plus the caption gives only 2, so the script is
        // rejected and no steps load.
        QTest::newRow("3 boxes") << 2 << 2; // two tags and the caption
        QTest::newRow("2 boxes") << 1 << 0;
    }
    void scriptFileLoadsWhenThePictureHasEnoughBoxes() {
        QFETCH(int, tags);
        QFETCH(int, steps);
        std::vector<std::string> texts = {"one", "two"};
        // Truncates the tag list to the row's count; each row also gets its own file name and so
        // its own picture id.
        texts.resize(static_cast<size_t>(tags));
        const std::string path = MakeTaggedPicture(texts, "cap", "scripted" + std::to_string(tags) + ".jpg");
        FramedEditor e;
        QVERIFY(e.Open(path));
        const int id = e.view->GetPictureId();
        QVERIFY(id > 0);
        PresentationScript script{3, {{1, {0}, 1, 2, 0, "a"}, {2, {1}, 2, 2, 0, ""}}};
        QVERIFY(WritePresentationScriptFile(GetThumbScriptPath(id), script));
        // Reopening the picture picks up the script just written.
        QVERIFY(e.Open(path));
        QCOMPARE(static_cast<int>(e.view->m_steps.size()), steps);
        QVERIFY(!e.view->m_bScriptModified);
    }

    void savedScriptNeedsTwoStepsAndBoxes() {
        FramedEditor e;
        QVERIFY(e.Open(MakeTaggedPicture({"one", "two"}, {}, "saved.jpg")));
        CQuillonEditView& v = *e.view;
        const int id = v.GetPictureId();
        const std::string path = GetThumbScriptPath(id);
        // Removes any file left by an earlier run, so the existence check below means something.
        QFile::remove(QString::fromStdString(path));
        v.m_steps = {{1, {0}, 1, 2, 0, ""}};
        v.m_bScriptModified = true;
        // A single step is refused, and no file is written.
        QVERIFY(!v.SavePresentationScript(id));
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        v.m_steps.push_back({2, {1}, 2, 3, 0, "second"});
        QVERIFY(v.SavePresentationScript(id));
        QVERIFY(!v.m_bScriptModified);
        PresentationScript read;
        QVERIFY(ReadPresentationScriptFile(path, read));
        // Two tags and no caption give a stored box count of 2.
        QCOMPARE(read.boxCount, 2);
        QVERIFY(read.steps == v.m_steps);
    }

    void commandStatesFollowBoxesAndSteps() {
        FramedEditor e;
        QVERIFY(e.Open(MakeTaggedPicture({"one", "two"})));
        CQuillonEditView& v = *e.view;
        v.UpdateCommandStates();
        // Font customizing depends only on the picture having boxes; running needs steps as well.
        QVERIFY(e.Enabled(ID_CUSTOMIZE_FONTS_COLORS));
        QVERIFY(!e.Enabled(ID_RUN_TAGS_PRESENTATION));
        v.m_steps = {{1, {0}, 1, 2, 0, ""}, {2, {1}, 2, 2, 0, ""}};
        v.UpdateCommandStates();
        QVERIFY(e.Enabled(ID_RUN_TAGS_PRESENTATION));
        v.OnTagsPresentation();
        // While a presentation runs, its run command is disabled.
        QVERIFY(!e.Enabled(ID_RUN_TAGS_PRESENTATION));
        v.StopTagPresentation();
    }
};

PV_QTEST_MAIN(PresentationQTest)
#include "PresentationQTest.moc"
