/*
 * Paints preview samples for a fonts-and-colours dialog. Font samples use the button's own font
 * and m_crBack; box samples read colours, fonts and flags from the owning CCustomColorsDlg.
 * DrawItem picks the drawing by m_nKind. DrawSampleText then places the text in a box from
 * SampleTextBox and draws its ground as an outline, a balloon ellipse, a textured frame or a plain
 * fill. enterEvent turns the hover look on and only EndHover turns it off, each repainting.
 */
#include "app/widgets/CSampleButton.h"

#include "app/boxes/CAutoFont.h"
#include "app/boxes/Colors.h"
#include "app/shell/AppResources.h"
#include "app/shell/StringTable.h"
#include "app/widgets/CCustomColorsDlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

QColor C(COLORREF c) {
    return ColorRefToQColor(c);
}

// Top and left edges take the first colour, bottom and right the second; each edge stops one pixel
// short, so no corner is drawn twice.
void Frame3D(QPainter& dc, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    dc.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    dc.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    dc.fillRect(r.left() + 1, r.bottom(), r.width() - 1, 1, bottomRight);
    dc.fillRect(r.right(), r.top() + 1, 1, r.height() - 1, bottomRight);
}

// The callout-and-mat picture: a band, the mat, a white picture and a callout line across it.
void DrawExtraSample(QPainter& dc, const QRect& rect, COLORREF matte, COLORREF callout) {
    // The mat is inset 8 px, and the band in that 8 px margin is drawn only when picture 228
    // loads.
    const QRect inner = rect.adjusted(8, 8, -8, -8);
    if (!QPixmap(QStringLiteral(":/bitmaps/228.png")).isNull()) {
        const QColor band = C(0xFF96BE);
        dc.fillRect(QRect(rect.left(), rect.top(), rect.width(), 8), band);
        dc.fillRect(QRect(rect.left(), inner.bottom() + 1, rect.width(), rect.bottom() - inner.bottom()),
                    band);
        dc.fillRect(QRect(rect.left(), inner.top(), 8, inner.height()), band);
        dc.fillRect(QRect(inner.right() + 1, inner.top(), rect.right() - inner.right(), inner.height()),
                    band);
    }
    dc.fillRect(inner, C(matte));
    // The white picture sits 24 px in from the edge, and the callout runs diagonally 8 px in from
    // its corners.
    const QRect white = rect.adjusted(24, 24, -24, -24);
    dc.fillRect(white, Qt::white);
    dc.setPen(QPen(C(callout), 1));
    dc.drawLine(white.left() + 8, white.top() + 8, white.right() + 1 - 8, white.bottom() + 1 - 8);
}

} // namespace

QRect SampleTextBox(const QSize& button, int textWidth, int textHeight) {
    // The margin m grows by one for every 30 px of text height. Example: a 100 by 40 button and 50
    // by 20 text give m = 1, w = 52, h = 20, left 24 and top 10, so the corners are (25, 11) and
    // (76, 30).
    const int m = textHeight / 30 + 1;
    const int w = std::min(textWidth + 2 * m, button.width() - 8);
    const int h = std::min(textHeight, button.height() - 8);
    const int left = (button.width() - w) / 2;
    const int top = (button.height() - h) / 2;
    return QRect(QPoint(left + m, top + 1), QPoint(left + w + 1 - 1, top + h + 1 - 1));
}

QRect SampleBalloonRect(const QRect& box) {
    // Example: a box 50 wide and 20 high grows by 20 on each side and by 10 on top and bottom.
    const int dx = std::max(20, box.width() / 5);
    const int dy = std::max(10, box.height() / 5);
    return box.adjusted(-dx, -dy, dx, dy);
}

CSampleButton::CSampleButton(QWidget* parent) : QAbstractButton(parent) {
    InitAppResources();
    // Never takes keyboard focus, so it cannot be pressed from the keyboard.
    setFocusPolicy(Qt::NoFocus);
}

void CSampleButton::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawItem(dc, rect());
}

void CSampleButton::enterEvent(QEnterEvent* e) {
    if (!m_bHover) {
        m_bHover = true;
        update();
    }
    QAbstractButton::enterEvent(e);
}

bool CSampleButton::EndHover() {
    if (!m_bHover)
        return false;
    m_bHover = false;
    update();
    return true;
}

void CSampleButton::DrawItem(QPainter& dc, const QRect& rect) {
    if (rect.isEmpty())
        return;
    // Kinds outside 1 to 5, and box kinds without an owning dialog, draw nothing.
    if (m_nKind == CaptionFontSample || m_nKind == TagFontSample)
        DrawFontSample(dc, rect);
    else if (m_nKind >= TagSample && m_nKind <= ExtraSample && m_pOwnerDlg)
        DrawBoxSample(dc, rect);
}

void CSampleButton::DrawFontSample(QPainter& dc, const QRect& rect) {
    if (!m_pFont)
        return;
    if (m_bHover)
        Frame3D(dc, rect, C(0xD4D4D4), C(0xFFFFFF));
    else
        Frame3D(dc, rect, C(0xC0C0C0), C(0xE0E0E0));
    const QString text =
        LoadString(m_nKind == CaptionFontSample ? IDS_SAMPLE_CAPTION_FONT : IDS_SAMPLE_TAG_FONT);
    DrawSampleText(dc, rect, text, m_pFont->GetColor(), m_crBack, m_pFont);
}

void CSampleButton::DrawBoxSample(QPainter& dc, const QRect& rect) {
    const CCustomColorsDlg& d = *m_pOwnerDlg;
    // The callout-and-mat picture gets no frame and no text.
    if (m_nKind == ExtraSample) {
        DrawExtraSample(dc, rect, d.m_crMatte, d.m_crCallout);
        return;
    }
    const QPalette& pal = palette();
    Frame3D(dc, rect, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    Frame3D(dc, rect.adjusted(1, 1, -1, -1), pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
    if (m_nKind == CaptionSample)
        DrawSampleText(dc, rect, LoadString(IDS_SAMPLE_CAPTION), d.m_crCaptionText, d.m_crCaptionBack,
                       d.CaptionFont());
    else
        DrawSampleText(dc, rect, LoadString(IDS_SAMPLE_TAG), d.m_crTagText, d.m_crTagBack, d.TagFont());
}

void CSampleButton::DrawSampleText(QPainter& dc, const QRect& rect, const QString& text, COLORREF textColor,
                                   COLORREF back, const CAutoFont* font) {
    if (!font)
        return;
    // Transparent applies only to tag and caption box samples whose dialog flag is set; the
    // outline is then drawn in the ground colour.
    const bool transparent =
        m_pOwnerDlg && ((m_nKind == TagSample && m_pOwnerDlg->m_bTransparentTags) ||
                        (m_nKind == CaptionSample && m_pOwnerDlg->m_bTransparentCaption));
    // save/restore hands the caller's painter back with its font, pen, brush and render hints
    // unchanged.
    dc.save();
    dc.setFont(font->GetFont());
    const QFontMetrics fm(font->GetFont());
    // Two pixels are added to the font's line height to get the box height.
    const QRect box =
        SampleTextBox(rect.size(), fm.horizontalAdvance(text), fm.height() + 2).translated(rect.topLeft());
    if (transparent) {
        dc.setPen(QPen(C(back), 1));
        dc.setBrush(Qt::NoBrush);
        dc.drawRect(box.adjusted(0, 0, -1, -1));
    } else {
        // Balloon or texture grounds are drawn only for box samples; font samples get the plain
        // fill only.
        if (m_nKind >= TagSample && m_nKind <= ExtraSample) {
            if (m_pOwnerDlg->m_bBalloons) {
                dc.setRenderHint(QPainter::Antialiasing, false);
                dc.setPen(Qt::NoPen);
                dc.setBrush(C(back));
                dc.drawEllipse(SampleBalloonRect(box));
            } else {
                dc.fillRect(box.adjusted(-5, -5, 4, 4), QBrush(QPixmap(QStringLiteral(":/bitmaps/134.png"))));
            }
        }
        // The plain fill covers the text's width, capped at the box, and one line's height, on top
        // of any balloon or texture.
        dc.fillRect(box.left(), box.top(), std::min(fm.horizontalAdvance(text), box.width()), fm.height(),
                    C(back));
    }
    dc.setPen(C(textColor));
    // TextDontClip lets text wider than the box run past it.
    dc.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    dc.restore();
}

#include "moc_CSampleButton.cpp"
