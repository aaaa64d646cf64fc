// The picture-loading slots of the plugins' graphics table: built-in codecs
// only, as a loaded image or as a (scaled) pixel array.
#include "plugins/gfx_image_slots.h"

#include <cmath>

#include "core/runtime/memory.h"
#include "media/codecs/image_loader.h"
#include "pixel/kernels/scale_pixels.h"

namespace {

constexpr const char* kBuiltinOnly = "inbuilt";

// The value of tag 2 is the address of a double; the values of tags 1 and 3 are plain switches,
// where 0 counts the same as a missing tag.
enum : uint32_t { GFXTAG_KEEPARGB = 1, GFXTAG_SCALE = 2, GFXTAG_SMOOTH = 3 };

// A tag number of 0 ends the list and a null list counts as empty. The first match wins when a tag
// is repeated.
const vcTagItem* FindTag(const vcTagItem* tags, uint32_t tag) {
    for (; tags && tags->tag; ++tags)
        if (tags->tag == tag) return tags;
    return nullptr;
}

// A scaled copy of the pixels, or null when memory is short.
uint32_t* ScaleCopy(const uint32_t* pixels, int32_t width, int32_t height, int32_t toWidth, int32_t toHeight,
                    bool smooth) {
    // Sides can reach 65535 here, so the product is formed in 64 bits: 30000 x 20000 x 4 is
    // 2400000000, which passes INT32_MAX and is refused instead of wrapping.
    const uint64_t bytes = uint64_t(toWidth) * uint64_t(toHeight) * 4;
    if (bytes > uint64_t(INT32_MAX)) return nullptr;
    auto* out = static_cast<uint32_t*>(AllocHostMem(size_t(bytes), 0));
    // Both tables are scratch space for ScalePixels with one entry more than the output side; they
    // are freed on either path, while the pixels go to the caller.
    auto* tableX = static_cast<int64_t*>(AllocHostMem((size_t(toWidth) + 1) * sizeof(int64_t), 0));
    auto* tableY = static_cast<int64_t*>(AllocHostMem((size_t(toHeight) + 1) * sizeof(int64_t), 0));
    if (out && tableX && tableY) {
        vcScaleJob job{};
        job.srcPixels = pixels;
        job.dstPixels = out;
        job.srcWidth = width;
        job.srcHeight = height;
        job.dstWidth = toWidth;
        job.dstHeight = toHeight;
        job.srcRowLength = width;
        job.dstRowLength = toWidth;
        job.smooth = smooth ? 1 : 0;
        job.format = PIXFMT_NATIVE32;
        job.bytesPerPixel = 4;
        job.tableX = tableX;
        job.tableY = tableY;
        ScalePixels(&job);
    } else {
        FreeHostMem(out);
        out = nullptr;
    }
    FreeHostMem(tableX);
    FreeHostMem(tableY);
    return out;
}

}  // namespace

int32_t GfxLoadBuiltinImage(const char* fileName, vcLoadedImage** outImage, int32_t* outWidth, int32_t* outHeight) {
    int32_t width = 0, height = 0;
    vcLoadedImage* image = nullptr;
    // A nonzero result of LoadBuiltinImage means failure, and then the caller's outputs are left
    // as they were.
    if (!fileName || !outImage ||
        LoadBuiltinImage(fileName, kBuiltinOnly, nullptr, nullptr, -1, 0, &image, nullptr, nullptr, &width, &height,
                         nullptr, nullptr, nullptr))
        return 0;
    *outImage = image;
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
    return 1;
}

vcLoadedImage* GfxLoadImagePixels(const char* fileName, const vcTagItem* tags, int32_t* outWidth, int32_t* outHeight,
                                  int32_t* outHasAlpha) {
    int32_t width = 0, height = 0, hasAlpha = 0;
    vcLoadedImage* image = nullptr;
    if (!fileName || LoadBuiltinImage(fileName, kBuiltinOnly, nullptr, nullptr, -1, 0, &image, nullptr, nullptr,
                                      &width, &height, &hasAlpha, nullptr, nullptr))
        return nullptr;
    const vcTagItem* scale = FindTag(tags, GFXTAG_SCALE);
    const double* factor = scale ? reinterpret_cast<const double*>(scale->value) : nullptr;
    // A factor of 0, a negative one or NaN fails the comparison with 0, and the picture keeps its
    // size.
    if (factor && *factor > 0 && *factor != 1) {
        const double w = std::floor(width * *factor), h = std::floor(height * *factor);
        // The clamp comes before the cast because a double beyond the int32_t range has no defined
        // conversion. A width of 101 at 0.5 gives 50.5 and so 50; a width of 3 at 0.1 gives 0 and
        // is raised to 1.
        const int32_t toWidth = w < 1 ? 1 : w > 65535 ? 65535 : int32_t(w);
        const int32_t toHeight = h < 1 ? 1 : h > 65535 ? 65535 : int32_t(h);
        const vcTagItem* smooth = FindTag(tags, GFXTAG_SMOOTH);
        uint32_t* scaled = ScaleCopy(GetLoadedImagePixels(image), width, height, toWidth, toHeight,
                                     smooth && smooth->value);
        if (!scaled) {
            FreeLoadedImage(image);
            return nullptr;
        }
        SetLoadedImagePixels(image, scaled);
        // The size must change together with the pixels, since the repacking loop below runs over
        // width x height.
        width = toWidth;
        height = toHeight;
    }
    const vcTagItem* keep = FindTag(tags, GFXTAG_KEEPARGB);
    if (!keep || !keep->value) {
        // 0xRRGGBBAA; without alpha every pixel is opaque.
        uint32_t* p = GetLoadedImagePixels(image);
        for (int64_t i = 0; i < int64_t(width) * height; ++i) {
            // Alpha is taken before the shift pushes it out: 0x80112233 becomes 0x11223380, or
            // 0x112233FF when the picture has no alpha channel. Scaling has to come first, since
            // ScaleCopy describes its input as PIXFMT_NATIVE32.
            const uint32_t a = hasAlpha ? p[i] >> 24 : 0xFF;
            p[i] = p[i] << 8 | a;
        }
    }
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
    if (outHasAlpha) *outHasAlpha = hasAlpha;
    return image;
}

uint32_t* GfxGetLoadedImagePixels(vcLoadedImage* image) { return image ? GetLoadedImagePixels(image) : nullptr; }

void GfxFreeLoadedImage(vcLoadedImage* image) { FreeLoadedImage(image); }
