/*
 * Takes the text and path keys of a style table from a layer's record to a new record.
 * StartTextWork loads the values the layer has now, StartTextKind or StartPathKind supply them
 * when the layer turns into another kind, and the key readers overwrite what the table names while
 * noting whether a rebuild or just a redraw is due. PrepareTextPlacement then builds the record
 * the layer is made again from. Strings and dashes read on the way are owned by the scratch slots,
 * so the working parameters merely borrow them.
 */
#include "layers/layer_style_text.h"

#include <algorithm>
#include <cstring>

#include "brush/draw/draw_style.h"
#include "brush/draw/shape_job.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/errors.h"
#include "core/vm/value.h"
#include "layers/layer_draw_style.h"
#include "layers/layer_style_scratch.h"
#include "layers/layer_style_work.h"
#include "scene/special_coords.h"
#include "surface/display.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/text_layout.h"
#include "text/text_style.h"
#include "text/vector/path_layers.h"
#include "text/vector/vector_paths.h"
#include "text/vector/vector_settings.h"

namespace {

// The record a text layer is made again from (its text borrowed until the
// new layer copies it).
vcTextRecord textRecord;

// The kind is tested before the cast, because it alone tells whether the base placement may be
// read as a text record. A null layer or a missing placement gives null too.
const vcTextRecord* TextRecordOf(const vcLayer* layer) {
    return layer && IsStyleTextKind(layer->objectType) && layer->basePlacement
               ? static_cast<const vcTextRecord*>(layer->basePlacement)
               : nullptr;
}

// The value of key pushed; false (nothing pushed) when absent.
bool Fetch(vcStyleWork* w, const char* key) {
    // StyleHas can say yes to an absent key when the table's keys are not listed, so the nil test
    // after the lookup decides.
    if (!StyleHas(w, key)) return false;
    PushString(w->L, key);
    GetTable(w->L, w->table);
    if (GetValueType(w->L, -1) != VMT_NIL) return true;
    // An index of -2 drops one value, so a miss leaves the stack as it was found.
    SetStackTop(w->L, -2);
    return false;
}

// A string key copied into a scratch slot (*out stays null when absent).
vcErrorCode ReadScratchString(vcStyleWork* w, const char* key, int slot, const char** out) {
    if (!Fetch(w, key)) return 0;
    size_t length = 0;
    const char* text = CheckStringField(w->L, -1, &length, key);
    // Copied before the pop, while the stack still holds the string being read.
    char* copy = CopyHostText(text, length);
    SetStackTop(w->L, -2);
    if (!copy) return ERR_MEM;
    // From here the slot owns the copy; *out only borrows it and goes stale once the slot is
    // refilled.
    KeepStyleScratch(slot, copy);
    *out = copy;
    return 0;
}

// A 0-based list of numbers (the value on top), popped. ERR_NUMTABLEARG
// naming the key for anything else; more than max entries ERR_INTERNAL.
vcErrorCode ReadNumberList(vcStyleWork* w, const char* key, int max, double* out, int32_t* count) {
    vcState* L = w->L;
    // An absolute index is needed, since the entries pushed below would shift a relative one.
    const int list = GetStackTop(L);
    if (GetValueType(L, list) != VMT_TABLE) {
        SetErrorString(key);
        RaiseError(L, ERR_NUMTABLEARG);
    }
    int32_t n = 0;
    for (;; ++n) {
        // Entries are counted from 0 and the first nil ends the list, so a table with nothing at
        // index 0 reads as empty.
        GetTableIndexRaw(L, list, n);
        const int type = GetValueType(L, -1);
        if (type == VMT_NIL) {
            SetStackTop(L, -2);
            break;
        }
        // Tested before the write: with max 31, a 32nd entry fails here and out[31] is not
        // touched.
        if (n >= max) {
            SetStackTop(L, list - 1);
            return ERR_INTERNAL;
        }
        out[n] = CheckNumberField(L, -1, key);
        SetStackTop(L, -2);
    }
    SetStackTop(L, list - 1);
    *count = n;
    return 0;
}

// "fontstyle" and "fontstyleclear": SHADOW and EDGE switch the layer's own
// shadow and border; the other bits are the text's.
void ReadStyleBits(vcStyleWork* w) {
    // Shadow and border are drawn by the layer, so changing them needs a redraw, while the other
    // bits alter the text picture and need a rebuild. FONTSTYLE_NORMAL replaces the text's bits
    // and makes the rest of "fontstyle" ignored, leaving shadow and border as they are.
    vcStyleTextWork& t = w->text;
    uint32_t bits = 0;
    if (StyleUInt(w, "fontstyle", &bits)) {
        if (bits & FONTSTYLE_NORMAL) {
            t.style = FONTSTYLE_NORMAL;
            w->rebuild = true;
        } else {
            if (bits & FORMSTYLE_SHADOW) w->copy.shadow.enabled = 1, w->redraw = true;
            if (bits & FORMSTYLE_EDGE) w->copy.border.enabled = 1, w->redraw = true;
            if (const uint32_t rest = bits & ~uint32_t(FORMSTYLE_SHADOW | FORMSTYLE_EDGE)) {
                t.style |= rest;
                w->rebuild = true;
            }
        }
    }
    // Read after "fontstyle", so a bit named in both keys ends up cleared.
    if (StyleUInt(w, "fontstyleclear", &bits)) {
        if (bits & FORMSTYLE_SHADOW) w->copy.shadow.enabled = 0, w->redraw = true;
        if (bits & FORMSTYLE_EDGE) w->copy.border.enabled = 0, w->redraw = true;
        if (const uint32_t rest = bits & ~uint32_t(FORMSTYLE_SHADOW | FORMSTYLE_EDGE)) {
            t.style &= ~rest;
            w->rebuild = true;
        }
    }
}

// Opens a font from the keys given, filling the others from the font in use: a table with just
// "fontsize" reopens the same name and engine at the new size. With no font at all the size starts
// at 8 and the name empty.
vcErrorCode ReadFontKeys(vcStyleWork* w) {
    vcStyleTextWork& t = w->text;
    const vcFont* now = t.font ? t.font : GetCurrentFont();
    int32_t size = now ? now->size : 8;
    int32_t engine = now && now->kind == FONTKIND_TRUETYPE ? FONTENGINE_INBUILT : FONTENGINE_NATIVE;
    bool given = StyleInt(w, "fontsize", &size);
    given |= StyleInt(w, "fontengine", &engine);
    const char* name = now ? now->name : "";
    const char* fontName = nullptr;
    if (vcErrorCode err = ReadScratchString(w, "font", STYLESCRATCH_NAME, &fontName)) return err;
    if (fontName) {
        name = fontName;
        given = true;
    }
    // "fontcache" is read after this test, so on its own it opens nothing.
    if (!given) return 0;
    int32_t cache = 1;
    StyleInt(w, "fontcache", &cache);
    // Compares the first 8 characters only, so a name that goes on after ":::chunk" is opened as
    // linked too.
    const int linked = std::strncmp(name, ":::chunk", 8) == 0;
    vcFont* font = nullptr;
    if (vcErrorCode err = OpenFontCached(name, size, engine, cache, 0, linked, &font)) return err;
    t.font = font;
    w->rebuild = true;
    return 0;
}

// Runs after the margins have been read, because the x test below must use the new ones.
vcErrorCode ReadCursorAndTabs(vcStyleWork* w) {
    vcStyleTextWork& t = w->text;
    bool cursor = StyleInt(w, "cursorx", &t.cursorX);
    // An x outside the margins goes to the left one, not to the nearest: with margins 10 and 600,
    // 700 becomes 10. The y position is not limited.
    if (cursor && (t.cursorX < t.leftMargin || t.cursorX > t.rightMargin)) t.cursorX = t.leftMargin;
    cursor |= StyleInt(w, "cursory", &t.cursorY);
    // placeCursor is what later makes TextCursorPlaced true for a PRINT layer.
    if (cursor) w->rebuild = w->cursorMoved = t.placeCursor = true;
    if (Fetch(w, "tabs")) {
        // As long as the tabs array of the working parameters, so whatever ReadNumberList accepts
        // fits there.
        double tabs[31];
        int32_t n = 0;
        if (vcErrorCode err = ReadNumberList(w, "tabs", 31, tabs, &n)) return err;
        for (int32_t i = 0; i < n; ++i) t.tabs[i] = ToInt32Saturated(tabs[i]);
        // Stops are stored in rising order whatever the script's order: 300, 50 becomes 50, 300.
        // An empty list sets the count to 0 and so removes the stops.
        std::sort(t.tabs, t.tabs + n);
        t.tabCount = n;
        w->rebuild = true;
    }
    return 0;
}

// Walks the list twice, since its length is open: first to count the entries, then through
// ReadNumberList to convert them. A list of 10 and 5 gives n = 2 and a block for two doubles. A
// value that is no table counts as 0 entries here and is refused by ReadNumberList.
vcErrorCode ReadDashes(vcStyleWork* w) {
    vcStyleTextWork& t = w->text;
    if (!Fetch(w, "dashes")) return 0;
    vcState* L = w->L;
    const int list = GetStackTop(L);
    int32_t n = 0;
    if (GetValueType(L, list) == VMT_TABLE)
        while (GetTableIndexRaw(L, list, n), GetValueType(L, -1) != VMT_NIL) SetStackTop(L, -2), ++n;
    // Drops the nil that ended the count, because ReadNumberList expects the list on top of the
    // stack.
    SetStackTop(L, list);
    double* dashes = n ? static_cast<double*>(AllocHostMem(size_t(n) * sizeof(double), 0)) : nullptr;
    if (n && !dashes) {
        SetStackTop(L, list - 1);
        return ERR_MEM;
    }
    // Handed to the slot before the entries are checked, so the block has an owner however the
    // reading ends.
    KeepStyleScratch(STYLESCRATCH_POINTS, dashes);
    int32_t count = 0;
    if (vcErrorCode err = ReadNumberList(w, "dashes", n, dashes, &count)) return err;
    t.dashes = dashes;
    t.dashCount = count;
    // An empty list means no dash pattern, and the offset goes with it, even one given by
    // "dashoffset" in the same table, as that key was read earlier.
    if (!count) t.dashOffset = 0;
    w->rebuild = true;
    return 0;
}

// A path's line settings as the style work starts from them.
void TakeVectorSettings(vcStyleTextWork* t, const vcVectorSettings& s) {
    t->lineJoin = s.lineJoin;
    t->lineCap = s.lineCap;
    t->fillRule = s.fillRule;
    t->dashOffset = s.dashOffset;
    t->miterLimit = s.miterLimit;
    // Only the pointer is taken; the array still belongs to the settings it came from and must not
    // be freed through the working parameters.
    t->dashes = s.dashArray;
    t->dashCount = s.dashCount;
}

}  // namespace

// Clears the working parameters first, so nothing of the previous layer stays in them. A path
// layer is filled from its job and leaves at the null record test; a text layer is filled from its
// record; for other kinds only the current font is set.
void StartTextWork(vcStyleWork* w) {
    vcStyleTextWork& t = w->text;
    t = vcStyleTextWork{};
    t.font = GetCurrentFont();
    if (w->layer && w->layer->objectType == OBJTYPE_VECTORPATH) {
        // A path layer starts from the job it keeps.
        const vcPathJob* job = GetPathLayerJob(w->layer);
        const vcVectorSettings& s = job->style.settings;
        t.pathId = w->layer->objectId;
        TakeVectorSettings(&t, s);
        t.pathColor = job->colour;
        t.engine = job->engine;
        w->shape.style = job->style.drawStyle;
    }
    const vcTextRecord* r = TextRecordOf(w->layer);
    if (!r) return;
    t.style = r->style.flags;
    t.color = r->style.colour;
    // A record without a font keeps the current font set above.
    if (r->style.font) t.font = r->style.font;
    // Borrowed from the layer's record, so it is valid only as long as that record is.
    t.text = r->text;
    t.align = r->alignment;
    t.cursorX = r->cursorX;
    t.cursorY = r->cursorY;
    t.leftMargin = r->leftMargin;
    t.rightMargin = r->wrapLimit;
    // The clamp keeps the copy below inside the 31 entries of t.tabs.
    t.tabCount = std::clamp(r->tabStopCount, 0, 31);
    std::copy(r->tabStops, r->tabStops + t.tabCount, t.tabs);
    t.encoding = r->encoding;
}

// A change between TEXTOUT and PRINT keeps the values StartTextWork took from the old record.
// Coming from another kind, the text library's present style and the current display's cursor,
// margins and tab stops are used instead.
vcErrorCode StartTextKind(vcStyleWork* w, int32_t oldType) {
    vcStyleTextWork& t = w->text;
    if (!IsStyleTextKind(oldType)) {
        const vcTextStyle* style = GetTextStyle();
        t.style = style->flags;
        t.color = style->colour;
        t.font = style->font ? style->font : GetCurrentFont();
        t.align = TEXTALIGN_LEFT;
        t.encoding = GetTextLibState()->textEncoding;
        // Print output starts at the display's cursor, inside its margins.
        if (const vcDisplay* d = GetDisplayListState()->currentDisplay) {
            t.cursorX = d->drawLimits[0];
            t.cursorY = d->drawLimits[1];
            t.leftMargin = d->drawLimits[2];
            t.rightMargin = d->drawLimits[3];
            t.tabCount = std::clamp(d->tabStopCount, 0, 31);
            std::copy(d->tabStops, d->tabStops + t.tabCount, t.tabs);
        }
    }
    // Only the presence of "text" is tested, also for a change between the two text kinds;
    // ReadTextKindKeys reads the value later.
    if (!Fetch(w, "text")) return ERR_MISSINGPARAMTR;
    SetStackTop(w->L, -2);
    return 0;
}

// Line settings and engine come from the vector library's current state. A shape passes on its own
// draw style and colour; a text layer passes on its colour but takes the current draw style.
vcErrorCode StartPathKind(vcStyleWork* w, int32_t oldType) {
    vcStyleTextWork& t = w->text;
    const vcVectorSettings& s = GetVectorState()->settings;
    TakeVectorSettings(&t, s);
    t.engine = GetVectorState()->currentVectorEngine;
    if (IsShapeKind(oldType)) {
        t.pathColor = w->shape.color;
    } else {
        w->shape.style = *GetDrawStyle();
        if (IsStyleTextKind(oldType)) t.pathColor = t.color;
    }
    return 0;
}

// The order matters: margins come before the cursor, which is tested against them. Alignment is
// read for TEXTOUT only; left margin, cursor and tabs for PRINT only.
vcErrorCode ReadTextKindKeys(vcStyleWork* w) {
    vcStyleTextWork& t = w->text;
    const bool print = w->copy.objectType == OBJTYPE_PRINT;
    if (StyleUInt(w, "color", &t.color)) w->rebuild = true;
    ReadStyleBits(w);
    if (StyleInt(w, "encoding", &t.encoding)) {
        if (t.encoding < 0 || t.encoding > 1) return ERR_WRONGUSAGE;
        w->rebuild = true;
    }
    if (StyleInt(w, "rightmargin", &t.rightMargin)) w->rebuild = true;
    if (!print && StyleInt(w, "align", &t.align)) w->rebuild = true;
    if (print) {
        if (StyleInt(w, "leftmargin", &t.leftMargin)) w->rebuild = true;
        // Tests the working values, so margins carried over from the record or the display are
        // held to this as well; 0 is allowed.
        if (t.leftMargin < 0 || t.rightMargin < 0) return ERR_WRONGUSAGE;
        if (vcErrorCode err = ReadCursorAndTabs(w)) return err;
    }
    if (vcErrorCode err = ReadFontKeys(w)) return err;
    const char* text = nullptr;
    if (vcErrorCode err = ReadScratchString(w, "text", STYLESCRATCH_POINTS, &text)) return err;
    // Null means that the key was absent; an empty string is a valid copy and blanks the text.
    if (text) {
        t.text = text;
        w->rebuild = true;
    }
    return 0;
}

vcErrorCode ReadPathKindKeys(vcStyleWork* w) {
    vcState* L = w->L;
    const int tb = w->table;
    vcStyleTextWork& t = w->text;
    vcObjectId id{};
    if (StyleObjectId(w, "id", &id)) {
        vcVectorPath* path = nullptr;
        // Looked up before anything is stored, so an unknown id leaves the working copy's ids
        // alone.
        if (vcErrorCode err = FindVectorPathById(id, &path)) return err;
        w->copy.objectId = w->copy.shownId = id;
        t.pathId = id;
        // Besides asking for the rebuild, this makes TextRebuildFlags pass PATHRENDER_NEWPATH.
        t.newPathId = w->rebuild = true;
    }
    // Kept because the read below overwrites pathColor, and RecolourOutlineBorder takes both the
    // old and the new colour.
    const uint32_t oldColour = t.pathColor;
    if (StyleUInt(w, "color", &t.pathColor)) {
        w->rebuild = true;
        RecolourOutlineBorder(&w->copy, &w->shape.style, oldColour, t.pathColor);
    }
    int styleChanged = 0, layerChanged = 0;
    if (vcErrorCode err = ParseLayerDrawStyle(L, &w->copy, tb, &w->shape.style, &styleChanged, &layerChanged))
        return err;
    ValidateDrawStyle(&w->shape.style);
    if (styleChanged) w->rebuild = true;
    if (layerChanged) w->redraw = true;
    bool changed = StyleInt(w, "linejoin", &t.lineJoin);
    // The |= form reads each key even after an earlier one was found; a short-circuiting || would
    // skip the rest.
    changed |= StyleInt(w, "linecap", &t.lineCap);
    changed |= StyleInt(w, "fillrule", &t.fillRule);
    changed |= StyleNumber(w, "dashoffset", &t.dashOffset);
    changed |= StyleNumber(w, "miterlimit", &t.miterLimit);
    if (changed) w->rebuild = true;
    if (Fetch(w, "vectorengine")) {
        size_t length = 0;
        const char* name = CheckStringField(L, -1, &length, "vectorengine");
        vcPluginInfo* engine = FindVectorEngine(name);
        if (!engine) {
            // The name is used before the pop, as it points into the string on the stack.
            SetErrorString(name);
            SetStackTop(L, -2);
            return ERR_FINDPLUGIN;
        }
        SetStackTop(L, -2);
        t.engine = engine;
        w->rebuild = true;
    }
    return ReadDashes(w);
}

// Leaves both coordinates alone unless a PRINT layer's cursor was moved; y is never written.
vcErrorCode PlaceTextCursor(vcStyleWork* w, int32_t* x, int32_t*) {
    if (!TextCursorPlaced(w)) return 0;
    const vcStyleTextWork& t = w->text;
    // A constant covers a band of 4999 to either side, so SPECIAL_CENTER + 100 still counts as
    // SPECIAL_CENTER and is refused, while SPECIAL_CENTER + 5000 is not matched by it.
    auto special = [](int32_t v, int32_t c) { return v >= c - 4999 && v <= c + 4999; };
    if (special(t.cursorX, SPECIAL_LEFT) || special(t.cursorX, SPECIAL_RIGHT) || special(t.cursorX, SPECIAL_CENTER) ||
        special(t.cursorY, SPECIAL_TOP) || special(t.cursorY, SPECIAL_BOTTOM) || special(t.cursorY, SPECIAL_CENTER))
        return ERR_NOCOORDCST;
    *x = SPECIAL_CENTER;
    return 0;
}

bool TextCursorPlaced(const vcStyleWork* w) {
    return w->copy.objectType == OBJTYPE_PRINT && w->text.placeCursor;
}

// For text the result points to the one file-level record, so the next call for a text layer
// overwrites it, and its text stays borrowed. Other kinds than text and path give null.
vcLayerPlacement* PrepareTextPlacement(vcStyleWork* w) {
    const int32_t type = w->copy.objectType;
    if (type == OBJTYPE_VECTORPATH) {
        const vcStyleTextWork& t = w->text;
        const vcVectorSettings settings{t.lineJoin, t.lineCap, t.dashOffset, t.dashCount, t.dashes, t.fillRule,
                                        t.miterLimit};
        return PreparePathStyleRecord(w->layer, w->copy.objectId, &settings, &w->shape.style, t.pathColor, t.engine);
    }
    if (!IsStyleTextKind(type)) return nullptr;
    const vcStyleTextWork& t = w->text;
    vcTextRecord& r = textRecord;
    // The record is reused between calls; clearing it keeps fields not set below from carrying
    // over.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    // The style words the table does not name stay the layer's.
    const vcTextRecord* old = TextRecordOf(w->layer);
    // A layer that was no text before takes the current text style here.
    r.style = old ? old->style : *GetTextStyle();
    // Shadow and border belong to the layer.
    r.style.flags = t.style & ~uint32_t(FONTSTYLE_SHADOW | FONTSTYLE_EDGE);
    r.style.colour = t.color;
    r.style.font = t.font;
    // The record's field is not const, hence the cast; a missing text becomes an empty string, not
    // null.
    r.text = const_cast<char*>(t.text ? t.text : "");
    r.alignment = t.align;
    r.cursorX = t.cursorX;
    r.cursorY = t.cursorY;
    r.leftMargin = t.leftMargin;
    r.wrapLimit = t.rightMargin;
    r.tabStopCount = std::clamp(t.tabCount, 0, 31);
    std::copy(t.tabs, t.tabs + r.tabStopCount, r.tabStops);
    r.encoding = t.encoding;
    return &r;
}

// Reports the layer's shadow and border as font style bits again, undoing the split that
// ReadStyleBits and PrepareTextPlacement make. Without any font the size is given as 0 and the
// name as empty.
void PushTextStyleFields(vcState* L, const vcLayer* layer) {
    const vcTextRecord* r = TextRecordOf(layer);
    if (!r) return;
    uint32_t style = r->style.flags;
    if (layer->shadow.enabled) style |= FONTSTYLE_SHADOW;
    if (layer->border.enabled) style |= FONTSTYLE_EDGE;
    const vcFont* font = r->style.font ? r->style.font : GetCurrentFont();
    SetTableFieldUInt(L, "color", r->style.colour);
    SetTableFieldUInt(L, "fontstyle", style);
    SetTableFieldInt(L, "align", r->alignment);
    SetTableFieldInt(L, "leftmargin", r->leftMargin);
    SetTableFieldInt(L, "rightmargin", r->wrapLimit);
    SetTableFieldInt(L, "fontsize", font ? font->size : 0);
    SetTableFieldInt(L, "encoding", r->encoding);
    SetTableFieldString(L, "text", r->text ? r->text : "");
    SetTableFieldString(L, "font", font ? font->name : "");
}

uint32_t TextRebuildFlags(const vcStyleWork* w) {
    return w->copy.objectType == OBJTYPE_VECTORPATH && w->text.newPathId ? PATHRENDER_NEWPATH : 0u;
}
