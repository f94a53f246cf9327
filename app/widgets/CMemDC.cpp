/*
 * Double-buffers one paint. CMemDC draws into the bitmap that a CBufferMemDC keeps across paints,
 * then copies the painted part to the real painter on Flush. EnsureBitmap drops the bitmap and
 * marks a redraw when the rectangle changes, and creates a new bitmap only for a non-empty
 * rectangle. For a printer, or when no bitmap can be had, drawing goes straight to the target and
 * Flush does nothing.
 */
#include "app/widgets/CMemDC.h"

#include <QPaintDevice>
#include <QPainter>

#include <chrono>

bool CBufferMemDC::EnsureBitmap(const IntRect& rect) {
    if (!m_bitmap.isNull() && !(rect == m_rect)) {
        m_bitmap = QImage();
        // Marks the buffer for a redraw, since the next bitmap will hold nothing drawn yet.
        m_nRedraw = 1;
        m_rect = {};
    }
    if (!m_bitmap.isNull())
        return true;
    if (rect.IsEmpty())
        return false;
    m_rect = rect;
    m_bitmap = QImage(rect.Width(), rect.Height(), QImage::Format_RGB32);
    return !m_bitmap.isNull();
}

uint32_t CMemDC::TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

CMemDC::CMemDC(QPainter* target, const IntRect& bitmapRect, const IntRect& paintRect, CBufferMemDC* buffer,
               TickSource tick)
    : m_pBuffer(buffer), m_pTarget(target), m_rcPaint(paintRect), m_tick(tick ? tick : &CMemDC::TickCount) {
    m_nLastFlush = m_tick();
    const bool printing = target && target->device() && target->device()->devType() == QInternal::Printer;
    m_bOffScreen = !printing;
    if (!m_bOffScreen)
        return;
    // An empty paint rectangle means the whole bitmap is painted.
    if (m_rcPaint.Width() == 0 || m_rcPaint.Height() == 0)
        m_rcPaint = bitmapRect;
    if (buffer && buffer->EnsureBitmap(bitmapRect)) {
        m_memory = std::make_unique<QPainter>(&buffer->m_bitmap);
        // The translation lets callers draw in target coordinates. With the bitmap at (100, 50),
        // the point (110, 60) lands on bitmap pixel (10, 10).
        m_memory->translate(-bitmapRect.left, -bitmapRect.top);
        m_memory->setClipRect(m_rcPaint.ToQRect());
    } else {
        m_rcPaint = {};
        m_bOffScreen = false;
    }
}

CMemDC::~CMemDC() = default;

QPainter* CMemDC::GetDrawingDC() {
    return m_bOffScreen ? m_memory.get() : m_pTarget;
}

bool CMemDC::Flush(uint32_t minIntervalMs) {
    if (minIntervalMs != 0) {
        const uint32_t now = m_tick();
        // Wrap example: last flush 0xFFFFFFF0 and now 5 give 0xF + 5 = 20 ms.
        const uint32_t elapsed =
            now >= m_nLastFlush ? now - m_nLastFlush : (0xFFFFFFFFu - m_nLastFlush) + now;
        // An elapsed time equal to the interval still counts as too soon; an interval of 0 skips
        // the check.
        if (elapsed <= minIntervalMs)
            return false;
    }
    if (!m_bOffScreen || !m_pTarget)
        return false;
    const IntRect& bmp = m_pBuffer->m_rect;
    // The paint rectangle shifted into bitmap pixels, as the source of the copy.
    const QRect source = m_rcPaint.Offset(-bmp.left, -bmp.top).ToQRect();
    m_pTarget->drawImage(m_rcPaint.ToQRect().topLeft(), m_pBuffer->m_bitmap, source);
    m_nLastFlush = m_tick();
    return true;
}
