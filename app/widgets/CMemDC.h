#pragma once

#include "app/boxes/Geometry.h"

#include <QImage>
#include <cstdint>
#include <memory>

class QPainter;

// The off-screen bitmap a view keeps from one paint to the next; replaced only when the painted
// rectangle changes.
class CBufferMemDC {
public:
    CBufferMemDC() = default;
    virtual ~CBufferMemDC() = default;

    bool NeedsRedraw() const { return m_bitmap.isNull() || m_nRedraw != 0; }
    bool EnsureBitmap(const IntRect& rect);

    QImage m_bitmap;
    IntRect m_rect;
    uint32_t m_nRedraw = 1;
};

// The drawing context of one paint: draws into the buffer's bitmap in the target's coordinates and
// copies the painted rectangle to the target on Flush. Printing (or no bitmap) draws straight into
// the target.
class CMemDC {
public:
    using TickSource = uint32_t (*)();

    CMemDC(QPainter* target, const IntRect& bitmapRect, const IntRect& paintRect, CBufferMemDC* buffer,
           TickSource tick = nullptr);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter* GetDrawingDC();
    bool Flush(uint32_t minIntervalMs);
    bool IsOffScreen() const { return m_bOffScreen; }
    const IntRect& PaintRect() const { return m_rcPaint; }

    // Milliseconds since an arbitrary start, wrapping at 32 bits.
    static uint32_t TickCount();

private:
    CBufferMemDC* m_pBuffer;
    QPainter* m_pTarget;
    IntRect m_rcPaint;
    bool m_bOffScreen;
    uint32_t m_nLastFlush;
    TickSource m_tick;
    std::unique_ptr<QPainter> m_memory;
};
