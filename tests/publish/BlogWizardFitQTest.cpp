// Every page of the blog wizard and its word verification question, reached in the running program
// from the editor and from organize mode, shows all its controls: each button, field and text lies
// wholly inside the window at the size it first showed, run against the local blog services.

#include "app/document/CQuillonEditDoc.h"
#include "app/editor/CQuillonEditView.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CQuillonEditApp.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CDlgMessageBox.h"
#include "index/ShippedFiles.h"
#include "organizer/CBrowserView2.h"
#include "publish/BlogRunner.h"
#include "publish/CBlogUploadWizard.h"
#include "publish/CPageAccount.h"
#include "publish/CWordVerificationDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <memory>

#include "BlogServiceStandIn.h"
#include "export/WizardTestSupport.h"
#include "support/CutControls.h"
#include "support/ModalDriver.h"

using namespace blogtest;

// One running program serves every data row. Each row drives a full wizard run and records, per
// page, which controls lie outside the window.
class BlogWizardFitQTest : public QObject {
    Q_OBJECT

    std::unique_ptr<CQuillonEditApp> m_app;
    std::unique_ptr<StandIn> m_standIn;
    std::string m_picture;

    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CQuillonEditDoc* Doc() const { return g_pEditView->GetDocument(); }

private slots:
    void initTestCase() {
        std::signal(SIGPIPE, SIG_IGN);
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        InstallOrganizerView();
        InstallEditView();
        InstallEditDocument();
        InstallBlogRunner();
        WriteSettingDword(setting::FirstRun, 2);
        SetShippedFileFolders({});
        CBlogUploadWizard::SetRetryPauseMs(1);
        m_standIn = std::make_unique<StandIn>();
        ClearAccounts();
        m_standIn->WriteAccount("Blogger", 0);
        // Both accounts are written so the provider list can pick either one for each row.
        m_standIn->WriteAccount("Form", 1);
        // a long folder name, as pictures often have, widens the pages' texts
        m_picture = pvtest::MakeScratchDir("fit") +
                    "/Harbour and quay pictures of the long summer evenings by the sea/harbour.jpg";
        QVERIFY(wizardtest::MakePicture(m_picture, 160, 120, 1, false, [](CQuillNote& n) {
            n.SetCaption(CaptionInfo{5, 90, 120, 16, "Evening at the harbour"});
        }));
        m_app = std::make_unique<CQuillonEditApp>();
        QVERIFY(m_app->InitInstance({QString::fromStdString(m_picture)}));
        Frame()->resize(800, 600);
        Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(Frame()));
        QTRY_VERIFY_WITH_TIMEOUT(Doc()->HasPicture(), 20000); // the start decodes on a worker
    }

    void cleanupTestCase() {
        Doc()->SetModifiedFlag(false);
        Frame()->close();
        m_app->ExitInstance();
        m_app.reset();
        m_standIn.reset();
    }

    // The data gives eight rows: editor or organize mode, each with four outcomes. A 500 post
    // status ends on the error page, and a refused word verification ends on the cancelled page.
    void everyPage_data() {
        QTest::addColumn<bool>("organizer");
        QTest::addColumn<QString>("account");
        QTest::addColumn<int>("postStatus");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("endPage");
        for (const bool organizer : {false, true}) {
            const char* from = organizer ? "organize mode" : "editor";
            QTest::addRow("%s, published", from)
                << organizer << QStringLiteral("Blogger") << 201 << true << int(CBlogUploadWizard::PageSucceeded);
            QTest::addRow("%s, refused", from)
                << organizer << QStringLiteral("Blogger") << 500 << true << int(CBlogUploadWizard::PageError);
            QTest::addRow("%s, word verification answered", from)
                << organizer << QStringLiteral("Form") << 201 << true << int(CBlogUploadWizard::PageSucceeded);
            QTest::addRow("%s, word verification cancelled", from)
                << organizer << QStringLiteral("Form") << 201 << false << int(CBlogUploadWizard::PageCanceled);
        }
    }

    // The account page, the data page, the word verification question where the service asks it and
    // the page the run ends on.
    void everyPage() {
        QFETCH(bool, organizer);
        QFETCH(QString, account);
        QFETCH(int, postStatus);
        QFETCH(bool, answer);
        QFETCH(int, endPage);
        {
            std::lock_guard<std::mutex> guard(m_standIn->service.lock);
            m_standIn->service.postStatus = postStatus;
            // Only the "Form" account gets a captcha key, so the word-verification question is
            // asked only in those rows.
            m_standIn->service.captchaKey = account == QLatin1String("Form") ? "key7" : "";
        }
        QStringList pages;
        int ended = -1;
        wizardtest::Prompts prompts;
        pvtest::ModalDriver matQuestion; // asked before the merged copy is made: fit the mat
        matQuestion.onDialog = [](QWidget* modal) {
            if (auto* question = qobject_cast<CDlgMessageBox*>(modal))
                question->Button(1)->click();
        };
        pvtest::ModalDriver words; // the question comes inside the wizard's run
        words.onDialog = [&](QWidget* modal) {
            auto* dialog = qobject_cast<CWordVerificationDlg*>(modal);
            if (!dialog)
                return;
            // Each entry is a page name, a colon and a space, then what CutControls reports. The
            // final check needs that report to be empty.
            pages << QStringLiteral("word verification: ") + pvtest::CutControls(dialog, dialog->size());
            dialog->WordEdit()->setText(QStringLiteral("kwbq7"));
            answer ? dialog->accept() : dialog->reject();
        };
        pvtest::ModalDriver driver;
        driver.onDialog = [&](QWidget* modal) {
            auto* w = qobject_cast<CBlogUploadWizard*>(modal);
            if (!w)
                return;
            // The size when the wizard first showed is the bound for every later page, so a page
            // that needs more room than that is caught.
            const QSize first = w->size();
            const auto check = [&](const char* page) {
                pages << QLatin1String(page) + QStringLiteral(": ") + pvtest::CutControls(w, first);
            };
            CPageAccount* page = w->AccountPage();
            page->m_pProvider->setCurrentIndex(page->m_pProvider->findText(account));
            page->OnSelChangeProvider();
            check("account");
            page->m_pUser->setText(QString::fromStdString(kUser));
            page->m_pPassword->setText(QString::fromStdString(kPassword));
            w->button(QWizard::NextButton)->click();
            QTRY_VERIFY_WITH_TIMEOUT(!page->IsLoggingIn(), 20000);
            QCOMPARE(w->currentId(), int(CBlogUploadWizard::PageData));
            check("data");
            w->button(QWizard::NextButton)->click();
            // The upload page is checked right after the click, while it is still showing.
            check("upload");
            QTRY_VERIFY_WITH_TIMEOUT(w->currentId() != CBlogUploadWizard::PageUpload, 30000);
            ended = w->currentId();
            check("end");
            w->button(QWizard::FinishButton)->click();
        };
        // PublishToBlog is called on the document while in organize mode. The mode is switched
        // back so the next row starts in the editor, as checked below.
        if (organizer) {
            Frame()->OnSwitchMode();
            QVERIFY(!Frame()->IsEditMode());
            Doc()->PublishToBlog();
            if (!Frame()->IsEditMode())
                Frame()->OnSwitchMode();
        } else {
            Frame()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(Frame()));
            // A real Ctrl+B key press goes to the active frame, so the shortcut itself starts the
            // run.
            QTest::keyClick(Frame(), Qt::Key_B, Qt::ControlModifier);
        }
        QVERIFY(Frame()->IsEditMode());
        QCOMPARE(ended, endPage);
        // The account, data, upload and end pages make four entries, and the word-verification
        // question adds a fifth for "Form".
        QCOMPARE(pages.size(), account == QLatin1String("Form") ? 5 : 4);
        for (const QString& shown : std::as_const(pages))
            QVERIFY2(shown.endsWith(QLatin1String(": ")), qPrintable(pages.join(QLatin1String("; "))));
    }
};

PV_QTEST_MAIN(BlogWizardFitQTest)
#include "BlogWizardFitQTest.moc"
