// The export dialogs of the current picture: which options they enable, what they refuse, and what
// OK alone writes.

#include "app/shell/Settings.h"
#include "export/CDlgExportRegions.h"
#include "export/CExportDlg.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "WizardTestSupport.h"

using namespace wizardtest;

namespace {

// Clicks a check box the way the user does (toggle, then the click handler).
void Click(QCheckBox* box) {
    box->click();
}

// Writes one character per box in a fixed order, '1' for enabled and '0' for disabled, so a string
// such as "110" holds the whole state and a failed comparison shows which box differs.
QString Enabled(const CExportDlg& dlg) {
    QString s;
    for (QCheckBox* box : {dlg.m_pRegionsImages, dlg.m_pOpenInOrganizer, dlg.m_pRegionsHtml})
        s += box->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

class ExportDialogsQTest : public QObject {
    Q_OBJECT

private slots:
    // Enabled states of 1115, 1116, 1117 after each click, in order.
    void exportDlgEnabling_data() {
        // Clicks and states run in parallel, and an empty click means "check before clicking
        // anything"; in "editor with regions" the first click on 1117 turns "111" into "001", the
        // second restores "111", and 1116 then disables only the third box.
        QTest::addColumn<bool>("fromOrganizer");
        QTest::addColumn<int>("regions");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("states");
        QTest::newRow("editor with regions") << false << 2 << QStringList{"", "1117", "1117", "1116", "1116"}
                                             << QStringList{"111", "001", "111", "110", "111"};
        QTest::newRow("images exclude pages") << false << 2 << QStringList{"", "1115", "1115"}
                                              << QStringList{"111", "110", "111"};
        QTest::newRow("organizer folder option excludes pages") << false << 1 << QStringList{"", "1116", "1116"}
                                                                << QStringList{"111", "110", "111"};
        // With no regions only the middle box is enabled, and clicking it changes nothing; opened
        // from the organizer only the third is enabled, and with neither regions nor the editor
        // all three are off.
        QTest::newRow("without regions") << false << 0 << QStringList{"", "1116", "1116"}
                                         << QStringList{"010", "010", "010"};
        QTest::newRow("from the organizer") << true << 2 << QStringList{"", "1117", "1117"}
                                            << QStringList{"001", "001", "001"};
        QTest::newRow("organizer without regions") << true << 0 << QStringList{""} << QStringList{"000"};
    }
    // Both flags are set before OnInitDialog, so the state checked at the empty first click
    // already reflects them; each click finds its box by object name.
    void exportDlgEnabling() {
        QFETCH(bool, fromOrganizer);
        QFETCH(int, regions);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, states);
        CExportDlg dlg;
        dlg.m_bFromOrganizer = fromOrganizer;
        dlg.m_nRegions = regions;
        dlg.OnInitDialog();
        for (int i = 0; i < clicks.size(); ++i) {
            if (!clicks[i].isEmpty())
                Click(dlg.findChild<QCheckBox*>(clicks[i]));
            QCOMPARE(Enabled(dlg), states[i]);
        }
    }

    void exportDlgRefusals_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("caption"); // of the refusal; empty: accepted
        // Every folder except the empty one is built on a scratch directory plus "/out", which
        // does not exist yet, so an accepted row also proves the dialog creates the folder.
        const QString ok = QString::fromStdString(pvtest::MakeScratchDir("dlg")) + "/out";
        QTest::newRow("empty folder") << "" << "a.htm" << "a.jpg" << "Export to HTML";
        QTest::newRow("star in folder") << ok + "*" << "a.htm" << "a.jpg" << ok + "*";
        QTest::newRow("slash in html name") << ok << "x/a.htm" << "a.jpg" << "x/a.htm";
        QTest::newRow("backslash in image name") << ok << "a.htm" << "x\\a.jpg" << "x\\a.jpg";
        QTest::newRow("star in image name") << ok << "a.htm" << "*.jpg" << "*.jpg";
        // An empty caption only skips the caption comparison; the test decides acceptance from
        // whether a prompt appeared, not from this column.
        QTest::newRow("empty html name") << ok << "" << "a.jpg" << "";
        QTest::newRow("dot dot image") << ok << "a.htm" << ".." << "..";
        QTest::newRow("slashes in folder are fine") << ok + "/sub\\dir/" << "a.htm" << "a.jpg" << "";
        QTest::newRow("plain") << ok << "a.htm" << "a.jpg" << "";
    }
    void exportDlgRefusals() {
        QFETCH(QString, folder);
        QFETCH(QString, html);
        QFETCH(QString, image);
        QFETCH(QString, caption);
        // Deleting the stored Overwrite value first lets the check below tell whether this dialog
        // wrote it, which must happen only when OK succeeds.
        platform::RegDeleteValue("", "Overwrite");
        Prompts prompts;
        CExportDlg dlg;
        dlg.show();
        dlg.m_pFolder->setText(folder);
        dlg.m_pHtmlName->setText(html);
        dlg.m_pImageName->setText(image);
        dlg.m_pOverwrite->setChecked(true);
        // accept() runs OK's validation, and a refusal keeps the dialog open; the earlier show()
        // is what gives the isVisible check below its meaning.
        dlg.accept();
        const bool accepted = dlg.result() == QDialog::Accepted;
        const bool refused = !prompts.asked.empty();
        // Acceptance and a prompt are expected to exclude each other: each refusal explains itself
        // with exactly one message, and no accepted row shows any.
        QCOMPARE(accepted, !refused);
        QCOMPARE(platform::RegHasValue("", "Overwrite"), accepted);
        if (refused) {
            QVERIFY(dlg.isVisible());
            QCOMPARE(prompts.asked.size(), std::size_t(1));
            if (!caption.isEmpty())
                QCOMPARE(prompts.asked[0].caption, caption);
        } else {
            // An accepted folder is stored with a trailing slash and exists on disk, even with the
            // mixed separators of the "slashes in folder are fine" row.
            QVERIFY(dlg.m_strFolder.endsWith('/'));
            QVERIFY(fs::is_directory(dlg.m_strFolder.toStdString()));
            QCOMPARE(ReadSettingDword("Overwrite"), DWORD(1));
        }
    }

    // A regular file sits where a parent directory would have to be, so the folder beneath it
    // cannot be made and OK must answer with the folder-missing message instead of closing.
    void exportDlgFolderThatCannotBeMade() {
        const std::string file = pvtest::MakeScratchDir("blocked") + "/file";
        platform::WriteFileAtomically(file, "x");
        Prompts prompts;
        CExportDlg dlg;
        dlg.show();
        dlg.m_pFolder->setText(QString::fromStdString(file + "/sub"));
        dlg.m_pHtmlName->setText("a.htm");
        dlg.m_pImageName->setText("a.jpg");
        dlg.accept();
        QVERIFY(dlg.isVisible());
        QCOMPARE(prompts.asked.size(), std::size_t(1));
        QCOMPARE(prompts.asked[0].text, QString("Folder doesn't exist. Choose existing folder."));
        QCOMPARE(prompts.asked[0].caption, QString("Folder doesn't exist"));
    }

    // The inner scope destroys the dialog before the setting is read, so a value written on cancel
    // or by the destructor would show up here.
    void cancelKeepsOverwriteValue() {
        WriteSettingDword("Overwrite", 0);
        {
            CExportDlg dlg;
            // m_bOverwrite is already loaded at construction, before OnInitDialog; the second
            // dialog below shows it follows the stored value.
            QCOMPARE(dlg.m_bOverwrite, false);
            dlg.OnInitDialog();
            dlg.m_pOverwrite->click();
            dlg.reject();
        }
        QCOMPARE(ReadSettingDword("Overwrite"), DWORD(0));
        WriteSettingDword("Overwrite", 1);
        CExportDlg again;
        QCOMPARE(again.m_bOverwrite, true);
    }

    // Open in organizer and HTML pages exclude each other both ways, and toggling Overwrite leaves
    // that exclusion as it is; a folder placed in m_strFolder before OnInitDialog fills the field
    // unchanged.
    void regionsDlgRules() {
        CDlgExportRegions dlg;
        dlg.m_strFolder = "/tmp/proposed/";
        dlg.OnInitDialog();
        QCOMPARE(dlg.m_pFolder->text(), QString("/tmp/proposed/"));
        Click(dlg.m_pOpenInOrganizer);
        QVERIFY(!dlg.m_pHtml->isEnabled());
        Click(dlg.m_pOverwrite);
        QVERIFY(!dlg.m_pHtml->isEnabled());
        Click(dlg.m_pOpenInOrganizer);
        QVERIFY(dlg.m_pHtml->isEnabled());
        Click(dlg.m_pHtml);
        QVERIFY(!dlg.m_pOpenInOrganizer->isEnabled());
        Click(dlg.m_pHtml);
        QVERIFY(dlg.m_pOpenInOrganizer->isEnabled());
        QVERIFY(dlg.m_bOverwrite);
    }

    void regionsDlgRefusals_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("star") << "/tmp/a*b/" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slashes") << "/tmp/a\\b/c" << true;
    }
    void regionsDlgRefusals() {
        QFETCH(QString, folder);
        QFETCH(bool, accepted);
        Prompts prompts;
        CDlgExportRegions dlg;
        dlg.show();
        dlg.m_pFolder->setText(folder);
        dlg.accept();
        QCOMPARE(dlg.result() == QDialog::Accepted, accepted);
        QCOMPARE(prompts.asked.empty(), accepted);
        // Unlike CExportDlg, an accepted folder here is kept exactly as typed, with no trailing
        // slash appended, and each refusal comes with a prompt.
        if (accepted)
            QCOMPARE(dlg.m_strFolder, folder); // taken as typed
    }
};

PV_QTEST_MAIN(ExportDialogsQTest)
#include "ExportDialogsQTest.moc"
