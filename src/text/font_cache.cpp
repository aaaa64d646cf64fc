/*
 * Opens fonts through a cache, hands them to scripts as numbered objects, and keeps the list of
 * font search directories. The cache entries own the loaded fonts, while font objects and the text
 * style only borrow pointers to them, so a font stays valid until FreeAllText empties the cache.
 * InitFonts sets up the font layer and the style's first font. Fonts that still hold saved pixels
 * get their bitmaps later, through the restorer registered at the end.
 */
#include "text/font_cache.h"

#include <strings.h>

#include <cstring>

#include "core/applet/applet_registry.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/startup.h"
#include "core/streams/dir_stream.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "display/lifecycle/display_open.h"
#include "surface/argb_bitmap.h"
#include "text/fonts/amiga_font_file.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/font_list.h"
#include "text/fonts/truetype_engine.h"
#include "text/text_object.h"
#include "text/text_output_commands.h"
#include "text/text_style.h"

namespace {

struct vcBuiltinFontName {
    const char* name;
    const char* opens;
    int32_t engine;  // -1: as requested
};

const vcBuiltinFontName kBuiltinNames[] = {
    {":::default_bitmap", "topaz", -1},
    {":::default_truetype", "Bitstream Vera Sans", FONTENGINE_INBUILT},
    {":::default_sans", "Bitstream Vera Sans", FONTENGINE_INBUILT},
    {":::default_serif", "Bitstream Vera Serif", FONTENGINE_INBUILT},
    {":::default_mono", "Bitstream Vera Sans Mono", FONTENGINE_INBUILT},
};

// The name matches without regard to case, but the four numbers must be equal, so the same face at
// sizes 8 and 9 takes two entries.
vcFontCacheEntry* FindCached(const char* name, int32_t size, int32_t engine, int32_t cacheFlag, int32_t usePoints) {
    for (vcFontCacheEntry* e = GetTextLibState()->fontCache; e; e = e->next)
        if (e->size == size && e->engine == engine && e->cacheFlag == cacheFlag && e->usePoints == usePoints &&
            strcasecmp(e->name, name) == 0)
            return e;
    return nullptr;
}

// Returns the cached font or loads it and appends an entry. The key holds the engine passed in,
// and a failed load leaves no entry behind.
vcErrorCode OpenOnce(const char* name, int32_t size, int32_t engine, int32_t cacheFlag, int32_t usePoints,
                     int32_t linked, vcFont** out) {
    if (vcFontCacheEntry* hit = FindCached(name, size, engine, cacheFlag, usePoints)) {
        // The font is shared, so a scale set by an earlier user is undone here, for everyone who
        // holds it.
        SetFontScale(hit->font, 1.0, 1.0);
        *out = hit->font;
        return 0;
    }
    vcFont* font;
    if (vcErrorCode err = LoadFont(name, size, engine, cacheFlag, usePoints, linked, &font)) return err;
    auto* entry = static_cast<vcFontCacheEntry*>(AllocHostMem(sizeof(vcFontCacheEntry), 1));
    if (!entry) {
        // No entry owns the font yet, so it has to be unloaded here or it would leak.
        UnloadFont(font);
        return ERR_MEM;
    }
    CopyStringBounded(entry->name, sizeof entry->name, name);
    // The font takes the name it was asked for, which is also what the ATTRFONTNAME query reports.
    CopyStringBounded(font->name, sizeof font->name, name);
    entry->size = size;
    entry->engine = engine;
    entry->cacheFlag = cacheFlag;
    entry->usePoints = usePoints;
    entry->font = font;
    // Walking the address of each link lets an empty list need no special case.
    vcFontCacheEntry** tail = &GetTextLibState()->fontCache;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    *out = font;
    return 0;
}

void FreeFontPaths() {
    vcFontLayerState* layer = GetFontLayerState();
    while (vcFontPathNode* n = layer->fontPathList) {
        layer->fontPathList = n->next;
        FreeHostMem(n);
    }
}

bool HasFontPath(const char* path) {
    for (vcFontPathNode* n = GetFontLayerState()->fontPathList; n; n = n->next)
        if (strcasecmp(n->path, path) == 0) return true;
    return false;
}

}  // namespace

// The state starts out zeroed, so the lists are empty even before InitFonts runs.
vcTextLibState* GetTextLibState() {
    static vcTextLibState state = {};
    return &state;
}

vcErrorCode OpenFontCached(const char* name, int32_t size, int32_t engine, int32_t cacheFlag, int32_t usePoints,
                           int32_t linked, vcFont** out) {
    char mapped[1024];
    bool builtin = false;
    for (const vcBuiltinFontName& b : kBuiltinNames) {
        if (strcasecmp(name, b.name) != 0) continue;
        // Only the bitmap name leaves the engine to the caller, and it is refused when a point
        // size is asked for.
        if (b.engine < 0 && usePoints) return ERR_WRONGUSAGE;
        CopyStringBounded(mapped, sizeof mapped, b.opens);
        if (b.engine >= 0) engine = b.engine;
        builtin = true;
        break;
    }
    if (!builtin) {
        CopyStringBounded(mapped, sizeof mapped, name);
        if (!IsChunkFileName(name) && engine != FONTENGINE_INBUILT) {
            if (std::strcmp(GetFileDisplayName(name), name) != 0) return ERR_FONTPATH;
            // Cuts the five characters of ".font", so "topaz.font" and "topaz" share one cache
            // entry.
            if (EndsWithFont(mapped)) mapped[std::strlen(mapped) - 5] = 0;
        }
    }
    vcErrorCode err = OpenOnce(mapped, size, engine, cacheFlag, usePoints, linked, out);
    // A font found this way is cached under the native engine. The same request made again
    // therefore misses first, tries the inbuilt engine once more, and only then hits the entry. If
    // both attempts fail, the caller sees the second error.
    if (err && engine == FONTENGINE_INBUILT)
        err = OpenOnce(mapped, size, FONTENGINE_NATIVE, cacheFlag, usePoints, linked, out);
    return err;
}

vcErrorCode FindFontById(vcObjectId id, vcFontObject** out) {
    *out = static_cast<vcFontObject*>(FindObjectInList(&GetTextLibState()->fontObjectList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDFONT2);
}

// The object only borrows the font, so when this fails the font still belongs to the cache and
// needs no cleanup.
vcErrorCode AddFontObject(int32_t number, int automatic, vcFont* font, vcFontObject** out) {
    auto* object = static_cast<vcFontObject*>(AllocHostMem(sizeof(vcFontObject), 1));
    if (!object) return ERR_MEM;
    SetObjectHeaderId(object, OBJTYPE_FONT, number, automatic);
    object->font = font;
    AppendObjectToList(&GetTextLibState()->fontObjectList, object);
    *out = object;
    return 0;
}

vcErrorCode DeleteFontObject(vcState* L, vcObjectId id) {
    vcFontObject* object;
    if (vcErrorCode err = FindFontById(id, &object)) return err;
    // Unlinked before it is freed, so that the list never points at released memory.
    UnlinkObjectFromList(&GetTextLibState()->fontObjectList, object);
    FreeObjectDataEntries(L, object->dataList);
    FreeHostMem(object);
    return 0;
}

vcFont* GetCurrentFont() {
    vcFont* font = GetTextStyle()->font;
    return font ? font : GetFontLayerState()->defaultFont;
}

vcErrorCode InitFonts(vcState* L) {
    if (const vcStartup* startup = GetCommandLineRecord(L))
        GetFontLayerState()->linkedDataOffset = startup->linkedDataOffset;
    vcFont* font;
    // On failure the encodings and the style's font are left as they were.
    if (vcErrorCode err = InitFontLayer(&font)) return err;
    vcTextLibState* s = GetTextLibState();
    s->textEncoding = s->defaultEncoding = GetUtf8Mode() ? 1 : 0;
    GetTextStyle()->font = font;
    return 0;
}

// The order matters: the objects that borrow fonts go first, then the cache unloads the fonts, and
// the font layer is shut down only after that. Clearing the style's font at the end keeps it from
// pointing at an unloaded one.
void FreeAllText(vcState* L) {
    vcTextLibState* s = GetTextLibState();
    FreeAllTextObjects(L);
    while (vcObjectHeader* h = TakeFirstObject(&s->fontObjectList)) {
        FreeObjectDataEntries(L, h->dataList);
        FreeHostMem(h);
    }
    while (vcFontCacheEntry* e = s->fontCache) {
        // The head moves on before the entry is freed, because its next link is gone afterwards.
        s->fontCache = e->next;
        UnloadFont(e->font);
        FreeHostMem(e);
    }
    FreeFontPaths();
    FreeTextOutBuffers();
    ShutdownFontLayer();
    GetTextStyle()->font = nullptr;
}

vcErrorCode RestoreFontBitMaps() {
    // Every cached font, not only those of font objects: a font object
    // replaced under the same id leaves its font in the cache, still drawn
    // by whoever took it as the current font.
    for (vcFontCacheEntry* e = GetTextLibState()->fontCache; e; e = e->next) {
        vcFont* font = e->font;
        // Null means there is nothing to convert, which makes repeated calls harmless to fonts
        // already done.
        if (!font->savedPixels) continue;
        if (vcErrorCode err = CreateBitMapsFromARGB(font->savedPixels, FONT_KEYCOLOR, font->savedWidth,
                                                    font->savedHeight, font->savedWidth, 0, 0, nullptr,
                                                    &font->colorBitMap, &font->colorMask, nullptr))
            return err;
        // The saved pixels go only once the bitmaps exist. After an error the failing font and
        // those behind it keep theirs, so another call can resume there.
        FreeHostMem(font->savedPixels);
        font->savedPixels = nullptr;
    }
    return 0;
}

// The path is checked twice: as given, which spares opening a known directory, and again in the
// full form that the opened directory reports.
vcErrorCode AddFontPath(const char* path) {
    if (HasFontPath(path)) return 0;
    vcDirStream* dir = OpenDirStream(path, DIRSTREAM_READ, nullptr);
    if (!dir) {
        SetErrorString(path);
        return ERR_LOCK2;
    }
    char full[1024];
    int named = GetDirStreamPath(dir, full, sizeof full);
    CloseDirStream(dir);
    // Without a reported full path, the spelling given by the caller is stored.
    if (!named) CopyStringBounded(full, sizeof full, path);
    // The same directory given once relative and once in full is one path.
    if (HasFontPath(full)) return 0;
    size_t n = std::strlen(full);
    // Node and text share one block, the text right behind the node with its terminating zero, so
    // FreeFontPaths releases both with one call.
    auto* node = static_cast<vcFontPathNode*>(AllocHostMem(sizeof(vcFontPathNode) + n + 1, 0));
    if (!node) return ERR_MEM;
    node->next = nullptr;
    node->path = reinterpret_cast<char*>(node + 1);
    std::memcpy(node->path, full, n + 1);
    vcFontPathNode** tail = &GetFontLayerState()->fontPathList;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    // Reached only when a directory was really added; a repeated path returns earlier and leaves
    // the font list alone.
    FreeFontList();
    return 0;
}

// The first display turns the fonts loaded before it into its format.
[[maybe_unused]] const bool kFontBitMapRestorer = (SetFontBitMapRestorer(RestoreFontBitMaps), true);
