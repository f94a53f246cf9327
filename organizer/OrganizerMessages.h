#pragma once

#include "app/shell/CommandIds.h"

#include <QEvent>
#include <QString>

#include <cstdint>

// The organizer's private messages, each a QEvent type of its own number (2259 and 2260, which the
// main frame posts too, are in CommandIds.h).
enum OrganizerMessage : int {
    WM_ORGANIZER_NEXT_ITEM = 2258,
    WM_ORGANIZER_MERGE_IMAGE = 2262,
    WM_ORGANIZER_ALBUM_ADDED = 2263,
    WM_ORGANIZER_ITEM_RENAMED = 2264,

    WM_THUMB_SELECTED = 34270,
    WM_THUMB_READY = 34271,
    WM_THUMB_OPEN = 34272,
    WM_THUMB_FILE_REMOVED = 34273,
};

inline QEvent::Type EventType(int message) {
    return static_cast<QEvent::Type>(message);
}

// A posted message with its two arguments.
class OrganizerEvent : public QEvent {
public:
    OrganizerEvent(int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0)
        : QEvent(EventType(message)), m_wParam(wParam), m_lParam(lParam) {}
    std::intptr_t WParam() const { return m_wParam; }
    std::intptr_t LParam() const { return m_lParam; }

private:
    std::intptr_t m_wParam;
    std::intptr_t m_lParam;
};
