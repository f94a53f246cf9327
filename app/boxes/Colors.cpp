#include "app/boxes/Colors.h"

QColor ColorRefToQColor(ColorRef c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

ColorRef QColorToColorRef(const QColor& c) {
    const QColor rgb = c.toRgb();
    return MakeColorRef(rgb.red(), rgb.green(), rgb.blue());
}
