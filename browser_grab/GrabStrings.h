#pragma once

#include "resources/strings/StringTable.h"

#include <QString>

// The text with the given id from the program's string table; the grab component and its host are
// built apart from the program, so they carry their own copy of the table.
QString GrabString(unsigned id);
