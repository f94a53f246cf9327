#include "app/widgets/CCustomColorsDlg.h"

#include "app/shell/Settings.h"
#include "app/widgets/CSampleButton.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QTest>

#include "support/TestIsolation.h"

namespace {

LOGFONT Face(const char* name, int height) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = 400;
    qstrncpy(lf.lfFaceName, name, sizeof lf.lfFaceName);
    return lf;
}

} // namespace

class CCustomColorsDlgQTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        for (const char* name : {setting::TagFont, setting::CaptionFont, setting::DefaultBkTags,
                                 setting::TransparentTags, setting::TransparentCaption})
            platform::RegDeleteValue("", name);
    }

    void enablingFollowsBalloonsAndTransparency_data() {
        QTest::addColumn<bool>("balloons");
        QTest::addColumn<bool>("tags");
        QTest::addColumn<bool>("caption");
        QTest::addColumn<bool>("transparentEnabled");
        QTest::addColumn<bool>("balloonsEnabled");
        QTest::addColumn<bool>("membersKept");
        QTest::newRow("neither") << false << false << false << true << true << true;
        QTest::newRow("transparent tags") << false << true << false << true << false << true;
        QTest::newRow("transparent caption") << false << false << true << true << false << true;
        QTest::newRow("balloons") << true << false << false << false << true << true;
        QTest::newRow("balloons and transparency") << true << true << true << false << true << false;
    }
    void enablingFollowsBalloonsAndTransparency() {
        QFETCH(bool, balloons);
        QFETCH(bool, tags);
        QFETCH(bool, caption);
        QFETCH(bool, transparentEnabled);
        QFETCH(bool, balloonsEnabled);
        QFETCH(bool, membersKept);
        CCustomColorsDlg d;
        d.m_bBalloons = balloons;
        d.m_bTransparentTags = tags;
        d.m_bTransparentCaption = caption;
        d.OnInitDialog();
        QCOMPARE(d.TransparentTagsBox()->isEnabled(), transparentEnabled);
        QCOMPARE(d.TransparentCaptionBox()->isEnabled(), transparentEnabled);
        QCOMPARE(d.BalloonsBox()->isEnabled(), balloonsEnabled);
        QCOMPARE(d.ZigzagBox()->isEnabled(), balloons);
        QCOMPARE(d.TransparentTagsBox()->isChecked(), tags);
        QCOMPARE(d.m_bTransparentTags, membersKept && tags);
        // OK returns the marks as they show.
        d.accept();
        QCOMPARE(d.m_bTransparentTags, tags);
        QCOMPARE(d.m_bTransparentCaption, caption);
    }

    void togglingBalloonsAndTransparencyReenables() {
        CCustomColorsDlg d;
        d.OnInitDialog();
        d.BalloonsBox()->click();
        QVERIFY(!d.TransparentTagsBox()->isEnabled());
        QVERIFY(d.ZigzagBox()->isEnabled());
        d.BalloonsBox()->click();
        d.TransparentCaptionBox()->click();
        QVERIFY(!d.BalloonsBox()->isEnabled());
        QVERIFY(d.m_bTransparentCaption);
    }

    void templateModeHidesTheFourBoxes() {
        CCustomColorsDlg d;
        d.m_bTemplateMode = true;
        d.m_bBalloons = true;
        d.m_bTransparentTags = true;
        d.OnInitDialog();
        for (QCheckBox* box :
             {d.TransparentTagsBox(), d.TransparentCaptionBox(), d.BalloonsBox(), d.ZigzagBox()})
            QVERIFY(!box->isVisibleTo(&d));
        d.accept();
        QVERIFY(d.m_bBalloons);
        QVERIFY(d.m_bTransparentTags);
    }

    void cancelAfterTextLeavesTheCallersFont() {
        CAutoFont tag;
        const LOGFONT small = Face("DejaVu Sans", -12);
        tag.SetLogFont(&small);
        const std::string before = tag.GetFontString(true);
        CCustomColorsDlg d;
        d.m_pFontTag = &tag;
        d.m_chooseFont = [](CAutoFont& font, QWidget*) {
            LOGFONT lf = Face("DejaVu Sans", -30);
            font.SetLogFont(&lf);
            font.SetColor(0x0000FF);
            return true;
        };
        d.OnInitDialog();
        d.OnTagText();
        QVERIFY(d.m_bTagFontChanged);
        QCOMPARE(d.m_crTagText, COLORREF(0x0000FF));
        QCOMPARE(d.TagFont()->GetHeight(), -30);
        d.reject();
        QCOMPARE(tag.GetFontString(true), before);

        CCustomColorsDlg ok;
        ok.m_pFontTag = &tag;
        ok.m_chooseFont = d.m_chooseFont;
        ok.OnInitDialog();
        ok.OnTagText();
        ok.accept();
        QCOMPARE(tag.GetHeight(), -30);
    }

    void saveAsDefaultStoresColourAndTransparencyAndTheFontWhenThereIsOne() {
        CCustomColorsDlg d;
        d.m_crTagBack = 0x112233;
        d.OnInitDialog();
        d.TransparentTagsBox()->click();
        d.OnSaveDefault(true); // no font: its string is empty
        QCOMPARE(ReadSettingDword(setting::DefaultBkTags), DWORD(0x112233));
        QCOMPARE(ReadSettingDword(setting::TransparentTags), DWORD(1));
        QVERIFY(ReadSettingString(setting::TagFont).isEmpty());
        QVERIFY(!d.m_bDefaultsSaved);

        CAutoFont caption(true);
        caption.ResetFont();
        CCustomColorsDlg withFont;
        withFont.m_pFontCaption = &caption;
        withFont.OnInitDialog();
        withFont.OnSaveDefault(false);
        QCOMPARE(ReadSettingString(setting::CaptionFont).toStdString(), caption.GetFontString(true));
        QVERIFY(withFont.m_bDefaultsSaved);
    }

    void resetTakesTheStoredDefaults() {
        CAutoFont stored;
        LOGFONT lf = Face("DejaVu Sans", -20);
        stored.SetLogFont(&lf);
        stored.SetColor(0x00FF00);
        WriteSettingString(setting::TagFont, stored.GetFontString(true).c_str());
        WriteSettingDword(setting::DefaultBkTags, 0x445566);
        WriteSettingDword(setting::TransparentTags, 1);
        CAutoFont tag;
        tag.ResetFont();
        CCustomColorsDlg d;
        d.m_pFontTag = &tag;
        d.OnInitDialog();
        d.OnResetFromDefault(true);
        QCOMPARE(d.TagFont()->GetHeight(), -20);
        QCOMPARE(d.m_crTagText, COLORREF(0x00FF00));
        QCOMPARE(d.m_crTagBack, COLORREF(0x445566));
        QVERIFY(d.m_bTransparentTags);
        QVERIFY(d.TransparentTagsBox()->isChecked());

        // Nothing stored: the caption is made again from its own default, on the stock background.
        CAutoFont caption(true);
        caption.ResetFont();
        CCustomColorsDlg e;
        e.m_pFontCaption = &caption;
        e.m_crCaptionBack = 0;
        e.OnInitDialog();
        e.OnResetFromDefault(false);
        QCOMPARE(e.m_crCaptionBack, COLORREF(0xC8FFC8));
        QCOMPARE(e.CaptionFont()->GetFontString(true), caption.GetFontString(true));
    }
};

PV_QTEST_MAIN(CCustomColorsDlgQTest)
#include "CCustomColorsDlgQTest.moc"
