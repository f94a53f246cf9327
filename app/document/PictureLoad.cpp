#include "app/document/PictureLoad.h"

#include "platform/AtomicFile.h"
#include "platform/ThreadHandover.h"

#include <QObject>

#include <sys/stat.h>
#include <utility>

namespace {

std::mutex g_earlyLock;
std::unique_ptr<PictureLoad> g_early;

} // namespace

PictureLoad::PictureLoad(QObject* receiver, std::string path, QSize window, Show show,
                         PreviewCallback preview, DoneCallback done)
    : PictureLoad(std::move(path), QSize()) {
    Deliver(receiver, window, show, std::move(preview), std::move(done));
}

PictureLoad::PictureLoad(std::string path, QSize likelyWindow, std::function<void()> beforeWhole)
    : m_path(std::move(path)), m_beforeWhole(std::move(beforeWhole)), m_window(likelyWindow) {
    m_thread = std::thread([this] { Run(); });
}

PictureLoad::~PictureLoad() {
    Stop();
    if (m_thread.joinable())
        m_thread.join();
    for (std::thread& first : m_firstThreads)
        if (first.joinable())
            first.join();
}

void PictureLoad::Deliver(QObject* receiver, QSize window, Show show, PreviewCallback preview,
                          DoneCallback done) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_receiver = receiver;
    m_previewCallback = std::move(preview);
    m_doneCallback = std::move(done);
    // A first decode begun for the likely window serves if it is a part at real size that holds
    // what this window shows; otherwise it is dropped for one that fits.
    const bool serves =
        m_firstStarted && show == Show::RealSize && m_firstShow == Show::RealSize &&
        (FirstPart(m_size, window).isEmpty() || m_firstPart.contains(FirstPart(m_size, window)));
    m_window = window;
    m_show = show;
    if (m_firstStarted && !serves) {
        ++m_firstGeneration;
        m_firstStarted = false;
        m_preview.reset();
    }
    StartFirstDecode();
    if (!m_receiver)
        return;
    if (m_preview && !m_result)
        PostPreview();
    if (m_result)
        PostResult();
}

bool PictureLoad::FirstDecodeBegun() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_firstStarted;
}

// With m_lock held: once both the picture's size and the window are known, and only while the full
// decode still runs, the first decode starts beside it.
void PictureLoad::StartFirstDecode() {
    if (m_size.isEmpty() || m_window.isEmpty() || m_wholeDecoded || m_stop || m_firstStarted)
        return;
    QRect part;
    platform::JpegDecodeHint hint;
    if (m_show == Show::RealSize) {
        part = FirstPart(m_size, m_window);
    } else {
        hint = PreviewHint(m_size, m_window);
        if (hint.boxWidth > 0)
            part = QRect(QPoint(0, 0), m_size);
    }
    if (part.isEmpty())
        return;
    m_firstStarted = true;
    m_firstShow = m_show;
    m_firstPart = part;
    m_firstThreads.emplace_back(
        [this, part, hint, generation = m_firstGeneration] { DecodeFirst(part, hint, generation); });
}

// With m_lock held.
void PictureLoad::PostPreview() {
    if (m_previewCallback)
        platform::PostTo(m_receiver,
                         [fn = m_previewCallback, p = *m_preview] { fn(p.pixels, p.fullSize, p.part); });
    m_preview.reset();
}

// With m_lock held.
void PictureLoad::PostResult() {
    if (m_doneCallback)
        platform::PostTo(m_receiver, [fn = m_doneCallback, r = m_result] { fn(r); });
    m_result.reset();
}

platform::JpegDecodeHint PictureLoad::PreviewHint(QSize picture, QSize window) {
    if (picture.isEmpty() || window.isEmpty())
        return {};
    const QSize fitted =
        platform::FitIntoBox(picture.width(), picture.height(), window.width(), window.height());
    // Half the side or less is a quarter of the pixels: worth a decode of its own.
    if (platform::JpegScaleEighths(picture.width(), picture.height(), fitted) > 4)
        return {};
    return platform::JpegDecodeHint{window.width(), window.height(), 1};
}

QRect PictureLoad::FirstPart(QSize picture, QSize window) {
    if (picture.isEmpty() || window.isEmpty())
        return {};
    const QRect part = QRect(QPoint(0, 0), window).intersected(QRect(QPoint(0, 0), picture));
    if (qint64(part.width()) * part.height() * 2 > qint64(picture.width()) * picture.height())
        return {};
    return part;
}

// What the window shows is ready long before the full picture: at real size the part in the window
// at full size, fitted a reduced decode.
void PictureLoad::DecodeFirst(QRect part, platform::JpegDecodeHint hint, unsigned generation) {
    platform::Image first;
    const bool ok =
        hint.boxWidth > 0 ? first.LoadJpegData(m_bytes, hint) : first.LoadJpegRegion(m_bytes, part);
    std::lock_guard<std::mutex> guard(m_lock);
    // Once the full picture is there a preview would come late; one for another window is of no use.
    if (!ok || m_stop || m_wholeDecoded || generation != m_firstGeneration)
        return;
    m_preview = Preview{first.Pixels(), m_size, part};
    if (m_receiver)
        PostPreview();
}

void PictureLoad::Run() {
    auto result = std::make_shared<Result>();
    int readError = 0;
    if (!m_stop && !platform::ReadWholeFile(m_path, m_bytes, &readError, &result->identity)) {
        result->problem = ProblemOfRead(readError);
    } else if (!m_stop) {
        QSize size;
        if (platform::Image::ReadJpegSize(m_bytes, size)) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_size = size;
            StartFirstDecode();
        }
        if (m_beforeWhole)
            m_beforeWhole();
        // A picture whose segments cannot be read is refused as a whole, as a plain open does.
        if (!m_stop && (!result->image.LoadJpegData(m_bytes) || result->image.IsNull()))
            result->problem = ProblemOfDecode(result->image.LastError());
        else if (!m_stop && !result->note.LoadFromBytes(m_bytes, false))
            result->problem = {OpenProblem::Damaged, 0};
        else
            result->ok = !m_stop;
    }
    std::vector<std::thread> first;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_wholeDecoded = true;
        first = std::move(m_firstThreads);
        m_firstThreads.clear();
    }
    for (std::thread& t : first)
        t.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_stop) {
            m_result = std::move(result);
            if (m_receiver)
                PostResult();
        }
    }
    m_finished = true;
}

void PictureLoad::StartEarly(const std::string& path, QSize likelyWindow) {
    // Only a regular file: anything else is the document's to refuse with its message.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    std::lock_guard<std::mutex> guard(g_earlyLock);
    g_early = std::make_unique<PictureLoad>(path, likelyWindow);
}

std::unique_ptr<PictureLoad> PictureLoad::TakeEarly() {
    std::lock_guard<std::mutex> guard(g_earlyLock);
    return std::move(g_early);
}

void PictureLoad::DropEarly() {
    std::unique_ptr<PictureLoad> early;
    {
        std::lock_guard<std::mutex> guard(g_earlyLock);
        early = std::move(g_early);
    }
}
