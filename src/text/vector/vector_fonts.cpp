/*
 * Keeps, in a list on each font, the handles that vector engines make of its face.
 * GetVectorFontHandle creates a handle on first request and later returns the same one, and
 * FindFontForVectorFont goes back from a handle to its font. The lists own both the entries and
 * the handles.
 */
#include "text/vector/vector_fonts.h"

#include "core/runtime/memory.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/fonts/truetype_engine.h"
#include "text/vector/vector_settings.h"

vcErrorCode GetVectorFontHandle(vcFont* font, vcPluginInfo* engine, void** out) {
    // Walking the links instead of the nodes leaves tail at the final null link, so appending
    // works the same for an empty list.
    vcVectorFontNode** tail = &font->vectorFonts;
    for (; *tail; tail = &(*tail)->next) {
        if ((*tail)->engine == engine) {
            *out = (*tail)->handle;
            return 0;
        }
    }
    auto* entry = static_cast<vcVectorFontNode*>(AllocHostMem(sizeof(vcVectorFontNode), 1));
    if (!entry) return ERR_MEM;
    entry->engine = engine;
    entry->handle = RunCreateVectorFont(engine, GetTrueTypeFace(font));
    // The entry is not linked yet, so a failure leaves the list unchanged and a later call asks
    // the engine again.
    if (!entry->handle) {
        FreeHostMem(entry);
        return ERR_VFONT;
    }
    *tail = entry;
    *out = entry->handle;
    return 0;
}

// The caller must unlink the entry first, and the engine must be the one that made the handle.
void FreeVectorFontHandle(vcVectorFontNode* entry) {
    RunFreeVectorFont(entry->engine, entry->handle);
    FreeHostMem(entry);
}

vcFont* FindFontForVectorFont(const void* handle) {
    for (vcFontCacheEntry* e = GetTextLibState()->fontCache; e; e = e->next)
        for (vcVectorFontNode* n = e->font->vectorFonts; n; n = n->next)
            if (n->handle == handle) return e->font;
    return nullptr;
}

void FreeVectorFontLists() {
    for (vcFontCacheEntry* e = GetTextLibState()->fontCache; e; e = e->next) {
        while (vcVectorFontNode* n = e->font->vectorFonts) {
            // The head moves on before the entry is freed, since next lies inside it.
            e->font->vectorFonts = n->next;
            FreeVectorFontHandle(n);
        }
    }
}
