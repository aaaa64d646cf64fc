#include "display/x11/x11_keyboard.h"

#include <X11/Xutil.h>

#include <cstring>

#include "core/runtime/event_queue.h"
#include "display/lifecycle/display_size.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_events.h"
#include "display/x11/x11_key_text.h"
#include "display/x11/x11_window.h"
#include "surface/display.h"

namespace {

constexpr uint32_t KEYSYM_END = 0xFFFFFFFF;
constexpr uint32_t KEYSYM_SPACE = 0x20;
constexpr uint32_t KEYSYM_C = 0x63;
constexpr int TEXT_CHARACTERS = 16;

// Keysyms of the modifier keys, by modifier word.
struct vcModifierKey {
    uint32_t keysym;
    int word;
};
constexpr vcModifierKey kModifierKeys[] = {
    {0xFFE1, X11MOD_LSHIFT},   {0xFFE2, X11MOD_RSHIFT},   {0xFFE3, X11MOD_LCONTROL},
    {0xFFE4, X11MOD_RCONTROL}, {0xFFE9, X11MOD_LALT},     {0xFFEA, X11MOD_RALT},
    {0xFE03, X11MOD_RALT},  // ISO_Level3_Shift (AltGr)
    {0xFFEB, X11MOD_LCOMMAND}, {0xFFEC, X11MOD_RCOMMAND},
};

bool AltDown(const vcX11Window* w) { return w->modifiers[X11MOD_LALT] || w->modifiers[X11MOD_RALT]; }
bool ControlDown(const vcX11Window* w) { return w->modifiers[X11MOD_LCONTROL] || w->modifiers[X11MOD_RCONTROL]; }

// The key's unshifted symbol, looked up once per keycode until the
// server's keyboard mapping changes.
uint32_t PlainKeysym(vcX11Window* w, XKeyEvent* event) {
    uint32_t* known = w->connection ? &w->connection->plainKeysyms[event->keycode & 0xFF] : nullptr;
    if (known && *known) return *known - 1;
    const uint32_t plain = uint32_t(XLookupKeysym(event, 0));
    if (known) *known = plain + 1;
    return plain;
}

// The raw pass's code of a Latin-1 keysym outside the table: the key's
// unshifted symbol (plain), letters as capitals; only letters and digits
// count.
uint32_t RawCodeOfKey(uint32_t plain) {
    if (plain >= 'a' && plain <= 'z') plain -= 'a' - 'A';
    if ((plain >= 'A' && plain <= 'Z') || (plain >= '0' && plain <= '9')) return plain;
    return 0;
}

void KeepPressedCode(uint16_t* pressed, uint32_t down, uint32_t* code) {
    if (down) {
        *pressed = uint16_t(*code);
        return;
    }
    if (*pressed) *code = *pressed;
    *pressed = 0;
}

// The events one key gives, posted together.
struct vcKeyEvents {
    vcPostedEvent events[2 + TEXT_CHARACTERS];
    int count = 0;
    void Add(uint32_t type, uint32_t down, uint32_t code) { events[count++] = {type, down, 0, code}; }
};

// Every typed character from 0x20 up becomes a VanillaKey event.
void AddText(vcKeyEvents* out, vcX11Window* w, XKeyEvent* event, uint32_t keysym, const char* bytes, int count) {
    if (keysym == KEYSYM_SPACE) {
        out->Add(EVENTTYPE_CHARACTER, 0, KEYSYM_SPACE);
        return;
    }
    wchar_t text[TEXT_CHARACTERS];
    const int n = LookUpKeyText(w, event, keysym, bytes, count, text, TEXT_CHARACTERS);
    for (int i = 0; i < n; ++i)
        if (uint32_t(text[i]) >= 0x20) out->Add(EVENTTYPE_CHARACTER, 0, uint32_t(text[i]));
}

}  // namespace

const vcX11KeyRow x11KeyTable[] = {
    {0xFF08, 271, 0, 1}, {0xFF09, 272, 0, 1}, {0xFF0D, 274, 0, 1}, {0xFF8D, 273, 0, 1},
    {0xFF1B, 275, 0, 1}, {0xFFFF, 277, 0, 1}, {0xFF52, 256, 0, 1}, {0xFF54, 257, 0, 1},
    {0xFF53, 258, 0, 1}, {0xFF51, 259, 0, 1}, {0xFF6A, 260, 0, 1}, {0xFF63, 280, 0, 1},
    {0xFF55, 283, 0, 1}, {0xFF56, 284, 0, 1}, {0xFF61, 285, 0, 1}, {0xFF13, 286, 0, 1},
    {0xFF50, 281, 0, 1}, {0xFF57, 282, 0, 1},
    // F1 to F10, F11 and F12, F13 to F16
    {0xFFBE, 261, 0, 1}, {0xFFBF, 262, 0, 1}, {0xFFC0, 263, 0, 1}, {0xFFC1, 264, 0, 1},
    {0xFFC2, 265, 0, 1}, {0xFFC3, 266, 0, 1}, {0xFFC4, 267, 0, 1}, {0xFFC5, 268, 0, 1},
    {0xFFC6, 269, 0, 1}, {0xFFC7, 270, 0, 1}, {0xFFC8, 278, 0, 1}, {0xFFC9, 279, 0, 1},
    {0xFFCA, 287, 0, 1}, {0xFFCB, 288, 0, 1}, {0xFFCC, 289, 0, 1}, {0xFFCD, 290, 0, 1},
    // The keypad types characters; its raw codes name the keys.
    {0xFFAC, ',', 304, 0}, {0xFFAB, '+', 302, 0}, {0xFFAD, '-', 303, 0}, {0xFFAA, '*', 301, 0},
    {0xFFAF, '/', 305, 0},
    {0xFFB0, '0', 291, 0}, {0xFFB1, '1', 292, 0}, {0xFFB2, '2', 293, 0}, {0xFFB3, '3', 294, 0},
    {0xFFB4, '4', 295, 0}, {0xFFB5, '5', 296, 0}, {0xFFB6, '6', 297, 0}, {0xFFB7, '7', 298, 0},
    {0xFFB8, '8', 299, 0}, {0xFFB9, '9', 300, 0},
    {KEYSYM_END, 0, 0, 0},
};

const vcX11KeyRow* FindX11KeyRow(uint32_t keysym) {
    // Every row is a key of the function page: typing spares the walk.
    if ((keysym >> 8) != 0xFF) return nullptr;
    for (const vcX11KeyRow* row = x11KeyTable; row->keysym != KEYSYM_END; ++row)
        if (row->keysym == keysym) return row;
    return nullptr;
}

int X11ModifierOfKeysym(uint32_t keysym) {
    // Every modifier lies at the top of the function page: typing spares the walk.
    if (keysym < 0xFE03 || keysym > 0xFFEC) return -1;
    for (const vcModifierKey& m : kModifierKeys)
        if (m.keysym == keysym) return m.word;
    return -1;
}

int X11LookupKeyString(vcX11Connection* connection, XKeyEvent* event, char* bytes, KeySym* keysym) {
    if (!connection) return XLookupString(event, bytes, X11_LOOKUP_BYTES, keysym, nullptr);
    vcX11KeyLookup& known = connection->keyLookups[event->keycode & 0xFF];
    if (!known.known || known.state != event->state) {
        KeySym symbol = NoSymbol;
        // Bytes past the count are never read; the buffer starts clean.
        known.bytes[0] = 0;
        known.count = XLookupString(event, known.bytes, X11_LOOKUP_BYTES, &symbol, nullptr);
        known.keysym = uint32_t(symbol);
        known.state = event->state;
        known.known = 1;
    }
    std::memcpy(bytes, known.bytes, X11_LOOKUP_BYTES);
    *keysym = known.keysym;
    return known.count;
}

void ForgetX11KeyMapping(vcX11Connection* connection) {
    std::memset(connection->plainKeysyms, 0, sizeof connection->plainKeysyms);
    std::memset(connection->keyLookups, 0, sizeof connection->keyLookups);
}

void X11TranslateKey(vcDisplay* display, vcX11Window* w, XKeyEvent* event, int* quit) {
    const uint32_t down = event->type == KeyPress ? 1 : 0;
    char bytes[X11_LOOKUP_BYTES];
    KeySym symbol = NoSymbol;
    const int count = X11LookupKeyString(w->connection, event, bytes, &symbol);
    const uint32_t keysym = uint32_t(symbol);
    // Every event of one key carries the same moment.
    vcPostTime when;
    TakePostTime(&when);

    // A modifier key is known by its unshifted symbol: with Shift held,
    // Alt reads as Meta, and its release would leave Alt down.
    const uint32_t plain = PlainKeysym(w, event);
    if (int word = X11ModifierOfKeysym(plain); word >= 0) {
        const uint32_t raw = KEYCODE_LSHIFT + uint32_t(word);
        w->modifiers[word] = down;
        display->rawKeyStates[raw] = uint8_t(down);
        PostEventAt(&when, display, EVENTTYPE_RAWKEY, down, 0, raw, nullptr);
        return;
    }

    uint32_t rawCode = 0, keyCode = 0, noText = 0;
    if (const vcX11KeyRow* row = FindX11KeyRow(keysym)) {
        keyCode = row->code;
        rawCode = row->rawCode ? row->rawCode : row->code;
        noText = row->noText;
    } else if (keysym == KEYSYM_SPACE) {
        rawCode = keyCode = KEYCODE_SPACE;
    } else if (keysym != NoSymbol && keysym <= 0xFF) {
        // A key without a symbol has no character either.
        rawCode = RawCodeOfKey(plain);
        keyCode = keysym;
    }

    // A key goes up under the codes it went down with (Shift let go first
    // would otherwise leave "A" down and release "a").
    const unsigned index = event->keycode & 0xFF;
    KeepPressedCode(&w->pressedKeyCode[index], down, &keyCode);
    KeepPressedCode(&w->pressedRawCode[index], down, &rawCode);

    vcKeyEvents out;
    if (rawCode) {
        display->rawKeyStates[rawCode] = uint8_t(down);
        out.Add(EVENTTYPE_RAWKEY, down, rawCode);
    }

    if (keyCode == KEYCODE_RETURN && !down && AltDown(w) && CanUseFullscreenMode(display) &&
        !(display->flags & DISPFLAG_NOMODESWITCH) && !display->requesterOpen)
        w->fullscreenToggle = display->fullscreenActive ? 0 : 1;
    if (ControlDown(w) && keysym == KEYSYM_C && GetX11EventState()->quitOnCtrlC == 1) *quit = 1;
    if (keyCode) {
        w->lastKeyCode = int32_t(keyCode);
        display->keyStates[keyCode] = uint8_t(down);
        out.Add(EVENTTYPE_KEY, down, keyCode);
    }

    if (down && !noText && X11InputContext(w)) AddText(&out, w, event, keysym, bytes, count);
    PostEventsAt(&when, display, out.events, out.count);
}

uint32_t GetKeyQualifiers(const vcDisplay* display) {
    uint32_t bits = QUALIFIER_VALID;
    const vcX11Window* w = X11LiveWindowOf(display);
    for (int word = 0; word < X11MOD_COUNT; ++word)
        if (w ? w->modifiers[word] : display->keyStates[KEYCODE_LSHIFT + uint32_t(word)])
            bits |= QUALIFIER_LSHIFT << word;
    return bits;
}
