// Every page of the gallery wizards and every export dialog, reached in the running program from
// the editor and from organize mode with a selection, shows all its controls when it is shown:
// each button, field and text lies wholly inside the window and is not squeezed below its least
// size, however the page was reached.

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CDlgMessageBox.h"
#include "export/CDlgExportRegions.h"
#include "export/CExportDlg.h"
#include "export/CExportFolderWizard.h"
#include "export/CExportRegionsWizard.h"
#include "export/GalleryRunners.h"
#include "organizer/CBrowserView2.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWizard>

#include <memory>

#include "WizardTestSupport.h"
#include "support/CutControls.h"
#include "support/ModalDriver.h"

using namespace wizardtest;
using pvtest::CutControls;

class WizardsFitQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::string m_folder;
    std::string m_picture;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

    // Walks the folder wizard from its first page through the run to its last page, checking each
    // page in the window as it first showed: a window manager may refuse to grow a shown window.
    void WalkFolderWizard(CExportFolderWizard* w, QStringList& pages) {
        const std::string dest = pvtest::MakeScratchDir("fit-out") + "/gallery/";
        QTRY_VERIFY(w->isVisible());
        const QSize shown = w->size();
        const auto check = [&](const char* page) {
            pages << QStringLiteral("%1 at %2x%3: %4")
                         .arg(QLatin1String(page))
                         .arg(w->width())
                         .arg(w->height())
                         .arg(CutControls(w, shown));
        };
        check("folder");
        w->findChild<QLineEdit*>("1130")->setText(QString::fromStdString(dest));
        w->findChild<QCheckBox*>("1089")->setChecked(false);
        w->button(QWizard::NextButton)->click();
        QCOMPARE(w->currentId(), 1);
        check("image");
        // back and forth, as a user may
        w->button(QWizard::CustomButton2)->click();
        QCOMPARE(w->currentId(), 0);
        check("folder again");
        w->button(QWizard::NextButton)->click();
        check("image again");
        w->button(QWizard::NextButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->currentId() == w->CompletePageId(), 30000);
        check("complete");
        w->button(QWizard::FinishButton)->click();
    }

private slots:
    void initTestCase() {
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        InstallGalleryRunners();
        WriteSettingDword(setting::FirstRun, 2);
        // a long folder name, as pictures often have, widens the pages' texts
        m_folder = pvtest::MakeScratchDir("fit") + "/Harbour and quay pictures of the long summer evenings by the sea/";
        m_picture = m_folder + "harbour.jpg";
        QVERIFY(MakePicture(m_picture, 160, 120, 1, false, [](CQuillNote& n) {
            TagInfo tag;
            tag.x = 20;
            tag.y = 15;
            tag.text = "Crane";
            tag.region = {100, 60, 30, 20, RegionKindRect};
            n.AddTag(tag);
        }));
        QVERIFY(MakePicture(m_folder + "quay.jpg", 90, 60, 2));
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({QString::fromStdString(m_picture)}));
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QTRY_VERIFY_WITH_TIMEOUT(g_pEditView && Doc()->HasPicture(), 20000);
    }

    void cleanupTestCase() {
        if (!m_app)
            return;
        Doc()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
    }

    // Export Folder to HTML from the editor, every page.
    void folderWizardFromTheEditor() {
        Prompts prompts;
        QStringList pages;
        pvtest::ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            if (auto* w = qobject_cast<CExportFolderWizard*>(modal))
                WalkFolderWizard(w, pages);
        };
        Frame()->Action(ID_EXPORT_FOLDER_HTML)->trigger();
        QCOMPARE(pages.size(), 5);
        for (const QString& page : std::as_const(pages))
            QVERIFY2(page.endsWith(QLatin1String(": ")), qPrintable(pages.join(QLatin1String("; "))));
    }

    // The organizer's selection handed to the same wizard, in organize mode.
    void folderWizardFromOrganizeMode() {
        Prompts prompts;
        Frame()->OnSwitchMode();
        QVERIFY(!Frame()->IsEditMode());
        const QStringList files = {QString::fromStdString(m_picture), QString::fromStdString(m_folder + "quay.jpg")};
        QStringList pages;
        pvtest::ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            if (auto* w = qobject_cast<CExportFolderWizard*>(modal))
                WalkFolderWizard(w, pages);
        };
        Doc()->ExportSelectionToHtml(&files, QStringLiteral("Holiday"), 11);
        Frame()->OnSwitchMode();
        QVERIFY(Frame()->IsEditMode());
        QCOMPARE(pages.size(), 5);
        for (const QString& page : std::as_const(pages))
            QVERIFY2(page.endsWith(QLatin1String(": ")), qPrintable(pages.join(QLatin1String("; "))));
    }

    // Export Image To HTML's dialog, and Export Regions' dialog with its wizard's pages.
    void exportDialogsFromTheEditor() {
        Prompts prompts;
        QStringList shown;
        const std::string out = pvtest::MakeScratchDir("fit-regions") + "/r/";
        pvtest::ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            if (auto* dlg = qobject_cast<CExportDlg*>(modal)) {
                shown << QStringLiteral("image dialog: ") + CutControls(dlg, dlg->size());
                dlg->reject();
            } else if (auto* dlg = qobject_cast<CDlgExportRegions*>(modal)) {
                shown << QStringLiteral("regions dialog: ") + CutControls(dlg, dlg->size());
                dlg->m_pFolder->setText(QString::fromStdString(out));
                dlg->m_pHtml->click();
                dlg->accept();
            } else if (auto* w = qobject_cast<CExportRegionsWizard*>(modal)) {
                const QSize first = w->size();
                shown << QStringLiteral("regions image: ") + CutControls(w, first);
                w->button(QWizard::NextButton)->click();
                QTRY_VERIFY_WITH_TIMEOUT(w->currentId() == w->CompletePageId(), 30000);
                shown << QStringLiteral("regions complete: ") + CutControls(w, first);
                w->button(QWizard::FinishButton)->click();
            } else if (auto* question = qobject_cast<CDlgMessageBox*>(modal)) {
                question->Button(1)->click();
            }
        };
        Frame()->Action(ID_EXPORT_IMAGE_HTML)->trigger();
        Frame()->Action(ID_EXPORT_REGIONS)->trigger();
        QCOMPARE(shown.size(), 4);
        for (const QString& page : std::as_const(shown))
            QVERIFY2(page.endsWith(QLatin1String(": ")), qPrintable(shown.join(QLatin1String("; "))));
    }
};

PV_QTEST_MAIN(WizardsFitQTest)
#include "WizardsFitQTest.moc"
