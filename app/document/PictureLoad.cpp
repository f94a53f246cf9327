#include "app/document/PictureLoad.h"

#include "platform/AtomicFile.h"
#include "platform/ThreadHandover.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

PictureLoad::PictureLoad(QObject* receiver, std::string path, QSize window, PreviewCallback preview,
                         DoneCallback done)
    : m_receiver(receiver), m_path(std::move(path)), m_window(window), m_preview(std::move(preview)),
      m_done(std::move(done)) {
    m_thread = std::thread([this] { Run(); });
}

PictureLoad::~PictureLoad() {
    Stop();
    if (m_thread.joinable())
        m_thread.join();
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

void PictureLoad::Run() {
    auto result = std::make_shared<Result>();
    QObject* receiver = m_receiver;
    std::string bytes;
    int readError = 0;
    if (!m_stop && receiver && !platform::ReadWholeFile(m_path, bytes, &readError)) {
        result->problem = ProblemOfRead(readError);
    } else if (!m_stop && receiver) {
        QSize size;
        const platform::JpegDecodeHint hint = platform::Image::ReadJpegSize(bytes, size)
                                                  ? PreviewHint(size, m_window)
                                                  : platform::JpegDecodeHint{};
        platform::Image reduced;
        if (hint.boxWidth > 0 && !m_stop && reduced.LoadJpegData(bytes, hint) && !m_stop) {
            platform::PostTo(receiver,
                             [fn = m_preview, pixels = reduced.Pixels(), size] { fn(pixels, size); });
        }
        // A picture whose segments cannot be read is refused as a whole, as a plain open does.
        if (!m_stop && (!result->image.LoadJpegData(bytes) || result->image.IsNull()))
            result->problem = ProblemOfDecode(result->image.LastError());
        else if (!m_stop && !result->note.LoadFromBytes(bytes, false))
            result->problem = {OpenProblem::Damaged, 0};
        else
            result->ok = !m_stop;
    }
    if (!m_stop && receiver)
        platform::PostTo(receiver, [fn = m_done, result] { fn(result); });
    m_finished = true;
}
