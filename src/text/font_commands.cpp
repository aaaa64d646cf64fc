/*
 * Implements the script commands that open, select, close, list and measure fonts; each one checks
 * its argument count on the vcState stack before doing anything else. SetFont writes an opened
 * font straight into the shared text style, while OpenFont registers it as a font object whose id
 * UseFont, CloseFont and FreeGlyphCache look up later. The measuring commands read the font and
 * flags that are current at that moment, so a font has to be selected first. Errors leave as
 * nonzero codes; a command that pushes a number or table returns 1.
 */
#include "text/font_commands.h"

#include "core/applet/linked_files.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/font_list.h"
#include "text/text_extent.h"
#include "text/text_style.h"

namespace {

constexpr int32_t MSG_OPENINGFONT = 410;

// Name, size and the optional table {engine, cache, usepoints} from
// argument `first` on. With dots the progress line stays open.
vcErrorCode OpenFontFromArgs(vcState* L, int first, int dots, vcFont** out) {
    // Filled in by CheckFileNameArg and handed on to OpenFontCached together with the name.
    int linked = 0;
    char name[1024];
    CopyStringBounded(name, sizeof name, CheckFileNameArg(L, first, 1, &linked));
    const int32_t size = ToInt32Saturated(CheckNumber(L, first + 1));
    // These defaults stand when no table is passed: native engine, caching on, sizes not in
    // points.
    int32_t engine = FONTENGINE_NATIVE, cache = 1, usePoints = 0;
    // The callers' argument limits make the equality test enough: SetFont starts at 1 and allows 3
    // arguments, OpenFont starts at 2 and allows 4, so a table can only sit at first + 2.
    if (GetStackTop(L) == first + 2) {
        CheckTable(L, first + 2);
        GetTableFieldInt(L, first + 2, "engine", &engine, nullptr);
        GetTableFieldInt(L, first + 2, "cache", &cache, nullptr);
        GetTableFieldInt(L, first + 2, "usepoints", &usePoints, nullptr);
    }
    PrintFileMessage(GetMessageText(MSG_OPENINGFONT), name, dots);
    return OpenFontCached(name, size, engine, cache, usePoints, linked, out);
}

// Resets the style flags along with the font, so styles set for the previous font do not carry
// over to the new one.
void UseFontInStyle(vcFont* font) {
    vcTextStyle* style = GetTextStyle();
    style->font = font;
    style->flags = FONTSTYLE_NORMAL;
}

// The encoding argument at `index`: the text encoding when absent, at most 1.
vcErrorCode EncodingArg(vcState* L, int index, int32_t* encoding) {
    *encoding = GetStackTop(L) >= index ? ToInt32Saturated(CheckNumber(L, index)) : GetTextLibState()->textEncoding;
    return *encoding > 1 ? ERR_WRONGUSAGE : 0;
}

// Sets *empty and leaves the extent untouched for a text of length 0; callers must then report
// zeros themselves. The encoding is checked first, so a wrong one is an error even with an empty
// text.
vcErrorCode MeasureArg(vcState* L, vcTextExtent* extent, bool* empty) {
    size_t length = 0;
    const char* text = CheckLString(L, 1, &length);
    int32_t encoding;
    if (vcErrorCode err = EncodingArg(L, 2, &encoding)) return err;
    *empty = length == 0;
    if (*empty) return 0;
    return MeasureStyledText(text, length, encoding, extent, GetTextStyle());
}

}  // namespace

// The font gets no object id here: it is reachable only through the text style.
int CmdSetFont(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcFont* font;
    if (vcErrorCode err = OpenFontFromArgs(L, 1, 0, &font)) return err;
    UseFontInStyle(font);
    return 0;
}

int CmdOpenFont(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    // An object already using the requested id is deleted before the new font is opened, so the
    // old one is gone even if opening then fails. The delete result is ignored.
    if (!id.absent) DeleteFontObject(L, {id.value, nullptr});
    vcFont* font;
    vcErrorCode err = OpenFontFromArgs(L, 2, 1, &font);
    if (err) {
        // The progress line was left open by passing dots = 1, so a failed open has to end it
        // before the error is reported.
        EndPendingProgressLine();
        return err;
    }
    vcFontObject* object;
    if (vcErrorCode e = AddFontObject(id.value, id.absent, font, &object)) return e;
    PrintProgressDone();
    return PushNewObjectId(L, object);
}

// Only the font pointer goes into the style; the font object keeps its id and can be selected
// again.
int CmdUseFont(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFontObject* object;
    if (vcErrorCode err = FindFontById(CheckObjectId(L, 1), &object)) return err;
    UseFontInStyle(object->font);
    return 0;
}

int CmdCloseFont(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return DeleteFontObject(L, CheckObjectId(L, 1));
}

int CmdAddFontPath(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return AddFontPath(CheckLString(L, 1, nullptr));
}

int CmdTextWidth(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcTextExtent extent{};
    bool empty;
    if (vcErrorCode err = MeasureArg(L, &extent, &empty)) return err;
    // The advance is the pen movement over the whole text, which can differ from the ink range
    // that CmdTextExtent reports.
    PushNumber(L, empty ? 0 : extent.advance);
    return 1;
}

int CmdTextHeight(vcState* L) {
    // The text does not matter: every line is one font height.
    CheckArgCount(L, 1, 1, 0, 0);
    // Without a current font the height is 0 rather than an error.
    PushNumber(L, GetCurrentFont() ? GetCurrentFont()->height : 0);
    return 1;
}

int CmdTextExtent(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcTextExtent extent{};
    bool empty;
    if (vcErrorCode err = MeasureArg(L, &extent, &empty)) return err;
    NewTable(L);
    // Each edge is the sum of the ink edge and its extension: inkRight 15 with rightExtension 2
    // gives maxx 17. Width and height come from the advance and the line height, not from these
    // edges.
    SetTableFieldInt(L, "minx", empty ? 0 : extent.leftExtension + extent.inkLeft);
    SetTableFieldInt(L, "maxx", empty ? 0 : extent.rightExtension + extent.inkRight);
    SetTableFieldInt(L, "miny", empty ? 0 : extent.topExtension + extent.inkTop);
    SetTableFieldInt(L, "maxy", empty ? 0 : extent.bottomExtension + extent.inkBottom);
    SetTableFieldInt(L, "width", empty ? 0 : extent.advance);
    SetTableFieldInt(L, "height", empty ? 0 : extent.lineHeight);
    return 1;
}

int CmdGetKerningPair(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    size_t firstLength = 0, secondLength = 0;
    const char* first = CheckLString(L, 1, &firstLength);
    const char* second = CheckLString(L, 2, &secondLength);
    int32_t encoding;
    if (vcErrorCode err = EncodingArg(L, 3, &encoding)) return err;
    int32_t kerning = 0;
    // Both strings must hold something to form a pair; otherwise the kerning stays 0 and the font
    // is not asked.
    if (firstLength && secondLength) {
        char pair[256];
        CopyStringBounded(pair, sizeof pair, first);
        AppendStringBounded(pair, sizeof pair, second);
        kerning = GetFontKerning(GetCurrentFont(), pair, GetTextStyle()->flags, encoding);
    }
    PushNumber(L, kerning);
    return 1;
}

int CmdFreeGlyphCache(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    if (ToInt32Saturated(CheckNumber(L, 1)) == 0) {
        // e->next is read after the flush, so FlushFontGlyphCache must leave the cache list and
        // its entries in place.
        for (vcFontCacheEntry* e = GetTextLibState()->fontCache; e; e = e->next) FlushFontGlyphCache(e->font);
        return 0;
    }
    vcFontObject* object;
    if (vcErrorCode err = FindFontById(CheckObjectId(L, 2), &object)) return err;
    FlushFontGlyphCache(object->font);
    return 0;
}

int CmdGetAvailableFonts(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // Dropping any list built earlier makes the result reflect the fonts found by this call.
    FreeFontList();
    BuildFontList(1);
    NewTable(L);
    int index = 0;
    for (const vcFontListEntry* e = GetFontList(); e; e = e->next) {
        NewTable(L);
        SetTableFieldString(L, "name", e->fullName);
        SetTableFieldString(L, "family", e->family);
        SetTableFieldInt(L, "bitmap", e->bitmap);
        SetTableFieldInt(L, "weight", e->weight);
        SetTableFieldInt(L, "slant", e->slant);
        NewTable(L);
        for (int32_t i = 0; i < e->sizeCount; ++i) {
            PushNumber(L, e->sizes[i]);
            // Sizes are stored from index 0, as are the font entries in the outer table.
            SetTableIndexRaw(L, -2, i);
        }
        PushString(L, "sizes");
        // The stack is now outer table, entry, sizes table, key, sizes copy. That puts the entry
        // at -4 for the store; afterwards the original sizes table is popped so that the outer
        // table is at -2 again.
        PushValue(L, -2);
        SetTableRaw(L, -4);
        SetStackTop(L, -2);
        SetTableIndexRaw(L, -2, index++);
    }
    // The entries are read through pointers into the list, so it may only be freed once the loop
    // is done.
    FreeFontList();
    return 1;
}
