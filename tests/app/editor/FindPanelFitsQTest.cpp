// The editor's find panel in the running program: its options, opened from the panel at the foot
// of the picture, lie wholly inside the window at every window size, and the panel goes back where
// it stood when they close; when the program becomes active again the panel is back in its
// two-row form.
#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CEVFindDlg.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/widgets/CCustomEditBox.h"
#include "app/widgets/CImageButton.h"
#include "organizer/CBrowserView2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "EditorTestPicture.h"
#include "support/Screenshot.h"
#include "support/TestIsolation.h"

#include <memory>

class FindPanelFitsQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CEVFindDlg* Panel() const { return g_pEditView ? g_pEditView->FindPanel() : nullptr; }

    // The panel's controls a user meets with the options open.
    QList<QWidget*> OptionControls() const {
        QList<QWidget*> controls{Panel()->Combo(), Panel()->FindButton(), Panel()->OptionsButton()};
        for (int control : {1115, 1116, 1117, 1118})
            controls.append(Panel()->OptionBox(control));
        controls.append(Panel()->SaveButton());
        return controls;
    }
    // The controls that are hidden or not wholly inside the window, with where they are.
    QString CutControls() const {
        QStringList cut;
        for (QWidget* control : OptionControls()) {
            const QRect whole(control->mapTo(Frame(), QPoint(0, 0)), control->size());
            QRect shown = whole & Frame()->rect();
            for (const QWidget* holder = control->parentWidget(); holder && holder != Frame();
                 holder = holder->parentWidget())
                shown &= QRect(holder->mapTo(Frame(), QPoint(0, 0)), holder->size());
            if (!control->isVisible() || shown != whole)
                cut << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                           .arg(QString::fromLatin1(control->metaObject()->className()),
                                control->property("text").toString())
                           .arg(whole.x())
                           .arg(whole.y())
                           .arg(whole.width())
                           .arg(whole.height());
        }
        return cut.join(QStringLiteral(", "));
    }
    void ShowWindow(QSize size) {
        Frame()->resize(size);
        QTRY_COMPARE(Frame()->size(), size);
        QTRY_VERIFY(Panel() && Panel()->isVisible());
        QVERIFY(Panel()->PanelMode() != 1);
    }

private slots:
    void initTestCase() {
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        WriteSettingDword(setting::FirstRun, 2);
        WriteSettingDword(setting::Tips, 0);
        const std::string path = edittest::MakeTaggedPicture({"harbour", "crane"}, "Evening at the quay");
        QVERIFY(!path.empty());
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({QString::fromStdString(path)}));
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QTRY_VERIFY_WITH_TIMEOUT(g_pEditView && g_pEditView->GetDocument()->HasPicture(), 20000);
        QVERIFY(Frame()->IsEditMode());
    }

    void cleanupTestCase() {
        if (!m_app)
            return;
        if (g_pEditView)
            g_pEditView->GetDocument()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
    }

    void optionsOpenInsideTheWindow_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("smallest window") << QSize(CMainFrame::kMinWidth, CMainFrame::kMinHeight);
        QTest::newRow("narrow, low") << QSize(700, 260);
        QTest::newRow("narrow") << QSize(700, 500);
        QTest::newRow("800") << QSize(800, 600);
        QTest::newRow("1024, low") << QSize(1024, 300);
        QTest::newRow("1280") << QSize(1280, 800);
        QTest::newRow("1920") << QSize(1920, 1080);
    }
    void optionsOpenInsideTheWindow() {
        QFETCH(QSize, window);
        ShowWindow(window);
        if (QTest::currentTestFailed())
            return;
        const QRect collapsed = Panel()->geometry();
        QTest::mouseClick(Panel()->OptionsButton(), Qt::LeftButton);
        QCOMPARE(Panel()->PanelMode(), 1);
        QCOMPARE(CutControls(), QString());
        if (window == QSize(800, 600))
            pvtest::Screenshot(Frame(), "find-options.png");
        // Esc closes them; the panel stands where it stood
        QTest::keyClick(Panel(), Qt::Key_Escape);
        QVERIFY(Panel()->PanelMode() != 1);
        QCOMPARE(Panel()->geometry(), collapsed);
        // and opens them again the same way
        QTest::mouseClick(Panel()->OptionsButton(), Qt::LeftButton);
        QCOMPARE(CutControls(), QString());
        QTest::mouseClick(Panel()->SaveButton(), Qt::LeftButton);
        QCOMPARE(Panel()->geometry(), collapsed);
    }

    // Another program was active meanwhile: on return the panel shows its two rows, options closed.
    void activatingTheProgramClosesTheOptions() {
        ShowWindow(QSize(900, 600));
        if (QTest::currentTestFailed())
            return;
        const QRect collapsed = Panel()->geometry();
        QTest::mouseClick(Panel()->OptionsButton(), Qt::LeftButton);
        QCOMPARE(Panel()->PanelMode(), 1);
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        Frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Frame()));
        QCOMPARE(Panel()->PanelMode(), 0);
        QVERIFY(!Panel()->OptionBox(1117)->isVisible());
        QVERIFY(Panel()->StatusLine()->isVisible());
        QCOMPARE(Panel()->geometry(), collapsed);
    }
};

PV_QTEST_MAIN(FindPanelFitsQTest)
#include "FindPanelFitsQTest.moc"
