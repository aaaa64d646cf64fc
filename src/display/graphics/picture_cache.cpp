/*
 * Keeps pictures in a linked list keyed by path, so they can be fetched again without loading.
 * Each entry holds its own reference to the image source and its own copy of the alpha channel. A
 * lookup hands out a further reference and a fresh copy, so callers and cache can release theirs
 * independently. All functions share one list head and take no lock of their own.
 */
#include "display/graphics/picture_cache.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "media/codecs/image_source.h"
#include "surface/bitmap.h"

namespace {

vcPictureCacheState pictureCacheState;

// A new alpha channel of the same size holding the same bytes.
vcBitMap* DuplicateAlphaChannel(const vcBitMap* alpha) {
    vcBitMap* copy = AllocAlphaChannel(alpha->width, alpha->height, 0, nullptr, 0);
    if (!copy) return nullptr;
    const bool copied = WithBitMapLock(alpha, LOCKBITMAP_READ, [&](const vcBitMapLock& from) {
        WithBitMapLock(copy, 0, [&](const vcBitMapLock& to) {
            // The two channels may pad their rows differently, so each steps by its own rowLength
            // and only the shorter length is copied: 64 against 80 copies 64 bytes.
            const size_t bytes = size_t(std::min(from.rowLength, to.rowLength));
            for (int32_t y = 0; y < alpha->height; ++y)
                std::memcpy(static_cast<uint8_t*>(to.pixels) + int64_t(y) * to.rowLength,
                            static_cast<const uint8_t*>(from.pixels) + int64_t(y) * from.rowLength, bytes);
        });
    });
    if (copied) return copy;
    FreeAlphaChannel(copy);
    return nullptr;
}

}  // namespace

vcErrorCode AddPictureCacheEntry(const char* path, int32_t width, int32_t height, intptr_t a,
                                 vcImageSource* source, const vcBitMap* alpha, intptr_t b) {
    vcBitMap* copy = nullptr;
    // Both allocations come before the entry is linked, so a failure leaves the list and the
    // source's reference count unchanged.
    if (alpha && !(copy = DuplicateAlphaChannel(alpha))) return ERR_MEM;
    auto* entry = static_cast<vcPictureCacheEntry*>(AllocHostMem(sizeof(vcPictureCacheEntry), 1));
    if (!entry) {
        if (copy) FreeAlphaChannel(copy);
        return ERR_MEM;
    }
    CopyStringBounded(entry->path, sizeof entry->path, path);
    entry->width = width;
    entry->height = height;
    entry->a = a;
    entry->b = b;
    entry->source = source;
    entry->alpha = copy;
    if (source) RetainImageSource(source);
    // Appended at the end without a duplicate check; when a path was added twice, lookups find the
    // older entry.
    vcPictureCacheEntry** tail = &pictureCacheState.head;
    while (*tail) tail = &(*tail)->next;
    *tail = entry;
    return 0;
}

vcErrorCode FindPictureCacheEntry(const char* path, int wantAlpha, int32_t* width, int32_t* height, intptr_t* a,
                                  vcImageSource** source, vcBitMap** alpha, intptr_t* b) {
    vcPictureCacheEntry* entry = pictureCacheState.head;
    while (entry && CompareNoCase(entry->path, path) != 0) entry = entry->next;
    // An entry lacking a wanted alpha channel counts as a miss. The outputs are written only on
    // success.
    if (!entry || (wantAlpha && !entry->alpha)) return ERR_CACHEERROR;
    vcBitMap* copy = nullptr;
    if (wantAlpha && !(copy = DuplicateAlphaChannel(entry->alpha))) return ERR_MEM;
    if (entry->source) RetainImageSource(entry->source);
    *width = entry->width;
    *height = entry->height;
    *a = entry->a;
    *b = entry->b;
    *source = entry->source;
    *alpha = copy;
    return 0;
}

void FreePictureCache() {
    for (vcPictureCacheEntry* entry = pictureCacheState.head; entry;) {
        // Read before the entry is freed, as its memory is gone afterwards.
        vcPictureCacheEntry* next = entry->next;
        if (entry->source) ReleaseImageSource(entry->source);
        if (entry->alpha) FreeAlphaChannel(entry->alpha);
        FreeHostMem(entry);
        entry = next;
    }
    // Leaves an empty list that can be filled again.
    pictureCacheState.head = nullptr;
}
