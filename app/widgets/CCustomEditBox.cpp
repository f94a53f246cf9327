/*
 * Paints a read-only line edit by hand. The box takes no focus and ignores clicks.
 * GetThemeBackgroundColor adds 10 to each channel of the highlight colour and looks the result up
 * in a small table. paintEvent caches that colour in m_crBack, draws the text and inverts the
 * marked match.
 */
#include "app/widgets/CCustomEditBox.h"

#include "app/boxes/CAutoFont.h"
#include "app/boxes/GdiDraw.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

QColor GetThemeBackgroundColor(const QColor& highlight) {
    const QColor h = highlight.toRgb();
    // The mask wraps each sum below 256. For example, highlight (49,106,197) gives (59,116,207),
    // which matches the third entry and yields (173,201,243).
    const QColor reference((h.red() + 10) & 0xFF, (h.green() + 10) & 0xFF, (h.blue() + 10) & 0xFF);
    static const struct {
        QColor reference;
        QColor background;
    } themes[] = {{QColor(157, 170, 122), QColor(220, 222, 185)},
                  {QColor(188, 190, 201), QColor(231, 227, 241)},
                  {QColor(59, 116, 207), QColor(173, 201, 243)}};
    for (const auto& t : themes)
        if (t.reference == reference)
            return t.background;
    return QApplication::palette().color(QPalette::Button);
}

QColor GetThemeBackgroundColor() {
    return GetThemeBackgroundColor(QApplication::palette().color(QPalette::Highlight));
}

CCustomEditBox::CCustomEditBox(QWidget* parent) : QLineEdit(parent) {
    setFocusPolicy(Qt::NoFocus);
    setReadOnly(true);
}

void CCustomEditBox::mousePressEvent(QMouseEvent* e) {
    // Accepting the event without passing it to QLineEdit keeps the box from placing a cursor or
    // selecting text.
    e->accept();
}

void CCustomEditBox::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
}

void CCustomEditBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Filled on the first paint only; later palette changes keep that first colour.
    if (!m_crBack.isValid())
        m_crBack = GetThemeBackgroundColor();
    p.fillRect(rect(), m_crBack);
    p.setFont(DefaultGuiFont());
    p.setPen(m_nMatchStart < 0 ? QColor(255, 0, 0) : palette().color(QPalette::Text));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text());
    // Offsets are measured on at most 255 characters, and min and max let the end lie before the
    // start; for "abcdef" with 1 and 3, the marked span runs from the width of "a" to the width of
    // "abc".
    if (m_nMatchStart >= 0 && m_nMatchEnd != 0) {
        const QString shown = text().left(255);
        const QFontMetrics fm = p.fontMetrics();
        const int x1 = fm.horizontalAdvance(shown.left(m_nMatchStart));
        const int x2 = fm.horizontalAdvance(shown.left(m_nMatchEnd));
        InvertRegion(p,
                     QRegion(QRect(QPoint(std::min(x1, x2), 0), QPoint(std::max(x1, x2) - 1, height() - 5))));
    }
}

#include "moc_CCustomEditBox.cpp"
