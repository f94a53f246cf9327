/*
 * Paints a button from numbered pictures loaded from the resource path each time they are needed,
 * on a light grey ground. sizeHint uses the normal picture's size, or 16 by 16 when it cannot be
 * loaded.
 */
#include "app/widgets/CImageButton.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionFocusRect>

CImageButton::CImageButton(QWidget* parent) : QAbstractButton(parent) {}

QString CImageButton::BitmapPath(int id) {
    return QStringLiteral(":/bitmaps/%1.png").arg(id);
}

void CImageButton::SetBitmaps(int normal, int disabled) {
    m_normal = normal;
    m_disabled = disabled;
}

QSize CImageButton::sizeHint() const {
    const QPixmap pixmap(BitmapPath(m_normal));
    return pixmap.isNull() ? QSize(16, 16) : pixmap.size();
}

void CImageButton::paintEvent(QPaintEvent*) {
    // With no normal picture set, nothing is painted, not even the ground.
    if (m_normal == 0)
        return;
    QPainter p(this);
    const QColor lightGrey(0xC0, 0xC0, 0xC0);
    // Disabled with no disabled picture set: grey ground only.
    if (!isEnabled() && m_disabled == 0) {
        p.fillRect(rect(), lightGrey);
        return;
    }
    const QPixmap pixmap(BitmapPath(isEnabled() ? m_normal : m_disabled));
    if (pixmap.isNull())
        return;
    p.fillRect(rect(), lightGrey);
    // A picture of equal size is drawn unscaled; any other size is stretched to the button.
    if (pixmap.size() == size())
        p.drawPixmap(0, 0, pixmap);
    else
        p.drawPixmap(rect(), pixmap);
    // While pressed, dark left and top edges replace the focus frame.
    if (isDown()) {
        p.drawLine(rect().bottomLeft(), rect().topLeft());
        p.drawLine(rect().topLeft(), rect().topRight());
    } else if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

#include "moc_CImageButton.cpp"
