#include "annotation/PathsAndFiles.h"
#include "app/boxes/Colors.h"
#include "app/widgets/CCustomColorsDlg.h"
#include "app/widgets/CSampleButton.h"
#include "app/widgets/CSampleButton2.h"
#include "app/widgets/CSampleButton3.h"
#include "app/widgets/CSampleButton4.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "support/TestIsolation.h"

namespace {

constexpr QRgb kSentinel = 0xFF123456;

template <typename Button> QImage Paint(Button& button, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kSentinel);
    QPainter dc(&image);
    button.DrawItem(dc, QRect(QPoint(0, 0), size));
    return image;
}

QRgb Rgb(COLORREF c) {
    return ColorRefToQColor(c).rgb();
}

CAutoFont DejaVu(int height) {
    CAutoFont font;
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = 400;
    qstrncpy(lf.lfFaceName, "DejaVu Sans", sizeof lf.lfFaceName);
    font.SetLogFont(&lf);
    return font;
}

} // namespace

class SampleButtonsQTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }

    void fontSampleWithoutFontDrawsNothing() {
        CSampleButton b;
        for (int kind :
             {CSampleButton::CaptionFontSample, CSampleButton::TagFontSample, CSampleButton::TagSample}) {
            b.m_nKind = kind;
            const QImage image = Paint(b, {120, 40});
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    QCOMPARE(image.pixel(x, y), kSentinel);
        }
    }

    void fontSampleFramesAndFillsBehindItsText() {
        CAutoFont font = DejaVu(-14);
        font.SetColor(0x000000);
        CSampleButton b;
        b.m_nKind = CSampleButton::TagFontSample;
        b.m_pFont = &font;
        b.m_crBack = 0x00FFFF;
        const QImage image = Paint(b, {160, 40});
        QCOMPARE(image.pixel(0, 0), Rgb(0xC0C0C0));
        QCOMPARE(image.pixel(159, 39), Rgb(0xE0E0E0));
        const QRect box = SampleTextBox({160, 40}, QFontMetrics(font.GetFont()).horizontalAdvance("Tag Font"),
                                        QFontMetrics(font.GetFont()).height() + 2);
        QCOMPARE(image.pixel(box.left() + 1, box.top() + 1), Rgb(0x00FFFF));
        b.m_bHover = true;
        QCOMPARE(Paint(b, {160, 40}).pixel(0, 0), Rgb(0xD4D4D4));
    }

    void balloonTagSampleReachesBeyondItsText() {
        CAutoFont font = DejaVu(-12);
        CCustomColorsDlg dlg;
        dlg.m_pFontTag = &font;
        dlg.m_crTagBack = 0x0000FF; // red
        dlg.m_bBalloons = true;
        dlg.OnInitDialog();
        CSampleButton b;
        b.m_nKind = CSampleButton::TagSample;
        b.m_pOwnerDlg = &dlg;
        const QSize size(300, 100);
        const QImage image = Paint(b, size);
        const QFontMetrics fm(font.GetFont());
        const QRect box = SampleTextBox(size, fm.horizontalAdvance("Sample Tag"), fm.height() + 2);
        const QRect ellipse = SampleBalloonRect(box);
        QVERIFY(ellipse.left() <= box.left() - 20 && ellipse.top() <= box.top() - 10);
        const int midY = box.center().y();
        QCOMPARE(image.pixel(box.left() - 18, midY), Rgb(0x0000FF));
        QCOMPARE(image.pixel(box.right() + 18, midY), Rgb(0x0000FF));
        QCOMPARE(image.pixel(box.center().x(), box.top() - 8), Rgb(0x0000FF));
        QVERIFY(image.pixel(ellipse.left() - 2, midY) != Rgb(0x0000FF));
        QVERIFY(image.pixel(box.center().x(), ellipse.top() - 2) != Rgb(0x0000FF));

        // Without balloons the ground is the hatched bitmap around the box, not the ellipse.
        dlg.m_bBalloons = false;
        const QImage plain = Paint(b, size);
        QVERIFY(plain.pixel(box.left() - 18, midY) != Rgb(0x0000FF));
        QVERIFY(plain.pixel(box.left() - 3, midY) != kSentinel);
    }

    void matSampleShowsBandMatPictureAndCallout() {
        CCustomColorsDlg dlg;
        dlg.m_crMatte = 0xFF0000;   // blue
        dlg.m_crCallout = 0x00FF00; // green
        CSampleButton b;
        b.m_nKind = CSampleButton::ExtraSample;
        b.m_pOwnerDlg = &dlg;
        const QImage image = Paint(b, {200, 120});
        struct Probe {
            QPoint at;
            QRgb color;
        };
        const Probe probes[] = {
            {{2, 2}, Rgb(0xFF96BE)},          {{197, 117}, Rgb(0xFF96BE)}, {{8, 8}, Rgb(0xFF0000)},
            {{191, 111}, Rgb(0xFF0000)},      {{23, 60}, Rgb(0xFF0000)},   {{24, 24}, qRgb(255, 255, 255)},
            {{100, 40}, qRgb(255, 255, 255)}, {{32, 32}, Rgb(0x00FF00)},   {{168, 88}, Rgb(0x00FF00)},
        };
        for (const Probe& p : probes)
            QVERIFY2(
                image.pixel(p.at) == p.color,
                qPrintable(
                    QStringLiteral("%1,%2: %3").arg(p.at.x()).arg(p.at.y()).arg(image.pixel(p.at), 0, 16)));
    }

    void stepPreviewShowsLinksAsAMark() {
        const int id = 4242;
        QImage thumb(80, 60, QImage::Format_RGB32);
        thumb.fill(Qt::darkGreen);
        QVERIFY(thumb.save(QString::fromStdString(GetThumbCachePath(id)), "JPG"));
        const QFont font = DejaVu(-12).GetFont();
        auto render = [&](const QString& text) {
            CSampleButton3 b;
            b.m_nPictureId = id;
            b.m_pFont = &font;
            b.m_crBack = 0x00FFFF;
            b.m_strText = text;
            b.SplitText();
            return Paint(b, {400, 100});
        };
        const QImage shortLink = render("see www.a.com now");
        const QImage longLink = render("see www.bbbbbbbbbbbbbbbbbbbbbbbbbbbb.com now");
        const QImage plain = render("see now");
        QCOMPARE(shortLink, longLink); // the address never shows, only its mark
        QVERIFY(shortLink != plain);
        // The thumbnail is drawn at its proportions on the left.
        QVERIFY(qGreen(shortLink.pixel(20, 40)) > 80 && qRed(shortLink.pixel(20, 40)) < 60);

        const QImage empty = render("");
        QVERIFY(empty != plain);
        QVERIFY(qGreen(empty.pixel(20, 40)) > 80);
    }

    void pictureButtonCentresItsBitmapOrStretchesIt() {
        CSampleButton2 b;
        b.m_nBitmapId = 371; // 200 x 120
        const QImage centred = Paint(b, {204, 164});
        QCOMPARE(centred.pixel(0, 0), kSentinel);
        QVERIFY(centred.pixel(2, 42) != kSentinel);
        QCOMPARE(centred.pixel(1, 41), kSentinel);
        const QImage stretched = Paint(b, {200, 200});
        QVERIFY(stretched.pixel(0, 0) != kSentinel);
        QVERIFY(stretched.pixel(199, 199) != kSentinel);
        CSampleButton2 none;
        QCOMPARE(Paint(none, {50, 50}).pixel(0, 0), kSentinel);
        none.m_nThumbId = -1;
        QVERIFY(Paint(none, {50, 50}).pixel(5, 5) != kSentinel);
    }

    void templatePreviewShowsBoxesOrPlainGrey() {
        CSampleButton4 b;
        QCOMPARE(b.LoadTemplate(QString()), -1);
        QCOMPARE(b.LoadTemplate(QStringLiteral("/nonexistent/template.xml")), -3);

        const QString folder = QString::fromStdString(pvtest::MakeScratchDir("templates"));
        const QString empty = folder + "/empty.xml";
        QFile f(empty);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<rdf:RDF xmlns:pvx=\"http://plumavista.org/ns/pvx/1.0/\" "
                "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" ></rdf:RDF>");
        f.close();
        QCOMPARE(b.LoadTemplate(empty), 1);
        const QImage grey = Paint(b, {120, 90});
        for (QPoint p : {QPoint(0, 0), QPoint(60, 45), QPoint(119, 89)})
            QCOMPARE(grey.pixel(p), Rgb(0xC0C0C0));
        QCOMPARE(b.m_nBoxes, 0);

        QCOMPARE(b.LoadTemplate(QStringLiteral(PV_TEST_DATA_DIR "/../../resources/templates/Default.xml")),
                 1);
        const QImage boxes = Paint(b, {200, 150});
        QVERIFY(b.m_nBoxes > 0);
        const CAnnotationEdit& first = b.m_boxes.front();
        const QPoint inside(first.m_x + b.m_nPictureLeft + 1, first.m_y + b.m_nPictureTop + 1);
        QCOMPARE(boxes.pixel(inside), Rgb(first.m_bCaption ? b.m_crCaptionBack : b.m_crTagBack));
    }
};

PV_QTEST_MAIN(SampleButtonsQTest)
#include "SampleButtonsQTest.moc"
