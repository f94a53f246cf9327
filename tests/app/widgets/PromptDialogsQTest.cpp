#include "app/widgets/CDlgMessageBox.h"
#include "app/widgets/COverwriteDlg.h"
#include "app/widgets/DialogResults.h"
#include "app/shell/StringTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/TestIsolation.h"

#include <functional>

namespace {

// Runs action on the dialog once its modal loop is running.
void WhenShown(QDialog* dialog, std::function<void()> action) {
    QTimer::singleShot(0, dialog, [dialog, action] {
        QTRY_VERIFY(dialog->isVisible());
        action();
    });
}

} // namespace

class PromptDialogsQTest : public QObject {
    Q_OBJECT
private slots:
    void overwriteLabels_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("fourth");
        QTest::addColumn<QString>("caption");
        QTest::newRow("template") << 0 << "Overwrite"
                                  << "Skip All"
                                  << "Confirm File Overwrite";
        QTest::newRow("mode 1 keeps the template") << 1 << "Overwrite"
                                                   << "Skip All"
                                                   << "Confirm File Overwrite";
        QTest::newRow("yes/no") << 2 << "Yes"
                                << "NoForAll"
                                << "Confirm File Overwrite";
        QTest::newRow("delete") << 3 << "Yes"
                                << "NoForAll"
                                << "Delete files";
    }
    void overwriteLabels() {
        QFETCH(int, mode);
        COverwriteDlg dlg;
        dlg.m_nMode = mode;
        dlg.m_strText = "File exists: /tmp/a.jpg";
        WhenShown(&dlg, [&] { dlg.Button(IDC_SKIP_ALL)->click(); });
        QCOMPARE(dlg.exec(), IDC_SKIP_ALL);
        QTEST(dlg.Button(IDC_OVERWRITE)->text(), "first");
        QTEST(dlg.Button(IDC_SKIP_ALL)->text(), "fourth");
        QTEST(dlg.windowTitle(), "caption");
    }

    void overwriteResults_data() {
        QTest::addColumn<int>("button");
        QTest::newRow("overwrite") << int(IDC_OVERWRITE);
        QTest::newRow("overwrite all") << int(IDC_OVERWRITE_ALL);
        QTest::newRow("skip") << int(IDC_SKIP);
        QTest::newRow("skip all") << int(IDC_SKIP_ALL);
        QTest::newRow("cancel") << int(IDCANCEL);
    }
    void overwriteResults() {
        QFETCH(int, button);
        COverwriteDlg dlg;
        WhenShown(&dlg, [&] { dlg.Button(button)->click(); });
        QCOMPARE(dlg.exec(), button);
    }

    void overwriteEscapeAndCloseCancel() {
        COverwriteDlg dlg;
        WhenShown(&dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        QCOMPARE(dlg.exec(), int(IDCANCEL));
        WhenShown(&dlg, [&] { dlg.close(); });
        QCOMPARE(dlg.exec(), int(IDCANCEL));
    }

    void messageBoxKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("zoomed") << 1 << LoadString(61298) << LoadString(61297);
        QTest::newRow("mat") << 2 << LoadString(61226) << LoadString(61225);
        QTest::newRow("other") << 0 << QString() << QString("caller's text");
    }
    void messageBoxKinds() {
        QFETCH(int, kind);
        CDlgMessageBox dlg;
        dlg.m_nKind = kind;
        dlg.m_strText = "caller's text";
        WhenShown(&dlg, [&] { dlg.Button(IDOK)->click(); });
        QCOMPARE(dlg.exec(), int(IDOK));
        QTEST(dlg.windowTitle(), "caption");
        QTEST(dlg.m_strText, "text");
        QVERIFY(!dlg.m_strText.isEmpty());
    }

    void messageBoxAnswers_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("flag");
        QTest::newRow("yes") << int(IDOK) << true << 1;
        QTest::newRow("no is 10") << int(IDNO_MESSAGEBOX) << true << 1;
        QTest::newRow("no unticked") << int(IDNO_MESSAGEBOX) << false << 0;
        QTest::newRow("cancel keeps the tick") << int(IDCANCEL) << true << 1;
    }
    void messageBoxAnswers() {
        QFETCH(int, button);
        QFETCH(bool, tick);
        CDlgMessageBox dlg;
        dlg.m_nKind = 2;
        WhenShown(&dlg, [&] {
            if (tick)
                dlg.CheckBox()->click();
            dlg.Button(button)->click();
        });
        QCOMPARE(dlg.exec(), button);
        QTEST(dlg.m_bDontShow, "flag");
    }

    void messageBoxEscapeIsCancel() {
        CDlgMessageBox dlg;
        WhenShown(&dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        QCOMPARE(dlg.exec(), int(IDCANCEL));
    }
};

PV_QTEST_MAIN(PromptDialogsQTest)
#include "PromptDialogsQTest.moc"
