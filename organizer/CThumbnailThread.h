#pragma once

#include "annotation/STDThread.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CQuillNote;
class ThumbnailModel;
class ThumbnailModelHost;
namespace platform {
class Image;
}

// Makes the grid's thumbnails: walks the item list from the model's start index, takes each
// picture from the index's cached bitmap when there is one (in a folder: and the file still has the
// size and date of its row), else decodes its JPEG and offers it to the index, marks annotated
// pictures, and appends one entry per item in item order, posting WM_THUMB_READY for each. Decodes
// run on a pool of all cores a bounded window ahead; the entries still go in strictly in order.
// While a listing or search still runs it sleeps on the model's condition variable.
class CThumbnailThread : public STDThread {
public:
    explicit CThumbnailThread(ThumbnailModel* model);
    ~CThumbnailThread() override;

    // Sets the stop flag, forgets the model and wakes the thread; returns at once.
    void RequestStopAndWake();
    int Stop() override;
    int Run() override;
    bool Begun() const { return m_begun; }

    // One item's work, as the pool does it; public for tests.
    struct Job {
        int index = 0;
        std::string path;
        int32_t imageId = 0;
        int mode = 0;
        int size = 64;
        bool fromFile = false; // skip the index's cached bitmap
    };
    struct Result {
        QImage thumbnail; // null when neither picture nor failure bitmap gave one
        uint32_t flags = 0;
        bool made = false;
        bool fromJpeg = false;
        int sourceWidth = 0;
        int sourceHeight = 0;
        bool annotated = false;
    };
    // decoded receives the picture and note the annotation, when the JPEG was read (either may be null).
    static Result MakeThumbnail(const Job& job, platform::Image* decoded, CQuillNote* note);
    // Fits a picture into S x S: larger ones are reduced to their fitted size, smaller ones enlarged
    // to it and centred on a yellow square.
    static QImage FitPicture(const platform::Image& picture, int size);

private:
    ThumbnailModel* TakeModel();
    void Loop(ThumbnailModel* model);
    // One item on a pool thread: the thumbnail, and a picture read from its JPEG offered to the index.
    Result MakeAndOffer(const Job& job, ThumbnailModelHost* host, uint64_t generation,
                        const std::atomic<bool>& cancelled);

    std::mutex m_lock; // guards m_model
    ThumbnailModel* m_model;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_begun{false};
};
