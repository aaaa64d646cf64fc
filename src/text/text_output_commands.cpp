/*
 * Puts text on the current display by filling a text record and passing it to LayoutText. Print
 * takes its position, wrap limit and tab stops from the display, where Locate, SetMargins and
 * AddTab leave them between calls; TextOut takes position, options and transform from its
 * arguments. Both start from the global style and the default text encoding, so changing those
 * affects later text. Word-wrap tables share one static buffer that the next table overwrites, so
 * a record's pointer to it is good only for the layout that follows.
 */
#include "text/text_output_commands.h"

#include <cstring>
#include <string>

#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/console_text.h"
#include "core/vm/value.h"
#include "layers/layer_transform.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/special_coords.h"
#include "surface/display.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/text_layout.h"

namespace {

constexpr int32_t kWordWrapEntries = 32768;

// Allocated by the first table that has an entry and used again by later ones.
int32_t* wordWrapBuffer = nullptr;

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

int PrintCommon(vcState* L, bool newline) {
    CheckArgCount(L, 1, -1, 0, 0);
    std::string text;
    if (vcErrorCode err = JoinArgumentsText(L, &text)) return err;
    if (newline) text.push_back('\n');
    // The record borrows the characters of this local string, which lives until the layout has
    // returned.
    return PrintAtCursor(L, text.c_str(), 0, 0);
}

// "wordwraptable" of the options table at index: word numbers from index 0
// up to the first nil, into the library's buffer.
vcErrorCode ReadWordWrapTable(vcState* L, int index, vcTextRecord* record) {
    PushString(L, "wordwraptable");
    GetTable(L, index);
    // A missing field, or one that is not a table, is no error: the record keeps its null table.
    // SetStackTop(L, -2) drops the top value, and each way out must drop what was pushed here, so
    // that the command's arguments keep their places.
    if (GetValueType(L, -1) != VMT_TABLE) {
        SetStackTop(L, -2);
        return 0;
    }
    int32_t count = 0;
    for (;; ++count) {
        GetTableIndexRaw(L, -1, count);
        // Type and number are both read before the value is dropped. Entries 5 and 9 at indexes 0
        // and 1, with nil at index 2, end the loop with a count of 2.
        const bool end = GetValueType(L, -1) == VMT_NIL;
        const double v = GetNumber(L, -1);
        SetStackTop(L, -2);
        if (end) break;
        // The buffer keeps a spare entry; 32767 words are too many.
        if (count >= kWordWrapEntries - 2) {
            SetStackTop(L, -2);
            return ERR_INTERNAL;
        }
        // Allocated inside the loop, so an empty table costs no memory.
        if (!wordWrapBuffer) {
            wordWrapBuffer = static_cast<int32_t*>(AllocHostMem(sizeof(int32_t) * kWordWrapEntries, 1));
            if (!wordWrapBuffer) {
                SetStackTop(L, -2);
                return ERR_MEM;
            }
        }
        wordWrapBuffer[count] = ToInt32Saturated(v);
    }
    SetStackTop(L, -2);
    if (count > 0) {
        record->wordWrapTable = wordWrapBuffer;
        record->wordWrapCount = count;
    }
    return 0;
}

}  // namespace

void InitTextRecord(vcTextRecord* record, const char* text) {
    // The clearing must come first, as it would wipe the fields set below. The cast to void* keeps
    // compilers from warning about clearing a struct this way.
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    record->style = *GetTextStyle();
    record->text = const_cast<char*>(text);
    record->alignment = TEXTALIGN_LEFT;
    record->encoding = GetTextLibState()->textEncoding;
}

vcErrorCode ReadTextOptions(vcState* L, int index, vcTextRecord* record, bool* table) {
    // A table is taken as options only if it is the very last argument; otherwise the arguments
    // from index on are read as numbers. Those left out keep what the record already holds, so
    // InitTextRecord must have run before.
    const int top = GetStackTop(L);
    int32_t wrap = 0;
    *table = top == index && GetValueType(L, index) == VMT_TABLE;
    if (*table) {
        GetTableFieldInt(L, index, "align", &record->alignment, nullptr);
        GetTableFieldInt(L, index, "wordwrap", &wrap, nullptr);
        GetTableFieldInt(L, index, "encoding", &record->encoding, nullptr);
        GetTableFieldUInt(L, index, "color", &record->style.colour, nullptr);
    } else {
        if (top >= index) record->alignment = IntArg(L, index);
        if (top >= index + 1) wrap = IntArg(L, index + 1);
        if (top >= index + 2) record->encoding = IntArg(L, index + 2);
    }
    // Tested after both branches, so that the table and the plain numbers obey the same limits.
    if (wrap < 0 || record->encoding < 0 || record->encoding > 1) return ERR_WRONGUSAGE;
    record->wrapLimit = wrap;
    return 0;
}

// Setting the pointer to null makes a second call harmless and lets a later table allocate the
// buffer again.
void FreeTextOutBuffers() {
    if (wordWrapBuffer) FreeHostMem(wordWrapBuffer);
    wordWrapBuffer = nullptr;
}

vcErrorCode PrintAtCursor(vcState* L, const char* text, int tagsOff, int deferredDraw) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    // Without a display the text is dropped and the call succeeds.
    if (!d) return 0;
    vcTextRecord record;
    InitTextRecord(&record, text);
    record.x = SPECIAL_CENTER;  // placed at the cursor
    // The display's drawLimits hold cursor x, cursor y, left margin and right margin, in this
    // order. Locate and SetMargins write the same slots.
    record.cursorX = d->drawLimits[0];
    record.cursorY = d->drawLimits[1];
    record.leftMargin = d->drawLimits[2];
    // Here the wrap limit is the right margin; in TextOut it is the number the script gives.
    record.wrapLimit = d->drawLimits[3];
    // The whole array is copied below, and this count tells how many of its entries are valid.
    record.tabStopCount = std::min(d->tabStopCount, TEXT_TABSTOPS);
    std::memcpy(record.tabStops, d->tabStops, sizeof record.tabStops);
    vcDisplayTransform transform;
    vcLayerOptions options;
    InitDisplayTransform(&transform);
    InitLayerOptions(&options);
    // The same option keeps DisplayTextObjectAt from painting a new layer at once.
    options.needsFullRedraw = deferredDraw;
    return LayoutText(L, nullptr, nullptr, &record, OBJTYPE_PRINT, tagsOff, &transform, &options, 0, nullptr);
}

int CmdPrint(vcState* L) { return PrintCommon(L, false); }
int CmdNPrint(vcState* L) { return PrintCommon(L, true); }

int CmdLocate(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    int32_t x = IntArg(L, 1);
    const int32_t y = IntArg(L, 2);
    // The cursor is stored as a plain position, so special coordinates are refused, even when
    // there is no display.
    if (x == SPECIAL_LEFT || x == SPECIAL_CENTER || x == SPECIAL_RIGHT || y == SPECIAL_TOP || y == SPECIAL_CENTER ||
        y == SPECIAL_BOTTOM)
        return ERR_NOCOORDCST;
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d) return 0;
    // An x outside the margins goes to the left margin, not to the nearer one: with margins 10 and
    // 300, 400 becomes 10.
    if (x < d->drawLimits[2] || x > d->drawLimits[3]) x = d->drawLimits[2];
    d->drawLimits[0] = x;
    d->drawLimits[1] = y;
    return 0;
}

int CmdSetMargins(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    int32_t left = IntArg(L, 1), right = IntArg(L, 2);
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    const vcBGPic* target = GetBGPicState()->currentTarget;
    if (left < 0) left = 0;
    // On a target 640 wide, margins 700 and 800 become 700 and 639, which the test below refuses.
    if (target && right >= target->width) right = target->width - 1;
    // Clamped first, so that margins that end up crossed are refused too.
    if (left >= right) return ERR_WRONGUSAGE;
    if (!d) return 0;
    // The cursor moves to the new left margin at the top, since its old x could lie outside the
    // new margins.
    d->drawLimits[0] = left;
    d->drawLimits[1] = 0;
    d->drawLimits[2] = left;
    d->drawLimits[3] = right;
    return 0;
}

int CmdAddTab(vcState* L) {
    CheckArgCount(L, 1, -1, 0, 0);
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    const int n = GetStackTop(L);
    // Stops are stored one at a time, so those before a refused argument remain. Without a display
    // the arguments are still checked.
    for (int i = 1; i <= n; ++i) {
        const int32_t x = IntArg(L, i);
        if (x < 0) return ERR_NEGCOORDS;
        if (!d) continue;
        // Tested before the shift below, which needs a free slot at the end.
        if (d->tabStopCount >= TEXT_TABSTOPS) return ERR_INTERNAL;
        // Keeps the stops in rising order. With 50 and 100 stored, 80 gets index 1 and 100 moves
        // to index 2; an equal stop goes after the one already there.
        int32_t at = 0;
        while (at < d->tabStopCount && d->tabStops[at] <= x) ++at;
        std::memmove(d->tabStops + at + 1, d->tabStops + at, sizeof(int32_t) * size_t(d->tabStopCount - at));
        d->tabStops[at] = x;
        ++d->tabStopCount;
    }
    return 0;
}

int CmdResetTabs(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Only the count is reset; the old positions stay in the array but no longer count.
    if (vcDisplay* d = GetDisplayListState()->currentDisplay) d->tabStopCount = 0;
    return 0;
}

int CmdTextOut(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    const int32_t x = IntArg(L, 1), y = IntArg(L, 2);
    const char* text = CheckLString(L, 3, nullptr);
    vcTextRecord record;
    InitTextRecord(&record, text);
    record.x = x;
    record.y = y;
    vcDisplayTransform transform;
    vcLayerOptions options;
    const int smooth = (record.style.flags & FONTSTYLE_ANTIALIAS) != 0;
    // Argument 4 is read twice: here for placement and effects, and by ReadTextOptions for the
    // text itself. The size is passed as 0 because it is not known before the layout.
    if (vcErrorCode err = ParseDisplayOptions(L, 4, 0, 0, 0, 0, smooth, &transform, &options,
                                              DISPOPT_DEFAULTS | DISPOPT_NOSIZE))
        return err;
    // Without layers a turn of a uniform scale draws the font at that scale
    // and turns the image; anything else transforms the image whole.
    const vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!(d && d->layersOn)) DecomposeTransform(&transform);

    bool table = false;
    if (vcErrorCode err = ReadTextOptions(L, 4, &record, &table)) return err;
    // Word numbers can be given only in a table; the numeric form has no place for them.
    if (table)
        if (vcErrorCode err = ReadWordWrapTable(L, 4, &record)) return err;
    return LayoutText(L, nullptr, nullptr, &record, OBJTYPE_TEXTOUT, 0, &transform, &options, 0, nullptr);
}

int CmdSetDefaultEncoding(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const int32_t text = IntArg(L, 1);
    const bool both = GetStackTop(L) >= 2;
    const int32_t string = both ? IntArg(L, 2) : 0;
    // Both values are checked before either is stored, so a bad second argument leaves the text
    // encoding as it was.
    if (text < 0 || text > 1 || (both && (string < 0 || string > 1))) return ERR_WRONGUSAGE;
    GetTextLibState()->textEncoding = text;
    // The string encoding is held in two places, the text library's state and the runtime's own
    // default, and both must change together.
    if (both) {
        GetTextLibState()->defaultEncoding = string;
        SetDefaultEncoding(string);
    }
    return 0;
}

int CmdGetDefaultEncoding(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Pushed in the order CmdSetDefaultEncoding takes them: text encoding first, then string
    // encoding.
    PushNumber(L, GetTextLibState()->textEncoding);
    PushNumber(L, GetDefaultEncoding());
    return 2;
}
