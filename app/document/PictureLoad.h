#pragma once

#include "annotation/CQuillNote.h"
#include "app/document/PictureOpenCheck.h"
#include "platform/FileIdentity.h"
#include "platform/Image.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QObject;

// One picture read and decoded on a worker thread for the document, so that the window stays
// responsive meanwhile. While the full picture decodes, a second decode gets what the window shows
// first: at real size the part of the picture in the window (its top-left corner) at full
// sharpness; fitted, the picture reduced to the window's size. Then the full picture with its note.
//
// The callbacks run on the receiver's thread as queued calls, never on the worker. The receiver must
// outlive the load. Destroying the load stops and joins the worker; a call already queued is still
// delivered unless the receiver is gone, so receivers tell a stale result apart themselves.
class PictureLoad {
public:
    struct Result {
        bool ok = false;
        platform::Image image;
        CQuillNote note;
        // The file that was read.
        platform::FileIdentity identity;
        // Why it failed (when not ok and not stopped).
        OpenCheck problem;
    };
    // How the window will show the picture, which decides the first decode.
    enum class Show { RealSize, Fitted };
    // preview: the pixels of `part` of the picture (the whole picture reduced, or a part at full
    // size); fullSize: the size the full picture will have.
    using PreviewCallback = std::function<void(QImage preview, QSize fullSize, QRect part)>;
    using DoneCallback = std::function<void(std::shared_ptr<Result> result)>;

    // window: the area the picture will show in (empty: nothing before the full picture).
    PictureLoad(QObject* receiver, std::string path, QSize window, Show show, PreviewCallback preview,
                DoneCallback done);
    // Starts reading and decoding before there is a window or anyone to tell; with the size the
    // window will likely have, what it shows at real size decodes right away as well.
    // beforeWhole runs on the worker once the picture's size is known and the first decode may have
    // begun, just before the full decode (tests hold the worker there to decide what comes first).
    PictureLoad(std::string path, QSize likelyWindow, std::function<void()> beforeWhole = {});
    ~PictureLoad();
    PictureLoad(const PictureLoad&) = delete;
    PictureLoad& operator=(const PictureLoad&) = delete;

    // Names the window and the receiver: the first decode starts (unless the full picture is there
    // already, or one begun for the likely window serves), and results go to receiver from now on;
    // those ready are queued at once, in order.
    void Deliver(QObject* receiver, QSize window, Show show, PreviewCallback preview, DoneCallback done);

    // Asks the worker to end at its next step; no further callback is queued after it notices.
    void Stop() { m_stop = true; }
    // The worker has queued its last callback (or stopped).
    bool Finished() const { return m_finished; }
    const std::string& Path() const { return m_path; }
    // What the window shows first is decoding, or decoded.
    bool FirstDecodeBegun();

    // The DCT hint of the reduced decode of a width x height picture for the window, or a zero box
    // when the picture is not much larger than the window (at least twice as wide or high).
    static platform::JpegDecodeHint PreviewHint(QSize picture, QSize window);
    // The part a window shows of a picture at real size, when decoding it first is worth it (the
    // picture reaches past the window by at least as much as the window holds); else empty.
    static QRect FirstPart(QSize picture, QSize window);

    // The picture named at start-up begins decoding before the window exists: the document takes
    // the load with its first open (TakeEarly; of no use when it opens another file), or it is
    // dropped at exit (DropEarly).
    static void StartEarly(const std::string& path, QSize likelyWindow);
    static std::unique_ptr<PictureLoad> TakeEarly();
    static void DropEarly();

private:
    void Run();
    void StartFirstDecode();
    void DecodeFirst(QRect part, platform::JpegDecodeHint hint, unsigned generation);
    void PostPreview();
    void PostResult();

    std::string m_path;
    std::function<void()> m_beforeWhole;
    // The file's bytes, read once by the worker before m_size is set; both decodes read them.
    std::string m_bytes;
    // The rest is guarded by m_lock.
    std::mutex m_lock;
    QObject* m_receiver = nullptr;
    PreviewCallback m_previewCallback;
    DoneCallback m_doneCallback;
    QSize m_size;
    QSize m_window;
    Show m_show = Show::RealSize;
    // The first decode under way or done: for which view, of which part; a new generation drops
    // what an older one makes.
    bool m_firstStarted = false;
    Show m_firstShow = Show::RealSize;
    QRect m_firstPart;
    unsigned m_firstGeneration = 0;
    std::vector<std::thread> m_firstThreads;
    // What was made and not handed to a receiver yet.
    struct Preview {
        QImage pixels;
        QSize fullSize;
        QRect part;
    };
    std::optional<Preview> m_preview;
    std::shared_ptr<Result> m_result;
    bool m_wholeDecoded = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
