#include "app/widgets/CMemDC.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTest>

#include "support/TestIsolation.h"

namespace {

uint32_t g_now = 0;
uint32_t FakeTick() {
    return g_now;
}

} // namespace

class CMemDCQTest : public QObject {
    Q_OBJECT

private slots:
    void reusesOneBitmapPerRectangle() {
        CBufferMemDC buffer;
        QVERIFY(buffer.NeedsRedraw());
        QVERIFY(buffer.EnsureBitmap({0, 0, 100, 80}));
        const uchar* bits = buffer.m_bitmap.constBits();
        buffer.m_nRedraw = 0;
        QVERIFY(!buffer.NeedsRedraw());
        QVERIFY(buffer.EnsureBitmap({0, 0, 100, 80}));
        QCOMPARE(buffer.m_bitmap.constBits(), bits);
        QVERIFY(!buffer.NeedsRedraw());
        QVERIFY(buffer.EnsureBitmap({0, 0, 120, 80}));
        QCOMPARE(buffer.m_bitmap.size(), QSize(120, 80));
        QVERIFY(buffer.NeedsRedraw());
        QVERIFY(!buffer.EnsureBitmap({5, 5, 5, 50}));
        QVERIFY(buffer.m_bitmap.isNull());
    }

    void drawsOffScreenAndCopiesOnFlush() {
        QImage screen(200, 150, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter target(&screen);
        CBufferMemDC buffer;
        {
            CMemDC dc(&target, {0, 0, 200, 150}, {10, 10, 60, 60}, &buffer);
            QVERIFY(dc.IsOffScreen());
            QVERIFY(dc.GetDrawingDC() != &target);
            dc.GetDrawingDC()->fillRect(QRect(0, 0, 200, 150), Qt::blue);
            QCOMPARE(screen.pixelColor(20, 20), QColor(Qt::white));
            QVERIFY(dc.Flush(0));
        }
        target.end();
        QCOMPARE(screen.pixelColor(20, 20), QColor(Qt::blue));
        QCOMPARE(screen.pixelColor(59, 59), QColor(Qt::blue));
        // Drawing was clipped to the paint rectangle, and only that was copied.
        QCOMPARE(screen.pixelColor(60, 60), QColor(Qt::white));
        QCOMPARE(screen.pixelColor(5, 5), QColor(Qt::white));
    }

    void drawsInTargetCoordinates() {
        QImage screen(200, 150, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter target(&screen);
        CBufferMemDC buffer;
        {
            CMemDC dc(&target, {50, 40, 150, 140}, {}, &buffer);
            QCOMPARE(dc.PaintRect(), (IntRect{50, 40, 150, 140}));
            dc.GetDrawingDC()->fillRect(QRect(60, 50, 10, 10), Qt::red);
            dc.Flush(0);
        }
        target.end();
        QCOMPARE(screen.pixelColor(60, 50), QColor(Qt::red));
        QCOMPARE(screen.pixelColor(69, 59), QColor(Qt::red));
        QCOMPARE(screen.pixelColor(70, 60).red(), 0); // the rest of the buffer was not drawn on
    }

    void flushRespectsInterval() {
        QImage screen(20, 20, QImage::Format_RGB32);
        QPainter target(&screen);
        CBufferMemDC buffer;
        g_now = 1000;
        CMemDC dc(&target, {0, 0, 20, 20}, {0, 0, 20, 20}, &buffer, &FakeTick);
        QVERIFY(!dc.Flush(100));
        g_now = 1100;
        QVERIFY(!dc.Flush(100));
        g_now = 1101;
        QVERIFY(dc.Flush(100));
        QVERIFY(dc.Flush(0));
    }

    void flushAcrossTickWrap() {
        QImage screen(20, 20, QImage::Format_RGB32);
        QPainter target(&screen);
        CBufferMemDC buffer;
        g_now = 0xFFFFFFF0u;
        CMemDC dc(&target, {0, 0, 20, 20}, {0, 0, 20, 20}, &buffer, &FakeTick);
        g_now = 100; // 116 ms later, counted one less across the wrap
        QVERIFY(!dc.Flush(115));
        QVERIFY(dc.Flush(114));
    }

    void noBitmapDrawsStraightIntoTarget() {
        QImage screen(20, 20, QImage::Format_RGB32);
        QPainter target(&screen);
        CBufferMemDC buffer;
        CMemDC dc(&target, {0, 0, 0, 0}, {0, 0, 0, 0}, &buffer);
        QVERIFY(!dc.IsOffScreen());
        QCOMPARE(dc.GetDrawingDC(), &target);
        QVERIFY(!dc.Flush(0));
    }

    void printingDrawsDirectly() {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pvtest::MakeScratchDir("print")) + "/out.pdf");
        QPainter target(&printer);
        CBufferMemDC buffer;
        CMemDC dc(&target, {0, 0, 100, 100}, {0, 0, 100, 100}, &buffer);
        QVERIFY(!dc.IsOffScreen());
        QCOMPARE(dc.GetDrawingDC(), &target);
        QVERIFY(!dc.Flush(0));
        QVERIFY(buffer.m_bitmap.isNull());
    }
};

PV_QTEST_MAIN(CMemDCQTest)
#include "CMemDCQTest.moc"
