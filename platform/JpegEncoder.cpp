/*
 * Compresses RGB32 rows into JPEG through libjpeg and passes the compressed bytes to a
 * caller-given sink in pieces of up to 64 KB. A JpegEncoder needs Start, then WriteRows until
 * every row is given, then Finish; a failed or out-of-order call sets a sticky failure that makes
 * every later call return false. Each libjpeg call runs in a Protected* function whose setjmp
 * catches libjpeg's error exit, and a sink refusal leaves by the same route. SaveJpegInBands lets
 * the caller's thread paint bands while a writer thread encodes them into an AtomicFile, passing
 * three buffers back and forth through a locked queue.
 */
#include "platform/JpegEncoder.h"

#include "platform/AtomicFile.h"
#include "platform/JpegErrorManager.h"
#include "platform/OpaquePixels.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <jerror.h>

namespace platform {

// The destination callbacks reach this through cinfo.client_data, so it must stay at one address
// while libjpeg runs.
struct JpegEncoder::State {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    jpeg_destination_mgr dest;
    Sink sink;
    bool created = false;
    bool failed = false;
    // What the compressor fills before the sink takes it.
    unsigned char chunk[64 * 1024];
};

namespace {

using State = JpegEncoder::State;

State* StateOf(j_compress_ptr cinfo) {
    return static_cast<State*>(cinfo->client_data);
}

// Run by libjpeg at start and again after each handed-on chunk, so the whole chunk is free each
// time.
void DestInit(j_compress_ptr cinfo) {
    State* s = StateOf(cinfo);
    s->dest.next_output_byte = s->chunk;
    s->dest.free_in_buffer = sizeof s->chunk;
}

// Hands a piece to the sink; a refusal ends the encoding through libjpeg's error exit.
void Hand(j_compress_ptr cinfo, std::size_t size) {
    State* s = StateOf(cinfo);
    // A zero size skips the sink, as at termination right after a full chunk. ERREXIT longjmps
    // into whichever Protected* function is running.
    if (size > 0 && !s->sink(reinterpret_cast<const char*>(s->chunk), size)) {
        s->err.error = ImageError::WriteFailed;
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// Returning TRUE tells libjpeg the chunk was emptied and it may go on writing.
boolean DestFull(j_compress_ptr cinfo) {
    Hand(cinfo, sizeof StateOf(cinfo)->chunk);
    DestInit(cinfo);
    return TRUE;
}

// Hands on only the used part: with 1000 bytes still free, 65536 − 1000 = 64536 bytes.
void DestTerm(j_compress_ptr cinfo) {
    State* s = StateOf(cinfo);
    Hand(cinfo, sizeof s->chunk - s->dest.free_in_buffer);
}

// libjpeg takes sampling factors from 1 to 4.
bool ValidSampling(QSize sampling) {
    return sampling.width() >= 1 && sampling.width() <= 4 && sampling.height() >= 1 && sampling.height() <= 4;
}

// created is set right after creation so the destructor frees the compressor even if a later step
// fails. in_color_space is set before jpeg_set_defaults, which picks the output colour space and
// component count from it.
bool ProtectedStart(State* s, int width, int height, const JpegFormat* format) {
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_compress(&s->cinfo);
    s->created = true;
    s->cinfo.client_data = s;
    s->dest.init_destination = DestInit;
    s->dest.empty_output_buffer = DestFull;
    s->dest.term_destination = DestTerm;
    s->cinfo.dest = &s->dest;
    s->cinfo.image_width = JDIMENSION(width);
    s->cinfo.image_height = JDIMENSION(height);
    s->cinfo.input_components = 4;
    s->cinfo.in_color_space = kJpegRgb32Space;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, qBound(1, format->quality, 100), TRUE);
    // Luma takes the requested factors and both chroma planes 1, so (2, 1) yields 4:2:2; invalid
    // sampling keeps libjpeg's defaults.
    if (ValidSampling(format->chromaSampling) && s->cinfo.num_components == 3) {
        s->cinfo.comp_info[0].h_samp_factor = format->chromaSampling.width();
        s->cinfo.comp_info[0].v_samp_factor = format->chromaSampling.height();
        for (int c = 1; c < 3; ++c)
            s->cinfo.comp_info[c].h_samp_factor = s->cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&s->cinfo, TRUE);
    // The profile is written after jpeg_start_compress and before any scanline, the only point
    // where libjpeg accepts extra markers.
    if (!format->iccProfile.empty())
        jpeg_write_icc_profile(&s->cinfo, reinterpret_cast<const JOCTET*>(format->iccProfile.data()),
                               static_cast<unsigned>(format->iccProfile.size()));
    return true;
}

bool ProtectedWrite(State* s, const unsigned char* bits, std::size_t stride, int rows) {
    if (setjmp(s->err.jump))
        return false;
    for (int y = 0; y < rows; ++y) {
        // libjpeg's row type is non-const but compression only reads it.
        JSAMPROW row = const_cast<unsigned char*>(bits + std::size_t(y) * stride);
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    return true;
}

bool ProtectedFinish(State* s) {
    if (setjmp(s->err.jump))
        return false;
    jpeg_finish_compress(&s->cinfo);
    return true;
}

} // namespace

// The error manager is in place before any libjpeg call, as jpeg_create_compress already reports
// through cinfo.err.
JpegEncoder::JpegEncoder(Sink sink) : m_state(std::make_unique<State>()) {
    InstallJpegErrorManager(m_state->err);
    m_state->cinfo.err = &m_state->err.pub;
    m_state->sink = std::move(sink);
}

JpegEncoder::~JpegEncoder() {
    if (m_state->created)
        jpeg_destroy_compress(&m_state->cinfo);
}

// A failure with no recorded cause is reported as WriteFailed.
ImageError JpegEncoder::LastError() const {
    return m_state->failed ? (m_state->err.error == ImageError::None ? ImageError::WriteFailed : m_state->err.error)
                           : ImageError::None;
}

bool JpegEncoder::Start(int width, int height, const JpegFormat& format) {
    State* s = m_state.get();
    // A second Start fails because created is already set; an empty sink fails too. The assignment
    // inside the return sets the failure and returns false.
    if (s->failed || s->created || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION ||
        height > JPEG_MAX_DIMENSION || !s->sink)
        return !(s->failed = true);
    s->failed = !ProtectedStart(s, width, height, &format);
    return !s->failed;
}

bool JpegEncoder::WriteRows(const QImage& rows) {
    State* s = m_state.get();
    // Rows may arrive in any number of calls, but each must be exactly the image width and the
    // total may not pass the image height.
    if (s->failed || !s->created || rows.width() != int(s->cinfo.image_width) ||
        s->cinfo.next_scanline + JDIMENSION(rows.height()) > s->cinfo.image_height)
        return !(s->failed = true);
    const QImage opaque = rows.format() == QImage::Format_RGB32 ? rows : OpaqueRgb32(rows);
    s->failed = !ProtectedWrite(s, opaque.constBits(), std::size_t(opaque.bytesPerLine()), opaque.height());
    return !s->failed;
}

bool JpegEncoder::Finish() {
    State* s = m_state.get();
    // Finish succeeds only once every row has been written.
    if (s->failed || !s->created || s->cinfo.next_scanline != s->cinfo.image_height)
        return !(s->failed = true);
    s->failed = !ProtectedFinish(s);
    return !s->failed;
}

// ---- painting and encoding side by side ------------------------------------------------------------

namespace {

// Band buffers in turn: one being painted, one being encoded, one waiting between them.
constexpr int kBandBuffers = 3;

// A painted band on its way to the writer.
struct PaintedBand {
    int buffer;
    const uchar* bits;
    qsizetype stride;
    int rows;
};

// free is used as a stack, ready as a queue in painting order. paintingOver lets the writer leave
// once ready is drained, everyBandPainted decides whether it finishes the file, and writeFailed
// stops the painter.
struct BandQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> free;   // buffers the painter may take
    std::deque<PaintedBand> ready; // for the writer, in order
    bool paintingOver = false;
    bool everyBandPainted = false;
    bool writeFailed = false;
};

} // namespace

// Example: height 10 with 4-row bands gives 4, 4, 2; a bandRows of 0 or less gives no bands.
std::vector<int> EvenBands(int height, int bandRows) {
    std::vector<int> bands;
    for (int top = 0; bandRows > 0 && top < height; top += bandRows)
        bands.push_back(std::min(bandRows, height - top));
    return bands;
}

bool SaveJpegInBands(const std::string& path, QSize size, const JpegFormat& format,
                     const std::vector<int>& bandHeights, const JpegBandPainter& paint) {
    const int width = size.width(), height = size.height();
    long long total = 0;
    for (int rows : bandHeights) {
        if (rows < 1)
            return false;
        total += rows;
    }
    // The band heights must each be at least 1 and add up to the picture height.
    if (size.isEmpty() || total != height || !paint)
        return false;
    // Only the painter touches these, each grown to the tallest band it held so far; the writer
    // reads a band through its own QImage over the raw memory, so no QImage is shared.
    std::vector<QImage> buffers(kBandBuffers);

    BandQueue queue;
    // Pushed in reverse so the painter, taking from the back, starts with buffer 0.
    for (int i = kBandBuffers - 1; i >= 0; --i)
        queue.free.push_back(i);
    bool saved = false;
    std::thread writer([&] {
        AtomicFile file(path);
        JpegEncoder encoder([&file](const char* data, std::size_t n) { return file.Write(data, n); });
        // After a failed open or start the writer still drains the queue and returns buffers, so
        // neither thread waits for ever.
        bool good = file.Open() && encoder.Start(width, height, format);
        if (!good) {
            const std::lock_guard<std::mutex> hold(queue.lock);
            queue.writeFailed = true;
            queue.changed.notify_all();
        }
        for (;;) {
            PaintedBand band{};
            {
                std::unique_lock<std::mutex> hold(queue.lock);
                // The loop ends only when ready is empty, so bands queued before painting ended
                // are still encoded.
                queue.changed.wait(hold, [&] { return !queue.ready.empty() || queue.paintingOver; });
                if (queue.ready.empty())
                    break;
                band = queue.ready.front();
                queue.ready.pop_front();
            }
            if (good)
                good = encoder.WriteRows(QImage(band.bits, width, band.rows, band.stride, QImage::Format_RGB32));
            const std::lock_guard<std::mutex> hold(queue.lock);
            queue.free.push_back(band.buffer);
            queue.writeFailed = queue.writeFailed || !good;
            queue.changed.notify_all();
        }
        bool complete = false;
        {
            const std::lock_guard<std::mutex> hold(queue.lock);
            complete = queue.everyBandPainted;
        }
        // The file is committed only if every band was painted, every write worked and the encoder
        // finished; otherwise the AtomicFile is left uncommitted.
        saved = good && complete && encoder.Finish() && file.Commit();
    });

    bool painted = true;
    try {
        int top = 0;
        for (const int rows : bandHeights) {
            int index = 0;
            {
                std::unique_lock<std::mutex> hold(queue.lock);
                // Blocks while all three buffers are being painted, queued or encoded.
                queue.changed.wait(hold, [&] { return !queue.free.empty() || queue.writeFailed; });
                if (queue.writeFailed) {
                    painted = false;
                    break;
                }
                index = queue.free.back();
                queue.free.pop_back();
            }
            QImage& buffer = buffers[index];
            // A buffer is replaced only when too short; a taller one is kept and the band view
            // covers its first rows.
            if (buffer.height() < rows)
                buffer = QImage(width, rows, QImage::Format_RGB32);
            painted = !buffer.isNull();
            if (painted) {
                QImage band(buffer.bits(), width, rows, buffer.bytesPerLine(), QImage::Format_RGB32);
                painted = paint(band, top);
            }
            top += rows;
            const std::lock_guard<std::mutex> hold(queue.lock);
            if (painted)
                queue.ready.push_back({index, buffer.constBits(), buffer.bytesPerLine(), rows});
            else
                queue.free.push_back(index);
            queue.changed.notify_all();
            if (!painted)
                break;
        }
    } catch (...) {
        painted = false;
    }
    {
        // Set after the painting loop however it ended; saved is read only after join, so no lock
        // is needed for it.
        const std::lock_guard<std::mutex> hold(queue.lock);
        queue.paintingOver = true;
        queue.everyBandPainted = painted;
        queue.changed.notify_all();
    }
    writer.join();
    return saved;
}

} // namespace platform
