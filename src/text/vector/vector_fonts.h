// Vector-font handles: what an engine makes of a TrueType font's face for
// the Text items of paths. Each font keeps one entry per engine asked, in
// its vectorFonts list, until the text library frees the lists.
#pragma once

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcFont;

struct vcVectorFontNode {
    vcVectorFontNode* next;
    vcPluginInfo* engine;
    void* handle;
};

// The font's handle for the engine, made by the engine's CreateVectorFont
// from the face on first use. 0 with *out, ERR_MEM, or ERR_VFONT when the
// engine gives none (a foreign-processor plugin never does).
vcErrorCode GetVectorFontHandle(vcFont* font, vcPluginInfo* engine, void** out);
// The engine's FreeVectorFont (not for foreign-processor plugins), then
// the entry.
void FreeVectorFontHandle(vcVectorFontNode* entry);
// The cached font that holds the handle for any engine, or null.
vcFont* FindFontForVectorFont(const void* handle);
// Every cached font's entries.
void FreeVectorFontLists();
