/*
 * Shows one document's picture on a scrollable canvas, centred inside an optional mat, with its
 * tag and caption boxes over it, and routes the main window's commands to it. The note is the
 * stored form: ApplyZoom and RebuildFromNote rebuild m_boxes from it through LoadTagsFromNote, and
 * CommitBoxToNote and CommitTagsToNote write edited boxes and the mat back into it. PaintEditor
 * draws the screen for both paintEvent and RenderClient, while merged output paints a separate
 * scene of boxes read from the note at the output's size. CommandPrologue stops the tag
 * presentation and the folder slide show before a command unless m_bKeepSlideShow was set around
 * the show's own step. DecideCommandStates sets enabled and checked states from the view's flags,
 * either directly or when the frame emits updatingCommandStates.
 */
#include "app/editor/CQuillonEditView.h"

#include "annotation/NoteDisplaySize.h"
#include "app/boxes/CTagRegion.h"
#include "app/boxes/Colors.h"
#include "app/document/CQuillonEditDoc.h"
#include "app/document/DocumentPrompts.h"
#include "app/editor/EditViewGeometry.h"
#include "app/editor/MergedOutput.h"
#include "app/shell/CMainFrame.h"
#include "app/shell/CommandIds.h"
#include "app/shell/Settings.h"
#include "app/shell/StringTable.h"
#include "platform/ThreadHandover.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Grey used wherever neither the picture nor the shown mat covers the visible area, and for the
// whole viewport when there is no picture.
constexpr COLORREF kBackground = 0x646464;
// Interval of the folder slide show timer, in milliseconds; each tick loads the next picture.
constexpr int kSlideShowMs = 4000;
// Interval of the tag presentation timer, in milliseconds.
constexpr int kPresentationMs = 1000;
// How long the pointer must rest before the tip timer fires; mouseMoveEvent restarts the
// single-shot timer on each move.
constexpr int kTipDelayMs = 500;

// Tip texts carry their link as a message number; the tip window reports it as a link target.
QString TipForLabel(const QString& text) {
    // Only the exact anchor text is rewritten so that QLabel sees an href and emits linkActivated;
    // any other text passes through unchanged, and the handler ignores the link target anyway.
    QString html = text;
    html.replace(QStringLiteral("<a msg=\"1\">"), QStringLiteral("<a href=\"msg:1\">"));
    return html;
}

} // namespace

// Points at the most recently constructed view; the destructor clears it only while it still
// points at that instance.
CQuillonEditView* g_pEditView = nullptr;

// ---- life cycle

CQuillonEditView::CQuillonEditView(CQuillonEditDoc* document, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDoc(document) {
    // Set before anything else so that code reached from the constructor finds this view through
    // the global.
    g_pEditView = this;
    // The mat calls back into this view for the picture's canvas origin, the scroll position and
    // repaints, so it must know its owner before any mat method runs.
    m_matte.SetOwner(this);
    setAcceptDrops(true);
    // Tracking makes mouseMoveEvent arrive with no button held, which the hover cursors, link
    // status text and tip timer depend on.
    viewport()->setMouseTracking(true);
    // paintEvent fills every visible pixel itself (grey, mat, picture), so Qt is told not to clear
    // the background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setFrameShape(QFrame::NoFrame);
    // The balloon choice is read once here; OnInitialUpdate uses it to turn off the transparent
    // defaults.
    m_bBalloons = ReadSettingDword(setting::ShowTagAsEllipse) != 0;
    m_slideShowTimer.setInterval(kSlideShowMs);
    connect(&m_slideShowTimer, &QTimer::timeout, this, &CQuillonEditView::OnSlideShowTick);
    m_presentationTimer.setInterval(kPresentationMs);
    connect(&m_presentationTimer, &QTimer::timeout, this, &CQuillonEditView::OnPresentationTick);
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(kTipDelayMs);
    // The tip shows for m_tipPoint as it is when the timer fires, which is the last point
    // mouseMoveEvent stored before restarting the timer.
    connect(&m_tipTimer, &QTimer::timeout, this, [this] { ShowTipAt(m_tipPoint); });
    CreateTips();
    // Paste Image follows a copy made while the picture keeps the keys (in organize mode the
    // organizer asks for the pass).
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        // The cached answer of ClipboardHasPicture is dropped on every change, so the next state
        // pass looks at the clipboard again.
        m_clipboardPicture.reset();
        // The frame's own pass runs only once this view is connected to it and in edit mode;
        // otherwise nothing is refreshed here.
        if (CMainFrame* frame = Frame(); frame && m_bFrameConnected && frame->IsEditMode())
            frame->UpdateCommandStates();
    });
}

// A running timer could tick into a half-destroyed view, so both are stopped; open in-place
// editors are cancelled without committing.
CQuillonEditView::~CQuillonEditView() {
    if (g_pEditView == this)
        g_pEditView = nullptr;
    m_presentationTimer.stop();
    m_slideShowTimer.stop();
    for (CAnnotationEdit& box : m_boxes)
        box.CancelInPlaceEdit();
}

// Runs once, whichever comes first of showEvent and OnUpdate; later calls return at once.
void CQuillonEditView::OnInitialUpdate() {
    if (m_bInitialUpdateDone)
        return;
    m_bInitialUpdateDone = true;
    // Set before LoadFontsAndColors so that a reset of the caption font picks up the large
    // default.
    m_fontCaption.m_bLargeDefault = true;
    LoadFontsAndColors(false);
    // Balloons are drawn opaque: both transparent defaults are cleared, and LoadTagsFromNote falls
    // back to these defaults when the note has no transparency of its own.
    if (m_bBalloons)
        m_bDefTransparentTags = m_bDefTransparentCaption = false;
    // The frame is connected before the first refresh so that the command states set by OnUpdate
    // reach its actions; OnUpdate sees m_bInitialUpdateDone already set and does not come back
    // here.
    ConnectFrame();
    OnUpdate();
}

// Runs when the view first shows inside the main window: the window's own start-up size is set by then.
void CQuillonEditView::RestoreWindowPlacementOnce() {
    // Without a main frame the flag stays clear, so a later showEvent tries again once the view
    // sits in the main window.
    if (m_bPlacementRestored || !Frame())
        return;
    m_bPlacementRestored = true;
    RestoreWindowPlacement();
}

bool CQuillonEditView::HasPicture() const {
    return m_pDoc && m_pDoc->HasPicture();
}

// Null whenever the top-level window is not a CMainFrame, for example before the view is placed in
// the main window.
CMainFrame* CQuillonEditView::Frame() const {
    return qobject_cast<CMainFrame*>(window());
}

// Connects at most once; showEvent calls it again as a retry for when no frame existed at the
// initial update.
void CQuillonEditView::ConnectFrame() {
    CMainFrame* frame = Frame();
    if (!frame || m_bFrameConnected)
        return;
    m_bFrameConnected = true;
    connect(frame, &CMainFrame::command, this, [this](int id) { OnCommand(id); });
    InstallEditingActions(frame);
    connect(frame, &CMainFrame::updatingCommandStates, this, &CQuillonEditView::DecideCommandStates);
    // These commands show a state, so their actions are made checkable here; DecideCommandStates
    // later sets the checks.
    for (int id : {ID_SHOW_MATTE, ID_REAL_SIZE, ID_FIT_SCREEN, ID_VIEW_REAL_SIZE, ID_VIEW_FIT_TO_SCREEN,
                   ID_SHOW_TIPS, ID_SHOW_CAPTION, ID_SHOW_TAGS, ID_SHOW_REGIONS, ID_SHOW_ALL_REGIONS,
                   ID_SHOW_HIDE, ID_SHOW_TAGS_AS_BALLOONS, ID_TAGS_PRESENTATION})
        if (QAction* a = frame->Action(id))
            a->setCheckable(true);
    UpdateCommandStates();
}

// Order matters: the initial update loads fonts and the note, then the saved placement is
// restored, then the frame connection is retried.
void CQuillonEditView::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    OnInitialUpdate();
    RestoreWindowPlacementOnce();
    ConnectFrame();
}

QString CQuillonEditView::GetCaptionText() const {
    if (!m_pDoc)
        return {};
    return QString::fromStdString(m_pDoc->m_note.GetCapText());
}

QString CQuillonEditView::GetDocumentPath() const {
    return m_pDoc ? m_pDoc->m_strPath : QString();
}

// ---- owner services

QPoint CQuillonEditView::ScrollPosition() const {
    // The scroll bar values are the canvas point shown at the viewport's top-left corner; adding
    // them turns client points into canvas points.
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// An empty region stands for the whole viewport.
void CQuillonEditView::InvalidateArea(const QRegion& area) {
    if (area.isEmpty())
        viewport()->update();
    else
        viewport()->update(area);
}

void CQuillonEditView::SetDocumentModified() {
    if (m_pDoc)
        m_pDoc->SetModifiedFlag(true);
}

// The shape is remembered in m_hCursor as well as applied to the viewport; the result is always
// true.
bool CQuillonEditView::SetViewCursor(Qt::CursorShape shape) {
    m_hCursor = shape;
    viewport()->setCursor(shape);
    return true;
}

// Only the selected box hears of text changes; a selection of -1 or beyond the boxes is ignored.
void CQuillonEditView::OnEditorTextChanged() {
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_boxes.size()))
        m_boxes[m_nSelected].OnEditorTextChanged();
}

// Cancelling drops the typed text without writing it to the note, then the whole viewport repaints
// and the focus returns to the view.
void CQuillonEditView::OnEditorEscape() {
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_boxes.size())) {
        m_boxes[m_nSelected].CancelInPlaceEdit();
        InvalidateArea(QRegion());
        setFocus();
    }
}

void CQuillonEditView::OnEditorFocusLost() {
    EndOpenEdits(true);
}

// Each box still in place-edit is closed and committed before it is remeasured, so the note gets
// the size the box had while editing unless CommitBoxToNote keeps the stored one.
void CQuillonEditView::EndOpenEdits(bool remeasure) {
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        if (!m_boxes[i].IsEditing())
            continue;
        m_boxes[i].EndInPlaceEdit();
        CommitBoxToNote(i);
        if (remeasure)
            RemeasureBox(i);
    }
}

// ---- geometry

QSize CQuillonEditView::GetDisplayedImageSize() const {
    // Without a picture the size is 0 by 0; otherwise it is the picture's pixel size scaled by
    // m_fZoom through DisplayedImageSize.
    if (!HasPicture())
        return {0, 0};
    return DisplayedImageSize(m_pDoc->m_image.Width(), m_pDoc->m_image.Height(), m_fZoom);
}

// Always anchored at 0,0; with a picture it is also widened by CanvasAtLeast from the viewport
// size and scroll position, so scrolling never runs past the canvas.
IntRect CQuillonEditView::GetCanvasRect() const {
    if (!m_pDoc)
        return {};
    int dw = 0, dh = 0;
    m_pDoc->m_note.GetDisplaySize(dw, dh);
    QSize canvas = CanvasForPicture(QSize(dw, dh), m_matte.GetRect(), m_matte.IsShown());
    // Without a picture the canvas is only the note's display size and the mat.
    if (HasPicture())
        canvas = CanvasAtLeast(canvas, viewport()->size(), ScrollPosition());
    return IntRect::FromSize(0, 0, canvas.width(), canvas.height());
}

// Grows the canvas to at least the viewport in each axis; for example a 300 by 200 canvas in an
// 800 by 600 viewport becomes 800 by 600.
IntRect CQuillonEditView::GetCanvasRectAtLeastClient() const {
    IntRect r = GetCanvasRect();
    r.right = std::max(r.right, viewport()->width());
    r.bottom = std::max(r.bottom, viewport()->height());
    return r;
}

// Changing scroll ranges can resize the viewport and reach this method again; m_bInLayout makes
// such a nested call return without doing anything.
void CQuillonEditView::RecalcLayout() {
    if (!HasPicture() || m_bInLayout)
        return;
    m_bInLayout = true;
    // The canvas depends on the scroll position; measure it as if unscrolled so that shrinking
    // content gives the room back.
    int dw = 0, dh = 0;
    m_pDoc->m_note.GetDisplaySize(dw, dh);
    QSize canvas = CanvasForPicture(QSize(dw, dh), m_matte.GetRect(), m_matte.IsShown());
    canvas = canvas.expandedTo(viewport()->size());
    // The picture's canvas origin is recomputed from the unscrolled canvas, and every other canvas
    // position (boxes, mat, tips) is measured from it.
    m_ptImageOrigin = CenteredOrigin(canvas, GetDisplayedImageSize());
    // The range is how far the canvas overhangs the viewport: a canvas 1500 wide in a viewport
    // 1000 wide scrolls from 0 to 500, and one that fits gets the range 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, canvas.width() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, canvas.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    // In-place editors are child widgets at client positions, so they move whenever the origin may
    // have changed.
    for (CAnnotationEdit& box : m_boxes)
        box.PositionEditor();
    m_bInLayout = false;
}

// A box counts as visible when any part of its frame overlaps the viewport's canvas rectangle; an
// index outside the boxes gives false.
bool CQuillonEditView::IsBoxVisible(int index) const {
    if (index < 0 || index >= static_cast<int>(m_boxes.size()))
        return false;
    const IntRect frame = m_boxes[index].GetFrameRect();
    const QPoint s = ScrollPosition();
    const IntRect visible = IntRect::FromSize(s.x(), s.y(), viewport()->width(), viewport()->height());
    return frame.ToQRect().intersects(visible.ToQRect());
}

// Starts from the picture at 0,0 and unites each box frame shifted into picture coordinates, so
// boxes past the picture's edges can give negative left or top values.
IntRect CQuillonEditView::GetAnnotationBounds() const {
    const QSize d = GetDisplayedImageSize();
    QRect bounds(0, 0, d.width(), d.height());
    for (const CAnnotationEdit& box : m_boxes) {
        IntRect r = box.GetFrameRect();
        // Balloons are drawn larger than their frame: an 80 by 40 frame is inflated by 19
        // horizontally and 9 vertically before it joins the bounds.
        if (m_bBalloons)
            r = r.Inflated(r.Width() / 4 - 1, r.Height() / 4 - 1);
        bounds = bounds.united(r.Offset(-m_ptImageOrigin).ToQRect());
    }
    return IntRect::FromQRect(bounds);
}

// Presentation mode comes first, then nothing without a picture, then the zoom text, and only at
// real size the tag count.
QString CQuillonEditView::GetStatusText() const {
    if (m_bSlideShow)
        return LoadString(IDS_PRESENTATION_MODE);
    if (!HasPicture())
        return {}; // no zoom and no tags to tell of

    // Zooms within 0.01 of 1 count as real size here, so float drift from repeated steps does not
    // hide the tag count.
    if (std::fabs(m_fZoom - 1.0f) > 0.01f)
        return ZoomStatusText(m_fZoom);
    int visible = 0;
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i)
        visible += IsBoxVisible(i) ? 1 : 0;
    // The first number is m_nBoxes, which includes the caption box, and the second the visible
    // boxes; the hidden-tags text is chosen whenever fewer boxes are visible than exist.
    const unsigned id = visible == static_cast<int>(m_boxes.size()) ? IDS_TAGS_TOTAL : IDS_TAGS_TOTAL_HIDDEN;
    return LoadString(id)
        .replace(QStringLiteral("%d/%d"), QStringLiteral("%1/%2"))
        .arg(m_nBoxes)
        .arg(visible);
}

// Writes only to status pane 1 and only in edit mode; without a frame nothing happens.
void CQuillonEditView::ShowStatusPane(const QString& text) {
    CMainFrame* frame = Frame();
    if (!frame || !frame->IsEditMode())
        return;
    if (QLabel* pane = frame->StatusPane(1))
        pane->setText(text);
}

void CQuillonEditView::UpdateStatusText() {
    ShowStatusPane(GetStatusText());
}

// Stores the normal geometry when it is valid, so a maximised window keeps its restored size, plus
// the maximised flag; right and bottom are stored as left plus width and top plus height.
void CQuillonEditView::SaveWindowPlacement() {
    QWidget* main = window();
    // Before the placement was restored, or while hidden, the window's size is not the user's.
    if (!main || main == this || !m_bPlacementRestored || !main->isVisible())
        return;
    const QRect r = main->normalGeometry().isValid() ? main->normalGeometry() : main->geometry();
    WriteSettingDword(setting::Left, static_cast<DWORD>(r.left()));
    WriteSettingDword(setting::Top, static_cast<DWORD>(r.top()));
    WriteSettingDword(setting::Right, static_cast<DWORD>(r.left() + r.width()));
    WriteSettingDword(setting::Bottom, static_cast<DWORD>(r.top() + r.height()));
    WriteSettingDword(setting::Show, main->isMaximized() ? kShowMaximized : kShowNormal);
}

// An empty stored rectangle means no placement was saved, and the window is left as it is.
void CQuillonEditView::RestoreWindowPlacement() {
    QWidget* main = window();
    if (!main || main == this)
        return;
    const WindowPlacement placement = ReadWindowPlacement();
    if (placement.rect.isEmpty())
        return;
    // The window system may refuse the position; size and maximised state are kept either way.
    main->resize(placement.rect.size());
    main->move(placement.rect.topLeft());
    if (placement.maximized)
        main->setWindowState(main->windowState() | Qt::WindowMaximized);
}

// ---- zoom

void CQuillonEditView::ApplyZoom(float zoom, bool commitFirst) {
    // Committing first puts open edits and the mat into the note at the old zoom before the note's
    // display size changes; without a picture only a repaint follows.
    if (commitFirst && HasPicture())
        CommitTagsToNote();
    m_fZoom = zoom;
    if (!HasPicture()) {
        viewport()->update();
        return;
    }
    const QSize d = GetDisplayedImageSize();
    m_pDoc->m_note.SetDisplaySize(d.width(), d.height());
    // The mat is read back from the note after its display size was set, so the view's mat is in
    // the new zoom's display units.
    const RECT m = m_pDoc->m_note.GetMatte();
    m_matte.SetRect(m.left, m.top, m.right, m.bottom);
    m_matte.SetImageBounds(0, 0, d.width(), d.height());
    // The boxes are rebuilt from the note at the new display size rather than scaled in place.
    LoadTagsFromNote();
    RecalcLayout();
    UpdateStatusText();
    UpdateCommandStates();
    viewport()->update();
}

// A zoom out of range is refused with false, which the zoom steps use to keep Fit to Screen set.
bool CQuillonEditView::SetZoom(float zoom) {
    if (!IsZoomInRange(zoom))
        return false;
    ApplyZoom(zoom, true);
    return true;
}

void CQuillonEditView::OnZoomIn() {
    CommandPrologue();
    // Each step multiplies by 1.1: from 1.0 the zoom goes to 1.1 and then 1.21; stepping out
    // divides, so it returns near its start, apart from float rounding.
    if (SetZoom(m_fZoom * 1.1f))
        m_bFitScreen = false;
}

void CQuillonEditView::OnZoomOut() {
    CommandPrologue();
    if (SetZoom(m_fZoom / 1.1f))
        m_bFitScreen = false;
}

// Only the tags presentation stops: a running folder slide show goes on at real size.
void CQuillonEditView::OnRealSize() {
    // The mat is fitted to the picture after the edits are committed, so ApplyZoom need not commit
    // again and is told not to.
    StopTagPresentation();
    m_bFitScreen = false;
    if (HasPicture()) {
        CommitTagsToNote();
        m_pDoc->m_note.FitMatteToImage();
    }
    ApplyZoom(1.0f, false);
}

// The layout is redone because the canvas includes the mat only while it is shown, and the tips
// because the mat has its own tip strips.
void CQuillonEditView::OnShowMatte() {
    CommandPrologue();
    if (m_matte.IsShown())
        m_matte.Hide();
    else
        m_matte.Show();
    RecalcLayout();
    UpdateBalloonTips();
    UpdateCommandStates();
    viewport()->update();
}

// ---- painting

void CQuillonEditView::paintEvent(QPaintEvent*) {
    // The painter is shifted by the scroll position so everything below draws in canvas
    // coordinates; the buffer covers exactly the visible canvas rectangle.
    QPainter target(viewport());
    const QPoint s = ScrollPosition();
    const IntRect visible = IntRect::FromSize(s.x(), s.y(), viewport()->width(), viewport()->height());
    target.translate(-s);
    CMemDC mem(&target, visible, visible, &m_bufferDC);
    // m_nRedraw is 1 only while PaintEditor draws into the buffer and back to 0 once it is
    // flushed.
    m_bufferDC.m_nRedraw = 1;
    if (QPainter* dc = mem.GetDrawingDC())
        PaintEditor(*dc, visible);
    mem.Flush(0);
    m_bufferDC.m_nRedraw = 0;
}

// Paints the same scene as paintEvent, without the buffer, into a new image of the viewport's
// size, filled black first.
QImage CQuillonEditView::RenderClient() {
    QImage image(viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    const QPoint s = ScrollPosition();
    p.translate(-s);
    PaintEditor(p, IntRect::FromSize(s.x(), s.y(), image.width(), image.height()));
    return image;
}

// Without a picture, or with a display size of zero, the visible area is only filled grey; the
// preview is drawn only when no picture exists.
void CQuillonEditView::PaintEditor(QPainter& dc, const IntRect& visible) {
    const QColor grey = ColorRefToQColor(kBackground);
    const QSize d = GetDisplayedImageSize();
    if (!HasPicture() || d.isEmpty()) {
        dc.fillRect(visible.ToQRect(), grey);
        if (!HasPicture())
            DrawPreview(dc, visible);
        return;
    }
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    // The picture's rectangle on the canvas, at the origin from RecalcLayout and the zoomed size.
    const IntRect picture =
        IntRect::FromSize(m_ptImageOrigin.x(), m_ptImageOrigin.y(), d.width(), d.height());
    // Background: everything the mat (with its band) or, without a mat, the picture leaves free.
    const QRect covered = m_matte.IsShown() ? m_matte.GetOuterRect().ToQRect() : picture.ToQRect();
    // The clip keeps the grey out of the area the mat or picture will cover, so the fill does not
    // flicker under them; clipping is turned off right after.
    dc.setClipRegion(QRegion(visible.ToQRect()).subtracted(QRegion(covered)));
    dc.fillRect(visible.ToQRect(), grey);
    dc.setClipping(false);

    // Draw order sets what is on top: mat, then picture, then boxes, then the grid.
    m_matte.Draw(dc);
    DrawPicture(dc, visible, d);

    // The setting is read on every paint, so a change to it shows on the next repaint.
    m_bHideLinks = ReadSettingDword(setting::HideLinks) != 0;
    DrawBoxes(dc);
    if (m_bShowGrid)
        DrawGrid(dc, picture.left, picture.top, picture.Width(), picture.Height());
    dc.restore();
}

// The scaled copy is rebuilt only when the source image's cache key or the wanted display size
// changes, and reused otherwise.
const QImage& CQuillonEditView::ScaledPicture(QSize display) {
    const QImage& source = m_pDoc->m_image.Pixels();
    if (m_scaledKey != source.cacheKey() || m_scaledPicture.size() != display) {
        const QImage* reduced = m_reduced.For(source, display);
        m_scaledPicture =
            (reduced ? *reduced : source).scaled(display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledKey = source.cacheKey();
    }
    return m_scaledPicture;
}

// Only the visible part is drawn; below real size it comes from a scaled copy kept between paints,
// so a paint costs the window's size, not the picture's.
void CQuillonEditView::DrawPicture(QPainter& dc, const IntRect& visible, QSize display) {
    // The part is in displayed-picture coordinates; shifting it by the origin gives the canvas
    // target.
    const IntRect part = VisiblePicturePart(m_ptImageOrigin, display, visible);
    if (part.IsEmpty())
        return;
    const QImage& source = m_pDoc->m_image.Pixels();
    const QRect target = part.Offset(m_ptImageOrigin).ToQRect();
    // At real size the visible pixels are copied directly; below real size they come from the
    // cached scaled copy; above it the painter scales the matching source area.
    if (display == source.size()) {
        dc.drawImage(target.topLeft(), source, part.ToQRect());
    } else if (display.width() < source.width()) {
        dc.drawImage(target.topLeft(), ScaledPicture(display), part.ToQRect());
    } else {
        // Maps displayed pixels back to source pixels: a picture 1000 wide shown 2000 wide gives
        // 0.5, so a part starting at displayed x 400 reads from source x 200.
        const double sx = static_cast<double>(source.width()) / display.width();
        const double sy = static_cast<double>(source.height()) / display.height();
        const QRectF from(part.left * sx, part.top * sy, part.Width() * sx, part.Height() * sy);
        dc.drawImage(QRectF(target), source, from);
    }
    // Made after the paint, for the next display below real size up to the screen's (or the
    // window's, if larger). Fit to Screen is the likeliest: its display is made too when it can be
    // told beforehand (no mat, whose overhang is measured only when it is pressed).
    const QScreen* shownOn = screen();
    // The likely size stays empty while Fit to Screen is already on or the mat is shown, and then
    // only the screen-sized reduction is prepared.
    QSize likely;
    if (!m_bFitScreen && !m_matte.IsShown())
        likely = DisplayedImageSize(source.width(), source.height(),
                                    FitZoom(contentsRect().size(), source.width(), source.height(), 0));
    // Without a screen the size asked for is the viewport's alone.
    m_reduced.Prepare(source, (shownOn ? shownOn->size() : QSize()).expandedTo(viewport()->size()), likely);
}

// Three modes: normal tags draw all regions, then all callouts, then all boxes; a running
// presentation draws only the boxes of the current step; hidden tags with a shown caption draw the
// first caption box alone.
void CQuillonEditView::DrawBoxes(QPainter& dc) {
    const int n = static_cast<int>(m_boxes.size());
    if (m_bShowTags && !m_bPresentation) {
        for (CAnnotationEdit& box : m_boxes)
            if (CTagRegion* region = box.GetRegion())
                region->Draw(dc, true);
        for (CAnnotationEdit& box : m_boxes) {
            if (box.m_bCaption && !m_bShowCaption)
                continue;
            // The view's display flags are copied into each box before it draws, because the boxes
            // read them while drawing.
            box.m_bHideLinks = m_bHideLinks;
            box.m_bBalloon = m_bBalloons;
            box.m_bZigzag = m_bZigzagCallouts;
            box.DrawCallout(&dc, true);
        }
        for (CAnnotationEdit& box : m_boxes) {
            if (box.m_bCaption && !m_bShowCaption)
                continue;
            box.m_bHideLinks = m_bHideLinks;
            box.Draw(&dc, true);
        }
    } else if (m_bShowTags) {
        // In presentation mode each box draws its callout and itself together, and the caption is
        // not filtered out by m_bShowCaption.
        for (int i = 0; i < n; ++i) {
            CAnnotationEdit& box = m_boxes[i];
            if (!box.m_bShownInStep)
                continue;
            box.m_bHideLinks = m_bHideLinks;
            box.DrawCallout(&dc, true);
            box.Draw(&dc, true);
        }
    } else if (m_bShowCaption) {
        for (CAnnotationEdit& box : m_boxes) {
            if (!box.m_bCaption)
                continue;
            box.m_bHideLinks = m_bHideLinks;
            box.Draw(&dc, true);
            break;
        }
    }
}

// The spacing comes from GridSpacing; zero or less draws no grid. Lines start one spacing in from
// the left and top edges: with a width of 250 and spacing 100, vertical lines fall at x + 100 and
// x + 200.
void CQuillonEditView::DrawGrid(QPainter& dc, int x, int y, int w, int h) {
    if (!m_bShowGrid)
        return;
    const int g = GridSpacing(m_nGridStep, m_fZoom, w, h);
    if (g <= 0)
        return;
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    // The pen inverts the pixels beneath it, so grid lines show over any picture colour; a width
    // of 0 gives a one-pixel cosmetic line.
    dc.setCompositionMode(QPainter::RasterOp_NotDestination);
    QPen pen(Qt::black, 0, GridDashed(g) ? Qt::DashLine : Qt::SolidLine);
    dc.setPen(pen);
    for (int i = 1; i <= w / g; ++i)
        dc.drawLine(x + i * g, y, x + i * g, y + h);
    for (int i = 1; i <= h / g; ++i)
        dc.drawLine(x, y + i * g, x + w, y + i * g);
    dc.restore();
}

// An index outside the boxes does nothing.
void CQuillonEditView::InvalidateBox(int index) {
    if (index < 0 || index >= static_cast<int>(m_boxes.size()))
        return;
    QRegion area;
    if (m_boxes[index].GetUpdateRegion(&area))
        viewport()->update(area);
    viewport()->update();
}

// ---- printing

IntRect CQuillonEditView::MatteInPicturePixels() {
    // Without a picture the rectangle is empty; otherwise the mat is read while a NoteDisplaySize
    // built from the note and the picture's pixel size is in scope.
    if (!HasPicture())
        return {};
    const NoteDisplaySize inPicturePixels(m_pDoc->m_note, m_pDoc->m_image.Width(), m_pDoc->m_image.Height());
    const RECT m = m_pDoc->m_note.GetMatte();
    return {m.left, m.top, m.right, m.bottom};
}

// Empty when there is no picture, the scale is zero or negative, or MergedSizeAllowed rejects the
// output size.
IntRect CQuillonEditView::MergedRect(double scale) {
    if (!HasPicture() || scale <= 0)
        return {};
    const IntRect out = MergedOutputRect(MatteInPicturePixels(), 1.0f, static_cast<float>(scale));
    return MergedSizeAllowed(out.Width(), out.Height()) ? out : IntRect{};
}

// When the output is empty the scene comes back with no boxes.
CQuillonEditView::MergedScene CQuillonEditView::MakeMergedScene(double scale) {
    MergedScene scene;
    scene.out = MergedRect(scale);
    if (scene.out.IsEmpty())
        return scene;
    const int w = m_pDoc->m_image.Width();
    const int h = m_pDoc->m_image.Height();
    // The scaled size is truncated: a 1001 by 701 picture at 0.5 gives 500 by 350.
    scene.picture = QSize(static_cast<int>(w * scale), static_cast<int>(h * scale));
    // The boxes read from the note at the output's picture size, so that their places come out at its
    // scale from picture pixels (the view's own boxes carry the zoom's rounding); fonts keep their
    // size.
    {
        CQuillNote& note = m_pDoc->m_note;
        const NoteDisplaySize atOutputSize(note, scene.picture.width(), scene.picture.height());
        const int tags = note.GetTagCount();
        // One extra slot is reserved for the caption, which goes after the tags, the same order
        // m_boxes keeps; a tag the note fails to return is left out.
        scene.boxes.reserve(static_cast<size_t>(tags) + 1);
        for (int i = 0; i < tags; ++i) {
            TagInfo tag;
            if (!note.GetTag(i, tag))
                continue;
            scene.boxes.emplace_back();
            scene.boxes.back().InitFromTag(&tag, this);
        }
        CaptionInfo caption;
        if (note.GetCaption(caption) && !caption.text.empty()) {
            scene.boxes.emplace_back();
            scene.boxes.back().InitFromCaption(&caption, this);
        }
    }
    // Regions are attached only after every box is in the vector, since a later emplace_back could
    // move the boxes and leave a region pointing at the old place.
    for (CAnnotationEdit& box : scene.boxes)
        if (CTagRegion* region = box.GetRegion())
            region->Attach(this, &box);
    return scene;
}

// Fills with the mat colour when the picture is drawn, or with the key colour when only
// annotations are wanted, so pixels left untouched can be told apart.
void CQuillonEditView::PaintMergedRows(QImage& rows, int top, MergedScene& scene, bool drawAnnotation,
                                       bool drawPicture) {
    rows.fill(ColorRefToQColor(drawPicture ? m_matte.m_crColor : kMergedKeyColorRef));
    QPainter p(&rows);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The picture's corner lands on a whole output pixel, where the truncated mat leaves it.
    p.translate(0, -top);
    // Together with the row offset this puts the picture's top-left at the output's picture
    // origin.
    p.translate(-scene.out.left, -scene.out.top);
    if (drawPicture) {
        // Scaled pictures go through the smooth pixmap hint set above; same-size pictures are
        // copied pixel for pixel.
        const QImage& pixels = m_pDoc->m_image.Pixels();
        // At the picture's own size its pixels are copied as they are.
        if (scene.picture == pixels.size())
            p.drawImage(QPoint(0, 0), pixels);
        else
            p.drawImage(QRect(QPoint(0, 0), scene.picture), pixels);
    }
    if (!drawAnnotation)
        return;
    // Boxes draw in canvas coordinates.
    p.translate(-m_ptImageOrigin);
    // Only for annotation-only output is antialiasing turned off.
    if (!drawPicture)
        // Smoothed edges would blend into the key colour and leave a fringe in the animation.
        p.setRenderHint(QPainter::Antialiasing, false);
    // A box is drawn only when its kind is shown: the caption follows m_bShowCaption, every tag
    // follows m_bShowTags.
    auto shown = [this](const CAnnotationEdit& box) { return box.m_bCaption ? m_bShowCaption : m_bShowTags; };
    // Regions appear only while tags and all regions are shown, and never for the caption;
    // callouts are then drawn before boxes so boxes sit on top.
    if (m_bShowTags && m_bShowAllRegions)
        for (CAnnotationEdit& box : scene.boxes)
            if (CTagRegion* region = box.GetRegion(); region && !box.m_bCaption)
                region->Draw(p, false);
    for (CAnnotationEdit& box : scene.boxes)
        if (shown(box))
            box.DrawCallout(&p, true);
    for (CAnnotationEdit& box : scene.boxes)
        if (shown(box))
            box.Draw(&p, false);
}

// The whole image is painted in one call starting at row 0; an image that cannot be allocated
// gives an empty result.
QImage CQuillonEditView::RenderMerged(double scale, bool drawAnnotation, bool drawPicture) {
    MergedScene scene = MakeMergedScene(scale);
    if (scene.out.IsEmpty())
        return {};
    QImage image(scene.out.Width(), scene.out.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    PaintMergedRows(image, 0, scene, drawAnnotation, drawPicture);
    return image;
}

// ---- boxes and the note

void CQuillonEditView::WarnIfPacketTooLarge(NoteStatus status) {
    // Other statuses are silent. The prompt runs on the view's thread: directly when already
    // there, otherwise posted; the window is held in a QPointer, which reads null if it was
    // deleted before the posted call runs.
    if (status != NoteStatus::PacketTooLarge)
        return;
    auto warn = [owner = QPointer<QWidget>(window())] {
        ShowPrompt(owner, LoadString(IDS_PACKET_TOO_LARGE), LoadString(IDS_CANT_LOAD_IMAGE_CAPTION),
                   PromptButtons::Ok);
    };
    if (QThread::currentThread() == thread())
        warn();
    else
        platform::PostTo(this, warn);
}

// Returns the note's answer; without a document nothing is added and the result is false.
bool CQuillonEditView::AddTagToNote(const TagInfo& tag) {
    if (!m_pDoc)
        return false;
    NoteStatus status = NoteStatus::Ok;
    const bool added = m_pDoc->m_note.AddTag(tag, &status);
    WarnIfPacketTooLarge(status);
    return added;
}

// Caption boxes do not count as tags: with boxes tag, caption, tag, box 2 maps to tag 1 and the
// caption to -1. An index outside the boxes comes back unchanged.
int CQuillonEditView::BoxToTagIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(m_boxes.size()))
        return index;
    int captions = 0;
    for (int i = 0; i < index; ++i)
        captions += m_boxes[i].m_bCaption ? 1 : 0;
    if (m_boxes[index].m_bCaption)
        return -1;
    return index - captions;
}

// Stored sizes are the box's measured size plus 2: a box measuring 120 by 30 is stored as 122 by
// 32. The stored size is kept instead when the text is unchanged and both stored dimensions are
// positive.
void CQuillonEditView::CommitBoxToNote(int index) {
    if (!m_pDoc || index < 0 || index >= static_cast<int>(m_boxes.size()))
        return;
    const CAnnotationEdit& box = m_boxes[index];
    // A box that keeps its text keeps the size the note has for it: measuring the text again may
    // come out a pixel or two apart (another font, another program), and a move is no resize.
    auto keepsSize = [&box](const std::string& text, int width, int height) {
        return text == box.m_strText && width > 0 && height > 0;
    };
    // The caption starts from what the note holds, so its other fields survive; only size, text
    // and place are overwritten.
    if (box.m_bCaption) {
        CaptionInfo caption;
        const bool known = m_pDoc->m_note.GetCaption(caption);
        if (!known || !keepsSize(caption.text, caption.width, caption.height)) {
            caption.width = box.m_cx + 2;
            caption.height = box.m_cy + 2;
        }
        caption.text = box.m_strText;
        caption.x = box.m_x;
        caption.y = box.m_y;
        NoteStatus status = NoteStatus::Ok;
        m_pDoc->m_note.SetCaption(caption, &status);
        WarnIfPacketTooLarge(status);
    } else {
        TagInfo stored;
        const bool known = m_pDoc->m_note.GetTag(BoxToTagIndex(index), stored);
        TagInfo tag;
        tag.text = box.m_strText;
        tag.x = box.m_x;
        tag.y = box.m_y;
        tag.width = box.m_cx + 2;
        tag.height = box.m_cy + 2;
        if (known && keepsSize(stored.text, stored.width, stored.height)) {
            tag.width = stored.width;
            tag.height = stored.height;
        }
        // A box with a region stores it as a rectangle region taken from the region's left, top,
        // width and height.
        if (const CTagRegion* r = box.GetRegion())
            tag.region = {r->m_nLeft, r->m_nTop, r->m_nWidth, r->m_nHeight, RegionKindRect};
        NoteStatus status = NoteStatus::Ok;
        m_pDoc->m_note.UpdateTag(tag, BoxToTagIndex(index), &status);
        WarnIfPacketTooLarge(status);
    }
    // The document is marked modified after every commit, even when nothing differs from the note.
    m_pDoc->SetModifiedFlag(true);
}

// Open in-place edits are closed and committed without remeasuring; then, with a picture, the mat
// is written to the note only when it differs from the stored one.
void CQuillonEditView::CommitTagsToNote() {
    if (!m_pDoc)
        return;
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        if (!m_boxes[i].IsEditing())
            continue;
        m_boxes[i].EndInPlaceEdit();
        CommitBoxToNote(i);
    }
    if (!HasPicture())
        return;
    const IntRect m = m_matte.GetRect();
    RECT stored = m_pDoc->m_note.GetMatte();
    if (stored.left != m.left || stored.top != m.top || stored.right != m.right || stored.bottom != m.bottom)
        m_pDoc->m_note.SetMatte(m.left, m.top, m.right, m.bottom, false);
}

// which selects the caption with 1 and the tags with 0, and any other value does nothing. Sizes
// come from a scratch box built from the note's stored entry with the view's current fonts.
void CQuillonEditView::ResizeBoxesToFont(int which) {
    if (!HasPicture())
        return;
    CQuillNote& note = m_pDoc->m_note;
    // The loop only checks that a caption box exists; the caption itself is read from the note and
    // rewritten once.
    if (which == 1) {
        for (const CAnnotationEdit& box : m_boxes) {
            if (!box.m_bCaption)
                continue;
            CaptionInfo caption;
            note.GetCaption(caption);
            CAnnotationEdit scratch;
            scratch.InitFromCaption(&caption, this);
            caption.width = scratch.m_cx + 2;
            caption.height = scratch.m_cy + 2;
            note.SetCaption(caption);
            m_pDoc->SetModifiedFlag(true);
            break;
        }
    } else if (which == 0) {
        for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
            if (m_boxes[i].m_bCaption)
                continue;
            const int t = BoxToTagIndex(i);
            TagInfo tag;
            if (!note.GetTag(t, tag))
                continue;
            CAnnotationEdit scratch;
            scratch.InitFromTag(&tag, this);
            tag.width = scratch.m_cx + 2;
            tag.height = scratch.m_cy + 2;
            note.UpdateTag(tag, t);
        }
    }
}

// True when any box is not the caption.
bool CQuillonEditView::HasTags() const {
    return std::any_of(m_boxes.begin(), m_boxes.end(),
                       [](const CAnnotationEdit& b) { return !b.m_bCaption; });
}

// With sizedOnly, only regions with a nonzero width and height count.
bool CQuillonEditView::HasRegions(bool sizedOnly) const {
    return std::any_of(m_boxes.begin(), m_boxes.end(), [sizedOnly](const CAnnotationEdit& b) {
        const CTagRegion* r = b.GetRegion();
        return r && (!sizedOnly || (r->m_nWidth != 0 && r->m_nHeight != 0));
    });
}

// The old selection's typed text is committed and remeasured before it loses the selection; an
// index outside the boxes leaves nothing selected (-1).
void CQuillonEditView::SelectBox(int index) {
    const int n = static_cast<int>(m_boxes.size());
    if (m_nSelected >= 0 && m_nSelected < n) {
        // Text typed in place is stored at once: nothing else would carry it into the note.
        if (m_boxes[m_nSelected].EndInPlaceEdit()) {
            CommitBoxToNote(m_nSelected);
            RemeasureBox(m_nSelected);
        }
        m_boxes[m_nSelected].SetSelected(false);
        InvalidateBox(m_nSelected);
    }
    m_nSelected = index >= 0 && index < n ? index : -1;
    if (m_nSelected >= 0) {
        m_boxes[m_nSelected].SetSelected(true);
        InvalidateBox(m_nSelected);
    }
}

// Repainting before and after the move clears the old place and draws the new one; without a valid
// selection nothing moves.
void CQuillonEditView::MoveSelectedBox(int dx, int dy) {
    if (m_nSelected < 0 || m_nSelected >= static_cast<int>(m_boxes.size()))
        return;
    CAnnotationEdit& box = m_boxes[m_nSelected];
    InvalidateBox(m_nSelected);
    box.MoveTo(box.m_x + dx, box.m_y + dy);
    InvalidateBox(m_nSelected);
}

// The height is measured before the width, with repaints of the old and the new size around the
// measuring.
void CQuillonEditView::RemeasureBox(int index) {
    if (index < 0 || index >= static_cast<int>(m_boxes.size()))
        return;
    InvalidateBox(index);
    m_boxes[index].MeasureTextHeight();
    m_boxes[index].MeasureTextWidth();
    InvalidateBox(index);
}

// The default font names are always taken from the settings when set; the fonts and colours are
// reset from them only when no picture values must be kept or there are no boxes. An empty setting
// leaves that font alone.
void CQuillonEditView::LoadFontsAndColors(bool keepPictureValues) {
    const bool rebuild = !keepPictureValues || m_nBoxes == 0;
    const QString caption = ReadSettingString(setting::CaptionFont);
    if (!caption.isEmpty()) {
        m_fontCaption.m_strDefault = caption.toStdString();
        if (rebuild) {
            m_fontCaption.ResetFont();
            m_crCaptionText = m_fontCaption.GetColor();
            m_crCaptionBack = static_cast<COLORREF>(
                ReadSettingDwordDefault(setting::DefaultBkCaption, setting::DefaultBkCaptionColor));
        }
    }
    const QString tag = ReadSettingString(setting::TagFont);
    if (!tag.isEmpty()) {
        m_fontTag.m_strDefault = tag.toStdString();
        if (rebuild) {
            m_fontTag.ResetFont();
            m_crTagText = m_fontTag.GetColor();
            m_crTagBack = static_cast<COLORREF>(
                ReadSettingDwordDefault(setting::DefaultBkTags, setting::DefaultBkTagsColor));
        }
    }
    // The transparency defaults are read every time, whatever keepPictureValues says.
    m_bDefTransparentTags = ReadSettingDword(setting::TransparentTags) != 0;
    m_bDefTransparentCaption = ReadSettingDword(setting::TransparentCaption) != 0;
}

// Searches from the last box back, so where boxes overlap the one drawn last wins; shownOnly skips
// boxes whose kind is hidden, and -1 means no hit.
int CQuillonEditView::HitBox(QPoint canvas, bool shownOnly) const {
    for (int i = static_cast<int>(m_boxes.size()) - 1; i >= 0; --i) {
        const CAnnotationEdit& box = m_boxes[i];
        if (shownOnly && !IsBoxShown(i))
            continue;
        if (box.HitTest(canvas))
            return i;
    }
    return -1;
}

// Depends only on the shown flag of the box's kind, never on the box itself.
bool CQuillonEditView::IsBoxShown(int index) const {
    if (index < 0 || index >= static_cast<int>(m_boxes.size()))
        return false;
    return m_boxes[index].m_bCaption ? m_bShowCaption : m_bShowTags;
}

// ---- refresh from the document

void CQuillonEditView::FixBoxSize(int tagIndex, TagInfo& tag, const CAnnotationEdit& box) {
    // Only an entry stored with a zero width or height is fixed, with the box's measured size plus
    // 2, and this marks the document modified.
    if (tag.width != 0 && tag.height != 0)
        return;
    tag.width = box.m_cx + 2;
    tag.height = box.m_cy + 2;
    m_pDoc->m_note.UpdateTag(tag, tagIndex);
    m_pDoc->SetModifiedFlag(true);
}

// Clearing the selection first commits any text typed in place into the note, so it survives the
// rebuild; then every box and any drag are dropped.
void CQuillonEditView::LoadTagsFromNote() {
    if (!HasPicture())
        return;
    CQuillNote& note = m_pDoc->m_note;
    SelectBox(-1);
    for (CAnnotationEdit& box : m_boxes)
        box.CancelInPlaceEdit();
    m_boxes.clear();
    m_nDragBox = -1;
    // m_nBoxes counts the tags here and is raised by one below when a caption box is added.
    m_nBoxes = note.GetTagCount();

    int32_t missing = 0;
    // Each colour getter reports whether the note lacks it: missing backgrounds fall back to the
    // settings' defaults, missing text colours to 0, and a missing callout or mat colour keeps the
    // current one.
    m_crTagBack = note.GetTagColor(&missing);
    if (missing)
        m_crTagBack = static_cast<COLORREF>(
            ReadSettingDwordDefault(setting::DefaultBkTags, setting::DefaultBkTagsColor));
    missing = 0;
    m_crTagText = note.GetTagTextColor(&missing);
    if (missing)
        m_crTagText = 0;
    missing = 0;
    m_crCaptionBack = note.GetCaptionColor(&missing);
    if (missing)
        m_crCaptionBack = static_cast<COLORREF>(
            ReadSettingDwordDefault(setting::DefaultBkCaption, setting::DefaultBkCaptionColor));
    missing = 0;
    m_crCaptionText = note.GetCaptionTextColor(&missing);
    if (missing)
        m_crCaptionText = 0;
    missing = 0;
    const COLORREF callout = note.GetCalloutColor(&missing);
    if (!missing)
        m_crCallout = callout;
    missing = 0;
    const COLORREF matte = note.GetMatteColor(&missing);
    if (!missing)
        m_matte.m_crColor = matte;

    // A font stored in the note is applied along with the text colour; otherwise the font resets
    // to its default and the text colour is taken from it.
    LOGFONT lf = m_fontCaption.GetLogFont();
    if (note.GetCaptionFont(lf)) {
        m_fontCaption.SetLogFont(&lf);
        m_fontCaption.SetColor(m_crCaptionText);
    } else {
        m_fontCaption.ResetFont();
        m_crCaptionText = m_fontCaption.GetColor();
    }
    lf = m_fontTag.GetLogFont();
    if (note.GetTagFont(lf)) {
        m_fontTag.SetLogFont(&lf);
        m_fontTag.SetColor(m_crTagText);
    } else {
        m_fontTag.ResetFont();
        m_crTagText = m_fontTag.GetColor();
    }

    // A negative transparency means the note has none, and the default from LoadFontsAndColors
    // applies.
    const int tagTransparency = note.GetTagTransparency();
    m_bTransparentTags = tagTransparency >= 0 ? tagTransparency != 0 : m_bDefTransparentTags;
    const int captionTransparency = note.GetCaptionTransparency();
    m_bTransparentCaption = captionTransparency >= 0 ? captionTransparency != 0 : m_bDefTransparentCaption;

    m_boxes.reserve(static_cast<size_t>(m_nBoxes) + 1);
    // Tag boxes are built in tag order, so box index and tag index agree until the caption, which
    // always goes last; missing sizes are written back to the note on load.
    for (int i = 0; i < m_nBoxes; ++i) {
        TagInfo tag;
        note.GetTag(i, tag);
        CAnnotationEdit box;
        box.InitFromTag(&tag, this);
        FixBoxSize(i, tag, box);
        m_boxes.push_back(box);
    }

    CaptionInfo caption;
    note.GetCaption(caption);
    // An empty caption gets no box at all.
    if (caption.text.empty()) {
        // The caption stays hidden; a running folder slide show goes on.
        m_bShowCaption = false;
    } else {
        CAnnotationEdit box;
        box.InitFromCaption(&caption, this);
        if (caption.width == 0 || caption.height == 0) {
            caption.width = box.m_cx + 2;
            caption.height = box.m_cy + 2;
            note.SetCaption(caption);
            m_pDoc->SetModifiedFlag(true);
        }
        m_boxes.push_back(box);
        ++m_nBoxes;
    }
    AttachBoxRegions();
    UpdateBalloonTips();
    // A presentation script asked for by OnPictureOpened is loaded only now, once the boxes its
    // steps refer to exist.
    if (m_bLoadScriptPending) {
        m_bLoadScriptPending = false;
        LoadPresentationScript();
    }
}

// Regions point back at their boxes; after the vector moved its boxes they must be told again.
void CQuillonEditView::AttachBoxRegions() {
    for (CAnnotationEdit& box : m_boxes)
        if (CTagRegion* region = box.GetRegion())
            region->Attach(this, &box);
}

// Every path resets the zoom to 1, even without a picture. Without keepAnnotation the document
// reads the file again and the view is rebuilt from the new note.
void CQuillonEditView::ReloadImage(bool keepAnnotation) {
    CommandPrologue();
    m_fZoom = 1.0f;
    if (!HasPicture())
        return;
    if (!keepAnnotation) {
        // The document reads picture and note again; the boxes, mat and layout follow the new note.
        m_pDoc->ReloadFromFile();
        RebuildFromNote(1.0f);
        return;
    }
    // Keeping the annotation, the note's display and image sizes and the mat are all set to the
    // picture at real size, and the output size to the picture's pixels.
    const QSize d = GetDisplayedImageSize();
    m_pDoc->m_nOutWidth = m_pDoc->m_image.Width();
    m_pDoc->m_nOutHeight = m_pDoc->m_image.Height();
    m_pDoc->m_note.SetDisplaySize(d.width(), d.height());
    m_pDoc->m_note.SetImageSize(d.width(), d.height());
    m_matte.SetRect(0, 0, d.width(), d.height());
    m_pDoc->m_note.SetMatte(0, 0, d.width(), d.height(), false);
    m_matte.SetImageBounds(0, 0, d.width(), d.height());
    m_bFitScreen = false;
    RecalcLayout();
    viewport()->update();
}

void CQuillonEditView::OnReload() {
    ReloadImage(false);
}

// The same file, compared by absolute path, is reloaded instead of opened again; a document with
// no path always opens the new file.
void CQuillonEditView::OpenImageOrReload(const QString& path) {
    const QString current = GetDocumentPath();
    if (!current.isEmpty() && QFileInfo(path).absoluteFilePath() == QFileInfo(current).absoluteFilePath()) {
        ReloadImage(false);
        return;
    }
    if (m_pDoc)
        m_pDoc->OpenDocumentFile(path);
}

// The note is brought back to picture pixels, rescaled from the given size, and its mat fitted to
// the picture; ApplyZoom must not commit first, since the view's old mat would overwrite the
// fitted one.
void CQuillonEditView::AdoptForeignPlaces(int fromWidth, int fromHeight) {
    CQuillNote& note = m_pDoc->m_note;
    // The note keeps picture pixels at any zoom; only its display size follows the zoom.
    const int pw = m_pDoc->m_image.Width();
    const int ph = m_pDoc->m_image.Height();
    note.SetDisplaySize(pw, ph);
    note.SetImageSize(pw, ph);
    note.RescaleFrom(fromWidth, fromHeight);
    note.FitMatteToImage();
    ApplyZoom(m_fZoom, false);
}

// The note's stored image size is taken as the size its places were made for; the document is then
// saved with m_bSkipCommit set for the length of that save.
void CQuillonEditView::AdoptTemplateNote() {
    CommandPrologue();
    if (!HasPicture())
        return;
    CQuillNote& note = m_pDoc->m_note;
    m_bShowCaption = note.HasCaption();
    int32_t sw = 0, sh = 0;
    note.GetStoredImageSize(sw, sh);
    AdoptForeignPlaces(sw, sh);
    m_pDoc->m_bSkipCommit = true;
    m_pDoc->OnSaveDocument(m_pDoc->m_strPath);
    m_pDoc->m_bSkipCommit = false;
    viewport()->update();
}

// Zoom, the view's mat and the note's mat are all set to the picture's rectangle at real size.
void CQuillonEditView::ResetMatteToPicture(int width, int height) {
    m_fZoom = 1.0f;
    m_matte.SetRect(0, 0, width, height);
    m_matte.SetImageBounds(0, 0, width, height);
    if (m_pDoc)
        m_pDoc->m_note.SetMatte(0, 0, width, height, false);
    RecalcLayout();
    viewport()->update();
}

// The first call only runs the initial update, which calls back here once its flag is set, and
// returns.
void CQuillonEditView::OnUpdate() {
    // The first update also loads fonts and colours and restores the window's placement.
    if (!m_bInitialUpdateDone) {
        OnInitialUpdate();
        return;
    }
    // The placement is saved before the new picture changes the window.
    SaveWindowPlacement();
    if (!HasPicture()) {
        ShowNoPicture();
        return;
    }
    m_preview = QImage();
    CQuillNote& note = m_pDoc->m_note;
    m_bShowCaption = note.HasCaption();
    m_bShowRegions = note.GetShowRegions();
    // Under Fit to Screen the note is rebuilt at the current zoom and then refitted;
    // m_bKeepSlideShow lets the refit's command prologue pass over a running slide show once, and
    // is cleared afterwards in case nothing used it.
    if (m_bFitScreen) {
        RebuildFromNote(m_fZoom);
        // Refitting a picture the slide show loaded is no user command: the show goes on.
        m_bKeepSlideShow = m_bSlideShow;
        OnFitScreen();
        m_bKeepSlideShow = false;
    } else {
        RebuildFromNote(1.0f);
    }
    const QSize d = GetDisplayedImageSize();
    // The mat's picture bounds follow the display size reached after any refit.
    m_matte.SetImageBounds(0, 0, d.width(), d.height());
    UpdateCommandStates();
    viewport()->update();
}

// Rebuilds at the current zoom instead of real size, then refits under Fit to Screen with the same
// slide-show pass as OnUpdate.
void CQuillonEditView::OnPictureReencoded() {
    if (!HasPicture())
        return;
    RebuildFromNote(m_fZoom);
    if (m_bFitScreen) {
        // Fitting the saved picture is no user command: a running slide show goes on.
        m_bKeepSlideShow = m_bSlideShow;
        OnFitScreen();
        m_bKeepSlideShow = false;
    }
    UpdateCommandStates();
    viewport()->update();
}

// Dropping the scaled copy and its key forces ScaledPicture to build again on the next paint.
void CQuillonEditView::RebuildFromNote(float zoom) {
    m_scaledPicture = QImage();
    m_scaledKey = 0;
    // The boxes on screen belong to the note that was replaced: drop them before the rebuild.
    for (CAnnotationEdit& box : m_boxes)
        box.CancelInPlaceEdit();
    m_boxes.clear();
    m_nSelected = -1;
    m_nDragBox = -1;
    // ApplyZoom is told not to commit, so boxes of the replaced note never reach the new one; it
    // rebuilds the boxes through LoadTagsFromNote.
    ApplyZoom(zoom, false);
    RecalcLayout();
}

// Clears every box, step, cached image and tip so nothing of the closed picture remains, and
// repaints at once rather than at the next event loop pass.
void CQuillonEditView::ShowNoPicture() {
    for (CAnnotationEdit& box : m_boxes)
        box.CancelInPlaceEdit();
    m_boxes.clear();
    m_nBoxes = 0;
    m_nSelected = -1;
    m_nDragBox = -1;
    m_steps.clear();
    m_scaledPicture = QImage();
    m_reduced.Clear();
    m_preview = QImage();
    m_tipTools.clear();
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    // Nothing of the closed picture stays over the empty window: its find panel and its zoom.
    ShowFindPanel(0);
    UpdateStatusText();
    UpdateCommandStates();
    viewport()->repaint();
}

// The find panel is reset unless a find refresh or organize mode is under way; the script is only
// marked pending, because the boxes do not exist yet.
void CQuillonEditView::OnPictureOpened() {
    if (!m_bRefreshFind && !m_bOrganizeMode)
        ResetFindPanel();
    m_steps.clear();
    m_nPresentationStep = 0;
    m_bLoadScriptPending = true;
}

void CQuillonEditView::ClearPresentationSteps() {
    m_steps.clear();
    m_nPresentationStep = 0;
}

// ---- command states

void CQuillonEditView::UpdateCommandStates() {
    // in organize mode the view is hidden: its own rules only, the organizer's pass is not its to run
    if (CMainFrame* frame = Frame(); frame && m_bFrameConnected && frame->IsEditMode())
        frame->UpdateCommandStates();
    else
        DecideCommandStates();
}

// The answer is cached until the clipboard changes; URLs or image data both count as a picture.
bool CQuillonEditView::ClipboardHasPicture() {
    if (!m_clipboardPicture) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        m_clipboardPicture = data && (data->hasUrls() || data->hasImage());
    }
    return *m_clipboardPicture;
}

// set skips organize-mode file commands outside edit mode, leaving them to the organizer; check
// also makes the action checkable before setting its state.
void CQuillonEditView::DecideCommandStates() {
    CMainFrame* frame = Frame();
    if (!frame)
        return;
    const bool picture = HasPicture();
    auto set = [frame](int id, bool enabled) {
        // organize mode's file commands are the organizer's to enable
        if (!frame->IsEditMode() && IsOrganizeModeFileCommand(id))
            return;
        if (QAction* a = frame->Action(id))
            a->setEnabled(enabled);
    };
    auto check = [frame](int id, bool checked) {
        if (QAction* a = frame->Action(id)) {
            a->setCheckable(true);
            a->setChecked(checked);
        }
    };
    set(ID_SHOW_CAPTION, picture);
    // Show Caption is checked from the view's flag even when disabled for lack of a picture.
    check(ID_SHOW_CAPTION, m_bShowCaption);
    set(32830, picture && !m_bShowCaption);
    set(ID_SET_CAPTION, picture && !m_bShowCaption);
    set(ID_SHOW_TAGS, picture && HasTags());
    check(ID_SHOW_TAGS, m_bShowTags);
    set(ID_SHOW_REGIONS, picture && HasRegions(false) && m_bShowTags && !m_bShowAllRegions);
    check(ID_SHOW_REGIONS, m_bShowRegions);
    set(ID_SHOW_ALL_REGIONS, m_bShowTags && HasRegions(true));
    check(ID_SHOW_ALL_REGIONS, m_bShowAllRegions);
    set(ID_SHOW_MATTE, picture);
    check(ID_SHOW_MATTE, m_matte.IsShown());
    set(ID_REAL_SIZE, picture);
    check(ID_REAL_SIZE, IsRealSize(m_fZoom));
    set(ID_FIT_SCREEN, picture);
    check(ID_FIT_SCREEN, m_bFitScreen);
    set(ID_VIEW_REAL_SIZE, picture);
    check(ID_VIEW_REAL_SIZE, IsRealSize(m_fZoom));
    set(ID_VIEW_FIT_TO_SCREEN, picture);
    check(ID_VIEW_FIT_TO_SCREEN, m_bFitScreen);
    set(ID_SHOW_HIDE, picture);
    // Both actions are checked only while m_bHideObjects is 0.
    check(ID_SHOW_HIDE, m_bHideObjects == 0);
    check(32878, m_bHideObjects == 0);
    check(ID_SHOW_TAGS_AS_BALLOONS, m_bBalloons);
    // Show Tips reflects the setting directly, since OnTipLinkClicked can switch it off from the
    // tip itself.
    check(ID_SHOW_TIPS, ReadSettingDword(setting::Tips) != 0);
    set(ID_TAGS_PRESENTATION, m_nBoxes > 1);
    // The presentation command needs more than one box, and m_nBoxes counts the caption box too.
    check(ID_TAGS_PRESENTATION, m_bPresentation);
    set(ID_RUN_TAGS_PRESENTATION, !m_presentationTimer.isActive() && !m_steps.empty());
    for (int id : {ID_HELP, ID_OPTIONS, ID_INNER_DATA, ID_EXPORT_REGIONS, ID_EXPORT_TAGS_XML,
                   ID_IMPORT_TAGS_XML, ID_SAVE_TEMPLATE, ID_APPLY_TEMPLATE})
        set(id, ExchangeCommandEnabled(id));
    set(ID_EDIT_COMMENT, picture);
    UpdateDialogCommandStates();
    // Publish to Blog (32822) is the document's command: its rule alone decides it.
    for (int id : {32798, 32808, 32820, 32821, 32824, 32825, 32831, 32833, 32834, 32835, 32836, 32847, 32853,
                   32854, 32857, 32858, 32882, 57634})
        set(id, picture);
    // A pasted picture has no file to read again.
    set(ID_RELOAD, picture && !GetDocumentPath().isEmpty());
    // Paste Image follows the clipboard only while the view has the focus in edit mode.
    if (frame->IsEditMode()) {
        // Paste stays enabled when another widget has the keys; only when the view or its viewport
        // has them does the clipboard decide.
        bool paste = true;
        if (const QWidget* keys = frame->KeysWidget(); keys == this || keys == viewport())
            paste = ClipboardHasPicture();
        set(ID_EDIT_PASTE_IMAGE, paste);
    }
    UpdateEditingCommandStates();
}

// ---- tips

void CQuillonEditView::CreateTips() {
    // An overlay inside the view: it shows on every desktop and keeps its clickable link.
    m_tipWindow = new QLabel(viewport());
    // The tip is a rich-text label on the viewport whose links react to the mouse; it stays hidden
    // until ShowTipAt finds a tool under the pointer.
    m_tipWindow->setTextFormat(Qt::RichText);
    m_tipWindow->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_tipWindow->setAutoFillBackground(true);
    m_tipWindow->setFrameShape(QFrame::Box);
    m_tipWindow->setMargin(6);
    QPalette pal = m_tipWindow->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 225));
    pal.setColor(QPalette::WindowText, Qt::black);
    m_tipWindow->setPalette(pal);
    m_tipWindow->hide();
    connect(m_tipWindow, &QLabel::linkActivated, this, [this](const QString&) { OnTipLinkClicked(); });
}

// The layout is redone first because the tip rectangles are canvas positions that depend on the
// picture's origin; the list is rebuilt from nothing and stays empty while tips are off or there
// is no picture.
void CQuillonEditView::UpdateBalloonTips() {
    RecalcLayout();
    m_tipTools.clear();
    if (m_tipWindow)
        m_tipWindow->hide();
    if (ReadSettingDword(setting::Tips) == 0 || !HasPicture())
        return;
    if (m_bShowTags) {
        // Box frames go in before region centre marks, so where both contain the point ShowTipAt
        // picks the box's text, as it takes the first match.
        for (const CAnnotationEdit& box : m_boxes)
            m_tipTools.push_back(
                {box.GetFrameRect(), box.m_bCaption ? LoadString(IDS_TIP_CAPTION) : LoadString(IDS_TIP_TAG)});
        for (const CAnnotationEdit& box : m_boxes)
            if (const CTagRegion* region = box.GetRegion())
                if (!region->GetCenterMarkRect().IsEmpty())
                    m_tipTools.push_back({region->GetCenterMarkRect(), LoadString(IDS_TIP_CALLOUT)});
    }
    if (m_matte.IsShown()) {
        const IntRect o = m_matte.GetOuterRect();
        const QSize d = GetDisplayedImageSize();
        const IntRect pic =
            IntRect::FromSize(m_ptImageOrigin.x(), m_ptImageOrigin.y(), d.width(), d.height());
        // Four strips between the mat's outer rectangle and the picture: top and bottom span the
        // full width, left and right the full height, so the corners lie in two strips.
        m_tipTools.push_back({{o.left, o.top, o.right, pic.top}, LoadString(IDS_TIP_MATTE)});
        m_tipTools.push_back({{o.left, pic.bottom, o.right, o.bottom}, LoadString(IDS_TIP_MATTE)});
        m_tipTools.push_back({{o.left, o.top, pic.left, o.bottom}, LoadString(IDS_TIP_MATTE)});
        m_tipTools.push_back({{pic.right, o.top, o.right, o.bottom}, LoadString(IDS_TIP_MATTE)});
    }
}

// The first tool containing the canvas point supplies the text; with none the tip hides.
void CQuillonEditView::ShowTipAt(QPoint clientPoint) {
    const QPoint canvas = ClientToCanvas(clientPoint);
    for (const TipTool& tool : m_tipTools) {
        if (!tool.rect.Contains(canvas))
            continue;
        m_tipWindow->setText(TipForLabel(tool.text));
        m_tipWindow->adjustSize();
        // The tip sits 12 right and 16 below the pointer, clamped inside the viewport: with a
        // viewport 800 wide and a tip 200 wide, a pointer at x 700 gives 712, clamped to 600.
        QPoint at = clientPoint + QPoint(12, 16);
        at.setX(std::clamp(at.x(), 0, std::max(0, viewport()->width() - m_tipWindow->width())));
        at.setY(std::clamp(at.y(), 0, std::max(0, viewport()->height() - m_tipWindow->height())));
        m_tipWindow->move(at);
        m_tipWindow->show();
        m_tipWindow->raise();
        return;
    }
    m_tipWindow->hide();
}

// The link turns tips off in the settings, cancels a pending tip, clears the tool list and
// refreshes the Show Tips check before telling listeners.
void CQuillonEditView::OnTipLinkClicked() {
    WriteSettingDword(setting::Tips, 0);
    m_tipTimer.stop();
    UpdateBalloonTips();
    UpdateCommandStates();
    emit tipLinkClicked();
}

// ---- slide show and presentation support

void CQuillonEditView::SetSlideShowTimer(bool on) {
    // The timer always restarts from a full interval when switched on, and the status text follows
    // the new state.
    m_bSlideShow = on;
    m_slideShowTimer.stop();
    if (on)
        m_slideShowTimer.start();
    UpdateStatusText();
}

void CQuillonEditView::OnSlideShowTick() {
    if (!m_pDoc)
        return;
    // Loading the next picture is the show's own step: a command prologue met on the way (Reload of
    // a one-picture folder) leaves the show running.
    // A question met on the way (save changes?) must not let the next tick in meanwhile.
    m_slideShowTimer.stop();
    // The flag is set only for the length of OnNextImage, so a StopSlideShow met inside it passes
    // over the show once.
    m_bKeepSlideShow = m_bSlideShow;
    m_pDoc->OnNextImage();
    m_bKeepSlideShow = false;
    // The timer restarts only when the show is still on and nothing reached during the step
    // restarted it already.
    if (m_bSlideShow && !m_slideShowTimer.isActive())
        m_slideShowTimer.start();
}

// A set m_bKeepSlideShow is used up by exactly one call, which leaves the show running; otherwise
// the timer and the document's folder show both stop.
void CQuillonEditView::StopSlideShow() {
    if (!m_bSlideShow)
        return;
    if (m_bKeepSlideShow) {
        m_bKeepSlideShow = false;
        return;
    }
    SetSlideShowTimer(false);
    m_bSlideShow = false;
    if (m_pDoc)
        m_pDoc->m_bFolderSlideShow = false;
}

// Returns early only when the timer is idle and no presentation is on; otherwise the step and
// seconds counters go back to 0 and the viewport repaints.
void CQuillonEditView::StopTagPresentation() {
    if (m_presentationTimer.isActive())
        m_presentationTimer.stop();
    else if (!m_bPresentation)
        return;
    m_bPresentation = false;
    m_nPresentationStep = 0;
    m_nPresentationSeconds = 0;
    viewport()->update();
}

// Each user command calls this first, so no timer keeps changing the view under a command.
void CQuillonEditView::CommandPrologue() {
    StopTagPresentation();
    StopSlideShow();
}

// Steps carry numbers starting at 1; step n is normally at index n, otherwise all steps are
// searched. With numbers 2 and 1, n = 0 finds index 1. An n outside the steps, or a number nobody
// carries, gives -1.
int CQuillonEditView::FindStep(int n) const {
    const int count = static_cast<int>(m_steps.size());
    if (n < 0 || n >= count)
        return -1;
    if (m_steps[n].number == n + 1)
        return n;
    for (int i = 0; i < count; ++i)
        if (i != n && m_steps[i].number == n + 1)
            return i;
    return -1;
}

// Always returns the number of steps. For a valid current step each box is shown exactly when its
// index is in that step's list; past the last step, or with no step carrying its number, the box
// flags are left as they were.
int CQuillonEditView::ApplyStepVisibility() {
    const int count = static_cast<int>(m_steps.size());
    if (m_nPresentationStep >= count)
        return count;
    const int s = FindStep(m_nPresentationStep);
    if (s < 0)
        return count;
    for (int i = 0; i < static_cast<int>(m_boxes.size()); ++i) {
        const std::vector<int>& shown = m_steps[s].boxes;
        m_boxes[i].m_bShownInStep = std::find(shown.begin(), shown.end(), i) != shown.end();
    }
    return count;
}

// ---- commands

bool CQuillonEditView::OnCommand(int id) {
    // In organize mode file commands are refused with false so the organizer can handle them;
    // while busy every other command is swallowed.
    if (m_bOrganizeMode && IsOrganizeModeFileCommand(id))
        return false;
    if (m_bBusy)
        return true;
    // The four handlers are asked in order and the first that takes the command ends the search.
    if (OnDialogCommand(id) || OnEditingCommand(id) || OnExchangeCommand(id) || OnOutputCommand(id))
        return true;
    switch (id) {
    case ID_FILE_PRINT:
        OnFilePrint();
        return true;
    case ID_FILE_PRINT_PREVIEW:
        OnFilePrintPreview();
        return true;
    case ID_ZOOM_IN:
        OnZoomIn();
        return true;
    case ID_ZOOM_OUT:
        OnZoomOut();
        return true;
    case ID_REAL_SIZE:
    case ID_VIEW_REAL_SIZE:
        OnRealSize();
        return true;
    case ID_FIT_SCREEN:
    case ID_VIEW_FIT_TO_SCREEN:
        OnFitScreen();
        return true;
    // A file changed by another program is read again only when the question about local changes
    // does not stop it.
    case ID_RELOAD:
        // A file another program changed is read again only after the question about changes here.
        if (m_pDoc && m_pDoc->OpenFileChanged() && !m_pDoc->SaveModified())
            return true;
        OnReload();
        return true;
    case ID_SHOW_MATTE:
        OnShowMatte();
        return true;
    default:
        return false;
    }
}

// ---- window events

void CQuillonEditView::resizeEvent(QResizeEvent* e) {
    // The status text is refreshed too, since the count of visible boxes depends on the viewport's
    // size.
    QAbstractScrollArea::resizeEvent(e);
    PositionFindPanel();
    RecalcLayout();
    viewport()->update();
    UpdateStatusText();
}

// The deltas are unused: painting takes the scroll position directly, so the whole viewport
// repaints; editors move with the canvas and the tip hides, since its place no longer matches.
void CQuillonEditView::scrollContentsBy(int, int) {
    for (CAnnotationEdit& box : m_boxes)
        box.PositionEditor();
    if (m_tipWindow)
        m_tipWindow->hide();
    viewport()->update();
}

// Only left presses with a picture, outside presentation mode and not while busy start anything
// here; every other press goes to the base class.
void CQuillonEditView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !HasPicture() || m_bPresentation || m_bBusy) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    OnLButtonDown(e->position().toPoint());
}

// Nothing responds to the pointer during a presentation.
void CQuillonEditView::mouseMoveEvent(QMouseEvent* e) {
    if (m_bPresentation)
        return;
    const QPoint client = e->position().toPoint();
    const QPoint canvas = ClientToCanvas(client);
    const bool leftDown = (e->buttons() & Qt::LeftButton) != 0;
    // Dragging a box has priority: it moves to the pointer minus the grab offset, m_bBoxMoved is
    // set, and neither regions, mat, tips nor hover are handled on that move.
    if (m_nDragBox >= 0 && m_nDragBox < static_cast<int>(m_boxes.size())) {
        InvalidateBox(m_nDragBox);
        const QPoint to = canvas - m_ptDragOffset;
        m_boxes[m_nDragBox].MoveTo(to.x(), to.y());
        InvalidateBox(m_nDragBox);
        m_bBoxMoved = true;
        return;
    }
    // Regions follow the pointer while any region display is on or the left button is held; each
    // one that reports a change repaints the viewport.
    if (m_bShowRegions || m_bShowAllRegions || leftDown) {
        for (CAnnotationEdit& box : m_boxes) {
            bool changed = false;
            if (CTagRegion* region = box.GetRegion(); region && region->Drag(client, &changed) && changed)
                viewport()->update();
        }
    }
    if (leftDown) {
        bool changed = false;
        m_matte.OnMouseMove(client, &changed);
        if (changed) {
            RecalcLayout();
            viewport()->update();
        }
    } else {
        // With no button held, a mat drag still open has missed its release and is ended here
        // before the cursor is updated.
        if (m_matte.IsDragging())
            m_matte.EndDrag();
        m_matte.UpdateCursor(client);
        m_tipPoint = client;
        // The tip timer restarts on each move unless the pointer is inside the visible tip, so a
        // pointer moving over the tip's link does not make it disappear.
        if (!m_tipWindow->isVisible() || !m_tipWindow->geometry().contains(client))
            m_tipTimer.start();
    }
    HoverBoxes(canvas);
}

// Boxes are checked from the last back; only shown boxes that contain the point count, and their
// regions are marked hovered while regions are displayed.
void CQuillonEditView::HoverBoxes(QPoint canvas) {
    if (!Frame())
        return;
    const bool regionsShown = m_bShowRegions || m_bShowAllRegions;
    bool hovered = false;
    for (int i = static_cast<int>(m_boxes.size()) - 1; i >= 0; --i) {
        CAnnotationEdit& box = m_boxes[i];
        if (!IsBoxShown(i) || !box.HitTest(canvas))
            continue;
        if (regionsShown && box.GetRegion()) {
            box.GetRegion()->SetHovered();
            hovered = true;
        }
        const int link = box.HitTestLink(canvas);
        // The first link found sets the hand cursor and shows the link text, then returns, so the
        // status text and arrow cursor below are not restored on that move.
        if (link >= 0) {
            SetViewCursor(Qt::PointingHandCursor);
            ShowStatusPane(QString::fromStdString(box.GetLinkText(link)));
            return;
        }
    }
    // Regions are deactivated only when none was hovered and none is still active.
    if (!hovered && regionsShown) {
        const bool anyActive = std::any_of(m_boxes.begin(), m_boxes.end(), [](const CAnnotationEdit& b) {
            return b.GetRegion() && b.GetRegion()->IsActive();
        });
        if (!anyActive)
            for (CAnnotationEdit& box : m_boxes)
                if (CTagRegion* region = box.GetRegion())
                    region->Deactivate();
    }
    UpdateStatusText();
    // The arrow is not forced while the mat is dragging or the pointer is in its band, where the
    // mat's own UpdateCursor sets the shape.
    if (!m_matte.IsDragging() && !(m_matte.IsShown() && m_matte.PointInBand(canvas)))
        SetViewCursor(Qt::ArrowCursor);
}

// Releases other than the left button, and all releases while busy, go to the base class.
void CQuillonEditView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || m_bBusy) {
        QAbstractScrollArea::mouseReleaseEvent(e);
        return;
    }
    OnLButtonUp(e->position().toPoint());
}

// Hidden boxes are hit too, which cancels a drag and ends open edits, but editing starts only on a
// shown box; the selection index is set directly, without SelectBox's commit.
void CQuillonEditView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint canvas = ClientToCanvas(e->position().toPoint());
    const int index = HitBox(canvas, false);
    if (index >= 0) {
        m_nDragBox = -1;
        EndOpenEdits(true);
        if (IsBoxShown(index)) {
            m_boxes[index].BeginInPlaceEdit(ScrollPosition());
            viewport()->update(m_boxes[index].GetOuterRect().Offset(-ScrollPosition()).ToQRect());
            m_nSelected = index;
        }
    }
    QAbstractScrollArea::mouseDoubleClickEvent(e);
}

// Leaving the view cancels a pending tip.
void CQuillonEditView::leaveEvent(QEvent* e) {
    m_tipTimer.stop();
    QAbstractScrollArea::leaveEvent(e);
}

// Only drags that carry URLs are accepted.
void CQuillonEditView::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

// Only the first URL is used, and only when it names a local file and a document exists.
void CQuillonEditView::dropEvent(QDropEvent* e) {
    const QList<QUrl> urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile() || !m_pDoc)
        return;
    e->acceptProposedAction();
    m_pDoc->OpenDocumentFile(urls.first().toLocalFile());
}

// Each document gets a new view built for it, with no parent widget.
void InstallEditView() {
    SetEditViewFactory(
        [](CQuillonEditDoc* document) -> IDocumentView* { return new CQuillonEditView(document); });
}

#include "moc_CQuillonEditView.cpp"
