#pragma once

#include <QString>
#include <QWidget>

namespace pvtest {

// With PV_SCREENSHOT_DIR set, the widget is saved there as a picture for the documentation.
inline void Screenshot(QWidget* widget, const char* name) {
    const QString dir = qEnvironmentVariable("PV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + "/" + name);
}

} // namespace pvtest
