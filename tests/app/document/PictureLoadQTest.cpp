// The worker that decodes a picture for the document: a reduced picture first when the picture is
// much larger than the window, then the full one; failures and an early end.

#include "app/document/PictureLoad.h"
#include "platform/Image.h"

#include <QFile>
#include <QTest>

#include "support/TestIsolation.h"

namespace {

std::string MakeJpeg(const char* name, int width, int height) {
    const std::string path = pvtest::MakeScratchDir("load") + "/" + name;
    QImage pixels(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
    platform::Image(pixels).SaveJpeg(path, 85);
    return path;
}

// What a load delivered, in order.
struct Delivered {
    QStringList events;
    QSize previewSize;
    QSize fullSize;
    std::shared_ptr<PictureLoad::Result> result;

    std::unique_ptr<PictureLoad> Start(QObject* receiver, const std::string& path, QSize window) {
        return std::make_unique<PictureLoad>(
            receiver, path, window,
            [this](const QImage& preview, QSize full) {
                events << "preview";
                previewSize = preview.size();
                fullSize = full;
            },
            [this](std::shared_ptr<PictureLoad::Result> r) {
                events << "done";
                result = std::move(r);
            });
    }
};

} // namespace

class PictureLoadQTest : public QObject {
    Q_OBJECT

private slots:
    void previewOnlyForPicturesMuchLargerThanTheWindow() {
        struct Case {
            QSize picture, window;
            bool preview;
        };
        const Case cases[] = {
            {{3200, 2400}, {640, 480}, true},
            {{3200, 2400}, {1700, 1300}, false}, // less than twice the window
            {{300, 200}, {640, 480}, false},
            {{3200, 2400}, {}, false}, // no window yet
            {{}, {640, 480}, false},
        };
        for (const Case& c : cases) {
            const platform::JpegDecodeHint hint = PictureLoad::PreviewHint(c.picture, c.window);
            QCOMPARE(hint.boxWidth > 0, c.preview);
            if (c.preview)
                QCOMPARE(QSize(hint.boxWidth, hint.boxHeight), c.window);
        }
    }

    void reducedPictureFirstThenTheFullOne() {
        QObject receiver;
        const std::string path = MakeJpeg("large.jpg", 3200, 2400);
        Delivered got;
        auto load = got.Start(&receiver, path, QSize(640, 480));
        QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
        QVERIFY(load->Finished());
        QCOMPARE(got.events, QStringList({"preview", "done"}));
        // A DCT scale that still covers the window, well below the full size.
        QVERIFY(got.previewSize.width() >= 640 && got.previewSize.height() >= 480);
        QVERIFY(got.previewSize.width() <= 1600);
        QCOMPARE(got.fullSize, QSize(3200, 2400));
        QVERIFY(got.result->ok);
        QCOMPARE(got.result->image.Size(), QSize(3200, 2400));
    }

    void smallPictureComesWhole() {
        QObject receiver;
        Delivered got;
        auto load = got.Start(&receiver, MakeJpeg("small.jpg", 300, 200), QSize(640, 480));
        QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
        QCOMPARE(got.events, QStringList({"done"}));
        QVERIFY(got.result->ok);
        QCOMPARE(got.result->image.Size(), QSize(300, 200));
    }

    void unreadablePicturesEndWithAFailure() {
        const std::string dir = pvtest::MakeScratchDir("bad");
        QFile broken(QString::fromStdString(dir + "/broken.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray("\xFF\xD8\xFF\xE0 no picture here", 20));
        broken.close();
        for (const std::string& path : {dir + "/broken.jpg", dir + "/missing.jpg", dir}) {
            QObject receiver;
            Delivered got;
            auto load = got.Start(&receiver, path, QSize(640, 480));
            QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
            QCOMPARE(got.events, QStringList({"done"}));
            QVERIFY2(!got.result->ok, path.c_str());
        }
    }

    // A load dropped at once delivers nothing, and its receiver may go right after it.
    void droppedLoadDeliversNothing() {
        const std::string path = MakeJpeg("dropped.jpg", 3200, 2400);
        Delivered got;
        {
            QObject receiver;
            got.Start(&receiver, path, QSize(640, 480)).reset();
            QTest::qWait(200);
        }
        QTest::qWait(100);
        QVERIFY(got.events.isEmpty());
    }
};

PV_QTEST_MAIN(PictureLoadQTest)
#include "PictureLoadQTest.moc"
