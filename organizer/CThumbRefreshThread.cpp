/*
 * Rebuilds one item's thumbnail on a worker thread and returns it to the receiver as a posted
 * DoneEvent. The event carries the item's index and the generation captured at construction, so
 * the receiver can tell which list the result belongs to. Run builds a file-based job and posts a
 * result only when a JPEG thumbnail came out and no stop was requested. The destructor kills the
 * thread.
 */
#include "organizer/CThumbRefreshThread.h"

#include "organizer/CThumbnailThread.h"

#include <QCoreApplication>

CThumbRefreshThread::DoneEvent::DoneEvent(int index, uint64_t generation, FinishedThumbnail thumb)
    : QEvent(Type()), index(index), generation(generation), thumb(std::move(thumb)) {}

QEvent::Type CThumbRefreshThread::DoneEvent::Type() {
    // Registered once, on the first call from either thread, so each DoneEvent and the receiver's
    // type test share one id.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CThumbRefreshThread::CThumbRefreshThread(QObject* receiver, int index, std::string path, int size,
                                         uint64_t generation)
    : m_receiver(receiver), m_index(index), m_path(std::move(path)), m_size(size), m_generation(generation) {}

CThumbRefreshThread::~CThumbRefreshThread() {
    Kill();
}

int CThumbRefreshThread::Run() {
    CThumbnailThread::Job job;
    job.index = m_index;
    job.path = m_path;
    job.size = m_size;
    job.fromFile = true;
    const CThumbnailThread::Result r = CThumbnailThread::MakeThumbnail(job, nullptr, nullptr);
    // a picture that no longer loads keeps the thumbnail it had
    if (r.fromJpeg && !IsStopRequested())
        QCoreApplication::postEvent(m_receiver, new DoneEvent(m_index, m_generation, {r.thumbnail, r.flags}));
    return 0;
}
