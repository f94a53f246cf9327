#pragma once

#include "annotation/CQuillNote.h"

#include <cstdint>

// While it lives, the note reads and takes its numbers at another display size (the picture's own
// size gives picture pixels); the display size it had comes back at the end.
class NoteDisplaySize {
public:
    NoteDisplaySize(CQuillNote& note, int32_t cx, int32_t cy) : m_note(note) {
        note.GetDisplaySize(m_cx, m_cy);
        note.SetDisplaySize(cx, cy);
    }
    ~NoteDisplaySize() { m_note.SetDisplaySize(m_cx, m_cy); }
    NoteDisplaySize(const NoteDisplaySize&) = delete;
    NoteDisplaySize& operator=(const NoteDisplaySize&) = delete;

private:
    CQuillNote& m_note;
    int32_t m_cx = 0;
    int32_t m_cy = 0;
};
