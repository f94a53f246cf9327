/*
 * Draws the organizer's thumbnail grid in a scroll area whose vertical scroll bar counts rows, not
 * pixels. It keeps the current item, the selection and the scroll range in step with a model that
 * a background thread fills. Worker notices arrive as posted events and are handled in customEvent
 * on the user-interface thread: thumbnail ready, run finished, refreshed thumbnail and
 * presentation picture. Paint picks one mode: template view, presentation, empty text, or the
 * cells with an optional band. Refreshes run one at a time in a CThumbRefreshThread; a replaced or
 * leftover worker is asked to stop and handed to the WorkerReaper, which the destructor joins.
 */
#include "organizer/CThumbViewBrowse.h"

#include "organizer/CPresentationLoader.h"
#include "organizer/CThumbRefreshThread.h"
#include "organizer/OrganizerMessages.h"
#include "organizer/WorkerReaper.h"

#include "app/shell/AppResources.h"
#include "app/shell/StringTable.h"
#include "platform/FileNames.h"
#include "platform/ThreadHandover.h"
#include "platform/widgets/PlainText.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

namespace {

const QColor kBackground(232, 232, 212);
const QColor kFocusFrame(255, 50, 50);
const QColor kPlainFrame(127, 127, 127);
const QColor kSelectedFrame(8, 36, 107);
const QColor kCurrentLabel(200, 200, 255);

// Registered on first use, so RunFinished, on the model's thread, and customEvent compare against
// the same value.
QEvent::Type RunFinishedEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Only id 255 picks the not-ready bitmap; any other id gives the mark bitmap.
const QPixmap& GridBitmap(int id) {
    static const QPixmap notReady(QStringLiteral(":/bitmaps/255.png"));
    static const QPixmap mark(QStringLiteral(":/bitmaps/312.png"));
    return id == 255 ? notReady : mark;
}

// Drops only the last extension: "a.b.jpg" gives "a.b", and a name with no dot is returned whole.
std::string LabelText(const std::string& displayName) {
    const size_t dot = displayName.rfind('.');
    return dot == std::string::npos ? displayName : displayName.substr(0, dot);
}

} // namespace

CThumbViewBrowse::CThumbViewBrowse(QWidget* parent) : QAbstractScrollArea(parent) {
    InitAppResources();
    setObjectName(QStringLiteral("CThumbViewBrowse"));
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The range stays empty until items arrive; its value is always a row number.
    verticalScrollBar()->setRange(0, 0);
}

// The refresher is asked to stop and parked with the reaper instead of being destroyed here.
// JoinAll then waits for every parked worker, so none is still running once this object is gone.
CThumbViewBrowse::~CThumbViewBrowse() {
    if (m_timerId)
        killTimer(m_timerId);
    StopPresentationLoader();
    if (m_refresher) {
        m_refresher->RequestStop();
        WorkerReaper::Instance().Add(std::move(m_refresher));
    }
    // the model's destructor stops its thread and waits for every stopped worker, the presentation
    // loaders included, before this object is gone
    WorkerReaper::Instance().JoinAll();
}

// Returns false and changes nothing when the model refuses the items. The new items are repainted
// as the last count shown cells.
bool CThumbViewBrowse::AddItems(int index, int count) {
    const int oldHeight = m_model.CurrentLayout().contentHeight;
    if (!m_model.AddItems(index, count))
        return false;
    if (m_emptyShown) {
        // the empty grid's text spans the client
        m_emptyShown = false;
        viewport()->update();
    }
    UpdateCells(m_model.ShownCount() - count, count);
    if (m_model.CurrentLayout().contentHeight != oldHeight)
        UpdateScrollRange();
    // The current item counts as added when it falls in the new range; for example, index 10 with
    // count 5 covers a current of 10 through 14. A scroll-to-current left pending is then carried
    // out, and the item is selected if nothing is yet.
    const bool currentAdded = m_current >= index && m_current < index + count;
    if (m_ensureVisiblePending && currentAdded)
        EnsureCurrentVisible();
    if (currentAdded && m_model.selectedPath.empty())
        SelectItem(m_current, 0);
    return true;
}

void CThumbViewBrowse::Clear() {
    // While m_clearing is set, a nested call returns at once and Paint draws only the background
    // until the reset is done.
    if (m_clearing)
        return;
    m_clearing = true;
    StopPresentation();
    m_model.Reset();
    verticalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setValue(0);
    m_current = -1;
    m_anchor = -1;
    m_ensureVisiblePending = false;
    m_presentationPath.clear();
    m_clearing = false;
    viewport()->update();
}

void CThumbViewBrowse::SetSearchMode(int mode) {
    // A nonzero mode starts a search in that mode. Mode 0 wakes the model and ends the search
    // without repainting.
    if (mode != 0) {
        m_viewMode = mode;
        m_model.SetMode(mode);
        m_model.searchRunning = true;
        return;
    }
    m_model.Wake();
    m_model.searchRunning = false;
    m_viewMode = 0;
}

void CThumbViewBrowse::SetViewMode(int mode) {
    m_viewMode = mode;
    m_model.SetMode(mode);
    viewport()->update();
}

int CThumbViewBrowse::SetThumbSize(int size) {
    // Returns 0 when the model rejects the size. Otherwise the layout is rebuilt first, because
    // the scroll range and visible end read it, and 1 is returned.
    if (!m_model.SetThumbSize(size))
        return 0;
    m_model.Layout(viewport()->width());
    UpdateScrollRange();
    UpdateVisibleEnd();
    viewport()->update();
    return 1;
}

void CThumbViewBrowse::SetCurrentIndex(int index) {
    // the item may still be on its way: it becomes current, and the selected picture, when it arrives
    m_current = std::max(-1, index);
    m_model.selectedPath.clear();
    if (m_current >= 0 && m_current < m_model.ShownCount())
        SelectItem(m_current, 0);
    else
        SelectionChanged();
    viewport()->update();
}

void CThumbViewBrowse::EnsureCurrentVisible() {
    if (m_current < 0)
        return;
    // For an item not yet shown, m_ensureVisiblePending is set; AddItems carries out the scroll
    // once that item arrives.
    if (m_current >= m_model.ShownCount()) {
        m_ensureVisiblePending = true;
        return;
    }
    m_ensureVisiblePending = false;
    const QRect cell = ItemRect(m_current);
    // A cell already fully inside the client causes no scroll.
    if (cell.top() >= 0 && cell.bottom() < viewport()->height())
        return;
    const int columns = m_model.CurrentLayout().columns;
    // Scrolls so the current item's row becomes the top row: with 4 columns, item 9 sets the value
    // to row 2.
    if (columns > 0)
        verticalScrollBar()->setValue(m_current / columns);
}

// Searches the shown items in order for exact path bytes. The first match becomes current, clears
// the multi-selection, is scrolled into view and selected. Returns false when no shown item has
// the path.
bool CThumbViewBrowse::SelectFile(const QString& path) {
    const std::string wanted = platform::PathBytes(path);
    for (int i = 0, n = m_model.ShownCount(); i < n; ++i) {
        OrganizerItem item;
        if (m_model.CopyItem(i, item) && item.path == wanted) {
            m_current = i;
            m_model.selection.Clear();
            EnsureCurrentVisible();
            SelectItem(i, 0);
            viewport()->update();
            return true;
        }
    }
    return false;
}

bool CThumbViewBrowse::RefreshFile(const QString& path) {
    const std::string wanted = platform::PathBytes(path);
    // A path without a '/' is rejected before any search.
    if (wanted.find('/') == std::string::npos)
        return false;
    for (int i = 0, n = m_model.ShownCount(); i < n; ++i) {
        OrganizerItem item;
        if (!m_model.CopyItem(i, item) || item.path != wanted)
            continue;
        // Only one refresh worker is kept: a running one is asked to stop and given to the reaper
        // before the new one starts.
        if (m_refresher) {
            m_refresher->RequestStop();
            WorkerReaper::Instance().Add(std::move(m_refresher));
        }
        // The worker carries the model's current generation, so the model can compare it when the
        // result comes back.
        m_refresher =
            std::make_unique<CThumbRefreshThread>(this, i, wanted, m_model.ThumbSize(), m_model.Generation());
        m_refresher->Start();
        return true;
    }
    return false;
}

QString CThumbViewBrowse::GetSelectedPath() const {
    return platform::PathText(m_model.selectedPath);
}

int CThumbViewBrowse::ScrollRow() const {
    // The value is the index of the top visible row, not a pixel offset.
    return verticalScrollBar()->value();
}

QRect CThumbViewBrowse::ItemRect(int index) {
    return CellRect(index, m_model.CurrentLayout(), m_model.Geometry(), ScrollRow());
}

int CThumbViewBrowse::ItemAt(QPoint p) {
    return HitTest(p, m_model.ShownCount(), m_model.CurrentLayout(), m_model.Geometry(), ScrollRow());
}

QString CThumbViewBrowse::TooltipText(int index) {
    OrganizerItem item;
    if (!m_model.CopyItem(index, item))
        return {};
    return platform::PlainToolTip(QString::fromStdString(item.path));
}

void CThumbViewBrowse::UpdateCell(int index) {
    // Negative indexes, such as "no current item", are ignored.
    if (index >= 0)
        viewport()->update(ItemRect(index));
}

// A single cell invalidates just its rectangle. A range invalidates full-width rows from the first
// cell's top to the last cell's bottom, clipped to the client; nothing is done when that span lies
// wholly outside.
void CThumbViewBrowse::UpdateCells(int index, int count) {
    if (count == 1) {
        UpdateCell(index);
        return;
    }
    if (index < 0 || count < 1)
        return;
    // the rows from the first cell's to the last one's, as far as they are in the client
    const QRect first = ItemRect(index);
    const QRect last = ItemRect(index + count - 1);
    const int top = std::max(first.top(), 0);
    const int bottom = std::min(last.bottom(), viewport()->height());
    if (top <= bottom)
        viewport()->update(QRect(0, top, viewport()->width(), bottom - top + 1));
}

void CThumbViewBrowse::UpdateScrollRange() {
    const ThumbGeometry& g = m_model.Geometry();
    // page is the number of whole rows that fit. The range lets the last row end at the bottom: 20
    // rows with 5 fitting gives 0 to 15. Content that fits gets an empty range.
    const int page = g.cellHeight > 0 ? viewport()->height() / g.cellHeight : 0;
    const int rows = m_model.CurrentLayout().rows;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, page));
    bar->setSingleStep(1);
    if (m_model.CurrentLayout().contentHeight > viewport()->height())
        bar->setRange(0, std::max(0, rows - page));
    else
        bar->setRange(0, 0);
}

void CThumbViewBrowse::SelectionChanged() {
    if (m_owner)
        m_owner->OnGridSelectionChanged();
}

// An index that CopyItem can't fill leaves selectedPath untouched. An empty path is stored but not
// announced to the owner.
void CThumbViewBrowse::SelectItem(int index, int repeat) {
    OrganizerItem item;
    if (!m_model.CopyItem(index, item))
        return;
    m_model.selectedPath = item.path;
    if (!item.path.empty() && m_owner)
        m_owner->OnThumbSelected(platform::PathText(item.path), repeat);
}

// ---- the thread's notices ----

void CThumbViewBrowse::ThumbReady(int index) {
    // Called from the model's thread; posting moves the owner's notice and the repaint to the
    // user-interface thread.
    QCoreApplication::postEvent(this, new OrganizerEvent(WM_THUMB_READY, index));
}

void CThumbViewBrowse::RunFinished() {
    // posted, never sent: the user-interface thread may be waiting for this thread
    QCoreApplication::postEvent(this, new QEvent(RunFinishedEventType()));
}

bool CThumbViewBrowse::AddToIndexIfAllowed(const std::string& path, int width, int height, int index,
                                           CQuillNote* note, const platform::Image* picture,
                                           uint64_t generation) {
    // False when there is no owner; otherwise the owner decides.
    return m_owner && m_owner->AddToIndexIfAllowed(path, width, height, index, note, picture, generation);
}

void CThumbViewBrowse::customEvent(QEvent* e) {
    if (e->type() == EventType(WM_THUMB_READY)) {
        const int index = int(static_cast<OrganizerEvent*>(e)->WParam());
        if (m_owner)
            m_owner->MarkThumbnailShown(index);
        UpdateCell(index);
    } else if (e->type() == RunFinishedEventType()) {
        // A selection the model deferred during the run is applied to the current item now.
        if (m_model.TakeDeferredSelection() && m_current >= 0)
            SelectItem(m_current, 0);
    } else if (e->type() == CThumbRefreshThread::DoneEvent::Type()) {
        auto* done = static_cast<CThumbRefreshThread::DoneEvent*>(e);
        // Only a thumbnail the model accepts is repainted. For the current item, m_notifyOnPaint
        // makes the next paint announce the selection again, so the owner sees the refreshed
        // picture.
        if (m_model.ReplaceFinished(done->index, done->thumb, done->generation)) {
            if (done->index == m_current)
                m_notifyOnPaint = true;
            UpdateCell(done->index);
        }
    } else if (e->type() == CPresentationLoader::PictureEvent::Type()) {
        auto* picture = static_cast<CPresentationLoader::PictureEvent*>(e);
        // Pictures from an earlier presentation step are dropped by comparing step numbers.
        if (m_presenting && picture->Step() == m_presentationStep) {
            m_presentationPicture = picture->Picture();
            viewport()->update();
            if (m_owner && !m_presentationPath.empty())
                m_owner->OnThumbSelected(platform::PathText(m_presentationPath), 1);
        }
    }
    QAbstractScrollArea::customEvent(e);
}

// ---- painting ----

QImage CThumbViewBrowse::RenderClient() {
    // Uses the same Paint path as the screen, covering the whole client.
    QImage image(viewport()->size(), QImage::Format_RGB32);
    QPainter p(&image);
    Paint(p, image.rect());
    return image;
}

void CThumbViewBrowse::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    Paint(p, e->rect());
}

void CThumbViewBrowse::Paint(QPainter& p, const QRect& update) {
    // The background is filled first, so every early return still covers the update area.
    // m_emptyText is reset so it holds only the text drawn by this paint.
    p.fillRect(update, kBackground);
    m_emptyText.clear();
    if (m_clearing || m_purging)
        return;
    const QRect client = viewport()->rect();
    // View mode 11 hands the whole client to the owner's template painter.
    if (m_viewMode == 11) {
        if (m_owner)
            m_owner->TemplatePaint(p, client);
        return;
    }
    if (m_presenting) {
        PaintPresentation(p);
        return;
    }
    if (m_model.ShownCount() == 0) {
        PaintEmptyText(p);
        return;
    }
    // Drawing cells means any empty text is gone.
    m_emptyShown = false;
    PaintCells(p);
    if (m_bandActive) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(BandRect());
    }
    if (m_notifyOnPaint && !m_model.selectedPath.empty()) {
        m_notifyOnPaint = false;
        // told after the paint, so the information pane never delays the grid; the picture selected
        // when the notice arrives, as another may have been chosen since the paint
        platform::PostTo(this, [this] {
            if (m_owner && !m_model.selectedPath.empty())
                m_owner->OnThumbSelected(platform::PathText(m_model.selectedPath), 1);
        });
    }
}

void CThumbViewBrowse::PaintCells(QPainter& p) {
    const ThumbLayout& l = m_model.CurrentLayout();
    const ThumbGeometry& g = m_model.Geometry();
    if (l.columns <= 0)
        return;
    const int count = m_model.ShownCount();
    const int height = viewport()->height();
    // Stops early when the model asks to stop. Rows wholly above or below the client are skipped,
    // and the last row's missing columns are left out by the index test.
    for (int row = 0; row < l.rows && !m_model.StopRequested(); ++row) {
        const int top = CellRect(row * l.columns, l, g, ScrollRow()).top();
        if (top > height || top + g.cellHeight < 0)
            continue;
        for (int column = 0; column < l.columns; ++column) {
            const int index = row * l.columns + column;
            if (index < count)
                PaintCell(p, index, count);
        }
    }
}

void CThumbViewBrowse::PaintCell(QPainter& p, int index, int) {
    const ThumbGeometry& g = m_model.Geometry();
    const QRect cell = ItemRect(index);
    const bool current = index == m_current;
    const ThumbSelection& selection = m_model.selection;
    // With a multi-selection, only selected cells get a frame: red for the focused current item,
    // dark blue otherwise. Without one, only the current cell is framed: red with focus, grey
    // without. The frame is the thumbnail area, size plus two borders high.
    if (current || !selection.Empty()) {
        QColor frame;
        if (!selection.Empty()) {
            if (selection.Contains(index))
                frame = current && m_model.hasFocus ? kFocusFrame : kSelectedFrame;
        } else {
            frame = m_model.hasFocus ? kFocusFrame : kPlainFrame;
        }
        if (frame.isValid())
            p.fillRect(QRect(cell.left(), cell.top(), g.cellWidth, g.size + 2 * g.border), frame);
    }
    const QPoint box(cell.left() + g.inset, cell.top() + g.border);
    FinishedThumbnail thumb;
    bool annotated = false;
    bool drawn = false;
    // A thumbnail is drawn only when finished, flagged as made and non-null; otherwise the
    // not-ready bitmap fills the box. The annotation mark follows only a drawn thumbnail.
    if (m_model.FinishedAt(index, thumb) && (thumb.flags & THUMB_FLAG_MADE) && !thumb.picture.isNull()) {
        const QRect target = ThumbDrawRect(thumb.picture.size(), g.size, box);
        if (!target.isEmpty()) {
            p.drawImage(target, thumb.picture);
            drawn = true;
            annotated = (thumb.flags & THUMB_FLAG_ANNOTATED) != 0;
        }
    }
    if (!drawn)
        p.drawPixmap(QRect(box, QSize(g.size, g.size)), GridBitmap(255));
    OrganizerItem item;
    m_model.CopyItem(index, item);
    PaintLabel(p, cell, item.displayName, annotated, current);
}

void CThumbViewBrowse::PaintLabel(QPainter& p, const QRect& cell, const std::string& displayName,
                                  bool annotated, bool current) {
    const ThumbGeometry& g = m_model.Geometry();
    // The label starts just below the thumbnail area, inset one pixel at each side. The current
    // item's label gets its own background colour.
    const int base = cell.top() + g.size + g.border + 1;
    QRect rect(QPoint(cell.left() + 1, base + 2),
               QPoint(cell.left() + g.cellWidth - 1, base + g.labelHeight + 1));
    p.fillRect(rect, current ? kCurrentLabel : kBackground);
    if (annotated) {
        // The 13×9 mark takes the label's left end, and the text starts after it.
        p.drawPixmap(QRect(rect.topLeft(), QSize(13, 9)), GridBitmap(312));
        rect.setLeft(rect.left() + 13);
        rect.adjust(-1, -1, 0, 0);
    }
    const QString text = QString::fromStdString(LabelText(displayName));
    // Cut at the right to the label width, so long names end in an ellipsis.
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    p.setPen(Qt::black);
    // drawText never reads markup, so any name shows as it is
    p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
}

void CThumbViewBrowse::PaintEmptyText(QPainter& p) {
    // Mode 0 means no JPEG files and modes 1 to 9 mean nothing found. Mode 10 tells apart a
    // selected album, albums with none selected, and no albums. Other modes show no text.
    unsigned id = 0;
    if (m_viewMode == 0)
        id = IDS_ORG_NO_JPEG_FILES;
    else if (m_viewMode >= 1 && m_viewMode <= 9)
        id = IDS_ORG_NOTHING_FOUND;
    else if (m_viewMode == 10)
        id = m_owner && m_owner->CurrentAlbumId() > 0 ? IDS_ORG_ALBUM_ADD_HINT
             : m_owner && m_owner->AlbumCount() > 0   ? IDS_ORG_NO_ALBUM_SELECTED
                                                      : IDS_ORG_NO_ALBUMS;
    m_emptyText = id ? LoadString(id) : QString();
    if (m_emptyText.isEmpty())
        return;
    p.setPen(Qt::black);
    p.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextSingleLine, m_emptyText);
    // Set so that AddItems repaints the whole client once items replace the text.
    m_emptyShown = true;
}

void CThumbViewBrowse::PaintPresentation(QPainter& p) {
    if (m_presentationPicture.isNull())
        return;
    const QRect target = PresentationRect(m_presentationPicture.size(), viewport()->size());
    // Only the computed rectangle's top-left corner is used; the picture is drawn at its own size.
    p.drawImage(target.topLeft(), m_presentationPicture);
}

void CThumbViewBrowse::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    if (m_viewMode == 11 && m_owner)
        m_owner->TemplateEvent(e);
    m_model.Layout(viewport()->width());
    UpdateScrollRange();
    UpdateVisibleEnd();
    // The selection is announced again after the repaint at the new size.
    m_notifyOnPaint = true;
    viewport()->update();
}

void CThumbViewBrowse::UpdateVisibleEnd() {
    const int columns = m_model.CurrentLayout().columns;
    const int cellHeight = m_model.Geometry().cellHeight;
    if (columns <= 0 || cellHeight <= 0)
        return;
    // the rows in the client, the one cut at its bottom included
    const int rows = viewport()->height() / cellHeight + 2;
    m_model.SetVisibleEnd((ScrollRow() + rows) * columns);
}

void CThumbViewBrowse::scrollContentsBy(int, int dy) {
    if (dy == 0)
        return;
    UpdateVisibleEnd();
    // the drawn cells move with the content; only the uncovered rows are painted (the band is
    // drawn over everything, so it takes a full paint)
    const int height = m_model.Geometry().cellHeight;
    // dy is in rows, because the scroll bar counts rows, and is multiplied by the cell height to
    // get pixels. A jump of a full client or more repaints everything.
    if (m_bandActive || std::abs(dy) * height >= viewport()->height())
        viewport()->update();
    else
        viewport()->scroll(0, dy * height);
}

bool CThumbViewBrowse::viewportEvent(QEvent* e) {
    // Shows the hovered item's path, tied to its cell rectangle so the tip hides when the mouse
    // leaves it. No tip appears while banding or over empty space, and the event is always
    // reported as handled.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int index = m_bandActive ? -1 : ItemAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
            e->ignore();
        } else {
            QToolTip::showText(help->globalPos(), TooltipText(index), viewport(), ItemRect(index));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

#include "moc_CThumbViewBrowse.cpp"
