/*
 * Finds a program string by id with a linear search of a table expanded from the shared
 * definitions; an unknown id gives an empty QString.
 */
#include "browser_grab/GrabStrings.h"

#include <algorithm>
#include <iterator>

namespace {

struct Entry {
    unsigned id;
    const char* text;
};

constexpr Entry kEntries[] = {
#define PV_STRING(name, id, text) {id, text},
#include "resources/strings/StringTable.def"
#undef PV_STRING
};

} // namespace

QString GrabString(unsigned id) {
    const auto it =
        std::find_if(std::begin(kEntries), std::end(kEntries), [id](const Entry& e) { return e.id == id; });
    return it == std::end(kEntries) ? QString() : QString::fromUtf8(it->text);
}
