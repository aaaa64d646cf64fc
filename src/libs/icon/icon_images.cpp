/*
 * Reads images from brushes or picture files and turns them into icon entries. AddIconEntryFrom
 * drives the work: it reads the normal image, then the selected one if asked for, into
 * vcIconPicture records, checks them against the icon and each other, and moves their contents
 * into a new entry. ReadBrushPicture and ReadFilePicture deliver either tightly packed ARGB pixels
 * or a held vector picture. The icon is touched only by the final insertion, so an error at any
 * earlier step leaves it as it was.
 */
#include "libs/icon/icon_images.h"

#include <cstring>

#include "brush/brush.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "libs/icon/icon.h"
#include "media/codecs/image_source.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"

namespace {

constexpr int32_t MSG_LOADINGICON = 698;  // "Loading icon %s"

uint32_t* AllocImage(int32_t width, int32_t height) {
    const uint64_t bytes = IconImageBytes(width, height);
    return bytes ? static_cast<uint32_t*>(AllocHostMem(size_t(bytes), 0)) : nullptr;
}

// The kept picture of a brush loaded while the preload runs: its area at
// the pending rectangle, alpha from the alpha channel or the key colour.
vcErrorCode CopyPendingBrush(const vcBrush* b, vcIconPicture* out) {
    const uint32_t* source = GetImageSourcePixels(b->source);
    // An offset counts only when the matching extent, element 2 or 3, is above 0; otherwise
    // reading starts at column or row 0.
    const int32_t x0 = b->pendingRect[2] > 0 ? b->pendingRect[0] : 0;
    const int32_t y0 = b->pendingRect[3] > 0 ? b->pendingRect[1] : 0;
    // Words from one source row to the next, the brush width when none is given. With a modulo of
    // 64 and an area starting at x 16, y 8, the first word read is 8 * 64 + 16 = 528.
    const int64_t modulo = b->sourceModulo > 0 ? b->sourceModulo : b->width;
    if (!source) return ERR_MEM;
    uint32_t* pixels = AllocImage(b->width, b->height);
    if (!pixels) return ERR_MEM;
    const uint8_t* plane = b->alpha ? reinterpret_cast<const uint8_t*>(QueryBitMapAttr(b->alpha, BITMAPATTR_ALPHAPIXELS))
                                    : nullptr;
    const int64_t planeRow = b->alpha ? QueryBitMapAttr(b->alpha, BITMAPATTR_ALPHAROWBYTES) : 0;
    const bool keyed = b->keyColor != NOTRANSPARENCY;
    for (int64_t y = 0; y < b->height; ++y) {
        const uint32_t* row = source + (y0 + y) * modulo + x0;
        uint32_t* to = pixels + y * b->width;
        for (int64_t x = 0; x < b->width; ++x) {
            const uint32_t rgb = row[x] & 0xFFFFFF;
            uint32_t a = 0xFF;
            // An alpha channel wins over the key colour and is read at the same offset as the
            // pixels, but with its own row length in bytes. With key colour 0xFF00FF and no
            // channel, that colour becomes 0x00FF00FF and all others get alpha 0xFF.
            if (plane) a = plane[(y0 + y) * planeRow + x0 + x];
            else if (keyed && rgb == (b->keyColor & 0xFFFFFF)) a = 0;
            to[x] = a << 24 | rgb;
        }
    }
    out->pixels = pixels;
    out->hasAlpha = plane || keyed;
    return 0;
}

// The progress lines around reading one picture file.
vcErrorCode ReadFileWithProgress(const char* file, const vcIconEntryRequest* r, vcIconPicture* out) {
    PrintFileMessage(GetMessageText(MSG_LOADINGICON), file, 1);
    vcErrorCode err = ReadFilePicture(file, r->loader, r->adapter, out);
    if (err) PrintProgressFailed();
    else PrintProgressDone();
    return err;
}

vcErrorCode ReadPicture(vcState* L, const vcIconEntryRequest* r, bool selected, vcIconPicture* out) {
    if (r->type == ICONSOURCE_BRUSH) return ReadBrushPicture(L, selected ? r->selImage : r->image, out);
    return ReadFileWithProgress(selected ? r->selFile : r->imageFile, r, out);
}

}  // namespace

// There is no destructor: whoever fills a picture must either call this or hand its pointers on,
// as AddIconEntryFrom does.
void vcIconPicture::Free() {
    FreeHostMem(pixels);
    if (vector) ReleaseImageSource(vector);
    pixels = nullptr;
    vector = nullptr;
}

vcErrorCode ReadBrushPicture(vcState* L, vcObjectId id, vcIconPicture* out) {
    *out = vcIconPicture{};
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushById(L, id, &b, 0)) return err;
    out->width = b->width;
    out->height = b->height;
    if (b->kind == BRUSHKIND_VECTOR && b->source) {
        // The brush keeps its own reference, so the icon needs one more, which FreeIconEntry later
        // releases.
        RetainImageSource(b->source);
        out->vector = b->source;
        out->hasAlpha = 1;
        return 0;
    }
    uint32_t preload = 0;
    GetRuntimeAttrs(nullptr, RTATTR_PRELOAD, &preload, 0u);
    // The kept picture is used during the preload even if a bitmap exists, and afterwards only
    // when there is no bitmap.
    if ((preload || !b->bitmap) && b->source) return CopyPendingBrush(b, out);
    if (!b->bitmap) return ERR_MEM;
    // The alpha channel or mask becomes the alpha bytes; colours stay as
    // they are under transparent pixels.
    out->pixels = ReadBitMapARGB(b->bitmap, 0, 0, b->width, b->height, b->mask, b->alpha, NOTRANSPARENCY, 1, 0);
    if (!out->pixels) return ERR_MEM;
    out->hasAlpha = b->mask || b->alpha;
    return 0;
}

vcErrorCode ReadFilePicture(const char* file, const char* loader, const char* adapter, vcIconPicture* out) {
    *out = vcIconPicture{};
    vcImageOpenRequest request{};
    request.name = file;
    request.loaders = loader && loader[0] ? loader : nullptr;
    request.adapters = adapter && adapter[0] ? adapter : nullptr;
    request.penColour = -1;
    vcImageOpenResult result{};
    if (vcErrorCode err = OpenImageSource(&request, &result)) return err;
    out->width = result.width;
    out->height = result.height;
    out->hasAlpha = result.hasAlpha != 0;
    if (result.scalable) {
        // The reference obtained by opening the file passes to the picture, so it is neither
        // retained again nor released here.
        out->vector = result.source;
        return 0;
    }
    const uint32_t* source = GetImageSourcePixels(result.source);
    uint32_t* pixels = source ? AllocImage(result.width, result.height) : nullptr;
    if (!pixels) {
        ReleaseImageSource(result.source);
        return ERR_MEM;
    }
    // Without alpha the top byte is forced to opaque, so 0x00123456 becomes 0xFF123456; with alpha
    // the OR with 0 keeps each word as it is.
    const uint32_t fill = out->hasAlpha ? 0u : 0xFF000000u;
    for (int64_t y = 0; y < result.height; ++y) {
        // Source rows may be longer than the image, while the copy is packed at exactly width
        // words a row, as CopyRows expects when the icon is saved.
        const uint32_t* row = source + y * result.rowLength;
        uint32_t* to = pixels + y * result.width;
        for (int64_t x = 0; x < result.width; ++x) to[x] = row[x] | fill;
    }
    ReleaseImageSource(result.source);
    out->pixels = pixels;
    return 0;
}

vcErrorCode AddIconEntryFrom(vcState* L, vcIcon* icon, const vcIconEntryRequest* r, int32_t* position) {
    if (r->type != ICONSOURCE_BRUSH && r->type != ICONSOURCE_FILE) return ERR_WRONGUSAGE;
    // Needs no picture, so it runs before anything is loaded. The size check has to wait for the
    // normal image, but still comes before the selected one is read.
    if (vcErrorCode err = CheckNewIconStandard(icon, r->standard)) return err;
    vcIconPicture normal, selected;
    auto fail = [&](vcErrorCode err) {
        normal.Free();
        selected.Free();
        return err;
    };
    if (vcErrorCode err = ReadPicture(L, r, false, &normal)) return fail(err);
    if (vcErrorCode err = CheckNewIconSize(icon, normal.width, normal.height, normal.vector != nullptr))
        return fail(err);
    if (r->hasSelected) {
        if (vcErrorCode err = ReadPicture(L, r, true, &selected)) return fail(err);
        // Both images share one set of size and alpha fields in the entry, and both must be pixels
        // or both vector. A 32 x 32 image with a 32 x 30 selected one gives ERR_ICONPARMS.
        if (selected.width != normal.width || selected.height != normal.height ||
            selected.hasAlpha != normal.hasAlpha || (selected.vector != nullptr) != (normal.vector != nullptr))
            return fail(ERR_ICONPARMS);
    }
    auto* e = static_cast<vcIconEntry*>(AllocHostMem(sizeof(vcIconEntry), 1));
    if (!e) return fail(ERR_MEM);
    e->width = normal.width;
    e->height = normal.height;
    e->hasAlpha = normal.hasAlpha;
    // A vector entry is the only one, so it is the standard size.
    e->standard = r->standard || normal.vector;
    // From here the entry owns the pixels and references, so the two pictures must not be freed
    // any more. Nothing after this point can fail.
    e->normal = normal.pixels;
    e->selected = selected.pixels;
    e->vectorSource = normal.vector;
    e->vectorSelected = selected.vector;
    *position = InsertIconEntry(icon, e);
    return 0;
}
