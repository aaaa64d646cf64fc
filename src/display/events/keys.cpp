/*
 * Translates between key names, key codes and message text, and answers whether a key is held. One
 * table serves both directions: ParseKeyName searches it by name and GetKeyMessageText by code,
 * falling back to characters for codes the search does not find. QueryKeyDown parses the name
 * first, then reads either the display's qualifiers or one of its two key state arrays.
 */
#include "display/events/keys.h"

#include <cstring>

#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "display/display_input.h"
#include "surface/display.h"
#include "surface/event_types.h"

// The row order matters: FIRST_TRANSLATED_ROW skips the first four rows, and the legacy events
// walk the rows from the top and stop after LSHIFT.
const vcKeyName keyNameTable[KEYNAME_COUNT] = {
    {"TAB", 272},      {"RETURN", 274},   {"ENTER", 273},    {"SPACE", 276},    {"ESC", 275},
    {"UP", 256},       {"DOWN", 257},     {"RIGHT", 258},    {"LEFT", 259},     {"HELP", 260},
    {"BACKSPACE", 271}, {"DEL", 277},     {"F1", 261},       {"F2", 262},       {"F3", 263},
    {"F4", 264},       {"F5", 265},       {"F6", 266},       {"F7", 267},       {"F8", 268},
    {"F9", 269},       {"F10", 270},      {"F11", 278},      {"F12", 279},      {"F13", 287},
    {"F14", 288},      {"F15", 289},      {"F16", 290},      {"INSERT", 280},   {"HOME", 281},
    {"END", 282},      {"PAGEUP", 283},   {"PAGEDOWN", 284}, {"PRINT", 285},    {"PAUSE", 286},
    {"NP0", 291},      {"NP1", 292},      {"NP2", 293},      {"NP3", 294},      {"NP4", 295},
    {"NP5", 296},      {"NP6", 297},      {"NP7", 298},      {"NP8", 299},      {"NP9", 300},
    {"NPMUL", 301},    {"NPADD", 302},    {"NPSUB", 303},    {"NPDEC", 304},    {"NPDIV", 305},
    {"LSHIFT", 306},   {"RSHIFT", 307},   {"LALT", 308},     {"RALT", 309},     {"LCOMMAND", 310},
    {"RCOMMAND", 311}, {"LCONTROL", 312}, {"RCONTROL", 313},
};

namespace {

constexpr int FIRST_TRANSLATED_ROW = 4;  // ESC: Tab, Return, Enter and Space stay characters

const char* FindName(uint32_t code, int firstRow) {
    for (int i = firstRow; i < KEYNAME_COUNT; ++i)
        if (keyNameTable[i].code == code) return keyNameTable[i].name;
    return nullptr;
}

}  // namespace

uint32_t ParseKeyName(const char* text) {
    size_t n = std::strlen(text);
    if (n == 1) {
        auto c = static_cast<unsigned char>(text[0]);
        // A byte from 128 up gives 0 without asking IsGraphChar. "a" gives 97 and "5" gives 53,
        // while the keypad's 5 needs its name, NP5 (296).
        return c < 128 && IsGraphChar(c) ? c : 0;
    }
    for (const vcKeyName& k : keyNameTable)
        if (CompareNoCase(k.name, text) == 0) return k.code;
    return 0;
}

void GetKeyMessageText(uint32_t code, int raw, char* out, size_t size) {
    if (const char* name = FindName(code, raw ? 0 : FIRST_TRANSLATED_ROW)) {
        CopyStringBounded(out, size, name);
        return;
    }
    switch (code) {
    case KEYCODE_TAB: CopyStringBounded(out, size, "        "); return;
    case KEYCODE_ENTER:
    case KEYCODE_RETURN: CopyStringBounded(out, size, "\n"); return;
    case KEYCODE_SPACE: CopyStringBounded(out, size, " "); return;
    default: break;
    }
    char encoded[8];
    EncodeChar(encoded, code);
    CopyStringBounded(out, size, encoded);
}

int AnyKeyDown(const uint8_t* states) {
    for (uint32_t i = 0; i < KEYCODE_COUNT; ++i)
        if (states[i]) return 1;
    return 0;
}

vcErrorCode QueryKeyDown(vcDisplay* display, const char* text, int raw, int* down) {
    bool any = CompareNoCase(text, "any") == 0;
    uint32_t code = any ? 0 : ParseKeyName(text);
    if (!any && code == 0) return ERR_WRONGUSAGE;
    if (!raw && code >= KEYCODE_LSHIFT && code <= KEYCODE_RCONTROL) {
        // Modifier codes and qualifier bits run in the same order: LALT (308) is two past LSHIFT
        // (306), so its bit is QUALIFIER_LSHIFT << 2. The comparison demands QUALIFIER_VALID too,
        // so without it the key counts as up.
        uint32_t bits = QUALIFIER_VALID | (QUALIFIER_LSHIFT << (code - KEYCODE_LSHIFT));
        *down = (GetDisplayQualifiers(display) & bits) == bits;
        return 0;
    }
    const uint8_t* states = raw ? display->rawKeyStates : display->keyStates;
    *down = any ? AnyKeyDown(states) : states[code];
    return 0;
}
