/*
 * Tests COptionsDlg: defaults from an empty store, clamping of the grid step, refusal of a bad GIF
 * delay, the settings written on OK, reset followed by cancel, the sample buttons, and the
 * application's start-up hook. Before each test, init deletes the listed settings, and
 * SettingsBytes compares the whole settings file to prove whether anything was written. The
 * dialog's m_showMessage, m_chooseFont and m_chooseColor hooks are replaced with lambdas so that
 * no real message, font or colour dialog opens.
 */
#include "app/shell/COptionsDlg.h"

#include "app/shell/CQuillonEditApp.h"
#include "app/shell/Settings.h"
#include "app/widgets/CSampleButton.h"
#include "platform/AtomicFile.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "support/TestIsolation.h"

namespace {

// The whole settings file is read, so a byte comparison before and after catches any write at all.
std::string SettingsBytes() {
    std::string bytes;
    platform::ReadWholeFile(platform::RegistryFilePath(), bytes);
    return bytes;
}

// The helper selects all and then types key by key, so the new text replaces the old and passes
// through the edit's own input checks.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class COptionsDlgQTest : public QObject {
    Q_OBJECT

private slots:
    // Qt runs this before each test, but only these values are removed; others, such as
    // TransparentTags, persist between tests.
    void init() {
        for (const char* name : {setting::State, setting::File, setting::GifDelay, setting::CheckVersion,
                                 setting::TagFont, setting::CaptionFont, setting::DefaultBkTags})
            platform::RegDeleteValue("", name);
    }

    void defaultsFromAnEmptyStore() {
        COptionsDlg d;
        d.OnInitDialog();
        // Radio 0 is checked, so the file edit is disabled; it becomes enabled only when radio 2
        // is chosen.
        QVERIFY(d.m_radio[0]->isChecked());
        QVERIFY(!d.m_editFile->isEnabled());
        QCOMPARE(d.m_editGridStep->text(), QStringLiteral("10"));
        QVERIFY(!d.m_chkShowGrid->isChecked());
        QCOMPARE(d.m_editGifDelay->text(), QStringLiteral("0"));
        QCOMPARE(d.m_crTagBack, COLORREF(0xAAFFFF));
        QCOMPARE(d.m_crCaptionBack, COLORREF(0xC8FFC8));
        QCOMPARE(d.m_btnTagFont->m_nKind, int(CSampleButton::TagFontSample));
        QCOMPARE(d.m_btnCaptionFont->m_pFont, &d.m_fontCaption);
        QVERIFY(!d.m_chkCheckVersion->isVisibleTo(&d));
    }

    // whileTyping is the text after the keystrokes, and onLeaving is the text after
    // OnGridStepLeft. Leaving clamps to the 10 to 200 range, so 5 becomes 10 and 250 becomes 200,
    // while 1000, 0 and a value beyond int are already corrected as they are typed.
    void gridStepIsKeptInItsRange_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("onLeaving");
        QTest::newRow("5") << "5"
                           << "5"
                           << "10";
        QTest::newRow("250") << "250"
                             << "250"
                             << "200";
        QTest::newRow("1000 at once") << "1000"
                                      << "200"
                                      << "200";
        QTest::newRow("0 at once") << "0"
                                   << "10"
                                   << "10";
        QTest::newRow("beyond int") << "99999999999"
                                    << "200"
                                    << "200";
        QTest::newRow("120 stays") << "120"
                                   << "120"
                                   << "120";
    }
    void gridStepIsKeptInItsRange() {
        QFETCH(QString, typed);
        QFETCH(QString, whileTyping);
        QFETCH(QString, onLeaving);
        COptionsDlg d;
        // Setting the step before OnInitDialog makes the edit start at 50.
        d.m_nGridStep = 50;
        d.OnInitDialog();
        QCOMPARE(d.m_editGridStep->text(), QStringLiteral("50"));
        Type(d.m_editGridStep, typed);
        QCOMPARE(d.m_editGridStep->text(), whileTyping);
        d.OnGridStepLeft();
        QCOMPARE(d.m_editGridStep->text(), onLeaving);
        // The member must match the clamped text.
        QCOMPARE(d.m_nGridStep, onLeaving.toInt());
    }

    void badDelayWritesNothing() {
        WriteSettingDword(setting::State, 1);
        const std::string before = SettingsBytes();
        QVERIFY(!before.empty());
        COptionsDlg d;
        QString shown;
        d.m_showMessage = [&](const QString& text) { shown = text; };
        d.OnInitDialog();
        d.m_radio[2]->click();
        // "x3" is not a number, so accept shows a message, the result stays 0 and no settings are
        // written. An out-of-range number is refused the same way.
        Type(d.m_editGifDelay, "x3");
        d.accept();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(d.result(), 0);
        QCOMPARE(SettingsBytes(), before);
        Type(d.m_editGifDelay, "99999999999");
        d.accept();
        QCOMPARE(SettingsBytes(), before);
    }

    void okWritesTheFieldsAndKeepsTheHiddenCheck() {
        WriteSettingDword(setting::CheckVersion, 1);
        COptionsDlg d;
        d.m_bShowGrid = true;
        // A value of 300 is above the range; the dialog shows 200 and later stores 200 back in the
        // member.
        d.m_nGridStep = 300;
        d.OnInitDialog();
        QCOMPARE(d.m_editGridStep->text(), QStringLiteral("200"));
        d.m_radio[2]->click();
        QVERIFY(d.m_editFile->isEnabled());
        Type(d.m_editFile, "/pictures/Start.JPG");
        Type(d.m_editGifDelay, "3");
        d.m_chkTransparentTags->setChecked(true);
        d.accept();
        QCOMPARE(d.result(), 1);
        // State stores the index of the checked radio, here 2.
        QCOMPARE(ReadSettingDword(setting::State), DWORD(2));
        QCOMPARE(ReadSettingString(setting::File), QStringLiteral("/pictures/Start.JPG"));
        QCOMPARE(ReadSettingDword(setting::GifDelay), DWORD(3));
        // The check box for this setting is hidden, but its stored value of 1 must survive OK.
        QCOMPARE(ReadSettingDword(setting::CheckVersion), DWORD(1));
        QCOMPARE(ReadSettingDword(setting::TransparentTags), DWORD(1));
        QCOMPARE(ReadSettingDword(setting::DefaultBkTags), DWORD(0xAAFFFF));
        QVERIFY(!ReadSettingString(setting::TagFont).isEmpty());
        QVERIFY(d.m_bShowGrid);
        QCOMPARE(d.m_nGridStep, 200);
    }

    void resetThenCancelChangesOnlyTheMessageMemory() {
        CQuillonEditApp app;
        // Reset must zero both message values even though the dialog is then cancelled.
        app.m_nMessageFlags = 6;
        app.m_nMessageDefaults = 4;
        WriteSettingDword(setting::GifDelay, 7);
        const std::string before = SettingsBytes();
        COptionsDlg d;
        d.OnInitDialog();
        // Reset refills the fields: radio 2, a delay of 2, hide links checked, and a file path
        // ending in start.jpg.
        d.OnReset();
        QVERIFY(d.m_radio[2]->isChecked());
        QCOMPARE(d.m_editGifDelay->text(), QStringLiteral("2"));
        QVERIFY(d.m_chkHideLinks->isChecked());
        QVERIFY(d.m_editFile->text().endsWith(QStringLiteral("/start.jpg")));
        d.reject();
        // The cancel writes nothing, yet the app's message memory was already cleared by the
        // reset.
        QCOMPARE(SettingsBytes(), before);
        QCOMPARE(app.m_nMessageFlags, 0u);
        QCOMPARE(app.m_nMessageDefaults, 0u);
    }

    void samplesOfferTheColourEvenWhenTheFontIsCancelled() {
        COptionsDlg d;
        int fonts = 0;
        // The font chooser counts its calls and reports a cancel, while the colour chooser sets
        // 0x123456 and reports success.
        d.m_chooseFont = [&](CAutoFont&, QWidget*) { return ++fonts, false; };
        d.m_chooseColor = [](COLORREF& c, QWidget*) { return c = 0x123456, true; };
        d.OnInitDialog();
        d.m_btnTagFont->click();
        QCOMPARE(fonts, 1);
        QCOMPARE(d.m_crTagBack, COLORREF(0x123456));
        // The new colour reaches both the dialog's field and the button's own colour.
        QCOMPARE(d.m_btnTagFont->m_crBack, COLORREF(0x123456));
    }

    void startUpHookOpensTheDialog() {
        CQuillonEditApp app;
        QVERIFY(app.m_runOptionsDialog);
        bool opened = false;
        // The dialog runs modally and blocks, so the check is queued for its event loop; it
        // confirms the dialog is active and rejects it so the call returns.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<COptionsDlg*>(QApplication::activeModalWidget());
            opened = dlg != nullptr;
            if (dlg)
                dlg->reject();
        });
        app.m_runOptionsDialog(nullptr);
        QVERIFY(opened);
    }
};

PV_QTEST_MAIN(COptionsDlgQTest)
#include "COptionsDlgQTest.moc"
