#pragma once

#include "annotation/CQuillNote.h"
#include "app/document/PictureOpenCheck.h"
#include "platform/Image.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QObject;

// One picture read and decoded on a worker thread for the document, so that the window stays
// responsive meanwhile. When the picture is much larger than the window, a reduced decode at the
// window's size comes first; then the full picture with its note.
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
        // Why it failed (when not ok and not stopped).
        OpenCheck problem;
    };
    // preview: the reduced picture; fullSize: the size the full picture will have.
    using PreviewCallback = std::function<void(QImage preview, QSize fullSize)>;
    using DoneCallback = std::function<void(std::shared_ptr<Result> result)>;

    // window: the area the picture will show in (empty: no reduced decode).
    PictureLoad(QObject* receiver, std::string path, QSize window, PreviewCallback preview,
                DoneCallback done);
    ~PictureLoad();
    PictureLoad(const PictureLoad&) = delete;
    PictureLoad& operator=(const PictureLoad&) = delete;

    // Asks the worker to end at its next step; no further callback is queued after it notices.
    void Stop() { m_stop = true; }
    // The worker has queued its last callback (or stopped).
    bool Finished() const { return m_finished; }

    // The DCT hint of the reduced decode of a width x height picture for the window, or a zero box
    // when the picture is not much larger than the window (at least twice as wide or high).
    static platform::JpegDecodeHint PreviewHint(QSize picture, QSize window);

private:
    void Run();

    QObject* m_receiver;
    std::string m_path;
    QSize m_window;
    PreviewCallback m_preview;
    DoneCallback m_done;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
