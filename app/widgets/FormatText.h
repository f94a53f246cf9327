#pragma once

#include <QString>
#include <QStringList>

// Fills the "%d" and "%s" places of a string-table text from left to right with the given values;
// places beyond the values stay as they are. "%%" stands for one '%'.
QString FormatText(const QString& format, const QStringList& values);
