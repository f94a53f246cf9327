// The worker that decodes a picture for the document: first what the window shows (the part in the
// window at real size, a reduced picture fitted) when the picture is much larger than the window,
// then the full one; failures, an early end, and a load begun before anyone receives it.

#include "app/document/PictureLoad.h"
#include "platform/Image.h"

#include <QFile>
#include <QTest>

#include "support/TestIsolation.h"

namespace {

std::string MakeLoadJpeg(const char* name, int width, int height) {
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
    QImage preview;
    QSize fullSize;
    QRect part;
    std::shared_ptr<PictureLoad::Result> result;

    PictureLoad::PreviewCallback OnPreview() {
        return [this](const QImage& pixels, QSize full, QRect shown) {
            events << "preview";
            preview = pixels;
            fullSize = full;
            part = shown;
        };
    }
    PictureLoad::DoneCallback OnDone() {
        return [this](std::shared_ptr<PictureLoad::Result> r) {
            events << "done";
            result = std::move(r);
        };
    }
    std::unique_ptr<PictureLoad> Start(QObject* receiver, const std::string& path, QSize window,
                                       PictureLoad::Show show = PictureLoad::Show::Fitted) {
        return std::make_unique<PictureLoad>(receiver, path, window, show, OnPreview(), OnDone());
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
        // At real size: the window's part of the picture, when the picture reaches well past it.
        struct PartCase {
            QSize picture, window;
            QRect part;
        };
        const PartCase parts[] = {
            {{6000, 4000}, {1280, 800}, {0, 0, 1280, 800}},
            {{6000, 400}, {1280, 800}, {0, 0, 1280, 400}},
            {{1500, 1000}, {1280, 800}, {}}, // most of the picture shows: decode it whole
            {{300, 200}, {640, 480}, {}},
            {{6000, 4000}, {}, {}},
        };
        for (const PartCase& c : parts)
            QCOMPARE(PictureLoad::FirstPart(c.picture, c.window), c.part);
    }

    // At real size the part in the window comes first, with the very pixels the full picture has
    // there: nothing changes on screen when the full picture takes its place.
    void realSizePartFirstThenTheFullOne() {
        QObject receiver;
        const std::string path = MakeLoadJpeg("part.jpg", 3200, 2400);
        Delivered got;
        auto load = got.Start(&receiver, path, QSize(640, 480), PictureLoad::Show::RealSize);
        QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
        QCOMPARE(got.events, QStringList({"preview", "done"}));
        QCOMPARE(got.part, QRect(0, 0, 640, 480));
        QCOMPARE(got.fullSize, QSize(3200, 2400));
        QVERIFY(got.result->ok);
        QCOMPARE(got.preview, got.result->image.Pixels().copy(got.part));
    }

    // A load begun before there is a window or a receiver, maybe with the size the window will
    // likely have: what it made by the time it is handed over is delivered then, in order, provided
    // it serves the window it is handed to; a preview that would come after the full picture never
    // does.
    void loadBegunEarlyDeliversOnceHandedOver() {
        const std::string path = MakeLoadJpeg("early.jpg", 3200, 2400);
        struct Case {
            const char* name;
            QSize likely;
            PictureLoad::Show show;
            QRect part;
        };
        const Case cases[] = {
            {"no likely window", {}, PictureLoad::Show::RealSize, {0, 0, 640, 480}},
            {"likely window holds the real one", {800, 600}, PictureLoad::Show::RealSize, {0, 0, 800, 600}},
            {"likely window too small", {320, 240}, PictureLoad::Show::RealSize, {0, 0, 640, 480}},
            {"shown fitted after all", {800, 600}, PictureLoad::Show::Fitted, {0, 0, 3200, 2400}},
        };
        for (const Case& c : cases) {
            QObject receiver;
            Delivered got;
            PictureLoad load(path, c.likely);
            if (!c.likely.isEmpty())
                QTRY_VERIFY_WITH_TIMEOUT(load.FirstDecodeBegun(), 20000);
            load.Deliver(&receiver, QSize(640, 480), c.show, got.OnPreview(), got.OnDone());
            QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
            QVERIFY2(got.events == QStringList({"preview", "done"}), c.name);
            QVERIFY2(got.part == c.part, c.name);
            QVERIFY(got.result->ok);
        }
        QObject receiver;
        Delivered got;
        PictureLoad load(path, QSize(800, 600));
        QTRY_VERIFY_WITH_TIMEOUT(load.Finished(), 20000);
        QTest::qWait(50);
        QVERIFY(got.events.isEmpty());
        load.Deliver(&receiver, QSize(640, 480), PictureLoad::Show::RealSize, got.OnPreview(), got.OnDone());
        QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
        QCOMPARE(got.events, QStringList({"done"}));
        QVERIFY(got.result->ok);
    }

    void reducedPictureFirstThenTheFullOne() {
        QObject receiver;
        const std::string path = MakeLoadJpeg("large.jpg", 3200, 2400);
        Delivered got;
        auto load = got.Start(&receiver, path, QSize(640, 480));
        QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
        QVERIFY(load->Finished());
        QCOMPARE(got.events, QStringList({"preview", "done"}));
        // A DCT scale that still covers the window, well below the full size.
        QVERIFY(got.preview.width() >= 640 && got.preview.height() >= 480);
        QVERIFY(got.preview.width() <= 1600);
        QCOMPARE(got.fullSize, QSize(3200, 2400));
        QCOMPARE(got.part, QRect(0, 0, 3200, 2400));
        QVERIFY(got.result->ok);
        QCOMPARE(got.result->image.Size(), QSize(3200, 2400));
    }

    void smallPictureComesWhole() {
        QObject receiver;
        Delivered got;
        auto load = got.Start(&receiver, MakeLoadJpeg("small.jpg", 300, 200), QSize(640, 480));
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
        const std::string path = MakeLoadJpeg("dropped.jpg", 3200, 2400);
        Delivered got;
        {
            QObject receiver;
            got.Start(&receiver, path, QSize(640, 480)).reset(); // joins its threads
            // what they posted is queued by now and runs here
            QCoreApplication::sendPostedEvents();
        }
        QCoreApplication::sendPostedEvents();
        QVERIFY(got.events.isEmpty());
    }
};

PV_QTEST_MAIN(PictureLoadQTest)
#include "PictureLoadQTest.moc"
