/*
 * Shows a list of titled items as a grid of fixed 96 by 101 pixel cells, fills in pictures as a
 * download worker delivers them, and lets the user check items by clicking. Each item and its url
 * are appended together, so both lists share positions. The worker reports each picture through
 * SetItemPicture, which stores it under the mutex and posts a repaint of that cell. Layout is
 * recalculated from the viewport width on add, clear and resize, and paint, clicks and tooltips
 * all use the same index-to-cell arithmetic.
 */
#include "publish/CSelectImagesWnd.h"
#include "platform/ThreadHandover.h"
#include "platform/widgets/PlainText.h"

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

namespace {

// Draws the 13 by 13 check-box image as a framed white square, with a two-stroke tick when
// checked; both images are made once in the constructor.
QImage MakeMark(bool checked) {
    QImage mark(CSelectImagesWnd::kMarkSide, CSelectImagesWnd::kMarkSide,
                QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::white);
    QPainter painter(&mark);
    painter.setPen(QColor(28, 81, 128));
    painter.drawRect(0, 0, CSelectImagesWnd::kMarkSide - 1, CSelectImagesWnd::kMarkSide - 1);
    if (checked) {
        painter.setPen(QPen(QColor(33, 161, 33), 2));
        painter.drawLine(3, 6, 5, 9);
        painter.drawLine(5, 9, 10, 3);
    }
    return mark;
}

} // namespace

CSelectImagesWnd::CSelectImagesWnd(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("results"));
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(21);
    verticalScrollBar()->setPageStep(210);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    m_unchecked = MakeMark(false);
    m_checked = MakeMark(true);
    m_thread.m_pOwner = this;
    RecalcLayout();
}

CSelectImagesWnd::~CSelectImagesWnd() {
    // The worker is joined first so it cannot report another file while the list is being deleted.
    StopDownloads();
    for (const std::string& file : m_tempFiles)
        std::remove(file.c_str());
}

int CSelectImagesWnd::ColumnsFor(int clientWidth) {
    // The left margin is subtracted before dividing by the cell width, and a narrow window still
    // gets one column: width 500 gives (500 - 21) / 96 = 4, and width 100 gives 0, so 1.
    return std::max(1, (clientWidth - kMargin) / kCellWidth);
}

QRect CSelectImagesWnd::PictureRect(int index, int columns, int scroll) {
    const int c = index % columns;
    const int r = index / columns;
    // Index 5 in 4 columns is column 1, row 1, so the picture starts at x 21 + 96 = 117 and y 21 +
    // 101 minus the scroll.
    return QRect(kMargin + kCellWidth * c, kMargin + kCellHeight * r - scroll, kPictureSide, kPictureSide);
}

QRect CSelectImagesWnd::ClickArea(int index, int columns) {
    const int c = index % columns;
    const int r = index / columns;
    // Works in content coordinates, so callers add the scroll first; the area is the whole 96 by
    // 101 cell starting at the margin.
    return QRect(QPoint(kMargin + kCellWidth * c, kMargin + kCellHeight * r),
                 QPoint(117 + kCellWidth * c - 1, 122 + kCellHeight * r - 1));
}

QRect CSelectImagesWnd::TooltipArea(int index, int columns) {
    const int c = index % columns;
    const int r = index / columns;
    // Same origin as the click area, but only the picture's 75-pixel width across the full cell
    // height.
    return QRect(QPoint(kMargin + kCellWidth * c, kMargin + kCellHeight * r),
                 QPoint(96 + kCellWidth * c - 1, 122 + kCellHeight * r - 1));
}

QRect CSelectImagesWnd::TitleRect(const QRect& picture) {
    // Starts 5 pixels left of the picture under its bottom edge and reaches the cell's bottom: 90
    // pixels wide, 26 high.
    return QRect(QPoint(picture.left() - 5, picture.top() + kPictureSide),
                 QPoint(picture.left() + 85 - 1, picture.top() + kCellHeight - 1));
}

void CSelectImagesWnd::RecalcLayout() {
    m_nColumns = ColumnsFor(viewport()->width());
    // Rows round up: 9 items in 4 columns give 3 rows and 303 pixels of content. The scroll range
    // is then 0 to 202, which lets the last row scroll to the top.
    m_nRows = (ItemCount() + m_nColumns - 1) / m_nColumns;
    m_nContentHeight = m_nRows * kCellHeight;
    verticalScrollBar()->setRange(0, std::max(0, m_nContentHeight - kCellHeight));
    viewport()->update();
}

void CSelectImagesWnd::AddItemForDownload(const QString& title, const std::string& url, int data) {
    SelectImageItem item;
    item.title = title;
    item.data = data;
    item.owner = this;
    m_items.push_back(item);
    m_thread.m_urls.push_back(url);
    RecalcLayout();
}

void CSelectImagesWnd::StartDownloads() {
    if (m_thread.IsRunning())
        return;
    m_thread.m_bStop = false;
    m_thread.Start();
}

void CSelectImagesWnd::StopDownloads() {
    if (m_thread.IsRunning())
        m_thread.Stop();
    // Join runs even when the worker ended by itself, and the url list is emptied only after that,
    // once nothing reads it.
    m_thread.Join();
    m_thread.m_urls.clear();
}

void CSelectImagesWnd::Clear() {
    // The worker writes into the items; none may be removed under it.
    StopDownloads();
    m_items.clear();
    RecalcLayout();
}

void CSelectImagesWnd::CheckAll() {
    for (SelectImageItem& item : m_items)
        item.checked = true;
    viewport()->update();
}

void CSelectImagesWnd::UncheckAll() {
    for (SelectImageItem& item : m_items)
        item.checked = false;
    viewport()->update();
}

int CSelectImagesWnd::CountChecked() const {
    return int(
        std::count_if(m_items.begin(), m_items.end(), [](const SelectImageItem& i) { return i.checked; }));
}

int CSelectImagesWnd::GetFirstCheckedData() const {
    for (const SelectImageItem& item : m_items) {
        if (item.checked)
            return item.data;
    }
    return -1;
}

std::vector<int> CSelectImagesWnd::GetCheckedData(int maximum) const {
    std::vector<int> out;
    for (const SelectImageItem& item : m_items) {
        if (int(out.size()) >= maximum)
            break;
        if (item.checked)
            out.push_back(item.data);
    }
    return out;
}

bool CSelectImagesWnd::HasPicture(int index) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return index >= 0 && index < ItemCount() && !m_items[std::size_t(index)].picture.isNull();
}

void CSelectImagesWnd::InvalidateCell(int index) {
    const QRect square = PictureRect(index, m_nColumns, verticalScrollBar()->value());
    viewport()->update(
        QRect(QPoint(square.left(), square.top()), QPoint(square.left() + 75 - 1, square.top() + 88 - 1)));
}

void CSelectImagesWnd::SetItemPicture(int index, const std::string& file, const QImage& picture) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The file is recorded for deletion before the index check, so a picture for a removed
        // item still leaves no file behind.
        if (!file.empty())
            m_tempFiles.push_back(file);
        if (index < 0 || index >= ItemCount())
            return;
        SelectImageItem& item = m_items[std::size_t(index)];
        item.file = file;
        item.picture = picture;
        item.downloaded = true;
    }
    platform::PostTo(this, [this, index] { InvalidateCell(index); });
}

void CSelectImagesWnd::paintEvent(QPaintEvent* e) {
    QPainter painter(viewport());
    painter.fillRect(e->rect(), Qt::white);
    painter.setPen(Qt::black);
    const int scroll = verticalScrollBar()->value();
    // The lock covers the whole loop because the worker may change pictures and downloaded flags
    // during painting.
    std::lock_guard<std::mutex> guard(m_lock);
    for (int i = 0; i < ItemCount(); ++i) {
        const QRect square = PictureRect(i, m_nColumns, scroll);
        // Cells outside the dirty rectangle are skipped; the cell is the picture's square widened
        // 5 pixels left to include the title.
        const QRect cell(square.topLeft() - QPoint(5, 0), QSize(kCellWidth, kCellHeight));
        if (!cell.intersects(e->rect()))
            continue;
        const SelectImageItem& item = m_items[std::size_t(i)];
        // A finished download without a picture leaves the square blank, while a pending one shows
        // an empty frame.
        if (item.downloaded) {
            if (!item.picture.isNull())
                painter.drawImage(square, item.picture);
        } else {
            painter.drawRect(square.adjusted(0, 0, -1, -1));
        }
        painter.drawImage(square.topLeft() + QPoint(62, 62), item.checked ? m_checked : m_unchecked);
        painter.drawText(TitleRect(square), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, item.title);
    }
}

void CSelectImagesWnd::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    RecalcLayout();
}

void CSelectImagesWnd::OnClick(QPoint point) {
    const QPoint content(point.x(), point.y() + verticalScrollBar()->value());
    for (int i = 0; i < ItemCount(); ++i) {
        SelectImageItem& item = m_items[std::size_t(i)];
        const bool inside = ClickArea(i, m_nColumns).contains(content);
        if (m_bMultipleChoice) {
            if (inside) {
                item.checked = !item.checked;
                InvalidateCell(i);
            }
        } else if (item.checked != inside) {
            item.checked = inside;
            InvalidateCell(i);
        }
    }
}

void CSelectImagesWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        OnClick(e->position().toPoint());
}

void CSelectImagesWnd::mouseMoveEvent(QMouseEvent* e) {
    const QPoint content(e->position().toPoint().x(),
                         e->position().toPoint().y() + verticalScrollBar()->value());
    QString tip;
    for (int i = 0; i < ItemCount(); ++i) {
        if (TooltipArea(i, m_nColumns).contains(content)) {
            tip = m_items[std::size_t(i)].title;
            break;
        }
    }
    viewport()->setToolTip(platform::PlainToolTip(tip));
}

void CSelectImagesWnd::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
}

void CSelectImagesWnd::keyPressEvent(QKeyEvent* e) {
    // The page does not act on keys while the picker has the focus.
    e->accept();
}

void CSelectImagesWnd::wheelEvent(QWheelEvent* e) {
    QScrollBar* bar = verticalScrollBar();
    // The wheel's angle delta is used directly as pixels and clamped to the scroll range.
    bar->setValue(std::clamp(bar->value() - e->angleDelta().y(), 0, bar->maximum()));
    e->accept();
}

void CSelectImagesWnd::scrollContentsBy(int, int) {
    // Paint recomputes every rectangle from the scroll value, so the whole viewport is redrawn
    // rather than shifted.
    viewport()->update();
}

#include "moc_CSelectImagesWnd.cpp"
