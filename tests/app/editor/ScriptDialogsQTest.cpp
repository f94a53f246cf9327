/*
 * Qt tests that drive the script dialogs against an editor view opened on a picture with three
 * tags. Each test gets a fresh FramedEditor from init() and loses it in cleanup(), so step records
 * in the view never carry over from one test to the next. The helpers act through the widgets,
 * typing with key events and changing the current row, so the dialogs' own handlers run. BuildStep
 * is the usual way CDlgScript steps are filled, while the CDlgStepScript tests set the view's
 * m_steps records directly.
 */
#include "annotation/PathsAndFiles.h"
#include "app/editor/CDlgScript.h"
#include "app/editor/CDlgStepScript.h"
#include "app/shell/CommandIds.h"
#include "app/widgets/CSampleButton3.h"
#include "index/CFilesDB.h"

#include "EditorTestPicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using edittest::FramedEditor;
using edittest::MakeTaggedPicture;

namespace {

// Collects the row texts in display order, so a whole list can be compared in one QCOMPARE.
QStringList Labels(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void Select(QListWidget* list, int row) {
    // Clearing first leaves the given row as the only selected one; the change of current row is
    // what makes the dialog load or commit a step.
    list->clearSelection();
    list->setCurrentRow(row);
}

// Types over the field's text as a user would, so the field reports each edit.
void Type(QLineEdit* edit, const QString& text) {
    // Selecting everything makes typed text replace the old text; keyClicks cannot type an empty
    // string, so Backspace deletes the selection instead.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

// Puts tag rows into the new step, types its seconds and begins the next step.
void BuildStep(CDlgScript& d, std::initializer_list<int> tags, const QString& seconds) {
    // Without clearing, rows picked by an earlier call would also go into this step; the numbers
    // in tags are row indices of m_listAll.
    d.m_listAll->clearSelection();
    for (int t : tags)
        d.m_listAll->item(t)->setSelected(true);
    // The order matters: tags and seconds go into the pending step, and OnNewStep then commits it
    // and opens the next empty entry.
    d.OnAddTags();
    Type(d.m_editSeconds, seconds);
    d.OnNewStep();
}

// Gives the step numbers in storage order, which differs from list order once steps are moved.
std::vector<int> Numbers(const CQuillonEditView& v) {
    std::vector<int> out;
    for (const PresentationStep& s : v.m_steps)
        out.push_back(s.number);
    return out;
}

} // namespace

class ScriptDialogsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FramedEditor> m_editor;
    CQuillonEditView* View() { return m_editor->view; }

private slots:
    // The files database is set up once for the whole run, and the test expects Initialize to
    // report 1.
    void initTestCase() { QCOMPARE(GetFilesDB().Initialize(), 1); }

    void init() {
        m_editor = std::make_unique<FramedEditor>();
        // The third tag's text holds a CR LF pair; the list is expected to show it as two spaces.
        QVERIFY(m_editor->Open(MakeTaggedPicture({"first", "second", "third\r\nline"})));
    }
    void cleanup() { m_editor.reset(); }

    void opensWithoutStepsOnOneNewEntry() {
        CDlgScript d(View());
        d.OnInitDialog();
        QCOMPARE(Labels(d.m_listSteps), QStringList{"Step 1"});
        // A new step offers 4 seconds before anything is typed.
        QCOMPARE(d.m_editSeconds->text(), QStringLiteral("4"));
        QVERIFY(!d.m_btnRun->isEnabled());
        QCOMPARE(Labels(d.m_listAll),
                 (QStringList{"Tag #1: first", "Tag #2: second", "Tag #3: third  line"}));
    }

    void secondsAreClampedForNewStepsOnly() {
        CDlgScript d(View());
        d.OnInitDialog();
        // The 25 typed for a new step is stored as 10, yet 25 typed later into an existing step is
        // kept as 25.
        BuildStep(d, {0}, "25");
        QCOMPARE(View()->m_steps.size(), size_t(1));
        QCOMPARE(View()->m_steps[0].seconds, 10);
        QCOMPARE(Labels(d.m_listSteps), (QStringList{"Step 1", "Step 2"}));
        QVERIFY(d.m_btnRun->isEnabled());
        BuildStep(d, {1}, "3");
        // Selecting row 0 loads step 1's seconds into the field, and moving to row 1 afterwards
        // commits the typed 25 back into step 1.
        Select(d.m_listSteps, 0);
        QCOMPARE(d.m_editSeconds->text(), QStringLiteral("10"));
        Type(d.m_editSeconds, "25");
        Select(d.m_listSteps, 1);
        QCOMPARE(View()->m_steps[0].seconds, 25);
        QVERIFY(View()->m_bScriptModified);
        QVERIFY(d.m_btnSave->isEnabled());
    }

    void namesRelabelTheirEntryAndAreCut() {
        CDlgScript d(View());
        d.OnInitDialog();
        BuildStep(d, {0}, "2");
        BuildStep(d, {1}, "2");
        Select(d.m_listSteps, 1);
        Type(d.m_editName, "Intro");
        QCOMPARE(d.m_listSteps->item(1)->text(), QStringLiteral("Step 2 (Intro)"));
        Type(d.m_editName, "");
        QCOMPARE(d.m_listSteps->item(1)->text(), QStringLiteral("Step 2"));
        // A 20-character name is cut to its first 15 characters, and the non-ASCII first letter
        // counts as one character.
        Type(d.m_editName, QStringLiteral("ÄbcdefghijklmnopqrsT"));
        QCOMPARE(d.m_editName->text(), QStringLiteral("Äbcdefghijklmno"));
        QCOMPARE(d.m_listSteps->item(1)->text(), QStringLiteral("Step 2 (Äbcdefghijklmno)"));
        Select(d.m_listSteps, 0);
        QCOMPARE(View()->m_steps[1].name, std::string("Äbcdefghijklmno"));
    }

    void movingAndDeletingRenumberTheSteps() {
        CDlgScript d(View());
        d.OnInitDialog();
        BuildStep(d, {0}, "1");
        BuildStep(d, {1}, "2");
        BuildStep(d, {2}, "3");
        QCOMPARE(Labels(d.m_listSteps), (QStringList{"Step 1", "Step 2", "Step 3", "Step 4"}));
        // Leaving the empty new step drops its entry.
        Select(d.m_listSteps, 2);
        QCOMPARE(Labels(d.m_listSteps), (QStringList{"Step 1", "Step 2", "Step 3"}));
        // Moving row 2 up swaps the numbers of the last two steps, but the records stay where they
        // are, so numbers read 1, 3, 2 and row 1's UserRole now holds record index 2.
        d.OnStepUp();
        QCOMPARE(Labels(d.m_listSteps), (QStringList{"Step 1", "Step 2", "Step 3"}));
        QCOMPARE(d.m_listSteps->item(1)->data(Qt::UserRole).toInt(), 2);
        QCOMPARE(Numbers(*View()), (std::vector<int>{1, 3, 2}));
        QCOMPARE(View()->m_steps[2].boxes, std::vector<int32_t>{2}); // the records keep their order
        QCOMPARE(d.m_listSteps->currentRow(), 1);

        Select(d.m_listSteps, 1);
        // Row 1 refers to record 2, the one holding box 2, so deleting it leaves records with
        // boxes {0} and {1}, renumbered 1 and 2, while row 1 stays current and shows tag #2.
        d.OnDeleteStep();
        QCOMPARE(View()->m_steps.size(), size_t(2));
        QCOMPARE(Numbers(*View()), (std::vector<int>{1, 2}));
        QCOMPARE(View()->m_steps[1].boxes, std::vector<int32_t>{1});
        QCOMPARE(Labels(d.m_listSteps), (QStringList{"Step 1", "Step 2"}));
        QCOMPARE(d.m_listSteps->item(1)->data(Qt::UserRole).toInt(), 1);
        QCOMPARE(d.m_listSteps->currentRow(), 1);
        QCOMPARE(Labels(d.m_listStepTags), QStringList{"Tag #2: second"});
    }

    void runCommitsAndClearEmptiesTheScript() {
        CDlgScript d(View());
        d.OnInitDialog();
        BuildStep(d, {0}, "2");
        // The tag is chosen for the pending step without calling OnNewStep, and accept() still
        // commits it as step 2.
        d.m_listAll->item(2)->setSelected(true);
        d.OnAddTags();
        d.m_chkRepeat->setChecked(false);
        d.accept();
        QCOMPARE(d.result(), 1);
        QCOMPARE(View()->m_steps.size(), size_t(2));
        QCOMPARE(View()->m_steps[1].number, 2);
        QVERIFY(!d.m_bRepeat);

        // A second dialog reads the committed steps back from the view and starts on step 1,
        // showing its tag.
        CDlgScript again(View());
        again.OnInitDialog();
        QCOMPARE(Labels(again.m_listSteps), (QStringList{"Step 1", "Step 2"}));
        QCOMPARE(Labels(again.m_listStepTags), QStringList{"Tag #1: first"});
        // Clearing empties the view's steps and leaves only the empty new entry, so Run is
        // disabled again.
        again.OnClearScript();
        QVERIFY(View()->m_steps.empty());
        QCOMPARE(Labels(again.m_listSteps), QStringList{"Step 1"});
        QVERIFY(!again.m_btnRun->isEnabled());
    }

    void saveWithOneStepWritesNothing() {
        const std::string path = GetThumbScriptPath(View()->GetPictureId());
        // Removing any file left from an earlier run lets the existence checks reflect this
        // dialog's saves only.
        QFile::remove(QString::fromStdString(path));
        CDlgScript d(View());
        // The picture id is set before OnInitDialog runs.
        d.m_nPictureId = View()->GetPictureId();
        d.OnInitDialog();
        BuildStep(d, {0}, "2");
        // With one step, saving writes no file; once there are two, it writes, disables Save and
        // clears the view's modified flag.
        d.OnSaveScript();
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        BuildStep(d, {1}, "2");
        QVERIFY(d.m_btnSave->isEnabled());
        d.OnSaveScript();
        QVERIFY(QFile::exists(QString::fromStdString(path)));
        QVERIFY(!d.m_btnSave->isEnabled());
        QVERIFY(!View()->m_bScriptModified);
    }

    void previewFollowsTheChosenTag() {
        CDlgScript d(View());
        // With the picture 200 wide, the preview's region X is expected in thousandths of that
        // width: a box at x 50 gives 250.
        d.m_cxPicture = 200;
        d.m_cyPicture = 100;
        d.OnInitDialog();
        Select(d.m_listAll, 1);
        QCOMPARE(d.m_editContent->toPlainText(), QStringLiteral("second"));
        QCOMPARE(d.m_preview->m_strText, QStringLiteral("second"));
        QCOMPARE(d.m_preview->m_nRegionX, View()->m_boxes[1].m_x * 1000 / 200);
        // Once a second row is selected, the preview text is empty.
        d.m_listAll->item(0)->setSelected(true);
        QVERIFY(d.m_preview->m_strText.isEmpty());
    }

    void addTagToStepOffersOnlyStepsWithoutTheTag() {
        CQuillonEditView& v = *View();
        // Step 1 already holds box 1, the tag being added, so picking it leaves OK disabled and
        // lists that step's tags; step 2 lacks it, enables OK and yields record index 1 in
        // m_nStep.
        v.m_steps = {{1, {0, 1}, 1, 2, 0, ""}, {2, {2}, 2, 2, 0, "end"}};
        CDlgStepScript d(&v);
        d.m_nTag = 1;
        d.OnInitDialog();
        QCOMPARE(Labels(d.m_listSteps), (QStringList{"Step 1", "Step 2 (end)"}));
        Select(d.m_listSteps, 0);
        QVERIFY(!d.m_btnOK->isEnabled());
        QCOMPARE(Labels(d.m_listTags), (QStringList{"Tag #1: first", "Tag #2: second"}));
        Select(d.m_listSteps, 1);
        QVERIFY(d.m_btnOK->isEnabled());
        QCOMPARE(d.m_nStep, 1);
    }

    void twelveStepsListSortedAndEachEntryExtendsItsStep() {
        CQuillonEditView& v = *View();
        v.m_steps.clear();
        // Records stored in reverse: the entries must still name the steps by number.
        for (int n = 12; n >= 1; --n)
            v.m_steps.push_back({n, {0}, n, 1, 0, ""});
        CDlgStepScript d(&v);
        d.m_nTag = 2;
        d.OnInitDialog();
        // Entries sort as text, so "Step 10" to "Step 12" come before "Step 2".
        QStringList expected = {"Step 1", "Step 10", "Step 11", "Step 12"};
        for (int n = 2; n <= 9; ++n)
            expected << QStringLiteral("Step %1").arg(n);
        QCOMPARE(Labels(d.m_listSteps), expected);
        for (int row = 0; row < d.m_listSteps->count(); ++row) {
            Select(d.m_listSteps, row);
            // mid(5) skips "Step " to read the number, and m_nStep, a record index, must point at
            // the record with that number.
            const int number = d.m_listSteps->item(row)->text().mid(5).toInt();
            QCOMPARE(v.m_steps[static_cast<size_t>(d.m_nStep)].number, number);
        }

        // Through the command: the entry "Step 10" extends step number 10.
        v.m_nSelected = 2;
        // The zero-delay timer fires once the modal dialog's event loop is running, because
        // OnCommand blocks until the dialog closes; row 1 is "Step 10", stored at index 2 since
        // the records are reversed.
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<CDlgStepScript*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            Select(dlg->m_listSteps, 1);
            dlg->accept();
        });
        v.OnCommand(ID_ADD_TAG_TO_PRESENTATION_STEP);
        QCOMPARE(v.m_steps[2].number, 10);
        // The command appends the selected box 2 after the step's existing box 0.
        QCOMPARE(v.m_steps[2].boxes, (std::vector<int32_t>{0, 2}));
        QVERIFY(v.m_bScriptModified);
    }
};

// Builds the test program's main for this test class.
PV_QTEST_MAIN(ScriptDialogsQTest)
#include "ScriptDialogsQTest.moc"
