#pragma once

#include "resources/strings/StringTable.h"

#include <QString>

#include <vector>

// The text with the given id; empty when the table has none.
QString LoadString(unsigned id);
// The text with the given id as a printf format, filled with args.
template <class... Args>
QString FormatString(unsigned id, Args... args) {
    return QString::asprintf(LoadString(id).toUtf8().constData(), args...);
}
// True when the table holds a text for id.
bool HasString(unsigned id);
// Every id of the table, in ascending order.
std::vector<unsigned> StringIds();
