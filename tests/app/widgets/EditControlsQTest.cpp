#include "app/widgets/CCustomEditBox.h"
#include "app/widgets/CScrollEdit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTest>

#include "support/TestIsolation.h"

class EditControlsQTest : public QObject {
    Q_OBJECT

private:
    static void Prepare(CScrollEdit& edit) {
        QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        QFont font("DejaVu Sans");
        font.setPixelSize(12);
        edit.setFont(font);
        edit.resize(300, 150);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
    }

private slots:
    void scrollBarsFollowText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("three short lines") << "one\ntwo\r\nthree" << false << false;
        QTest::newRow("one wide line") << QString(200, 'W') << true << false;
        QTest::newRow("many lines") << QString("x\n").repeated(40) << false << true;
        QTest::newRow("wide and long") << QString("x\n").repeated(40) + QString(200, 'W') << true << true;
    }
    void scrollBarsFollowText() {
        QFETCH(QString, text);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        CScrollEdit edit;
        Prepare(edit);
        QVERIFY(!edit.IsChanged());
        edit.SetText(text);
        QCOMPARE(edit.HorizontalBarShown(), horizontal);
        QCOMPARE(edit.VerticalBarShown(), vertical);
        QCOMPARE(edit.horizontalScrollBarPolicy(),
                 horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        QCOMPARE(edit.verticalScrollBarPolicy(), vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        QVERIFY(edit.IsChanged());
    }

    void trailingLineFeedCountsALine() {
        CScrollEdit edit;
        Prepare(edit);
        edit.UpdateScrollBars("x"); // settle both bars hidden first: the client area grows
        QCoreApplication::processEvents();
        const int lineHeight = QFontMetrics(edit.font()).height();
        const int height = edit.viewport()->height();
        const int n = (height + lineHeight - 1) / lineHeight - 1; // n lines fit, n + 1 reach the bottom
        const QString lines = QString("x\n").repeated(n - 1) + "x";
        edit.UpdateScrollBars(lines);
        QVERIFY(!edit.VerticalBarShown());
        edit.UpdateScrollBars(lines + "\n");
        QVERIFY(edit.VerticalBarShown());
    }

    void sameTextSwitchesBarsOnce() {
        CScrollEdit edit;
        Prepare(edit);
        edit.UpdateScrollBars("short");
        const int switches = edit.ScrollBarSwitches();
        QCOMPARE(switches, 2); // both bars start shown and are hidden once
        edit.UpdateScrollBars("short");
        edit.UpdateScrollBar();
        QCOMPARE(edit.ScrollBarSwitches(), switches);
    }

    void themeBackgrounds_data() {
        QTest::addColumn<QColor>("highlight");
        QTest::addColumn<QColor>("background");
        QTest::newRow("blue") << QColor(49, 106, 197) << QColor(173, 201, 243);
        QTest::newRow("olive") << QColor(147, 160, 112) << QColor(220, 222, 185);
        QTest::newRow("silver") << QColor(178, 180, 191) << QColor(231, 227, 241);
        QTest::newRow("other") << QColor(1, 2, 3) << QApplication::palette().color(QPalette::Button);
        QTest::newRow("bytes wrap") << QColor(250, 106, 197)
                                    << QApplication::palette().color(QPalette::Button);
    }
    void themeBackgrounds() {
        QFETCH(QColor, highlight);
        QFETCH(QColor, background);
        QCOMPARE(GetThemeBackgroundColor(highlight), background);
    }

    void statusLineTakesNoFocusAndPaintsRed() {
        QWidget panel;
        CCustomEditBox status(&panel);
        status.setText("Not found");
        status.resize(200, 24);
        panel.resize(220, 40);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::mouseClick(&status, Qt::LeftButton);
        QTest::mouseDClick(&status, Qt::LeftButton);
        QVERIFY(!status.hasFocus());
        const QImage shot = status.grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() - 2, shot.height() - 2), GetThemeBackgroundColor());
        bool red = false;
        for (int y = 0; y < shot.height() && !red; ++y)
            for (int x = 0; x < 60 && !red; ++x)
                red = shot.pixelColor(x, y).red() > 200 && shot.pixelColor(x, y).green() < 80;
        QVERIFY(red);
    }
};

PV_QTEST_MAIN(EditControlsQTest)
#include "EditControlsQTest.moc"
