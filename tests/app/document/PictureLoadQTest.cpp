// The worker that decodes a picture for the document: first what the window shows (the part in the
// window at real size, a reduced picture fitted) when the picture is much larger than the window,
// then the full one; failures, an early end, and a load begun before anyone receives it.

#include "app/document/PictureLoad.h"
#include "platform/Image.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <condition_variable>
#include <mutex>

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

// A load whose worker waits just before its full decode until Release(), so that the test decides
// whether the first decode or the full one ends first. Going, it lets the worker on before joining it.
struct HeldLoad {
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
    PictureLoad load;

    HeldLoad(const std::string& path, QSize likelyWindow)
        : load(path, likelyWindow, [this] {
              std::unique_lock<std::mutex> guard(lock);
              reached = true;
              changed.wait(guard, [this] { return released; });
          }) {}
    ~HeldLoad() { Release(); }
    HeldLoad(const HeldLoad&) = delete;
    HeldLoad& operator=(const HeldLoad&) = delete;

    // The worker knows the picture's size and waits before the full decode.
    bool Reached() {
        std::lock_guard<std::mutex> guard(lock);
        return reached;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        changed.notify_all();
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
        HeldLoad held(path, QSize());
        held.load.Deliver(&receiver, QSize(640, 480), PictureLoad::Show::RealSize, got.OnPreview(), got.OnDone());
        QTRY_VERIFY_WITH_TIMEOUT(!got.events.isEmpty(), 20000);
        held.Release();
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
    void loadBegunEarlyDeliversOnceHandedOver_data() {
        QTest::addColumn<QSize>("likely");
        QTest::addColumn<int>("show");
        QTest::addColumn<bool>("wholeFirst");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QRect>("part");
        const int realSize = int(PictureLoad::Show::RealSize);
        const int fitted = int(PictureLoad::Show::Fitted);
        const QStringList both{"preview", "done"};
        const QStringList whole{"done"};
        // handed over while the full picture still decodes
        QTest::newRow("no likely window") << QSize() << realSize << false << both << QRect(0, 0, 640, 480);
        QTest::newRow("likely window holds the real one")
            << QSize(800, 600) << realSize << false << both << QRect(0, 0, 800, 600);
        QTest::newRow("likely window too small")
            << QSize(320, 240) << realSize << false << both << QRect(0, 0, 640, 480);
        QTest::newRow("shown fitted after all")
            << QSize(800, 600) << fitted << false << both << QRect(0, 0, 3200, 2400);
        // handed over once the full picture is there: a preview would come late
        QTest::newRow("whole first, no likely window") << QSize() << realSize << true << whole << QRect();
        QTest::newRow("whole first, likely window holds the real one")
            << QSize(800, 600) << realSize << true << whole << QRect();
        QTest::newRow("whole first, shown fitted") << QSize(800, 600) << fitted << true << whole << QRect();
    }

    void loadBegunEarlyDeliversOnceHandedOver() {
        QFETCH(QSize, likely);
        QFETCH(int, show);
        QFETCH(bool, wholeFirst);
        QFETCH(QStringList, events);
        QFETCH(QRect, part);
        const std::string path = MakeLoadJpeg("early.jpg", 3200, 2400);
        QObject receiver;
        Delivered got;
        HeldLoad held(path, likely);
        QTRY_VERIFY_WITH_TIMEOUT(held.Reached(), 20000);
        QCOMPARE(held.load.FirstDecodeBegun(), !likely.isEmpty());
        if (wholeFirst) {
            held.Release();
            QTRY_VERIFY_WITH_TIMEOUT(held.load.Finished(), 20000);
        }
        held.load.Deliver(&receiver, QSize(640, 480), PictureLoad::Show(show), got.OnPreview(), got.OnDone());
        if (!wholeFirst) {
            QTRY_VERIFY_WITH_TIMEOUT(!got.events.isEmpty(), 20000);
            QCOMPARE(got.events, QStringList({"preview"}));
            held.Release();
        }
        QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
        QCOMPARE(got.events, events);
        QCOMPARE(got.part, part);
        QVERIFY(got.result->ok);
    }

    void reducedPictureFirstThenTheFullOne() {
        QObject receiver;
        const std::string path = MakeLoadJpeg("large.jpg", 3200, 2400);
        Delivered got;
        HeldLoad held(path, QSize());
        held.load.Deliver(&receiver, QSize(640, 480), PictureLoad::Show::Fitted, got.OnPreview(), got.OnDone());
        QTRY_VERIFY_WITH_TIMEOUT(!got.events.isEmpty(), 20000);
        held.Release();
        QTRY_VERIFY_WITH_TIMEOUT(got.result, 20000);
        QVERIFY(held.load.Finished());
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

    // A dropped load queues nothing more, and a call it queued before is not delivered once its
    // receiver is gone, which may be right after the load.
    void droppedLoadDeliversNothing() {
        const std::string path = MakeLoadJpeg("dropped.jpg", 3200, 2400);
        {
            QObject receiver;
            Delivered got;
            auto held = std::make_unique<HeldLoad>(path, QSize());
            held->load.Deliver(&receiver, QSize(640, 480), PictureLoad::Show::Fitted, got.OnPreview(),
                               got.OnDone());
            QTRY_VERIFY_WITH_TIMEOUT(!got.events.isEmpty(), 20000);
            // dropped while the full picture waits to decode
            held->load.Stop();
            held.reset();
            QCoreApplication::sendPostedEvents();
            QCOMPARE(got.events, QStringList({"preview"}));
        }
        Delivered got;
        {
            QObject receiver;
            got.Start(&receiver, path, QSize(640, 480)).reset();
        }
        QCoreApplication::sendPostedEvents();
        QVERIFY(got.events.isEmpty());
    }
};

PV_QTEST_MAIN(PictureLoadQTest)
#include "PictureLoadQTest.moc"
