#include "app/editor/ReducedPicture.h"

#include <algorithm>
#include <cmath>

ReducedPicture::~ReducedPicture() {
    Join();
}

QSize ReducedPicture::ReducedSize(QSize picture, QSize largest) {
    if (picture.isEmpty() || largest.isEmpty())
        return picture;
    const double factor = std::max(static_cast<double>(largest.width()) / picture.width(),
                                   static_cast<double>(largest.height()) / picture.height());
    // A copy with more than half the pixels would save too little to be worth its memory.
    if (factor * factor > 0.5)
        return picture;
    return {static_cast<int>(std::ceil(picture.width() * factor)),
            static_cast<int>(std::ceil(picture.height() * factor))};
}

void ReducedPicture::Prepare(const QImage& picture, QSize largest, QSize likely) {
    if (picture.isNull() || largest.isEmpty())
        return;
    const QSize size = ReducedSize(picture.size(), largest);
    if (m_key == picture.cacheKey() && size == m_size)
        return;
    Clear();
    if (size == picture.size())
        return;
    m_key = picture.cacheKey();
    m_size = size;
    // The worker holds its own reference: a change on this thread detaches and gets a new key.
    if (likely.isEmpty() || likely.width() > size.width() || likely.height() > size.height())
        likely = QSize();
    m_worker = std::thread([this, source = picture, size, likely] {
        m_copy = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // As the paint would scale it: from the reduced copy.
        if (!likely.isEmpty())
            m_likely = m_copy.scaled(likely, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
}

const QImage* ReducedPicture::For(const QImage& picture, QSize display) {
    if (m_key == 0 || m_key != picture.cacheKey() || display.width() > m_size.width() ||
        display.height() > m_size.height())
        return nullptr;
    // A copy under way is waited for: scaling the whole picture beside it would take longer.
    Join();
    if (!m_likely.isNull() && m_likely.size() == display)
        return &m_likely;
    return m_copy.isNull() ? nullptr : &m_copy;
}

void ReducedPicture::Clear() {
    Join();
    m_key = 0;
    m_size = QSize();
    m_copy = QImage();
    m_likely = QImage();
}

void ReducedPicture::Join() {
    if (m_worker.joinable())
        m_worker.join();
}
