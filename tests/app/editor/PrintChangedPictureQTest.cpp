// Print and Print Preview of a changed picture, from the main window: the "Changed File" question
// is asked once per print or preview, however often the preview draws its page; Cancel, or OK
// with a save that fails, prints nothing.

#include "EditorTestPicture.h"
#include "app/document/DocumentPrompts.h"
#include "app/shell/CommandIds.h"
#include "app/shell/StringTable.h"
#include "app/widgets/DialogResults.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScopeGuard>
#include <QTest>

#include "support/ModalDriver.h"
#include "support/TestIsolation.h"

namespace {

// What the preview or the print dialog showed while the command ran.
struct PrintSeen {
    int draws = 0;  // pages the preview drew after it opened (its settings changed twice)
    int pages = -1; // pages the preview holds at the end
    QString pdf;    // where the print dialog sent the output
    QStringList otherQuestions;
};

// Answers the preview: turns the page twice (each turn draws it again), notes what it holds and
// closes it. Answers the print dialog: output to a PDF file in dir.
void DrivePrinting(QWidget* modal, const QString& dir, PrintSeen& seen) {
    if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal)) {
        QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview, [&seen] { ++seen.draws; });
        for (const char* orientation : {"Landscape", "Portrait"})
            for (QAction* action : preview->findChildren<QAction*>())
                if (action->text() == QLatin1String(orientation))
                    action->trigger();
        if (auto* widget = preview->findChild<QPrintPreviewWidget*>())
            seen.pages = widget->pageCount();
        preview->reject();
    } else if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
        // Never a real printer: the file entry, into the test's folder.
        if (auto* printers = print->findChild<QComboBox*>(QStringLiteral("printers")))
            printers->setCurrentIndex(printers->count() - 1);
        seen.pdf = dir + "/out.pdf";
        if (auto* name = print->findChild<QLineEdit*>(QStringLiteral("filename")))
            name->setText(seen.pdf);
        print->accept();
        if (print->printer()->outputFileName() != seen.pdf)
            seen.pdf = QStringLiteral("(not to the file: %1)").arg(print->printer()->outputFileName());
    }
}

} // namespace

class PrintChangedPictureQTest : public QObject {
    Q_OBJECT
private slots:
    void changedFileQuestionOncePerPrint_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");     // to "Changed File"
        QTest::addColumn<bool>("saveFails"); // the picture's folder went away
        QTest::addColumn<bool>("printed");
        for (const int command : {int(ID_FILE_PRINT_PREVIEW), int(ID_FILE_PRINT)}) {
            const char* name = command == ID_FILE_PRINT ? "Print" : "Preview";
            QTest::addRow("%s, unchanged", name) << command << false << int(IDOK) << false << true;
            QTest::addRow("%s, Cancel", name) << command << true << int(IDCANCEL) << false << false;
            QTest::addRow("%s, OK, saved", name) << command << true << int(IDOK) << false << true;
            QTest::addRow("%s, OK, save fails", name) << command << true << int(IDOK) << true << false;
        }
    }
    void changedFileQuestionOncePerPrint() {
        QFETCH(int, command);
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(bool, saveFails);
        QFETCH(bool, printed);
        const std::string path = edittest::MakeTaggedPicture({"one", "two"});
        QVERIFY(!path.empty());
        QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
        const QString out = QString::fromStdString(pvtest::MakeScratchDir("printout"));
        edittest::FramedEditor e;
        QVERIFY(e.Open(path));
        // The boxes' sizes the picture lacked are no change of the user's.
        e.doc.SetModifiedFlag(false);
        if (changed) {
            QVERIFY(e.doc.m_note.AddTag(TagInfo{100, 50, 40, 20, {}, "unsaved"}));
            e.doc.SetModifiedFlag(true);
        }
        if (saveFails) {
            QVERIFY(QDir().rename(folder, folder + "-gone"));
            folder += "-gone";
        }
        QStringList asked;
        SetPromptHandler([&](const PromptRequest& r) {
            asked << r.text;
            if (r.text == LoadString(IDS_CHANGED_FILE))
                return answer;
            return r.buttons == PromptButtons::SaveOverSaveAs ? int(IDYES) : int(IDOK);
        });
        auto prompts = qScopeGuard([] { SetPromptHandler({}); });
        PrintSeen seen;
        pvtest::ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) { DrivePrinting(modal, out, seen); };
        // A question that does not go through the program's prompts (it may open while the driver
        // above works the preview): noted, and cancelled.
        pvtest::ModalDriver boxes;
        boxes.onDialog = [&seen](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen.otherQuestions << box->text();
                box->reject();
            }
        };

        e.frame->Action(command)->trigger();

        QCOMPARE(seen.otherQuestions, QStringList());
        QCOMPARE(asked.count(LoadString(IDS_CHANGED_FILE)), changed ? 1 : 0);
        if (command == ID_FILE_PRINT_PREVIEW) {
            QCOMPARE(seen.draws, 2);
            QCOMPARE(seen.pages, printed ? 1 : 0);
        } else {
            QCOMPARE(seen.pdf, out + "/out.pdf");
            QCOMPARE(QFile::exists(seen.pdf), printed);
        }
        QCOMPARE(e.doc.IsModified(), changed && !printed);
        if (saveFails)
            QVERIFY(asked.size() > 1); // the failed save was told
        else
            QCOMPARE(asked.size(), changed ? 1 : 0);
    }
};

PV_QTEST_MAIN(PrintChangedPictureQTest)
#include "PrintChangedPictureQTest.moc"
