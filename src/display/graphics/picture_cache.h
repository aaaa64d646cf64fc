// The picture cache: brushes and anims loaded with caching asked for keep
// their decoded image under the file name, so a later load of the same file
// reuses it. Each entry holds one reference on the image source and its
// own copy of the alpha channel.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcImageSource;

constexpr int PICTURECACHE_PATH_SIZE = 1024;

struct vcPictureCacheEntry {
    vcPictureCacheEntry* next;
    char path[PICTURECACHE_PATH_SIZE];
    int32_t width, height;
    intptr_t a, b;  // the loader's words, handed back unchanged
    vcImageSource* source;
    vcBitMap* alpha;  // the cache's own copy, or null
};

struct vcPictureCacheState {
    vcPictureCacheEntry* head = nullptr;
};

// Appends an entry; the source gets one more reference and the alpha
// channel (when given) is copied, the caller keeping its own. 0 or ERR_MEM.
vcErrorCode AddPictureCacheEntry(const char* path, int32_t width, int32_t height, intptr_t a,
                                 vcImageSource* source, const vcBitMap* alpha, intptr_t b);
// The oldest entry whose path equals the path ignoring case. With
// wantAlpha it must have an alpha channel, and the caller gets a new copy
// (else alpha is null). The source gets a reference for the caller. 0,
// ERR_CACHEERROR (nothing written) or ERR_MEM.
vcErrorCode FindPictureCacheEntry(const char* path, int wantAlpha, int32_t* width, int32_t* height, intptr_t* a,
                                  vcImageSource** source, vcBitMap** alpha, intptr_t* b);
// Releases every entry's reference and copy; the cache is empty after.
void FreePictureCache();
