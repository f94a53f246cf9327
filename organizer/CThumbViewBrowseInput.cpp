// The grid's mouse, keyboard, focus and presentation handling.

#include "organizer/CThumbViewBrowse.h"

#include "organizer/CPresentationLoader.h"
#include "organizer/FolderEntries.h"
#include "organizer/WorkerReaper.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimerEvent>
#include <QToolTip>

// ---- mouse ----

void CThumbViewBrowse::mousePressEvent(QMouseEvent* e) {
    // Buttons other than the left one reach only the template preview. The left button also ends
    // any presentation.
    if (e->button() != Qt::LeftButton) {
        if (m_viewMode == 11 && m_owner)
            m_owner->TemplateEvent(e);
        return;
    }
    StopPresentation();
    if (m_viewMode == 11) {
        if (m_owner)
            m_owner->TemplateEvent(e);
        return;
    }
    CancelBand();
    const Qt::KeyboardModifiers mods = e->modifiers();
    ThumbSelection& selection = m_model.selection;
    // A plain click clears the selection and starts a band at the press point. The clicked cell
    // becomes current and selected only on release.
    if (!(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
        const bool hadSelection = !selection.Empty();
        selection.Clear();
        viewport()->update();
        if (m_owner)
            m_owner->UpdateCountPane(false);
        if (hadSelection)
            SelectionChanged();
        m_bandActive = true;
        m_bandStart = m_bandEnd = e->position().toPoint();
        return;
    }
    const int hit = ItemAt(e->position().toPoint());
    if (hit < 0)
        return;
    // The current picture seeds an empty selection so that a first modified click keeps it. Ctrl
    // toggles the hit cell. Shift adds from the lowest selected index (0 when Lowest is negative)
    // to the hit: with {3} selected, shift-clicking 7 selects 3 to 7.
    if (selection.Empty() && m_current >= 0)
        selection.Add(m_current);
    if (mods & Qt::ControlModifier)
        selection.Toggle(hit);
    else
        selection.AddRange(std::max(0, selection.Lowest()), hit);
    viewport()->update();
    if (m_owner)
        m_owner->UpdateCountPane(false);
    SelectionChanged();
}

void CThumbViewBrowse::mouseMoveEvent(QMouseEvent* e) {
    if (m_viewMode == 11) {
        if (m_owner)
            m_owner->TemplateEvent(e);
        return;
    }
    // The band repaints only when its end point moves.
    if (!m_bandActive || e->position().toPoint() == m_bandEnd)
        return;
    m_bandEnd = e->position().toPoint();
    viewport()->update();
}

QRect CThumbViewBrowse::BandRect() const {
    // Normalised so that a band dragged up or left still has a positive size.
    return QRect(m_bandStart, m_bandEnd).normalized();
}

void CThumbViewBrowse::EndBand(bool apply) {
    if (!m_bandActive)
        return;
    m_bandActive = false;
    if (apply) {
        const QRect band = BandRect();
        ThumbSelection& selection = m_model.selection;
        int added = 0;
        // A plain click leaves a band of zero width or height, so the loop selects nothing.
        for (int i = 0, n = m_model.ShownCount(); i < n && band.width() > 0 && band.height() > 0; ++i) {
            const QRect cell = ItemRect(i);
            // strict overlap: touching edges select nothing
            if (cell.left() < band.right() && band.left() < cell.right() && cell.top() < band.bottom() &&
                band.top() < cell.bottom()) {
                selection.Add(i);
                ++added;
            }
        }
        // A band touching fewer than two cells selects none. A single picture is chosen by the
        // release click instead.
        if (added < 2)
            selection.Clear();
        if (m_owner) {
            m_owner->UpdateCountPane(false);
            // With a selected picture, the owner hears it again with repeat 1; otherwise it hears
            // of the selection change.
            if (!m_model.selectedPath.empty())
                m_owner->OnThumbSelected(platform::PathText(m_model.selectedPath), 1);
            else
                SelectionChanged();
        }
    }
    viewport()->update();
}

void CThumbViewBrowse::CancelBand() {
    EndBand(false);
}

void CThumbViewBrowse::mouseReleaseEvent(QMouseEvent* e) {
    if (m_viewMode == 11) {
        if (m_owner)
            m_owner->TemplateEvent(e);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // The band is applied before the click's own cell is made current and selected.
    EndBand(true);
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    const int hit = ItemAt(e->position().toPoint());
    if (hit < 0)
        return;
    // current first: whoever hears of the selected picture sees it current
    if (hit != m_current) {
        UpdateCell(m_current);
        m_current = hit;
        UpdateCell(hit);
    }
    SelectItem(hit, 0);
}

void CThumbViewBrowse::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_viewMode == 11) {
        if (m_owner)
            m_owner->TemplateEvent(e);
        return;
    }
    CancelBand();
    const int hit = ItemAt(e->position().toPoint());
    OrganizerItem item;
    // A double click opens the hit item's path. Misses and items without a path are ignored.
    if (hit >= 0 && m_model.CopyItem(hit, item) && !item.path.empty() && m_owner)
        m_owner->OnThumbOpen(platform::PathText(item.path));
}

void CThumbViewBrowse::wheelEvent(QWheelEvent* e) {
    QScrollBar* bar = verticalScrollBar();
    // Without a scroll range the wheel does nothing. Each event moves one step whatever its delta:
    // zero or negative y scrolls down, positive y scrolls up.
    if (bar->maximum() <= 0)
        return;
    bar->setValue(bar->value() + (e->angleDelta().y() <= 0 ? 1 : -1));
}

// ---- focus ----

void CThumbViewBrowse::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    CancelBand();
    if (m_owner)
        m_owner->OnGridFocus();
    // The model's focus flag and the repaint of the current cell go together in both focus
    // handlers.
    m_model.hasFocus = true;
    UpdateCell(m_current);
    m_notifyOnPaint = true;
}

void CThumbViewBrowse::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    m_model.hasFocus = false;
    UpdateCell(m_current);
    CancelBand();
}

// ---- keyboard ----

void CThumbViewBrowse::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Escape only ends a presentation.
    if (key == Qt::Key_Escape) {
        StopPresentation();
        return;
    }
    const int count = m_model.ShownCount();
    if (mods & Qt::ControlModifier) {
        // With Ctrl, End, Home and A select ranges, and arrows without Alt toggle while moving.
        // Other keys go to the owner's shortcuts. Ctrl+B is swallowed while two or more pictures
        // are selected.
        if (key == Qt::Key_End || key == Qt::Key_Home || key == Qt::Key_A) {
            SelectRangeKey(key);
            return;
        }
        const bool arrow =
            key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        if (arrow && !(mods & Qt::AltModifier)) {
            ToggleMove(key);
            return;
        }
        if (m_owner && m_owner->HandleShortcut(key, mods))
            return;
        if (key == Qt::Key_B && m_model.selection.Count() >= 2)
            return;
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    switch (key) {
    case Qt::Key_Tab:
        if (m_owner)
            m_owner->FocusPane(2);
        QToolTip::hideText();
        return;
    // Page keys are swallowed here, not passed to the scroll area.
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return;
    case Qt::Key_Delete:
        QToolTip::hideText();
        DeleteKey();
        return;
    case Qt::Key_F2:
        OnGridCommand(kCmdRename);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_model.selectedPath.empty() && m_owner)
            m_owner->OnThumbOpen(platform::PathText(m_model.selectedPath));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (count > 0)
            MoveCurrent(key, mods);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(e);
    }
}

namespace {

int Moved(int key, int current, int count, int columns) {
    // With no current item, any arrow goes to item 0. A current index past the list is clamped to
    // its last item. With no columns, Up and Down leave it unchanged.
    if (current < 0)
        return 0;
    current = std::min(current, count - 1);
    switch (key) {
    case Qt::Key_Left:
        return MoveLeft(current, count);
    case Qt::Key_Right:
        return MoveRight(current, count);
    case Qt::Key_Up:
        return columns > 0 ? MoveUp(current, count, columns) : current;
    default:
        return columns > 0 ? MoveDown(current, count, columns) : current;
    }
}

} // namespace

void CThumbViewBrowse::MoveCurrent(int key, Qt::KeyboardModifiers mods) {
    const int count = m_model.ShownCount();
    const int old = m_current;
    const int next = Moved(key, old, count, m_model.CurrentLayout().columns);
    ThumbSelection& selection = m_model.selection;
    if (mods & Qt::ShiftModifier) {
        // The first Shift+arrow clears the selection and anchors at the old current, or at the new
        // one when there was none. The range then runs from the anchor to the new current. A plain
        // arrow drops the anchor.
        if (m_anchor < 0) {
            selection.Clear();
            m_anchor = old < 0 ? next : old;
        }
        if (next != old)
            selection.AddRange(m_anchor, next);
        if (m_owner)
            m_owner->UpdateCountPane(false);
    } else {
        m_anchor = -1;
    }
    m_current = next;
    UpdateCell(old);
    UpdateCell(next);
    EnsureCurrentVisible();
    SelectItem(next, 0);
    QToolTip::hideText();
    viewport()->update();
}

void CThumbViewBrowse::SelectRangeKey(int key) {
    const int count = m_model.ShownCount();
    ThumbSelection& selection = m_model.selection;
    selection.Clear();
    int first = 0;
    int last = count - 1;
    // With 10 shown and current 4, Ctrl+End gives 4 to 9, Ctrl+Home 0 to 4, and Ctrl+A 0 to 9.
    // With no current item, Ctrl+Home selects nothing.
    if (key == Qt::Key_End)
        first = std::max(0, m_current);
    else if (key == Qt::Key_Home)
        last = m_current;
    // a range of a single index selects nothing
    if (last > first)
        selection.AddRange(first, last);
    viewport()->update();
    if (m_owner)
        m_owner->UpdateCountPane(false);
    SelectionChanged();
}

void CThumbViewBrowse::ToggleMove(int key) {
    const int count = m_model.ShownCount();
    if (count == 0)
        return;
    ThumbSelection& selection = m_model.selection;
    // With current 2 and no selection, Ctrl+Right seeds {2}, moves to 3 and toggles it, giving {2,
    // 3}. Pressing it again over a selected cell unselects it.
    if (selection.Empty() && m_current >= 0)
        selection.Add(m_current);
    const int old = m_current;
    m_current = Moved(key, m_current, count, m_model.CurrentLayout().columns);
    selection.Toggle(m_current);
    if (m_owner)
        m_owner->UpdateCountPane(false);
    UpdateCell(old);
    SelectItem(m_current, 0);
    EnsureCurrentVisible();
    viewport()->update();
}

// ---- presentation ----

void CThumbViewBrowse::StartPresentation() {
    // A presentation needs the thumbnail thread finished and at least two finished thumbnails.
    if (m_model.IsThreadRunning() || m_model.FinishedCount() < 2)
        return;
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = startTimer(kPresentationMs);
    // startTimer returns 0 on failure, and then no presentation starts.
    if (!m_timerId)
        return;
    m_presentationIndex = 0;
    m_presenting = true;
    LoadPresentationPicture();
    viewport()->update();
}

void CThumbViewBrowse::StopPresentation() {
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    const bool wasShown = m_presenting;
    m_presenting = false;
    StopPresentationLoader();
    m_presentationPicture = QImage();
    // The owner hears of the stop only when a presentation was showing. The timer, loader and
    // picture are dropped either way.
    if (wasShown) {
        viewport()->update();
        if (m_owner)
            m_owner->OnGridPresentationStopped();
    }
}

void CThumbViewBrowse::timerEvent(QTimerEvent* e) {
    if (e->timerId() != m_timerId) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    // A tick arriving when no presentation runs kills its timer.
    if (!m_presenting) {
        killTimer(m_timerId);
        m_timerId = 0;
        return;
    }
    PresentationTick();
}

void CThumbViewBrowse::PresentationTick() {
    const int finished = m_model.FinishedCount();
    const int items = m_model.ItemCount();
    // Advances at most FinishedCount times, wrapping at the smaller of the finished and item
    // counts, and skips items whose path is not a regular file. With 3 finished and index 2, the
    // next is 0. When none qualify, the presentation stops.
    for (int round = 0; round < finished; ++round) {
        ++m_presentationIndex;
        if (m_presentationIndex >= finished || m_presentationIndex >= items)
            m_presentationIndex = 0;
        OrganizerItem item;
        if (m_model.CopyItem(m_presentationIndex, item) && IsRegularFile(item.path)) {
            LoadPresentationPicture();
            return;
        }
    }
    StopPresentation();
}

void CThumbViewBrowse::LoadPresentationPicture() {
    StopPresentationLoader();
    OrganizerItem item;
    if (!m_model.CopyItem(m_presentationIndex, item) || item.path.empty())
        return;
    m_presentationPath = item.path;
    // Each load gets a new step number from m_presentationStep and the viewport's current size.
    m_loader =
        std::make_unique<CPresentationLoader>(this, item.path, viewport()->size(), ++m_presentationStep);
    m_loader->Start();
}

void CThumbViewBrowse::StopPresentationLoader() {
    if (!m_loader)
        return;
    // The stopped loader passes to WorkerReaper, leaving m_loader empty for the next load.
    m_loader->RequestStop();
    WorkerReaper::Instance().Add(std::move(m_loader));
}
