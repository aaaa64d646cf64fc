#include "display/x11/x11_key_text.h"

#include <X11/Xutil.h>

#include "display/x11/x11_window.h"

namespace {

// Only Latin-1 presses are remembered: the keys people type text with.
// Beyond them (braille dots among them) the filter always runs.
uint32_t MemoKey(const XKeyEvent* event, uint32_t keysym) {
    if (keysym == NoSymbol || keysym > 0xFF || event->keycode == 0 || event->state > 0xFFFFFF) return 0;
    return (event->state << 8 | keysym) + 1;
}

int SlotOf(uint32_t key) { return int((key * 0x9E3779B1u) >> 26) & (KEYTEXT_MEMO_SLOTS - 1); }

// The filter's answer is fixed by the compose table, the key and its
// state once no sequence is under way and the context has the focus.
bool KnownPlain(const vcKeyTextMemo& m, uint32_t key) {
    return key && m.focused && m.idle && m.plain[SlotOf(key)] == key;
}

// Whether a press is taken, and what that says about a sequence.
bool Filter(vcKeyTextMemo& m, XKeyEvent* event, uint32_t keysym, uint32_t key) {
    const bool taken = XFilterEvent(reinterpret_cast<XEvent*>(event), None);
    // A composed result comes back with keycode 0, and without the focus
    // the filter does not run: neither tells anything.
    if (event->keycode == 0 || !m.focused) return taken;
    if (taken) {
        m.idle = 0;
        return taken;
    }
    if (m.idle && key) m.plain[SlotOf(key)] = key;
    // A press let through outside the table ends any sequence; a modifier
    // leaves one as it was.
    if (!IsModifierKey(keysym)) m.idle = 1;
    return taken;
}

}  // namespace

void ResetKeyTextMemo(vcX11Window* w) {
    w->keyText = {};
    w->keyText.focused = 1;
    w->keyText.idle = 1;
}

void NoteKeyTextFocus(vcX11Window* w, bool in) { w->keyText.focused = in ? 1 : 0; }

int LookUpKeyText(vcX11Window* w, XKeyEvent* event, uint32_t keysym, const char* bytes, int count,
                  wchar_t* text, int max) {
    vcKeyTextMemo& m = w->keyText;
    const uint32_t key = MemoKey(event, keysym);
    // The connection opens the local input method ("@im=none"): its filter
    // decides by the compose table alone, nothing leaves the process.
    if (KnownPlain(m, key)) {
        // Through it an ASCII key outside any sequence types the byte
        // XLookupString gave.
        if (keysym <= 0x7F && count == 1 && max > 0) {
            text[0] = wchar_t(static_cast<unsigned char>(bytes[0]));
            return 1;
        }
    } else if (Filter(m, event, keysym, key)) {
        return 0;
    }
    KeySym ignored;
    Status status = 0;
    const int n = XwcLookupString(w->inputContext, event, text, max, &ignored, &status);
    return status == XLookupChars || status == XLookupBoth ? n : 0;
}
