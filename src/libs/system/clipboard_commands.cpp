// The clipboard for scripts: text both ways, pictures as brushes.
#include "core/runtime/memory.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/x11/x11_clipboard.h"
#include "libs/system/system_commands.h"

namespace {

// The format numbers scripts see, kept apart from the CLIPKIND values of the display code;
// ScriptFormat translates between the two.
enum : int32_t {
    CLIPBOARD_EMPTY = 0,
    CLIPBOARD_TEXT = 1,
    CLIPBOARD_IMAGE = 2,
    CLIPBOARD_UNKNOWN = 4,
};

int32_t ScriptFormat(int32_t kind) {
    switch (kind) {
    case CLIPKIND_NONE: return CLIPBOARD_EMPTY;
    case CLIPKIND_TEXT: return CLIPBOARD_TEXT;
    case CLIPKIND_PICTURE: return CLIPBOARD_IMAGE;
    default: return CLIPBOARD_UNKNOWN;
    }
}

}  // namespace

int CmdPeekClipboard(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    int32_t kind = CLIPKIND_NONE;
    if (vcErrorCode err = X11PeekClipboard(L, &kind)) return err;
    PushNumber(L, ScriptFormat(kind));
    return 1;
}

int CmdGetClipboard(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcClipboardData data{};
    int32_t kind = CLIPKIND_NONE;
    if (vcErrorCode err = X11GetClipboard(L, &data, &kind)) return err;
    const int32_t format = ScriptFormat(kind);
    // PushClipboardBrush pushes the format number itself, so this return must come before the
    // PushNumber below, or a picture would give three values.
    if (format == CLIPBOARD_IMAGE) return PushClipboardBrush(L, &data);
    PushNumber(L, format);
    if (format != CLIPBOARD_TEXT) return 1;
    // The text is pushed before its block is freed, since PushString reads from it. A null text
    // becomes an empty string, so a text result still has two values.
    PushString(L, data.text ? data.text : "");
    FreeHostMem(data.text);
    return 2;
}

int CmdSetClipboard(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    // The format decides how argument 2 is read, as a string or as a brush id, so it is checked
    // first.
    const int32_t format = ToInt32Saturated(CheckNumber(L, 1));
    vcClipboardData data{};
    if (format == CLIPBOARD_TEXT) {
        data.text = const_cast<char*>(CheckLString(L, 2, nullptr));
        return X11SetClipboard(CLIPKIND_TEXT, &data);
    }
    if (format != CLIPBOARD_IMAGE) return ERR_WRONGUSAGE;
    // The picture is only lent by the brush, which is why nothing is freed after the call.
    if (vcErrorCode err = ReadClipboardBrush(L, 2, &data)) return err;
    return X11SetClipboard(CLIPKIND_PICTURE, &data);
}

int CmdClearClipboard(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return X11ClearClipboard();
}
