#pragma once

#include "resources/strings/StringTable.h"

#include <QString>

#include <vector>

// The text with the given id; empty when the table has none.
QString LoadString(unsigned id);
// True when the table holds a text for id.
bool HasString(unsigned id);
// Every id of the table, in ascending order.
std::vector<unsigned> StringIds();
