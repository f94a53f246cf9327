/*
 * Builds grid thumbnails on a worker thread: Run takes the model, and Loop walks its items from
 * the run's start index, handing each one to the shared decode pool. Each pool job calls
 * MakeAndOffer, which uses MakeThumbnail to read the index's cached bitmap or decode the JPEG,
 * then offers freshly decoded pictures to the host's index. Loop collects the futures strictly
 * from the front, so entries go to the model in item order even when later decodes finish first.
 * RequestStopAndWake clears the model under m_lock and sets m_stop, which both the loop and the
 * pool jobs poll.
 */
#include "organizer/CThumbnailThread.h"

#include "organizer/DecodePool.h"
#include "organizer/FolderEntries.h"
#include "organizer/ThumbnailModel.h"

#include "annotation/CQuillNote.h"
#include "annotation/PathsAndFiles.h"
#include "app/shell/AppResources.h"
#include "index/CFilesDB.h"
#include "platform/CpuSet.h"
#include "platform/Image.h"

#include <QPainter>

#include <deque>
#include <future>
#include <memory>

namespace {

const QImage& FailureBitmap() {
    static const QImage bitmap(QStringLiteral(":/bitmaps/269.png"));
    return bitmap;
}

// Without a caller's note a local one is loaded and thrown away; the file must exist before it is
// read.
bool NoteAnnotated(const std::string& path, CQuillNote* note) {
    CQuillNote local;
    CQuillNote& n = note ? *note : local;
    return IsRegularFile(path) && n.LoadFromFile(path, true) && n.HasAnnotation();
}

// The cached bitmap of a picture, when the index has one: the cache path and the index flags. In a
// folder, a file changed since its row was written is read instead, and its row brought up to date.
bool FindCache(const CThumbnailThread::Job& job, std::string& cachePath, int32_t& indexFlags) {
    // Mode 1 takes the cache path from the image id and reports a hit without checking the file;
    // MakeThumbnail checks it before loading.
    if (job.mode == 1) {
        cachePath = GetThumbCachePath(job.imageId, GetFilesDB().GetDataFolder());
        return true;
    }
    bool fileChanged = false;
    return GetFilesDB().GetThumbnailPath(job.path, cachePath, indexFlags, &fileChanged) > 0 && !fileChanged &&
           IsRegularFile(cachePath);
}

} // namespace

CThumbnailThread::CThumbnailThread(ThumbnailModel* model) : m_model(model) {
    InitAppResources();
}

CThumbnailThread::~CThumbnailThread() {
    // The stop flag and the wake come before Kill, so a loop asleep in the model's wait can see
    // the stop.
    RequestStopAndWake();
    Kill();
}

void CThumbnailThread::RequestStopAndWake() {
    // The model is taken and cleared under the lock, but woken outside it, so Wake never runs
    // while m_lock is held.
    ThumbnailModel* model = nullptr;
    {
        std::lock_guard lock(m_lock);
        model = m_model;
        m_model = nullptr;
        m_stop = true;
    }
    STDThread::RequestStop();
    if (model)
        model->Wake();
}

int CThumbnailThread::Stop() {
    RequestStopAndWake();
    return 0;
}

ThumbnailModel* CThumbnailThread::TakeModel() {
    std::lock_guard lock(m_lock);
    // Null once RequestStopAndWake has run, so a thread started after a stop does nothing.
    return m_model;
}

QImage CThumbnailThread::FitPicture(const platform::Image& picture, int s) {
    const QSize full = picture.SourceSize();
    const QSize fitted = platform::FitIntoBox(full.width(), full.height(), s, s);
    // An empty fitted size (e.g. a picture with no source size) gives a null image.
    if (fitted.isEmpty())
        return {};
    const QImage scaled = picture.Scaled(fitted).Pixels();
    // A picture wider or taller than s is returned at its fitted size with no padding; only
    // pictures that fit inside the square in both directions get the canvas.
    if (scaled.isNull() || full.width() > s || full.height() > s)
        return scaled;
    QImage canvas(s, s, QImage::Format_RGB32);
    canvas.fill(QColor(255, 255, 0));
    QPainter p(&canvas);
    // Centring: a 64x32 scaled picture in a 64 square is drawn at (0, 16).
    p.drawImage((s - scaled.width()) / 2, (s - scaled.height()) / 2, scaled);
    return canvas;
}

CThumbnailThread::Result CThumbnailThread::MakeThumbnail(const Job& job, platform::Image* decoded,
                                                         CQuillNote* note) {
    Result r;
    std::string cachePath;
    int32_t indexFlags = 0;
    // A cache hit also fills indexFlags; on a miss or with fromFile it stays 0.
    const bool useCache = !job.fromFile && FindCache(job, cachePath, indexFlags);
    platform::Image picture;
    bool loaded = false;
    if (useCache)
        loaded = IsRegularFile(cachePath) && picture.Load(cachePath);
    else
        loaded = IsRegularFile(job.path) && picture.LoadJpeg(job.path, {job.size, job.size, 2});
    // On failure the failure bitmap stands in: made stays false, yet the flags carry
    // THUMB_FLAG_MADE whenever that bitmap gave an image.
    if (!loaded) {
        r.thumbnail = FitPicture(platform::Image(FailureBitmap()), job.size);
        r.made = false;
        r.flags = r.thumbnail.isNull() ? 0 : THUMB_FLAG_MADE;
        return r;
    }
    // True when neither of the two bits is set; with indexFlags left at 0 it is true.
    const bool indexSaysAnnotated = (indexFlags & (0x2 | 0x4)) == 0;
    // At size 128 the cached bitmap is used as it stands, without FitPicture.
    if (useCache && job.size == 128) {
        r.thumbnail = picture.Pixels();
        r.annotated = job.mode == 1 ? NoteAnnotated(job.path, nullptr) : indexSaysAnnotated;
    } else {
        r.thumbnail = FitPicture(picture, job.size);
        // The note passed in is filled only on this branch, and only when NoteAnnotated reads the
        // file.
        r.annotated = useCache && job.mode != 1 ? indexSaysAnnotated : NoteAnnotated(job.path, note);
    }
    r.made = !r.thumbnail.isNull();
    r.flags = (r.made ? THUMB_FLAG_MADE : 0) | (r.annotated ? THUMB_FLAG_ANNOTATED : 0);
    // Only decoded pictures are offered to the index by MakeAndOffer.
    r.fromJpeg = !useCache;
    r.sourceWidth = picture.SourceSize().width();
    r.sourceHeight = picture.SourceSize().height();
    // The picture is moved out last, after its source size has been read.
    if (decoded)
        *decoded = std::move(picture);
    return r;
}

int CThumbnailThread::Run() {
    ThumbnailModel* model = TakeModel();
    if (!model)
        return 0;
    m_begun = true;
    Loop(model);
    return 0;
}

void CThumbnailThread::Loop(ThumbnailModel* model) {
    const ThumbnailModel::RunStart run = model->BeginRun();
    if (!run.ok)
        return;
    ThumbnailModelHost* host = model->Host();
    DecodePool& pool = DecodePool::Shared();
    // Decodes run at most this far ahead of the next entry to append: with 4 usable cores, 8 jobs.
    const size_t window = size_t(platform::UsableCores()) * 2;
    // jobs of this run still queued when it ends see the flag and do nothing; the run waits for
    // every one of them, so none outlives what it uses
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::deque<std::pair<int, std::future<Result>>> inFlight;
    // Drain is declared after inFlight, so at every exit from Loop its destructor cancels and
    // waits for the queued jobs before the deque itself is destroyed.
    struct Drain {
        std::shared_ptr<std::atomic<bool>> cancelled;
        std::deque<std::pair<int, std::future<Result>>>& jobs;
        ~Drain() {
            *cancelled = true;
            for (auto& job : jobs)
                job.second.wait();
        }
    } drain{cancelled, inFlight};
    int next = run.start;
    bool finished = false;
    while (!m_stop) {
        while (inFlight.size() < window) {
            OrganizerItem item;
            if (!model->CopyItemToMake(next, item))
                break;
            auto task =
                std::make_shared<std::packaged_task<Result()>>([this, host, item, next, run, cancelled] {
                    if (*cancelled)
                        return Result{};
                    return MakeAndOffer(Job{next, item.path, item.imageId, run.mode, run.size}, host,
                                        run.generation, *cancelled);
                });
            inFlight.emplace_back(next, task->get_future());
            pool.Submit([task] { (*task)(); });
            ++next;
        }
        if (inFlight.empty()) {
            // Only an empty window sleeps; any other result retries CopyItemToMake with the same
            // index.
            const ThumbnailModel::Wait wait = model->WaitForItem(next, run.generation, m_stop);
            if (wait == ThumbnailModel::Wait::End) {
                // A stop that ends the wait is not a finished run, so FinishRun is skipped.
                finished = !m_stop;
                break;
            }
            continue;
        }
        const int index = inFlight.front().first;
        // Blocks on the oldest job only, which keeps appends in item order.
        Result r = inFlight.front().second.get();
        inFlight.pop_front();
        if (m_stop)
            break;
        // A refused append ends the run without FinishRun.
        if (!model->AppendFinished(index, {r.thumbnail, r.flags}, run.generation, r.made))
            break;
        if (host)
            host->ThumbReady(index);
    }
    if (finished)
        model->FinishRun(run.generation);
}

CThumbnailThread::Result CThumbnailThread::MakeAndOffer(const Job& job, ThumbnailModelHost* host,
                                                        uint64_t generation,
                                                        const std::atomic<bool>& cancelled) {
    platform::Image decoded;
    CQuillNote note;
    Result r = MakeThumbnail(job, &decoded, &note);
    // Cached bitmaps, a missing host, a cancelled run or a stop skip the offer; the thumbnail is
    // still returned.
    if (!r.fromJpeg || !host || cancelled || m_stop)
        return r;
    // the index makes its own cached bitmap from the larger decoded picture when there is one
    const platform::Image fitted(r.thumbnail);
    // The decoded picture goes to the index unless the job was at size 128 or nothing was decoded.
    // Then the thumbnail goes if it has pixels, else nothing.
    const platform::Image* forIndex = job.size != 128 && !decoded.IsNull() ? &decoded
                                      : r.thumbnail.isNull()               ? nullptr
                                                                           : &fitted;
    host->AddToIndexIfAllowed(job.path, r.sourceWidth, r.sourceHeight, job.index,
                              r.annotated ? &note : nullptr, forIndex, generation);
    return r;
}
