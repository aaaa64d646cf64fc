/*
 * Converts between an icon's entry list and the single picture strip it is stored as. For writing,
 * IconFileSize measures the strip, BuildIconStrip fills it and WriteIconFile saves it as PNG. For
 * reading, ReadIconFile opens the picture through the image loaders and ParseIconStrip cuts it
 * into newly allocated entries. Both directions walk the strip with the same step of one header
 * row plus the entry's height, so a change to the layout has to be made in both.
 */
#include "libs/icon/icon_file.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "display/graphics/image_save.h"
#include "libs/icon/icon.h"
#include "media/codecs/image_source.h"

// "VEL", "LAC", "ORT" in the red, green and blue bytes.
const uint32_t kIconFileMarker[3] = {0x0056454C, 0x004C4143, 0x004F5254};

namespace {

vcErrorCode FormatError(const char* name) {
    SetErrorString(name);
    return ERR_LOADICON;
}

// toRow and fromRow count words, not bytes, and may exceed width; words beyond width in the target
// row are left alone. The 64-bit y keeps the row offsets from overflowing.
void CopyRows(uint32_t* to, int64_t toRow, const uint32_t* from, int64_t fromRow, int32_t width, int32_t height) {
    for (int64_t y = 0; y < height; ++y) std::memcpy(to + y * toRow, from + y * fromRow, size_t(width) * 4);
}

// A copy of width x height words at `from` (rows of fromRow words), or null.
uint32_t* CopyImage(const uint32_t* from, int64_t fromRow, int32_t width, int32_t height) {
    // IconImageBytes returns 0 for a size it refuses, so the caller has to check the size first,
    // as ParseIconStrip does.
    auto* copy = static_cast<uint32_t*>(AllocHostMem(size_t(IconImageBytes(width, height)), 0));
    if (copy) CopyRows(copy, width, from, fromRow, width, height);
    return copy;
}

}  // namespace

int IconFileSize(const vcIconEntry* entries, int32_t* width, int32_t* height) {
    // The marker and each header need three pixels, hence the least width of 3, and the marker row
    // is the starting height of 1. A 16 x 16 entry with a selected image and a plain 32 x 32 one
    // give width 32 and height 1 + 17 + 33 = 51.
    int64_t w = 3, h = 1;
    for (const vcIconEntry* e = entries; e; e = e->next) {
        const int64_t needed = int64_t(e->width) * (e->selected ? 2 : 1);
        if (needed > w) w = needed;
        h += int64_t(e->height) + 1;
    }
    // Compares words with a quarter of the byte limit, so the byte size computed from the result
    // fits an int32.
    if (w * h > int64_t(INT32_MAX) / 4) return 0;
    *width = int32_t(w);
    *height = int32_t(h);
    return 1;
}

uint32_t* BuildIconStrip(const vcIcon* icon, int32_t* width, int32_t* height, vcErrorCode* err) {
    for (const vcIconEntry* e = icon->entries; e; e = e->next)
        if (e->vectorSource || !e->normal) {
            *err = ERR_WRONGUSAGE;
            return nullptr;
        }
    int32_t w = 0, h = 0;
    // The strip has to start out zeroed: header pixels after the third and the space right of
    // narrow entries are never written.
    uint32_t* strip = IconFileSize(icon->entries, &w, &h)
                          ? static_cast<uint32_t*>(AllocHostMem(size_t(w) * size_t(h) * 4, 1))
                          : nullptr;
    if (!strip) {
        *err = ERR_MEM;
        return nullptr;
    }
    std::memcpy(strip, kIconFileMarker, sizeof kIconFileMarker);
    int64_t row = 1;
    for (const vcIconEntry* e = icon->entries; e; e = e->next) {
        // For entries of heights 16 and 32 the headers land in rows 1 and 18, and row ends at 51,
        // the strip's height.
        uint32_t* header = strip + row * w;
        header[0] = uint32_t(e->width);
        header[1] = uint32_t(e->height);
        header[2] = (e->selected ? ICONFILE_SELECTED : 0u) | (e->hasAlpha ? ICONFILE_ALPHA : 0u) |
                    (e->standard ? ICONFILE_STANDARD : 0u);
        CopyRows(header + w, w, e->normal, e->width, e->width, e->height);
        // The selected image starts right after the normal one, not at the middle of the strip:
        // columns 16 to 31 for a 16 pixel wide entry.
        if (e->selected) CopyRows(header + w + e->width, w, e->selected, e->width, e->width, e->height);
        row += 1 + int64_t(e->height);
    }
    *width = w;
    *height = h;
    *err = 0;
    return strip;
}

vcErrorCode WriteIconFile(const vcIcon* icon, const char* path) {
    int32_t w = 0, h = 0;
    vcErrorCode err = 0;
    uint32_t* strip = BuildIconStrip(icon, &w, &h, &err);
    if (!strip) return err;
    err = SavePNGFromARGB(path, strip, w, h, 1);
    FreeHostMem(strip);
    return err;
}

vcErrorCode ParseIconStrip(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength,
                           const char* name, vcIconEntry** out) {
    *out = nullptr;
    // The width test has to come first, since the comparison reads three words of row 0. It also
    // covers the three header words read below. Whole words are compared, so the marker's alpha
    // bytes must be 0 as well.
    if (width < 3 || height < 1 || std::memcmp(pixels, kIconFileMarker, sizeof kIconFileMarker) != 0)
        return FormatError(name);
    vcIconEntry* list = nullptr;
    vcIconEntry** tail = &list;
    // Frees the entries linked so far. Each entry is linked as soon as it is allocated, so one
    // with only part of its images is freed too.
    auto fail = [&](vcErrorCode err) {
        FreeIconEntryList(list);
        return err == ERR_LOADICON ? FormatError(name) : err;
    };
    int32_t previousWidth = 0;
    for (int64_t row = 1; row < height;) {
        const uint32_t* header = pixels + row * rowLength;
        const int32_t w = int32_t(header[0]), h = int32_t(header[1]);
        const uint32_t flags = header[2];
        // Sizes below 1 would walk rows backwards; equal widths are what
        // adding entries allows (16 x 16 beside 16 x 32).
        if (w < 1 || h < 1 || w > width || int64_t(h) > height - row - 1 || w < previousWidth) return fail(ERR_LOADICON);
        // Both images lie side by side, so in a strip 32 wide an entry with a selected image may
        // be at most 16 wide. The 64-bit product cannot overflow.
        if ((flags & ICONFILE_SELECTED) && 2 * int64_t(w) > width) return fail(ERR_LOADICON);
        if (!IconImageBytes(w, h)) return fail(ERR_MEM);
        auto* e = static_cast<vcIconEntry*>(AllocHostMem(sizeof(vcIconEntry), 1));
        if (!e) return fail(ERR_MEM);
        *tail = e;
        tail = &e->next;
        e->width = w;
        e->height = h;
        e->hasAlpha = (flags & ICONFILE_ALPHA) != 0;
        e->standard = (flags & ICONFILE_STANDARD) != 0;
        const uint32_t* first = header + rowLength;
        if (!(e->normal = CopyImage(first, rowLength, w, h))) return fail(ERR_MEM);
        if ((flags & ICONFILE_SELECTED) && !(e->selected = CopyImage(first + w, rowLength, w, h))) return fail(ERR_MEM);
        previousWidth = w;
        row += 1 + int64_t(h);
    }
    *out = list;
    return 0;
}

vcErrorCode ReadIconFile(const char* name, const char* loaders, const char* adapters, vcIconEntry** out) {
    *out = nullptr;
    vcImageOpenRequest request{};
    request.name = name;
    request.loaders = loaders;
    request.adapters = adapters && adapters[0] ? adapters : nullptr;
    request.penColour = -1;
    vcImageOpenResult result{};
    if (vcErrorCode err = OpenImageSource(&request, &result)) return err;
    vcErrorCode err = 0;
    const uint32_t* pixels = GetImageSourcePixels(result.source);
    // Scalable pictures, those without alpha and those too narrow for the marker are refused with
    // ERR_LOADICON before any parsing.
    if (!result.hasAlpha || result.scalable || !pixels || result.width < 3) err = FormatError(name);
    else err = ParseIconStrip(pixels, result.width, result.height, result.rowLength, name, out);
    // The entries hold copies of the pixels, so the source can go whether or not parsing
    // succeeded.
    ReleaseImageSource(result.source);
    return err;
}
