#include "app/widgets/CSampleButton2.h"

#include "annotation/PathsAndFiles.h"
#include "app/shell/AppResources.h"

#include <QImage>
#include <QPainter>

CSampleButton2::CSampleButton2(QWidget* parent) : QAbstractButton(parent) {
    InitAppResources();
}

QSize CSampleButton2::sizeHint() const {
    return {200, 200};
}

void CSampleButton2::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawItem(dc, rect());
}

void CSampleButton2::DrawItem(QPainter& dc, const QRect& rect) {
    const int w = rect.width();
    const int h = rect.height();
    if (m_nBitmapId != 0) {
        const QImage bitmap(QStringLiteral(":/bitmaps/%1.png").arg(m_nBitmapId));
        if (bitmap.isNull())
            return;
        // The width serves for both offsets: the pictures are square places in a row.
        if (bitmap.width() < w && bitmap.height() < w)
            dc.drawImage(rect.left() + (w - bitmap.width()) / 2, rect.top() + (w - bitmap.height()) / 2,
                         bitmap);
        else
            dc.drawImage(QRect(rect.left(), rect.top(), w, w), bitmap);
        return;
    }
    if (m_nThumbId > 0) {
        const std::string path = GetThumbCachePath(m_nThumbId);
        QImage thumb;
        if (path.empty() || !thumb.load(QString::fromStdString(path)))
            return;
        thumb = thumb.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (thumb.width() < w)
            dc.drawImage(rect.left() + (w - thumb.width()) / 2, rect.top(), thumb);
        else
            dc.drawImage(rect.left(), rect.top() + (h - thumb.height()) / 2, thumb);
        return;
    }
    dc.fillRect(rect.adjusted(1, 1, -1, -1), palette().color(QPalette::Light));
}

#include "moc_CSampleButton2.cpp"
