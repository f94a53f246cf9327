// The information pane's drawing, scrolling and input.
#include "organizer/CExtraViewBrowse.h"

#include "organizer/CBrowserView2.h"

#include "annotation/DisplayText.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CImageButton.h"
#include "index/CFilesDB.h"
#include "platform/widgets/PlainText.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// Draws the information pane in one of four states and turns mouse, key, wheel and tooltip events
// into tab changes, button presses and scrolling. paintEvent picks template, multi-selection,
// single-file or no-file drawing from m_bTemplate, m_bMulti, m_strPath and m_bFileMissing. The
// single-file view draws the preview square, the tab strip, the buttons and, on its tab, the
// histogram. Buttons() is rebuilt on each paint and each mouse event, and m_nPressed and m_nHover
// are indices into that list, so its order must not change between a press and its release. The
// scroll bar counts in steps of kStep pixels and moves only the text column of the template and
// selection views.
const QColor kStripColour(214, 211, 206);
const QColor kListBackground(232, 232, 212);
const QColor kPathBand(198, 198, 198);
const QColor kPathText(0, 0, 255);
const QColor kCommentText(25, 25, 25);
const QColor kBarColour(8, 36, 107);
// Height in pixels of one text line and of one scroll-bar step; the scroll value times this gives
// the pixel offset of the text column.
constexpr int kStep = 20;

// Normal, hover, pressed of the button sets A to D; set C's disabled picture.
constexpr int kButtonBitmaps[4][3] = {{340, 343, 346}, {341, 344, 347}, {342, 345, 348}, {397, 398, 396}};
constexpr int kDisabledBitmap = 349;

// Picks the active or inactive tab picture; any tab value not listed, kHistogram among them, takes
// the default pair.
int TabBitmap(int tab, bool active) {
    switch (tab) {
    case CExtraViewBrowse::kProperties:
        return active ? 391 : 390;
    case CExtraViewBrowse::kComment:
        return active ? 387 : 386;
    case CExtraViewBrowse::kTags:
        return active ? 381 : 380;
    case CExtraViewBrowse::kIptc:
        return active ? 385 : 384;
    case CExtraViewBrowse::kExif:
        return active ? 383 : 382;
    default:
        return active ? 389 : 388;
    }
}

// Loads the picture on each call; nothing is kept here between paints.
QImage Bitmap(int id) {
    return QImage(CImageButton::BitmapPath(id));
}

// Draws a picture fitted into the s x s square at (x, y), enlarging small ones.
void DrawFitted(QPainter& dc, const QImage& picture, int x, int y, int s, bool topAligned) {
    // Null or zero-height pictures draw nothing, which also keeps the ratio below from dividing by
    // zero.
    if (picture.isNull() || picture.height() == 0)
        return;
    const float r = float(picture.width()) / float(picture.height());
    int w = s;
    int h = s;
    int dx = 0;
    int dy = 0;
    // A wide picture fills the full width with a reduced height, centred vertically unless
    // topAligned; a tall or square one fills the full height and is centred horizontally. Example:
    // 200x100 into s=80 gives r=2, h=40, dy=20 (0 when top-aligned); 100x200 gives w=40, dx=20.
    if (r > 1) {
        h = int(float(s) / r + 0.5f);
        if (!topAligned)
            dy = std::max(0, (s - h) / 2);
    } else {
        w = int(float(s) * r + 0.5f);
        dx = std::max(0, (s - w) / 2);
    }
    // Smooth scaling is needed because the picture is always stretched or shrunk so one side
    // equals s.
    dc.setRenderHint(QPainter::SmoothPixmapTransform);
    dc.drawImage(QRect(x + dx, y + dy, w, h), picture);
}

// Carriage returns are dropped so CRLF and LF comments give the same line count; an empty comment
// would give one empty line, which is why the callers test isEmpty first.
QStringList CommentLines(const QString& comment) {
    QString shown = QString::fromStdString(DisplayTextFromUtf8(comment.toStdString()));
    shown.remove(QLatin1Char('\r'));
    return shown.split(QLatin1Char('\n'));
}

} // namespace

// The column starts right of the preview square (height() wide), the 31-pixel button strip and a
// margin, and ends 10 pixels before the right edge or the visible scroll bar. Example: a 100x600
// pane with a 16-pixel bar gives left 152, right 574, width 422; narrow panes clamp the width at
// 0.
QRect CExtraViewBrowse::TextColumn() const {
    const int left = height() + 52;
    const int right = width() - 10 - (m_pScroll->isVisible() ? m_pScroll->width() : 0);
    return QRect(left, 0, std::max(0, right - left), height());
}

// The system font is set once here so each paint routine starts from it; PaintFile may switch it
// for the source label.
void CExtraViewBrowse::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    dc.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    if (m_bTemplate)
        PaintTemplate(dc);
    else if (m_bMulti)
        PaintSelection(dc);
    else if (!m_strPath.isEmpty() && !m_bFileMissing)
        PaintFile(dc);
    else
        PaintNoFile(dc);
}

// The header is drawn only when the column is at least 40 wide, centred above 430, and moves up by
// the scroll offset so scrolling pushes it off the top.
void CExtraViewBrowse::PaintTemplate(QPainter& dc) {
    const int h = height();
    dc.fillRect(rect(), kListBackground);
    const QRect column = TextColumn();
    if (column.width() >= 40) {
        const int flags = (column.width() > 430 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
        dc.drawText(QRect(column.left(), -m_pScroll->value() * kStep, column.width(), kStep), flags,
                    TemplateHeader());
    }
    DrawFitted(dc, Bitmap(399), 0, 0, h, false);
    // The strip and buttons appear only while TemplateShown() is true.
    if (TemplateShown()) {
        dc.fillRect(QRect(h, 0, 31, h), kStripColour);
        PaintButtons(dc);
    }
}

// The order sets what lies on top: background, preview, optional strip, tabs, buttons, then the
// histogram, which refills its own area.
void CExtraViewBrowse::PaintFile(QPainter& dc) {
    const int h = height();
    dc.fillRect(rect(), palette().color(QPalette::Button));
    DrawFitted(dc, m_preview, 0, 0, h, false);
    // The strip colour goes under the buttons only on the comment tab or in presentation mode;
    // other tabs leave the Button palette colour there.
    if (m_nTab == kComment || m_bPresentation)
        dc.fillRect(m_geometry.buttonStrip, kStripColour);
    PaintTabs(dc);
    PaintButtons(dc);
    if (m_nTab == kHistogram)
        PaintHistogram(dc);
    // The small label above m_geometry.edit appears only on the properties tab while the source
    // link is visible; it changes the painter font, so it comes last.
    if (m_nTab == kProperties && m_pSourceLink && m_pSourceLink->isVisible()) {
        QFont font(QStringLiteral("Times New Roman"));
        font.setPixelSize(10);
        dc.setFont(font);
        dc.drawText(QRect(m_geometry.edit.left(), m_geometry.edit.top() - 14, 40, 14),
                    Qt::AlignLeft | Qt::AlignVCenter, LoadString(IDS_EV_SOURCE));
    }
}

// The strip is 20 pixels tall from tabLeft to the right edge; slot i sits at tabLeft + i*tabWidth,
// shows kTabOrder[i] and is active when that equals m_nTab. mousePressEvent maps clicks back
// through TabAt with the same three geometry values.
void CExtraViewBrowse::PaintTabs(QPainter& dc) {
    const InfoPaneGeometry& g = m_geometry;
    dc.fillRect(QRect(g.tabLeft, 0, std::max(0, width() - g.tabLeft), 20), kStripColour);
    for (int i = 0; i < g.tabCount; ++i) {
        const int tab = kTabOrder[size_t(i)];
        dc.drawImage(QRect(g.tabLeft + i * g.tabWidth, 0, g.tabWidth, 20), Bitmap(TabBitmap(tab, tab == m_nTab)));
    }
}

// A disabled button shows neither pressed nor hover; an enabled one shows pressed before hover,
// both matched by index into the freshly built Buttons() list.
void CExtraViewBrowse::PaintButtons(QPainter& dc) {
    const std::vector<Button> buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        const Button& b = buttons[i];
        int id = kButtonBitmaps[b.set][0];
        if (!b.enabled)
            id = b.set == 2 ? kDisabledBitmap : id;
        else if (int(i) == m_nPressed)
            id = kButtonBitmaps[b.set][2];
        else if (int(i) == m_nHover)
            id = kButtonBitmaps[b.set][1];
        // only set C has a picture of its own for a disabled button; the others are drawn faded
        const bool faded = !b.enabled && b.set != 2;
        // Opacity is restored after each faded button so later drawing is not dimmed.
        if (faded)
            dc.setOpacity(0.35);
        dc.drawImage(b.rect, Bitmap(id));
        if (faded)
            dc.setOpacity(1.0);
    }
}

// The area starts right of the square and strip (h+32) and below the 20-pixel tabs. One-pixel-wide
// bars are drawn as lines in the current pen from just below bottom() up to top(); wider ones are
// filled with kBarColour.
void CExtraViewBrowse::PaintHistogram(QPainter& dc) {
    const int h = height();
    const QRect area(h + 32, 20, std::max(0, width() - (h + 32)), std::max(0, h - 20));
    dc.fillRect(area, palette().color(QPalette::Button));
    const std::vector<QRect> bars = m_histogram.Bars(area, h);
    for (const QRect& bar : bars) {
        if (bar.width() == 1)
            dc.drawLine(bar.left(), bar.bottom() + 1, bar.left(), bar.top());
        else
            dc.fillRect(bar, kBarColour);
    }
}

// A path with no file shows the not-present text; album mode with a current album id above 0 shows
// the item count, a note label and the album comment; anything else shows the no-thumbnails text.
// m_strNoFileText and m_strAlbumNote keep what was drawn, and the note is cleared first so it
// stays empty outside the album case.
void CExtraViewBrowse::PaintNoFile(QPainter& dc) {
    dc.fillRect(rect(), kListBackground);
    m_strAlbumNote.clear();
    if (!m_strPath.isEmpty()) {
        m_strNoFileText = LoadString(IDS_EV_FILE_NOT_PRESENT);
        dc.drawText(rect(), Qt::AlignCenter, m_strNoFileText);
        return;
    }
    if (m_pView && m_pView->ViewMode() == CBrowserView2::kAlbum && m_pView->m_nCurrentAlbumId > 0) {
        const int w = width();
        m_strNoFileText = FormatString(IDS_EV_ALBUM_COUNT, m_pView->AlbumItemCount());
        dc.drawText(QRect(20, 0, w - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, m_strNoFileText);
        dc.drawText(QRect(20, 26, w - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, LoadString(IDS_EV_ALBUM_NOTE));
        AlbumFileRecord album;
        album.Id = m_pView->m_nCurrentAlbumId;
        QString note;
        if (GetFilesDB().GetAlbum(album))
            note = QString::fromStdString(DisplayTextFromUtf8(album.Comment));
        // A failed album lookup and an empty comment both fall back to the empty-note text.
        if (note.isEmpty())
            note = LoadString(IDS_EV_ALBUM_NOTE_EMPTY);
        m_strAlbumNote = note;
        dc.drawText(QRect(20, 52, w - 20, std::max(0, height() - 52)), Qt::AlignLeft | Qt::TextWordWrap, note);
        return;
    }
    m_strNoFileText = LoadString(IDS_EV_NO_THUMBS_SELECTED);
    dc.drawText(rect(), Qt::AlignCenter, m_strNoFileText);
}

// Must match PaintSelection's layout: one header step, then per entry a path band, one step per
// comment line (at least one, for the no-comment text) and two spare steps, i.e. 20*lines+40
// pixels. Example: comments of 1 and 3 lines give 20 + 60 + 100 = 180.
int CExtraViewBrowse::SelectionContentHeight() const {
    int y = kStep;
    const int entries = SelectionEntryCount();
    for (int i = 0; i < entries; ++i) {
        const CommentRecord& record = m_selection[size_t(i)];
        const int lines = record.comment.isEmpty() ? 1 : int(CommentLines(record.comment).size());
        y += kStep + (lines - 1) * kStep + 2 * kStep;
    }
    return y;
}

// The range is in kStep units: content height rounded up to whole steps minus one page of
// height()/kStep steps, never below 0. Example: 180 pixels in a 100-pixel pane give 9 steps, page
// 5, maximum 4.
void CExtraViewBrowse::UpdateScrollRange() {
    const int page = std::max(1, height() / kStep);
    const int steps = (SelectionContentHeight() + kStep - 1) / kStep;
    m_pScroll->setPageStep(page);
    m_pScroll->setRange(0, std::max(0, steps - page));
}

void CExtraViewBrowse::PaintSelection(QPainter& dc) {
    const int h = height();
    dc.fillRect(rect(), kListBackground);
    const QRect column = TextColumn();
    if (column.width() >= 40) {
        const int offset = m_pScroll->value() * kStep;
        const int flags = (column.width() > 430 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
        dc.setPen(Qt::black);
        dc.drawText(QRect(column.left(), -offset, column.width(), kStep), flags, LoadString(IDS_EV_SELECTION_HEADER));
        // Entries start one step below the header, and both move up by the same scroll offset.
        int y = kStep - offset;
        // The 40-pixel gap left of the band holds each entry's thumbnail, fitted top-aligned into
        // a 40-pixel square 50 pixels left of the band.
        const int bandLeft = column.left() + 40;
        const int bandWidth = std::max(0, column.right() - bandLeft);
        for (int i = 0, n = SelectionEntryCount(); i < n; ++i) {
            const CommentRecord& record = m_selection[size_t(i)];
            dc.fillRect(QRect(bandLeft, y, bandWidth, kStep), kPathBand);
            dc.setPen(kPathText);
            const QString title = m_bAllSame ? LoadString(IDS_EV_SAME_COMMENT) : record.path;
            dc.drawText(QRect(bandLeft + 2, y, bandWidth - 2, kStep), Qt::AlignLeft | Qt::AlignVCenter, title);
            // No thumbnails are drawn when m_bAllSame, where the title is the same-comment text
            // rather than a path, nor for entries past the loaded thumbnails.
            if (!m_bAllSame && size_t(i) < m_selectionThumbs.size())
                DrawFitted(dc, m_selectionThumbs[size_t(i)], bandLeft - 50, y, 40, true);
            dc.setPen(kCommentText);
            const QStringList lines =
                record.comment.isEmpty() ? QStringList{LoadString(IDS_EV_NO_COMMENT)} : CommentLines(record.comment);
            int lineTop = y;
            for (const QString& line : lines) {
                lineTop += kStep;
                dc.drawText(QRect(bandLeft, lineTop, bandWidth, kStep), Qt::AlignLeft | Qt::AlignVCenter, line);
            }
            y = lineTop + 2 * kStep;
        }
    }
    // the square on the left and the button strip stay in place
    dc.fillRect(QRect(0, 0, h + 31, h), kListBackground);
    dc.setPen(Qt::black);
    const int selected = int(m_selection.size());
    const int middle = h / 2 + (m_nWithComment == 0 ? 10 : 0);
    dc.drawText(QRect(0, middle - 20 - 10, h, 20), Qt::AlignCenter,
                FormatString(h < 129 ? IDS_EV_SELECTED_SHORT : IDS_EV_IMAGES_SELECTED, selected));
    if (m_nWithComment > 0) {
        QString line = FormatString(h < 129 ? IDS_EV_COMMENT_SHORT : IDS_EV_WITH_COMMENT, m_nWithComment);
        // More than one commented image appends an 's' to the formatted text.
        if (m_nWithComment > 1)
            line += QLatin1Char('s');
        dc.drawText(QRect(0, middle + 20 - 10, h, 20), Qt::AlignCenter, line);
    }
    dc.fillRect(QRect(h, 0, 31, h), kStripColour);
    PaintButtons(dc);
}

// ---- input ----

void CExtraViewBrowse::mousePressEvent(QMouseEvent* e) {
    // Clicks on a shown preview square do nothing here (a double-click opens the file). In the
    // single-file view, clicks in the top 20 pixels right of tabLeft switch tabs. Otherwise an
    // enabled button under the cursor becomes m_nPressed, and it acts only on release.
    HideTooltip();
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint at = e->position().toPoint();
    const bool previewShown = !m_bMulti && !m_bTemplate && !m_preview.isNull();
    if (previewShown && at.x() < height())
        return;
    if (!m_bMulti && !m_bTemplate && at.y() < 20 && at.x() > m_geometry.tabLeft) {
        const int tab = TabAt(at.x(), m_geometry.tabLeft, m_geometry.tabWidth, m_geometry.tabCount);
        if (tab >= 0)
            OnTabCommand(CommandOfTab(kTabOrder[size_t(tab)]));
        // Clearing m_nPressed keeps a tab click from leaving an earlier press armed.
        m_nPressed = -1;
        return;
    }
    const std::vector<Button> buttons = Buttons();
    // If button rectangles overlap, the last matching one becomes pressed.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].enabled && buttons[i].rect.contains(at)) {
            m_nPressed = int(i);
            update();
        }
}

// m_nPressed is cleared before the button acts. The button acts only if the release is still
// inside the pressed button's rectangle, and the index is checked against the rebuilt list.
void CExtraViewBrowse::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || m_nPressed < 0)
        return;
    const int pressed = m_nPressed;
    m_nPressed = -1;
    const std::vector<Button> buttons = Buttons();
    update();
    if (size_t(pressed) < buttons.size() && buttons[size_t(pressed)].rect.contains(e->position().toPoint()))
        PressButton(buttons[size_t(pressed)].kind);
}

// Hover is tracked only while no mouse button is held, and a repaint happens only when the hovered
// index changes.
void CExtraViewBrowse::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() != Qt::NoButton)
        return;
    int hover = -1;
    const std::vector<Button> buttons = Buttons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].enabled && buttons[i].rect.contains(e->position().toPoint()))
            hover = int(i);
    if (hover != m_nHover) {
        m_nHover = hover;
        update();
    }
}

// Clearing hover here stops a button staying highlighted after the pointer leaves the pane.
void CExtraViewBrowse::leaveEvent(QEvent* e) {
    m_nHover = -1;
    update();
    QWidget::leaveEvent(e);
}

// A double-click on the preview square in single-file mode opens the current path in the editor.
void CExtraViewBrowse::mouseDoubleClickEvent(QMouseEvent* e) {
    if (m_pView && !m_bMulti && !m_preview.isNull() && e->position().x() < height())
        m_pView->OpenFileInEditor(m_strPath);
}

// Lists the six tabs as checkable actions with the current tab checked; each carries its tab's
// command, which goes to OnTabCommand just as a tab click does. No menu appears in multi-selection
// or template mode.
void CExtraViewBrowse::contextMenuEvent(QContextMenuEvent* e) {
    if (m_bMulti || m_bTemplate)
        return;
    QMenu menu(this);
    const std::pair<int, unsigned> items[] = {
        {kProperties, IDS_EV_SHOW_PROPERTIES}, {kComment, IDS_EV_SHOW_COMMENT},     {kTags, IDS_EV_SHOW_TAGS},
        {kIptc, IDS_EV_SHOW_IPTC},             {kExif, IDS_EV_SHOW_EXIF},           {kHistogram, IDS_EV_SHOW_HISTOGRAM}};
    for (const auto& [tab, text] : items) {
        QAction* action = menu.addAction(LoadString(text));
        action->setCheckable(true);
        action->setChecked(tab == m_nTab);
        action->setData(CommandOfTab(tab));
    }
    if (QAction* chosen = menu.exec(e->globalPos()))
        OnTabCommand(chosen->data().toInt());
}

// Tab moves focus to pane 1 of the view instead of the normal focus chain, PageUp and PageDown are
// swallowed, and other keys hide the tooltip and go to QWidget.
void CExtraViewBrowse::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Tab:
        HideTooltip();
        if (m_pView)
            m_pView->FocusPane(1);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return;
    default:
        HideTooltip();
        QWidget::keyPressEvent(e);
    }
}

// Only the template and selection views scroll. Each wheel event moves one step whatever its size,
// up for a positive y delta, and setValue clamps to the range.
void CExtraViewBrowse::wheelEvent(QWheelEvent* e) {
    if (!(m_bMulti || m_bTemplate) || m_pScroll->maximum() == 0)
        return;
    m_pScroll->setValue(m_pScroll->value() + (e->angleDelta().y() > 0 ? -1 : 1));
}

void CExtraViewBrowse::focusInEvent(QFocusEvent* e) {
    if (m_pView)
        m_pView->CancelGridBand();
    QWidget::focusInEvent(e);
}

// Handles only tooltip events. A button shows its tip for as long as the pointer stays on it; in
// single-file mode with a path, a square inset from the top-left corner shows the path as plain
// text. Elsewhere the tip is hidden and the event marked ignored, yet true is returned so the base
// class does not handle it.
bool CExtraViewBrowse::event(QEvent* e) {
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    auto* help = static_cast<QHelpEvent*>(e);
    const QPoint at = help->pos();
    for (const Button& button : Buttons())
        if (button.rect.contains(at)) {
            QToolTip::showText(help->globalPos(), LoadString(button.tip), this, button.rect);
            return true;
        }
    const int side = std::min(width(), height());
    const int inset = side > 50 ? 20 : 10;
    // Example: a 100x300 pane gives side 100, inset 20 and a 70x70 square at (20,20).
    const QRect square(inset, inset, side - inset - 10, side - inset - 10);
    if (!m_bMulti && !m_bTemplate && !m_strPath.isEmpty() && square.contains(at)) {
        QToolTip::showText(help->globalPos(), platform::PlainToolTip(m_strPath), this, square);
        return true;
    }
    QToolTip::hideText();
    e->ignore();
    return true;
}
