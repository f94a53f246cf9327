/*
 * Looks up UI strings by numeric id in a compile-time array built from StringTable.def, where each
 * PV_STRING line adds one entry.
 */
#include "app/shell/StringTable.h"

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

// A linear scan where the first entry with the id wins if an id is repeated.
const Entry* Find(unsigned id) {
    const auto it =
        std::find_if(std::begin(kEntries), std::end(kEntries), [id](const Entry& e) { return e.id == id; });
    return it == std::end(kEntries) ? nullptr : it;
}

} // namespace

QString LoadString(unsigned id) {
    const Entry* entry = Find(id);
    return entry ? QString::fromUtf8(entry->text) : QString();
}

bool HasString(unsigned id) {
    return Find(id) != nullptr;
}

// The ids are copied and sorted, and any duplicate ids are kept.
std::vector<unsigned> StringIds() {
    std::vector<unsigned> ids;
    for (const Entry& e : kEntries)
        ids.push_back(e.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}
