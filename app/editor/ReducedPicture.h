#pragma once

#include <QImage>
#include <QSize>

#include <thread>

// A copy of the open picture reduced to just cover the largest display the view can have (the
// screen, or the window if larger), made on a worker thread while the picture is shown, so that the
// first paint below real size (Fit to Screen of a large picture) scales a fraction of the pixels. The
// worker also scales that copy to the display the view expects next, if told one, so that display's
// first paint scales nothing. It belongs to the view's thread; the worker only reads its own reference
// to the pixels and writes the copies, which are read after the worker is joined.
class ReducedPicture {
public:
    ReducedPicture() = default;
    ~ReducedPicture();
    ReducedPicture(const ReducedPicture&) = delete;
    ReducedPicture& operator=(const ReducedPicture&) = delete;

    // Starts the copy of `picture` for displays up to `largest` unless one of these pixels is made
    // or under way. Nothing starts when the copy would not be much smaller (see ReducedSize). A
    // non-empty `likely` no larger than the copy is made as well, at exactly that size; a later
    // `likely` for the same copy starts nothing.
    void Prepare(const QImage& picture, QSize largest, QSize likely = {});
    // The copy of `picture` that holds at least `display`, waiting for the worker if it is still at
    // work: the one made at exactly `display` if there is one; null when there is none (another
    // picture, a display too large, nothing worth it).
    const QImage* For(const QImage& picture, QSize display);
    // Drops the copy (after the worker, if any, has ended).
    void Clear();

    // The size of the copy made for `picture` and `largest`: the picture scaled, its sides in
    // proportion, until it just covers `largest`; the picture's own size when such a copy would
    // keep more than half of its pixels.
    static QSize ReducedSize(QSize picture, QSize largest);

private:
    void Join();

    qint64 m_key = 0;
    QSize m_size;
    QImage m_copy;
    QImage m_likely;
    std::thread m_worker;
};
