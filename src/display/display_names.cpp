/*
 * Translates between option words and their numbers by searching two constant tables, in either
 * direction, through the shared helpers NameOf and NumberOf.
 */
#include "display/display_names.h"

#include <strings.h>

namespace {

struct vcNamedNumber {
    const char* name;
    uint32_t number;
};

// The numbers have a gap at 5 and are not in order, so the table is searched and not indexed. The
// null name ends it.
constexpr vcNamedNumber kModes[] = {
    {"windowed", 1}, {"fullscreen", 2}, {"fullscreenscale", 7}, {"ask", 3},
    {"fakefullscreen", 6}, {"moderequester", 4}, {"systemscale", 8}, {nullptr, 0},
};

constexpr vcNamedNumber kBackfillTypes[] = {
    {"color", 1}, {"gradient", 2}, {"texture", 3}, {"picture", 4}, {nullptr, 0},
};

// The result is a string literal in both cases, so callers may keep it but must not free it.
const char* NameOf(const vcNamedNumber* table, uint32_t number) {
    for (; table->name; ++table)
        if (table->number == number) return table->name;
    return "(not found)";
}

// Null text matches no row and gives -1; the test must stay ahead of strcasecmp, which needs a
// real string. "FullScreen" gives 2.
int32_t NumberOf(const vcNamedNumber* table, const char* text) {
    for (; table->name; ++table)
        if (text && strcasecmp(table->name, text) == 0) return int32_t(table->number);
    return -1;
}

}  // namespace

const char* GetDisplayOptionName(uint32_t mode) { return NameOf(kModes, mode); }
const char* GetBackfillTypeName(uint32_t kind) { return NameOf(kBackfillTypes, kind); }
int32_t ParseDisplayModeName(const char* text) { return NumberOf(kModes, text); }
int32_t ParseBackfillTypeName(const char* text) { return NumberOf(kBackfillTypes, text); }
