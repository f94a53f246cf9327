#include "app/widgets/CSampleButton3.h"

#include "annotation/PathsAndFiles.h"
#include "app/boxes/Colors.h"
#include "app/shell/AppResources.h"
#include "app/shell/StringTable.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

// A run's width: the widest of its parts when it holds carriage returns.
int TokenWidth(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& part : text.split(QLatin1Char('\r')))
        widest = std::max(widest, fm.horizontalAdvance(part));
    return widest;
}

QString LinkMark() {
    return LoadString(IDS_SAMPLE_LINK);
}

} // namespace

CSampleButton3::CSampleButton3(QWidget* parent) : QAbstractButton(parent) {
    InitAppResources();
}

void CSampleButton3::SplitText() {
    m_tokens.clear();
    SplitTextAndLinks(m_strText.toStdString(), m_tokens);
}

void CSampleButton3::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawItem(dc, rect());
}

void CSampleButton3::DrawItem(QPainter& dc, const QRect& rect) {
    dc.save();
    dc.setPen(palette().color(QPalette::WindowText));
    dc.setBrush(palette().color(QPalette::Base));
    QRect r = rect.adjusted(1, 1, -1, -1);
    dc.drawRect(r.adjusted(0, 0, -1, -1));
    if (m_nPictureId < 1) {
        dc.restore();
        return;
    }
    r.adjust(2, 2, -2, -2);
    const std::string path = GetThumbCachePath(m_nPictureId);
    if (path.empty()) {
        dc.restore();
        return;
    }
    // 1. The thumbnail, fitted into a square of r's height.
    const int side = r.height();
    int dx = 0, dy = 0, dw = 0, dh = 0;
    QImage thumb;
    if (thumb.load(QString::fromStdString(path))) {
        const int iw = thumb.width(), ih = thumb.height();
        dw = dh = side;
        if (iw != 0 && ih != 0) {
            if (iw < ih) {
                dx = ((ih - iw) * side / ih) / 2;
                dw = iw * side / ih;
            } else {
                dy = ((iw - ih) * side / iw) / 2;
                dh = ih * side / iw;
            }
            dc.drawImage(QRect(rect.left() + 3 + dx, rect.top() + 3 + dy, dw, dh), thumb);
        }
    }
    if (m_strText.isEmpty()) {
        dc.restore();
        return;
    }
    // 2. The marker where the tag is.
    const int x0 = m_nRegionX * dw / 1000;
    const int y0 = m_nRegionY * dh / 1000;
    const QRect marker(rect.left() + dx + x0, rect.top() + dy + y0, std::clamp(dw - x0, 7, 14),
                       std::clamp(dh - y0, 5, 8));
    // 3. The text area right of the thumbnail.
    r.setLeft(rect.left() + dw + 10);
    if (r.width() < 20) {
        dc.restore();
        return;
    }
    dc.drawRect(r.adjusted(0, 0, -1, -1));
    if (!m_pFont) {
        dc.restore();
        return;
    }
    dc.setFont(*m_pFont);
    const QSize block = MeasureTokens(dc);
    dc.setBrush(ColorRefToQColor(m_crBack));
    dc.drawRect(marker.adjusted(0, 0, -1, -1));
    QRect t;
    if (block.width() < r.width()) {
        t.setLeft((r.left() + r.right() + 1 - block.width()) / 2);
        t.setWidth(block.width());
    } else {
        t.setLeft(r.left() + 2);
        t.setRight(r.right());
    }
    if (block.height() < r.height()) {
        t.setTop((r.top() + r.bottom() + 1 - block.height()) / 2);
        t.setHeight(block.height());
    } else {
        t.setTop(r.top() + 2);
        t.setBottom(r.bottom());
    }
    dc.fillRect(t.adjusted(-3, -3, 3, 3), QBrush(QPixmap(QStringLiteral(":/bitmaps/134.png"))));
    dc.fillRect(t, ColorRefToQColor(m_crBack));
    DrawTokens(dc, t);
    // 4. The callout from the marker to the text box.
    dc.setPen(QPen(ColorRefToQColor(m_crBack), 1, Qt::DashLine));
    dc.drawLine(marker.right() + 1, marker.center().y(), t.left(), t.center().y());
    dc.restore();
}

QSize CSampleButton3::MeasureTokens(QPainter& dc) const {
    const QFontMetrics fm(dc.font());
    int widest = 20, lineHeight = 12, total = 0, current = 0;
    for (const TextToken& token : m_tokens) {
        if (token.kind == TextToken::LineBreak) {
            widest = std::max(widest, current);
            total += lineHeight;
            current = 0;
        } else if (token.kind == TextToken::Link) {
            current += fm.horizontalAdvance(LinkMark()) + 2;
            lineHeight = fm.height();
        } else {
            current += TokenWidth(fm, QString::fromStdString(token.text));
            lineHeight = fm.height();
        }
    }
    widest = std::max(widest, current);
    return {widest + 3, total + lineHeight + 4};
}

void CSampleButton3::DrawTokens(QPainter& dc, const QRect& t) const {
    const QFontMetrics fm(dc.font());
    dc.setPen(ColorRefToQColor(m_crText));
    int x = t.left(), y = t.top(), lineHeight = 12;
    for (const TextToken& token : m_tokens) {
        if (token.kind == TextToken::LineBreak) {
            x = t.left();
            y += lineHeight;
            continue;
        }
        lineHeight = fm.height();
        if (token.kind == TextToken::Link) {
            const int w = fm.horizontalAdvance(LinkMark());
            dc.drawText(QRect(x, y, w + 5, lineHeight), Qt::TextDontClip, LinkMark());
            x += w + 5;
        } else {
            const QString text = QString::fromStdString(token.text);
            const int w = TokenWidth(fm, text);
            dc.drawText(QRect(x, y, w + 3, lineHeight), Qt::TextDontClip, text);
            x += w + 3;
        }
    }
}

#include "moc_CSampleButton3.cpp"
