/*
 * Qt test of the fonts-and-colours command, run through the editor view with the dialog's choosers
 * swapped for lambdas. A zero-delay timer answers the modal dialog once its event loop runs, then
 * accepts or rejects it. The test then checks the view's fields, the stored settings and the
 * document. The first test adds a second stored tag, so re-measuring is checked on more than one
 * tag.
 */
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/widgets/CCustomColorsDlg.h"

#include "EditorTestPicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QTimer>

using edittest::FramedEditor;
using edittest::MakeTaggedPicture;

namespace {

// Answers the dialog the command opens: a 30-pixel tag font, new colours, balloons on; then OK.
void AnswerWithLargerTagFont() {
    // The zero-delay shot runs only once OnCommand has entered the dialog's modal loop, so this
    // helper must be called before the command is triggered.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<CCustomColorsDlg*>(QApplication::activeModalWidget());
        QVERIFY(d);
        d->m_chooseFont = [](CAutoFont& font, QWidget*) {
            LOGFONT lf = font.GetLogFont();
            lf.lfHeight = -30;
            font.SetLogFont(&lf);
            return true;
        };
        // The comma operator writes 0x00AA00 into whatever colour is asked for and reports
        // success, so OnMatteColor takes that value.
        d->m_chooseColor = [](COLORREF& c, QWidget*) { return c = 0x00AA00, true; };
        d->OnTagText();
        d->OnMatteColor();
        d->BalloonsBox()->click();
        d->accept();
    });
}

} // namespace

class FontsColorsQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }

    void largerTagFontResizesEveryStoredTag() {
        FramedEditor e;
        QVERIFY(e.Open(MakeTaggedPicture({"first tag"}, "caption")));
        CQuillonEditView& v = *e.view;
        // A tag added after the caption: its box comes after the caption's.
        TagInfo added;
        added.x = 100;
        added.y = 40;
        added.text = "added later";
        e.doc.m_note.AddTag(added);
        // Reads index 1 back from the note, so the new box is built from what the note stored
        // rather than from the local values.
        e.doc.m_note.GetTag(1, added);
        CAnnotationEdit box;
        box.InitFromTag(&added, &v);
        v.m_boxes.push_back(box);
        ++v.m_nBoxes;
        QVERIFY(v.m_boxes[1].m_bCaption);

        AnswerWithLargerTagFont();
        v.OnCommand(ID_CUSTOMIZE_FONTS_COLORS);

        QCOMPARE(v.m_fontTag.GetHeight(), -30);
        QCOMPARE(v.m_matte.m_crColor, COLORREF(0x00AA00));
        QVERIFY(v.m_bBalloons);
        QCOMPARE(ReadSettingDword(setting::ShowTagAsEllipse), DWORD(1));
        QCOMPARE(ReadSettingDword(setting::TransparentTags), DWORD(0));
        QCOMPARE(e.doc.m_note.GetMatteColor(), COLORREF(0x00AA00));
        QVERIFY(e.doc.IsModified());
        // Both stored tags must equal a fresh measurement plus 2 in each direction. This proves
        // the command re-measured every tag with the -30 font, not just the first.
        for (int t = 0; t < 2; ++t) {
            TagInfo tag;
            QVERIFY(e.doc.m_note.GetTag(t, tag));
            CAnnotationEdit measured;
            measured.InitFromTag(&tag, &v);
            QCOMPARE(tag.width, measured.m_cx + 2);
            QCOMPARE(tag.height, measured.m_cy + 2);
            QVERIFY2(tag.height >= 30, qPrintable(QString::number(tag.height)));
        }
    }

    void cancelChangesNothing() {
        FramedEditor e;
        QVERIFY(e.Open(MakeTaggedPicture({"first tag"})));
        CQuillonEditView& v = *e.view;
        // The font string is taken before the dialog runs, so the comparison after Cancel shows
        // the -40 choice was dropped.
        const std::string font = v.m_fontTag.GetFontString(true);
        // Clears the flag so the final check shows that a rejected dialog leaves the document
        // unmodified.
        e.doc.SetModified(false);
        QTimer::singleShot(0, [] {
            auto* d = qobject_cast<CCustomColorsDlg*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->m_chooseFont = [](CAutoFont& f, QWidget*) {
                LOGFONT lf = f.GetLogFont();
                lf.lfHeight = -40;
                f.SetLogFont(&lf);
                return true;
            };
            d->OnTagText();
            d->reject();
        });
        v.OnCommand(ID_CUSTOMIZE_FONTS_COLORS);
        QCOMPARE(v.m_fontTag.GetFontString(true), font);
        QVERIFY(!e.doc.IsModified());
    }
};

PV_QTEST_MAIN(FontsColorsQTest)
#include "FontsColorsQTest.moc"
