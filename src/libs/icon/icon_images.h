// Entries of icons made from brushes or picture files, with the rules an
// entry obeys before it joins an icon.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcIcon;
struct vcImageSource;
struct vcState;

enum : int32_t { ICONSOURCE_BRUSH = 3, ICONSOURCE_FILE = 44 };

// What an entry table asks for. File names are the caller's.
struct vcIconEntryRequest {
    int32_t type;  // ICONSOURCE_*
    vcObjectId image, selImage;
    const char* imageFile;
    const char* selFile;  // with a file type: null for none
    bool hasSelected;
    bool standard;
    const char* loader;
    const char* adapter;
};

// One image as read from a brush or a file: pixels with alpha 0xFF where
// the picture has none, or the picture of a vector brush or file.
struct vcIconPicture {
    int32_t width = 0, height = 0;
    uint32_t hasAlpha = 0;
    uint32_t* pixels = nullptr;         // owned
    vcImageSource* vector = nullptr;    // held
    void Free();
};

// The brush's image: while the preload runs (no display yet) from its
// kept picture, else from its bitmap with mask or alpha channel as alpha.
// FindBrushById's errors, ERR_MEM.
vcErrorCode ReadBrushPicture(vcState* L, vcObjectId id, vcIconPicture* out);
// The picture file through the loader and adapter lists (null: default).
// The loaders' errors, ERR_MEM.
vcErrorCode ReadFilePicture(const char* file, const char* loader, const char* adapter, vcIconPicture* out);

// Adds an entry made as the request says: ERR_ICONSTANDARD, ERR_ICONVECTOR,
// ERR_ICONSIZE, ERR_ICONPARMS, ERR_WRONGUSAGE for another type, the
// readers' errors. The 1-based position of the new entry goes to
// *position; on failure the icon is unchanged.
vcErrorCode AddIconEntryFrom(vcState* L, vcIcon* icon, const vcIconEntryRequest* request, int32_t* position);
