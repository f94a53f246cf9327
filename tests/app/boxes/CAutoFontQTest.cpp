/*
 * Checks CAutoFont, which holds a font as a comma-separated description (thirteen numeric fields,
 * a face name, then optionally a colour) together with a QFont built from it. Tests parse
 * descriptions in modes 0, 1 and 2 and read them back with GetFontString. They also compare the
 * resulting QFont, the CSS from GetCssStyle and the generic family. Other tests drive the real
 * font and colour dialogs from a timer, reset to a default string or the built-in fallback, copy
 * fonts, and convert COLORREF values to QColor and back. Most slots are data-driven: each *_data
 * slot adds rows that the slot of the same name fetches.
 */
#include "app/boxes/CAutoFont.h"
#include "app/boxes/Colors.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QTest>
#include <QTimer>

#include "support/TestIsolation.h"

class CAutoFontQTest : public QObject {
    Q_OBJECT

private slots:
    // The built-in font differs only in height and weight: large gives -16 and 700, normal gives
    // -12 and 400, and both end in colour 0.
    void fallbackFontString_data() {
        QTest::addColumn<bool>("large");
        QTest::addColumn<QString>("expected");
        QTest::newRow("normal") << false << "-12,0,0,0,400,0,0,0,1,0,0,2,18,Times New Roman,0";
        QTest::newRow("large") << true << "-16,0,0,0,700,0,0,0,1,0,0,2,18,Times New Roman,0";
    }
    void fallbackFontString() {
        QFETCH(bool, large);
        QFETCH(QString, expected);
        CAutoFont font(large);
        QCOMPARE(QString::fromStdString(font.GetFontString(true)), expected);
        // Passing false omits the colour, so cutting the expected text at its last comma removes
        // the trailing ",0".
        QCOMPARE(QString::fromStdString(font.GetFontString(false)), expected.left(expected.lastIndexOf(',')));
        QVERIFY(font.HasFont());
        // The pixel size is the magnitude of the negative height field, so -12 gives 12 and -16
        // gives 16.
        QCOMPARE(font.GetFont().pixelSize(), large ? 16 : 12);
        QCOMPARE(font.GetFont().bold(), large);
    }

    // Modes 1 and 2 take the last field as the colour. Mode 0 takes everything after the
    // thirteenth comma as the face, commas included, and leaves the colour 0, which is why its
    // expected text gains ",0".
    void parseModes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fontString"); // with colour
        QTest::newRow("full with colour") << "-20,0,0,0,700,255,1,0,0,3,2,1,34,Arial,255" << 1
                                          << "-20,0,0,0,700,255,1,0,0,3,2,1,34,Arial,255";
        QTest::newRow("mode 2 same description") << "-20,0,0,0,700,255,1,0,0,3,2,1,34,Arial,255" << 2
                                                 << "-20,0,0,0,700,255,1,0,0,3,2,1,34,Arial,255";
        QTest::newRow("mode 0 face is the rest") << "-9,0,0,0,400,0,0,0,0,0,0,0,0,Face, with comma" << 0
                                                 << "-9,0,0,0,400,0,0,0,0,0,0,0,0,Face, with comma,0";
        // With no comma at all, every numeric field stays 0, the face is empty and the whole text
        // is read as the colour. With three tokens "7,8,99", the first two fill the first two
        // fields and the last becomes the colour.
        QTest::newRow("too few commas: rest is colour") << "12" << 1 << "0,0,0,0,0,0,0,0,0,0,0,0,0,,12";
        QTest::newRow("two tokens") << "7,8,99" << 1 << "7,8,0,0,0,0,0,0,0,0,0,0,0,,99";
        // Fields six to eight keep only their low eight bits: 260 becomes 4, and both 511 and -1
        // become 255.
        QTest::newRow("bytes keep low eight bits")
            << "1,2,3,4,5,260,511,-1,204,0,0,0,0,F,1" << 1 << "1,2,3,4,5,4,255,255,204,0,0,0,0,F,1";
        // Numbers follow atoi: leading spaces are skipped, a sign is kept and parsing stops at the
        // first non-digit. So " -3x" is -3, "+4" is 4, "abc" is 0 and " 77z" is 77.
        QTest::newRow("atoi rules") << " -3x,+4,abc,0,0,0,0,0,0,0,0,0,0,F, 77z" << 1
                                    << "-3,4,0,0,0,0,0,0,0,0,0,0,0,F,77";
        // A value past the int range stops at 2147483647 instead of wrapping.
        QTest::newRow("overflow saturates")
            << "99999999999,0,0,0,0,0,0,0,0,0,0,0,0,F,0" << 2 << "2147483647,0,0,0,0,0,0,0,0,0,0,0,0,F,0";
        // The face keeps at most 31 bytes: the 36-character name ends at "01234".
        QTest::newRow("long face cut to 31")
            << "0,0,0,0,0,0,0,0,0,0,0,0,0,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,0" << 1
            << "0,0,0,0,0,0,0,0,0,0,0,0,0,ABCDEFGHIJKLMNOPQRSTUVWXYZ01234,0";
        // 30 ASCII bytes then a two-byte character: the character does not fit and is dropped whole.
        QTest::newRow("face cut keeps whole characters")
            << "0,0,0,0,0,0,0,0,0,0,0,0,0,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\xC3\xA9,0" << 1
            << "0,0,0,0,0,0,0,0,0,0,0,0,0,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123,0";
    }
    // Each row starts from a fresh CAutoFont and compares the full description, colour included.
    void parseModes() {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(QString, fontString);
        CAutoFont font;
        font.ParseFontString(text.toStdString(), mode);
        QCOMPARE(QString::fromStdString(font.GetFontString(true)), fontString);
    }

    // Weight 700 makes the font bold, the nonzero sixth and seventh fields give italic and
    // underline, height -20 becomes pixel size 20 and the colour field 255 is kept as is.
    void parsedFontMapsToQFont() {
        CAutoFont font;
        font.ParseFontString("-20,0,0,0,700,255,1,0,0,3,2,1,34,Arial,255", 1);
        QCOMPARE(font.GetHeight(), -20);
        QVERIFY(font.IsBold());
        QVERIFY(font.IsItalic());
        QCOMPARE(font.GetColor(), COLORREF(255));
        const QFont& q = font.GetFont();
        QCOMPARE(q.pixelSize(), 20);
        QVERIFY(q.bold());
        QVERIFY(q.italic());
        QVERIFY(q.underline());
        QCOMPARE(q.family(), QString("Arial"));
    }

    // Mode 2 records the new height -30 but leaves the QFont as built at construction, still 12
    // pixels.
    void mode2LeavesFontObject() {
        CAutoFont font;
        font.ParseFontString("-30,0,0,0,400,0,0,0,0,0,0,0,0,X,5", 2);
        QCOMPARE(font.GetHeight(), -30);
        QCOMPARE(font.GetFont().pixelSize(), 12);
    }

    // Boldness starts at weight 500: 499 is not bold, while 500 and 700 are.
    void boldThreshold_data() {
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("bold");
        QTest::newRow("499") << 499 << false;
        QTest::newRow("500") << 500 << true;
        QTest::newRow("700") << 700 << true;
    }
    void boldThreshold() {
        QFETCH(int, weight);
        QFETCH(bool, bold);
        // Only the weight differs from the built-in normal LOGFONT, so each row tests the
        // threshold alone.
        LOGFONT lf = CAutoFont::FallbackLogFont(false);
        lf.lfWeight = weight;
        CAutoFont font;
        font.SetLogFont(&lf);
        QCOMPARE(font.IsBold(), bold);
    }

    // The CSS size is the magnitude of the height. Colour 255 becomes #ff0000. Rows whose last
    // numeric field is 18 expect serif and those with 34 expect sans-serif.
    void cssForm_data() {
        QTest::addColumn<QString>("fontString");
        QTest::addColumn<QString>("css");
        QTest::newRow("fallback")
            << "-12,0,0,0,400,0,0,0,1,0,0,2,18,Times New Roman,0"
            << "font-family: 'Times New Roman', serif; font-size: 12px; font-style: normal; "
               "font-weight: 400; color:#000000";
        QTest::newRow("red") << "-12,0,0,0,400,0,0,0,1,0,0,2,18,Times New Roman,255"
                             << "font-family: 'Times New Roman', serif; font-size: 12px; font-style: normal; "
                                "font-weight: 400; color:#ff0000";
        // A positive height of 14 also gives 14px, and the nonzero sixth field gives italic.
        QTest::newRow("positive italic blue")
            << "14,0,0,0,700,1,0,0,0,0,0,0,34,Arial,16711680"
            << "font-family: 'Arial', sans-serif; font-size: 14px; font-style: italic; "
               "font-weight: 700; color:#0000ff";
        // 1193046 is 0x123456; its low byte is red, so the CSS colour reads the bytes reversed as
        // #563412.
        QTest::newRow("mixed colour") << "-9,0,0,0,400,0,0,0,0,0,0,0,34,A,1193046"
                                      << "font-family: 'A', sans-serif; font-size: 9px; font-style: normal; "
                                         "font-weight: 400; color:#563412";
        // A non-ASCII face passes through unchanged as UTF-8.
        QTest::newRow("non-ASCII face")
            << QString::fromUtf8("-9,0,0,0,400,0,0,0,0,0,0,0,34,Grotesk \xc3\x89-1,0")
            << QString::fromUtf8("font-family: 'Grotesk \xc3\x89-1', sans-serif; font-size: 9px; "
                                 "font-style: normal; font-weight: 400; color:#000000");
        // Quotes, braces, semicolons, colons and backslashes are dropped from the face, leaving
        // only "Axb" inside the quotes.
        QTest::newRow("hostile face")
            << "-9,0,0,0,400,0,0,0,0,0,0,0,34,A'};x{:b\\\",0"
            << "font-family: 'Axb', sans-serif; font-size: 9px; font-style: normal; "
               "font-weight: 400; color:#000000";
        // A name stored with the font database's foundry is written as the family alone.
        QTest::newRow("foundry") << "-15,0,0,0,400,0,0,0,0,0,0,0,18,URW Bookman [urw],0"
                                 << "font-family: 'URW Bookman', serif; font-size: 15px; font-style: normal; "
                                    "font-weight: 400; color:#000000";
        // No kind stored: the face drawn tells.
        QTest::newRow("serif face of no stated kind")
            << "-10,0,0,0,400,0,0,0,0,0,0,0,0,DejaVu Serif,0"
            << "font-family: 'DejaVu Serif', serif; font-size: 10px; font-style: normal; "
               "font-weight: 400; color:#000000";
        // With the last numeric field 0, the generic family comes from the face actually drawn, so
        // these rows need the DejaVu faces to resolve as named.
        QTest::newRow("sans face of no stated kind")
            << "-10,0,0,0,400,0,0,0,0,0,0,0,0,DejaVu Sans,0"
            << "font-family: 'DejaVu Sans', sans-serif; font-size: 10px; font-style: normal; "
               "font-weight: 400; color:#000000";
    }
    // Mode 1 is used so the trailing field of each row is read as the colour.
    void cssForm() {
        QFETCH(QString, fontString);
        QFETCH(QString, css);
        CAutoFont font;
        font.ParseFontString(fontString.toStdString(), 1);
        QCOMPARE(QString::fromStdString(font.GetCssStyle()), css);
    }

    // What is stored of a font the dialog returns: the family alone, never the font database's
    // "Family [foundry]", and whether the face drawn has serifs (the pages' generic family).
    void descriptionOfAChosenFont_data() {
        // Rows with a bracketed foundry use the font database's naming, which LogFontFromQFont
        // must strip down to the family.
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("generic");
        QTest::newRow("serif") << "DejaVu Serif"
                               << "DejaVu Serif"
                               << "serif";
        QTest::newRow("sans") << "DejaVu Sans"
                              << "DejaVu Sans"
                              << "sans-serif";
        QTest::newRow("serif with foundry") << "URW Bookman [urw]"
                                            << "URW Bookman"
                                            << "serif";
        QTest::newRow("sans with foundry") << "URW Gothic [urw]"
                                           << "URW Gothic"
                                           << "sans-serif";
        QTest::newRow("roman with foundry") << "Nimbus Roman [urw]"
                                            << "Nimbus Roman"
                                            << "serif";
        // A fixed-pitch face maps to monospace rather than to serif or sans-serif.
        QTest::newRow("fixed pitch") << "DejaVu Sans Mono"
                                     << "DejaVu Sans Mono"
                                     << "monospace";
    }
    void descriptionOfAChosenFont() {
        QFETCH(QString, family);
        QFETCH(QString, stored);
        QFETCH(QString, generic);
        // The generic family depends on the face that is really drawn, so rows whose family is
        // absent are skipped rather than failed.
        if (!QFontDatabase::families().contains(family))
            QSKIP("the font is not installed");
        QFont chosen(family);
        chosen.setPointSize(11);
        // lfFaceName is compared as UTF-8 to the family without its foundry.
        const LOGFONT lf = LogFontFromQFont(chosen);
        QCOMPARE(QString::fromUtf8(lf.lfFaceName), stored);
        CAutoFont font;
        font.SetLogFont(&lf);
        // GenericFamily returns a narrow string such as "serif", "sans-serif" or "monospace".
        QCOMPARE(QString::fromLatin1(font.GenericFamily()), generic);
        // The CSS must begin with the stored name in quotes followed by the same generic family.
        QVERIFY(QString::fromStdString(font.GetCssStyle())
                    .startsWith("font-family: '" + stored + "', " + generic + ";"));
    }

    // The font dialog starts from the font the boxes are drawn in (a face that is not installed is
    // drawn in another one), and confirming it unchanged, only for a colour, keeps the description.
    void fontDialogStartsFromTheDrawnFont_data() {
        // The descriptions carry no colour. The slot appends ",0", and after the colour dialog
        // picks red it expects ",255".
        QTest::addColumn<QString>("description");
        QTest::newRow("face not installed, bold italic")
            << "-13,0,0,0,700,255,0,0,1,0,0,2,18,Times New Roman";
        QTest::newRow("installed face") << "-16,0,0,0,400,0,0,0,1,0,0,2,34,DejaVu Sans";
        QTest::newRow("serif face") << "-12,0,0,0,400,0,0,0,1,0,0,2,18,DejaVu Serif";
    }
    void fontDialogStartsFromTheDrawnFont() {
        QFETCH(QString, description);
        CAutoFont font;
        // Appending ",0" lets mode 1 read the colour as 0 instead of taking the face as the
        // colour.
        font.ParseFontString(description.toStdString() + ",0", 1);
        // QFontInfo reports the face and size actually resolved, which for a face that is not
        // installed differs from the description.
        const QFontInfo drawn(font.GetFont());
        QFont shown;
        bool fontDialog = false, colorDialog = false;
        // ChooseFont opens modal dialogs one after another. A 20 ms timer polls for the active
        // modal widget and accepts each dialog in turn, so the test does not block.
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // The font dialog is accepted without change, after its current font has been recorded
            // for comparison.
            if (auto* d = qobject_cast<QFontDialog*>(modal)) {
                shown = d->currentFont();
                // A screenshot is saved only when PV_SCREENSHOT_DIR is set, and only for the row
                // whose face is not installed.
                const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
                if (!dir.isEmpty() && QTest::currentDataTag() == QLatin1String("face not installed, bold italic"))
                    d->grab().save(dir + "/font-dialog-drawn-face.png");
                fontDialog = true;
                d->accept();
            } else if (auto* d = qobject_cast<QColorDialog*>(modal)) {
                // Qt::red corresponds to COLORREF 255, the colour the description is expected to
                // end with.
                d->setCurrentColor(Qt::red);
                colorDialog = true;
                d->accept();
            }
        });
        driver.start(20);
        // ChooseFont must return true once both dialogs have been accepted.
        QVERIFY(font.ChooseFont(&font, nullptr));
        driver.stop();
        QVERIFY(fontDialog && colorDialog);
        // The dialog must start from the resolved family, not from the requested one.
        QCOMPARE(shown.family(), drawn.family());
        // The dialog shows whole points.
        QCOMPARE(qRound(shown.pointSizeF()), qRound(drawn.pointSizeF()));
        QCOMPARE(shown.bold(), drawn.bold());
        QCOMPARE(shown.italic(), drawn.italic());
        // Confirming an unchanged font keeps every field of the description, and only the colour
        // changes.
        QCOMPARE(QString::fromStdString(font.GetFontString(true)), description + ",255");
    }

    // With m_strDefault empty, ResetFont rebuilds the large built-in font and discards the colour
    // 0x123456.
    void resetUsesDefaultStringOrFallback() {
        CAutoFont font(true);
        font.SetColor(0x123456);
        font.ResetFont();
        QCOMPARE(QString::fromStdString(font.GetFontString(true)),
                 QString("-16,0,0,0,700,0,0,0,1,0,0,2,18,Times New Roman,0"));

        // A non-empty default string is parsed in full, colour 65280 included, and the QFont
        // follows its height of -11.
        font.m_strDefault = "-11,0,0,0,400,255,0,0,0,0,0,0,0,Serif,65280";
        font.ResetFont();
        QCOMPARE(QString::fromStdString(font.GetFontString(true)), QString::fromStdString(font.m_strDefault));
        QCOMPARE(font.GetFont().pixelSize(), 11);

        // A description no font can be made of falls back to the built-in one.
        font.m_strDefault = "-2000000000,0,0,0,400,0,0,0,0,0,0,0,0,Serif,65280";
        // Height -2000000000 is rejected, so the large built-in font with colour 0 returns.
        font.ResetFont();
        QCOMPARE(QString::fromStdString(font.GetFontString(true)),
                 QString("-16,0,0,0,700,0,0,0,1,0,0,2,18,Times New Roman,0"));
    }

    // The INT32_MIN height is refused both through SetLogFont and through parsing. Each time the
    // font ends as the built-in normal one, with height -12 and colour 0, not the parsed colour 9
    // or the earlier 77.
    void unmakeableDescriptionFallsBack() {
        CAutoFont font;
        font.SetColor(77);
        LOGFONT lf = CAutoFont::FallbackLogFont(false);
        lf.lfHeight = INT32_MIN;
        font.SetLogFont(&lf);
        QCOMPARE(font.GetHeight(), -12);
        font.ParseFontString("-2147483648,0,0,0,400,0,0,0,0,0,0,0,0,X,9", 1);
        QCOMPARE(font.GetHeight(), -12);
        QCOMPARE(font.GetColor(), COLORREF(0));
    }

    // The source is destroyed before the copy is read, so the copy must hold its own description,
    // colour, default string and large flag.
    void copiesAreIndependent() {
        auto source = std::make_unique<CAutoFont>(true);
        source->SetColor(42);
        source->m_strDefault = "x";
        CAutoFont copy(*source);
        source.reset();
        QCOMPARE(QString::fromStdString(copy.GetFontString(true)),
                 QString("-16,0,0,0,700,0,0,0,1,0,0,2,18,Times New Roman,42"));
        QCOMPARE(copy.m_strDefault, std::string("x"));
        QVERIFY(copy.m_bLargeDefault);

        // CopyLogFont carries the font and colour only; other keeps its own false large flag and
        // empty default string.
        CAutoFont other;
        other.CopyLogFont(copy);
        QCOMPARE(other.GetColor(), COLORREF(42));
        QVERIFY(!other.m_bLargeDefault);
        QVERIFY(other.m_strDefault.empty());
        QVERIFY(other.IsBold());
    }

    // A COLORREF keeps red in its low byte, green in the next and blue in the third. The top byte
    // is ignored.
    void colorRefConversion_data() {
        QTest::addColumn<uint>("ref");
        QTest::addColumn<QColor>("color");
        QTest::newRow("red") << 0x0000FFu << QColor(255, 0, 0);
        QTest::newRow("green") << 0x00FF00u << QColor(0, 255, 0);
        QTest::newRow("blue") << 0xFF0000u << QColor(0, 0, 255);
        QTest::newRow("mixed") << 0x6B2408u << QColor(0x08, 0x24, 0x6B);
        QTest::newRow("high byte ignored") << 0xAA9696FFu << QColor(0xFF, 0x96, 0x96);
    }
    void colorRefConversion() {
        QFETCH(uint, ref);
        QFETCH(QColor, color);
        QCOMPARE(ColorRefToQColor(ref), color);
        // The round trip loses the high byte: 0xAA9696FF comes back as 0x9696FF.
        QCOMPARE(QColorToColorRef(color), ref & 0xFFFFFFu);
    }
};

PV_QTEST_MAIN(CAutoFontQTest)
#include "CAutoFontQTest.moc"
