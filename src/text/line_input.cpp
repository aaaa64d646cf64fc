/*
 * Lets the user type a line on the display and returns it to the script. CmdInKeyStr checks the
 * output and sets up the state, then RunInput waits for events and ReadQueuedEvents turns them
 * into insertions, deletions and cursor moves. Each character is echoed by a print of its own, and
 * the text, the table of entries and the edit position are changed together, so that later layers
 * can be moved when the middle of the line changes. The display's text cursor, drawLimits[0] and
 * [1], says where to print next. At the end the echo layers are removed and the whole text is
 * printed once from the starting point.
 */
#include "text/line_input.h"

#include <algorithm>
#include <cstring>

#include "brush/draw/draw_style.h"
#include "brush/draw/shape_cores.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/text/encoding.h"
#include "core/text/encoding_utf8.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/display_commands.h"
#include "display/events/event_pump.h"
#include "display/x11/x11_clipboard.h"
#include "layers/layer_position.h"
#include "layers/layer_undo.h"
#include "platform/x11/platform_hooks.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/layer_area.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"
#include "scene/layer_redraw.h"
#include "scene/rect_list.h"
#include "surface/display.h"
#include "surface/event_types.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/text_output_commands.h"
#include "text/text_style.h"

namespace {

constexpr int32_t kMaxCharacters = 1024;
// Four bytes for each of the 1024 characters, the longest UTF-8 form, and one for the closing
// zero: 1024 * 4 + 1.
constexpr size_t kTextBytes = 4097;
// While the edit cursor shows, the echo never wraps.
constexpr int32_t kNoWrapMargin = 32768;

enum : uint32_t {
    KEY_RIGHT = 258,
    KEY_LEFT = 259,
    KEY_BACKSPACE = 271,
    KEY_DEL = 277,
    KEY_LCONTROL = 312,
    KEY_RCONTROL = 313,
    RAWKEY_V = 86,
};

// The values are the numbers a script passes as second argument, so their order is fixed.
enum : int32_t { FILTER_ALL, FILTER_ALNUM, FILTER_ALPHA, FILTER_DIGITS, FILTER_HEX };

// Character i: the layer that shows it and where it was printed; the entry
// after the last character holds the end.
struct vcInputEntry {
    // Null for the end entry and for a character whose printing put no layer in front.
    vcLayer* layer;
    int32_t x, y;
};

struct vcLineInput {
    char text[kTextBytes];
    char stars[kMaxCharacters + 1];  // the password echo
    vcInputEntry entries[kMaxCharacters + 1];
    // position runs from 0 to count, entries 0 to count are valid, and bytes is the length of text
    // without its closing zero.
    int32_t count, position, bytes;
    int32_t maxLength, filter, password, cursorWidth;
    // Null without an edit cursor; the arrow keys then do nothing and the position stays at the
    // end of the line.
    vcLayer* cursorLayer;
    int finished;
    int controlHeld;  // a Control key, as the queued raw keys tell
};

vcDisplay* Display() { return GetDisplayListState()->currentDisplay; }

// Compared before and after a drawing call, this tells whether the call added a layer.
vcLayer* FrontLayer() {
    const vcBGPic* target = GetBGPicState()->currentTarget;
    return target ? target->layers.tail : nullptr;
}

void Unite(vcRect* r, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w > 0 && h > 0) UnionRect(r, vcRect{x, y, w, h});
}

void Refresh(vcState* L, const vcRect& r) {
    if (r.w > 0 && r.h > 0) RefreshDisplayRect(L, r.x, r.y, r.w, r.h);
}

// Moves the layer into the touched area.
void Relocate(vcState* L, vcLayer* layer, vcRect* touched, int32_t x, int32_t y, uint32_t flags) {
    // The end entry and characters without a layer pass null, so the loops need no test of their
    // own.
    if (!layer) return;
    int32_t area[4] = {touched->x, touched->y, touched->w, touched->h};
    RelocateLayer(L, layer, area, x, y, 0, flags, nullptr);
    *touched = {area[0], area[1], area[2], area[3]};
}

// The display's text cursor to an entry of the table.
void PlaceCursor(const vcInputEntry& at) {
    vcDisplay* d = Display();
    d->drawLimits[0] = at.x;
    d->drawLimits[1] = at.y;
}

// Counts through the text as it stands, so it must be called before the bytes are moved.
int32_t ByteOffset(const vcLineInput* in, int32_t index) {
    if (!GetUtf8Mode()) return index;
    return int32_t(GetUtf8Offset(in->text, index));
}

bool Accepts(int32_t filter, uint32_t c) {
    // A blank passes each of the five filters, even the one for digits. A filter number outside
    // them accepts nothing.
    if (c == ' ') return filter >= FILTER_ALL && filter <= FILTER_HEX;
    switch (filter) {
    case FILTER_ALL: return IsGraphChar(c) != 0;
    case FILTER_ALNUM: return IsAlNumChar(c) != 0;
    case FILTER_ALPHA: return IsAlphaChar(c) != 0;
    case FILTER_DIGITS: return c >= '0' && c <= '9';
    case FILTER_HEX: return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default: return false;
    }
}

vcErrorCode InsertInputChar(vcState* L, vcLineInput* in, uint32_t c) {
    // A maxLength of 0 means no limit but the table's, and a negative one lets nothing in.
    // Characters beyond the limit are dropped and the input goes on.
    if (in->maxLength != 0 && in->count >= in->maxLength) return 0;
    if (!Accepts(in->filter, c)) return 0;
    // With the table full, the next accepted character ends the input instead of being stored.
    if (in->count >= kMaxCharacters) {
        in->finished = 1;
        return 0;
    }
    char encoded[5] = {};
    const int n = EncodeChar(encoded, c);
    // Keeps room for the closing zero; a character that cannot be encoded is dropped.
    if (n <= 0 || size_t(in->bytes + n) >= kTextBytes) return 0;

    const int32_t pos = in->position;
    const bool middle = pos < in->count;
    const vcInputEntry at = in->entries[pos];
    PlaceCursor(at);
    vcLayer* before = FrontLayer();
    // Printed before the text and the table change, so an error leaves both as they were.
    if (vcErrorCode err = PrintAtCursor(L, in->password ? "*" : encoded, 1, middle ? 1 : 0)) return err;
    vcLayer* shown = FrontLayer() != before ? FrontLayer() : nullptr;
    const vcDisplay* d = Display();
    // The width is how far printing moved the text cursor: from 100 to 112 makes 12.
    const int32_t width = d->drawLimits[0] - at.x;

    const int32_t offset = ByteOffset(in, pos);
    // The extra byte takes the closing zero along.
    std::memmove(in->text + offset + n, in->text + offset, size_t(in->bytes - offset + 1));
    std::memcpy(in->text + offset, encoded, size_t(n));
    in->bytes += n;

    // Moves the end entry too. count is below 1024 here, so the last index written is at most
    // 1024, the table's last.
    std::memmove(in->entries + pos + 1, in->entries + pos, sizeof(vcInputEntry) * size_t(in->count - pos + 1));
    in->entries[pos] = {shown, at.x, at.y};
    vcRect touched{0, 0, 0, 0};
    if (middle) {
        // count is still the old one, so count + 1 is the end entry after the move. It has no
        // layer, but its x must shift for later widths to come out right.
        for (int32_t i = pos + 1; i <= in->count + 1; ++i) {
            in->entries[i].x += width;
            Relocate(L, in->entries[i].layer, &touched, width, 0, RELOCATE_XRELATIVE | RELOCATE_YRELATIVE);
        }
        // The new character was only made: it shows with the moved ones.
        if (shown) {
            int32_t x = 0, y = 0, w = 0, h = 0;
            GetLayerArea(L, shown, shown->displayPlacement, &x, &y, &w, &h);
            Unite(&touched, x, y, w, h);
        }
    } else {
        // The new end is wherever printing left the cursor, in x and y, so a wrapped line is
        // followed as well.
        in->entries[pos + 1] = {nullptr, d->drawLimits[0], d->drawLimits[1]};
    }
    ++in->position;
    ++in->count;
    PlaceCursor(in->entries[in->position]);
    if (in->cursorLayer) {
        const vcInputEntry& end = in->entries[in->position];
        if (middle) Relocate(L, in->cursorLayer, &touched, end.x, end.y, 0);
        else RelocateLayer(L, in->cursorLayer, nullptr, end.x, end.y, 0, 0, nullptr);
    }
    Refresh(L, touched);
    return 0;
}

// Takes character `index` out: its layer goes, the later ones move left by
// its width.
void RemoveInputChar(vcState* L, vcLineInput* in, int32_t index, bool back) {
    // Needs index < count, which both callers check. The entry behind gives the width: x of 100
    // and 112 make 12.
    const int32_t width = in->entries[index + 1].x - in->entries[index].x;
    vcRect touched{0, 0, 0, 0};
    if (vcLayer* layer = in->entries[index].layer) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        RemoveLayerCore(L, layer, 1, &x, &y, &w, &h);
        Unite(&touched, x, y, w, h);
    }
    std::memmove(in->entries + index, in->entries + index + 1, sizeof(vcInputEntry) * size_t(in->count - index));
    // count is not yet lowered, so the loop reaches the end entry, now at count - 1.
    for (int32_t i = index; i < in->count; ++i) {
        in->entries[i].x -= width;
        Relocate(L, in->entries[i].layer, &touched, -width, 0, RELOCATE_XRELATIVE | RELOCATE_YRELATIVE);
    }
    // Both offsets are taken before the bytes move; afterwards the second would count a different
    // character.
    const int32_t from = ByteOffset(in, index), to = ByteOffset(in, index + 1);
    std::memmove(in->text + from, in->text + to, size_t(in->bytes - to + 1));
    in->bytes -= to - from;
    --in->count;
    // Backspace removes the character before the position, which has to step back with it; Del
    // removes the one behind and leaves the position.
    if (back) --in->position;
    const vcInputEntry& at = in->entries[in->position];
    PlaceCursor(at);
    if (in->cursorLayer) Relocate(L, in->cursorLayer, &touched, at.x, at.y, 0);
    Refresh(L, touched);
}

// Needs an edit cursor, which the caller checks. A step past either end is ignored.
void MoveEditPosition(vcState* L, vcLineInput* in, int32_t step) {
    const int32_t next = in->position + step;
    if (next < 0 || next > in->count) return;
    in->position = next;
    const vcInputEntry& at = in->entries[next];
    PlaceCursor(at);
    RelocateLayer(L, in->cursorLayer, nullptr, at.x, at.y, 0, 0, nullptr);
}

// Ctrl+V: the clipboard's text goes in character by character.
vcErrorCode Paste(vcState* L, vcLineInput* in) {
    vcClipboardData data{};
    int32_t kind = 0;
    // The error is passed up and ends the whole input, while a clipboard without text only beeps.
    if (vcErrorCode err = X11GetClipboard(L, &data, &kind)) {
        BeepConsole();
        return err;
    }
    if (kind != CLIPKIND_TEXT || !data.text || !data.text[0]) {
        if (data.text) FreeHostMem(data.text);
        BeepConsole();
        return 0;
    }
    vcErrorCode err = 0;
    const char* s = data.text;
    // Each character takes the same way as a typed one, so filter and length limit hold; what they
    // reject is left out and the rest still goes in.
    while (*s && !err) {
        size_t used = 0;
        uint32_t c = uint8_t(*s);
        if (GetUtf8Mode()) c = DecodeUtf8Char(s, &used);
        else used = 1;
        s += used;
        err = InsertInputChar(L, in, c);
    }
    FreeHostMem(data.text);
    return err;
}

// One look at every queued event; they are all dropped afterwards.
vcErrorCode ReadQueuedEvents(vcState* L, vcLineInput* in) {
    vcErrorCode err = 0;
    // The lock is held from the first look to the drop, so no event can arrive in between and be
    // dropped unread.
    LockEventQueue();
    vcEventRecord e{};
    for (int32_t i = 0; !err && PeekQueuedEvent(L, i, &e, 0); ++i) {
        if (e.type == EVENTTYPE_CHARACTER) {
            err = InsertInputChar(L, in, e.keyCode);
        } else if (e.type == EVENTTYPE_RAWKEY) {
            // Control is followed through the queue, so it is judged as it was when V went down,
            // not as it is when the queue is read.
            if (e.keyCode == KEY_LCONTROL || e.keyCode == KEY_RCONTROL) in->controlHeld = e.keyPressed ? 1 : 0;
            else if (e.keyCode == RAWKEY_V && e.keyPressed && in->controlHeld) err = Paste(L, in);
        } else if (e.type == EVENTTYPE_KEY && e.keyPressed) {
            switch (e.keyCode) {
            // A tab goes in as one blank, which keeps every entry a single printed character.
            case KEYCODE_TAB: err = InsertInputChar(L, in, ' '); break;
            case KEY_RIGHT:
            case KEY_LEFT:
                if (in->cursorLayer) MoveEditPosition(L, in, e.keyCode == KEY_RIGHT ? 1 : -1);
                break;
            case KEY_BACKSPACE:
                if (in->position > 0) RemoveInputChar(L, in, in->position - 1, true);
                break;
            case KEY_DEL:
                if (in->position < in->count) RemoveInputChar(L, in, in->position, false);
                break;
            case KEYCODE_ENTER:
            // Only marks the end: the loop still looks at the events behind it, and RunInput
            // returns afterwards.
            case KEYCODE_RETURN: in->finished = 1; break;
            default: break;
            }
        }
    }
    DropQueuedEvents(L, -1, 0);
    UnlockEventQueue();
    return err;
}

// Input needs the display itself as output. A selected brush, mask, alpha channel or background
// picture gives the error for that kind, and *out is set only when the result is 0.
vcErrorCode CheckInputOutput(vcDisplay** out) {
    vcDisplay* d = nullptr;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    switch (d->outputKind) {
    case OUTPUTKIND_BRUSH:
        if (d->doubleBufferActive) return ERR_ENDDOUBLEBUFFER;
        return d->selectionBGPic && d->selectionBGPic->selectedType == OBJTYPE_ANIM ? ERR_SELECTANIM
                                                                                    : ERR_SELECTBRUSH;
    case OUTPUTKIND_MASK: return ERR_SELECTMASK;
    case OUTPUTKIND_ALPHA: return ERR_SELECTALPHACHANNEL;
    case OUTPUTKIND_BGPIC: return ERR_SELECTBG;
    default: break;
    }
    if (d->refreshInProgress) return ERR_BEGINREFRESH;
    *out = d;
    return 0;
}

// The edit cursor: a filled box in the text colour, one font high.
vcErrorCode ShowEditCursor(vcState* L, vcLineInput* in) {
    const vcDisplay* d = Display();
    const vcFont* font = GetCurrentFont();
    // Without a usable font the box is still one pixel high.
    const int32_t height = font && font->height > 0 ? font->height : 1;
    vcDrawStyle style;
    InitDrawStyle(&style);
    style.fillStyle = FILLCOLOR;
    vcDisplayTransform transform;
    vcLayerOptions options;
    InitDisplayTransform(&transform);
    InitLayerOptions(&options);
    const int32_t corners[4] = {0, 0, 0, 0};
    vcLayer* before = FrontLayer();
    if (vcErrorCode err = DrawBoxShape(L, {}, &style, d->drawLimits[0], d->drawLimits[1], in->cursorWidth, height,
                                       GetTextStyle()->colour, corners, &transform, &options, 0))
        return err;
    // When no layer was added, cursorLayer stays null and the line is typed without editing in the
    // middle.
    if (FrontLayer() != before) in->cursorLayer = FrontLayer();
    return 0;
}

// Takes every character layer and the cursor box away; their areas go to
// touched.
void RemoveInputLayers(vcState* L, vcLineInput* in, vcRect* touched) {
    auto undo = [&](int32_t type) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        if (UndoLayer(L, type, vcObjectId{0, nullptr}, 1, 1, &x, &y, &w, &h) == 0) Unite(touched, x, y, w, h);
    };
    // Undone by type, once for each character that has a layer. The pointers in entries are not
    // cleared and must not be used afterwards.
    for (int32_t i = 0; i < in->count; ++i)
        if (in->entries[i].layer) undo(OBJTYPE_PRINT);
    if (in->cursorLayer) undo(SHAPE_BOX);
    in->cursorLayer = nullptr;
}

vcErrorCode RunInput(vcState* L, vcLineInput* in) {
    if (in->cursorWidth > 0)
        if (vcErrorCode err = ShowEditCursor(L, in)) return err;
    vcDisplay* d = Display();
    // In an empty line the first entry is also the end entry.
    in->entries[0] = {nullptr, d->drawLimits[0], d->drawLimits[1]};
    // A Control key already held has no press in the queue, so its state is taken from the display
    // once.
    in->controlHeld = d->rawKeyStates[KEY_LCONTROL] || d->rawKeyStates[KEY_RCONTROL];
    for (;;) {
        vcErrorCode err = 0;
        // A stop without an error ends the input as Enter does.
        if (PumpEvents(L, PUMP_WAIT, nullptr, &err)) {
            if (err) return err;
            in->finished = 1;
        }
        // Also done after a stop, so keys already queued still get into the text.
        if (vcErrorCode e = ReadQueuedEvents(L, in)) return e;
        if (in->finished) return 0;
        if (vcErrorCode e = WaitForEvent(L, 1, 0, nullptr)) return e;
    }
}

}  // namespace

int CmdInKeyStr(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    const int top = GetStackTop(L);
    const int32_t maxLength = ToInt32Saturated(CheckNumber(L, 1));
    const int32_t filter = top >= 2 ? ToInt32Saturated(CheckNumber(L, 2)) : FILTER_ALL;
    const int32_t password = top >= 3 ? ToInt32Saturated(CheckNumber(L, 3)) : 0;
    const int32_t cursorWidth = top >= 4 ? ToInt32Saturated(CheckNumber(L, 4)) : 0;

    vcDisplay* d = nullptr;
    if (vcErrorCode err = CheckInputOutput(&d)) return err;
    // Only the four options are set below. count, position, bytes, cursorLayer and the closing
    // zeros of text and stars rely on the memory starting out zeroed.
    auto* in = static_cast<vcLineInput*>(AllocHostMem(sizeof(vcLineInput), 1));
    if (!in) return ERR_MEM;
    in->maxLength = maxLength;
    in->filter = filter;
    in->password = password;
    in->cursorWidth = cursorWidth;

    const uint32_t layersWere = d->layersOn;
    if (vcErrorCode err = CheckLayerModeSwitch(d)) {
        FreeHostMem(in);
        return err;
    }
    // Kept because the echo moves the text cursor and the edit cursor replaces the right margin.
    const int32_t startX = d->drawLimits[0], startY = d->drawLimits[1], rightMargin = d->drawLimits[3];
    if (cursorWidth > 0) d->drawLimits[3] = kNoWrapMargin;

    vcErrorCode err = RunInput(L, in);
    vcRect touched{0, 0, 0, 0};
    // Done before the error is looked at, so the echo and the changed margin go away on both
    // paths.
    RemoveInputLayers(L, in, &touched);
    d->drawLimits[3] = rightMargin;
    if (err) {
        Refresh(L, touched);
        d->layersOn = layersWere;
        FreeHostMem(in);
        return err;
    }
    // Without layers the echo's area is refreshed before the text is printed, so the refresh
    // cannot wipe the new text. With layers it waits until after the print and shows both changes
    // together.
    if (!layersWere) Refresh(L, touched);
    d->layersOn = layersWere;
    d->drawLimits[0] = startX;
    d->drawLimits[1] = startY;
    // The text goes back in place once, as typed or as stars.
    std::memset(in->stars, '*', size_t(in->count));
    err = PrintAtCursor(L, in->password ? in->stars : in->text, 1, 0);
    if (layersWere) Refresh(L, touched);
    // The script gets the typed text even when stars were shown, with its length in bytes, not
    // characters.
    if (!err) PushLString(L, in->text, size_t(in->bytes));
    FreeHostMem(in);
    // 1 is the number of values pushed for the script.
    return err ? err : 1;
}
