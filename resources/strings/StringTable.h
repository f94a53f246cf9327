#pragma once

// Ids of the program's user-facing texts; the texts are in StringTable.def.
enum StringId : unsigned {
#define PV_STRING(name, id, text) name = id,
#include "resources/strings/StringTable.def"
#undef PV_STRING
};
