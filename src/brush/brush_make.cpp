/*
 * Builds brushes out of another brush, a script table of colours, a screen area or pixels in
 * memory, and registers each under an id. A command checks its arguments, removes the brush that
 * holds a fixed id, makes the planes (a colour bitmap, perhaps with a mask or an alpha channel),
 * adds the brush and pushes its id; SetBrushFromPixels writes the id back instead of pushing it.
 * Planes made here belong to this code until AddBrush succeeds, so a failing step in between has
 * to free them. Deleting can free brush records, so a source pointer is only good if it was looked
 * up after the delete.
 */
#include "brush/brush_make.h"

#include <cstring>

#include "brush/brush.h"
#include "brush/brush_create.h"
#include "brush/object_args.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/monitors.h"
#include "media/codecs/image_source.h"
#include "surface/adapter_bitmap.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "surface/effects/filter_bitmap.h"

namespace {

// Each plane kind has its own free function, so the order of the arguments matters: colour, mask,
// alpha. A null plane is skipped, which lets callers pass whatever they have built so far.
void FreePlanes(vcBitMap* b, vcBitMap* m, vcBitMap* a) {
    if (b) FreeColorBitMap(b);
    if (m) FreeMask(m);
    if (a) FreeAlphaChannel(a);
}

// The brush is added with the planes; they are freed when it cannot be.
int AddMadeBrush(vcState* L, vcObjectId* id, int32_t width, int32_t height, vcBitMap* bitmap, vcBitMap* mask,
                 vcBitMap* alpha, uint32_t key) {
    vcBrush* b = nullptr;
    if (vcErrorCode err = AddBrush(id, BRUSHKIND_BITMAP, width, height, width, 0, nullptr, bitmap, key, mask, alpha,
                                   nullptr, &b)) {
        // This call owns the planes on both outcomes: the brush takes them on success and they are
        // freed here on failure. Callers therefore return its result directly and must not free
        // them again.
        FreePlanes(bitmap, mask, alpha);
        return err;
    }
    return PushNewObjectId(L, b);
}

}  // namespace

// The source is found before the destination is deleted, so a wrong source id leaves the
// destination brush in place. DuplicateBrush then makes and registers the copy, and only its id is
// pushed here.
int CmdCopyBrush(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    const vcObjectId sourceId = CheckObjectId(L, 1);
    vcObjectId dest = CheckNewObjectId(L, 2);
    int32_t hardware = 0, smooth = 0;
    int hardwareGiven = 0;
    vcObjectId displayId{};
    int displayGiven = 0;
    if (GetStackTop(L) >= 3) {
        CheckTable(L, 3);
        GetTableFieldInt(L, 3, "hardware", &hardware, &hardwareGiven);
        GetTableFieldObjectId(L, 3, "display", &displayId, &displayGiven);
        GetTableFieldInt(L, 3, "smoothscale", &smooth, nullptr);
    }
    vcBrush* source = nullptr;
    if (vcErrorCode err = FindBrushById(L, sourceId, &source, FIND_HARDWARE)) return err;
    // An id without a pointer is a fixed one that may be in use already; an automatic id has
    // nothing to delete.
    if (!dest.pointer) {
        // Copying a brush onto its own id would delete the source before it could be read.
        if (dest == sourceId) return ERR_WRONGUSAGE;
        if (vcErrorCode err = DeleteBrush(L, dest, 0)) return err;
        // The lookup again: deleting may have freed records.
        if (vcErrorCode err = FindBrushById(L, sourceId, &source, FIND_HARDWARE)) return err;
    }
    vcBrush* made = nullptr;
    // The software path is taken only if neither side is hardware. Past this block at least one
    // is, so an explicit hardware value of 0 can only mean a hardware source, and that is refused.
    if (!source->hardware && !hardware) {
        if (vcErrorCode err = DuplicateBrush(L, source, &dest, 0, smooth, nullptr, &made)) return err;
        return PushNewObjectId(L, made);
    }
    // A hardware brush is copied as a hardware brush.
    if (hardwareGiven && !hardware) return ERR_WRONGUSAGE;
    vcDisplay* display = nullptr;
    // Without a display option, the copy goes to the display the source brush belongs to. If the
    // source has none either, the id stays zeroed and GetDisplayForBitMaps gets it like that.
    if (!displayGiven && source->display) displayId = GetObjectHeaderId(source->display);
    if (vcErrorCode err = GetDisplayForBitMaps(displayId, &display)) return err;
    if (vcErrorCode err = DuplicateBrush(L, source, &dest, 1, smooth, display, &made)) return err;
    return PushNewObjectId(L, made);
}

// The brush is created first, with a mask for type 28 or an alpha channel for type 30, and its
// planes are then filled from the table. Other types, and the default of -1, give colour only.
// Since the brush is registered before the table has been read, each later error has to remove it
// again.
int CmdRGBArrayToBrush(vcState* L) {
    CheckArgCount(L, 4, 6, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    CheckTable(L, 2);
    const int32_t width = ToInt32Saturated(CheckNumber(L, 3));
    const int32_t height = ToInt32Saturated(CheckNumber(L, 4));
    const int32_t type = GetStackTop(L) >= 5 ? ToInt32Saturated(CheckNumber(L, 5)) : -1;
    const int32_t invert = GetStackTop(L) >= 6 ? ToInt32Saturated(CheckNumber(L, 6)) : 0;
    // Checked before the delete, so bad dimensions do not cost the script its old brush.
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    if (!id.pointer)
        if (vcErrorCode err = DeleteBrush(L, id, 0)) return err;
    const bool wantMask = type == 28, wantAlpha = type == 30;
    vcBrush* b = nullptr;
    if (vcErrorCode err = CreateBrushBitMaps(&id, width, height, 0, wantMask, wantAlpha, 1, 1, 0, 0, nullptr, &b))
        return err;
    // Removal goes by id, so the id is taken from the new brush while it is known to exist.
    const vcObjectId made = GetObjectHeaderId(b);
    auto fail = [&](vcErrorCode err) {
        RemoveBrush(L, made);
        return err;
    };
    size_t bytes = 0;
    // The byte count is four a pixel, and an overflow is reported as a lack of memory rather than
    // giving a buffer that is too small.
    if (!CheckedMulSize(size_t(width) * size_t(height), 4, &bytes)) return fail(ERR_MEM);
    auto* argb = static_cast<uint32_t*>(AllocHostMem(bytes, 0));
    if (!argb) return fail(ERR_MEM);
    uint8_t* maskBits = wantMask ? reinterpret_cast<uint8_t*>(QueryBitMapAttr(b->mask, BITMAPATTR_MASKPIXELS)) : nullptr;
    const int64_t maskRow = wantMask ? QueryBitMapAttr(b->mask, BITMAPATTR_MASKROWBYTES) : 0;
    uint8_t* alpha = wantAlpha ? reinterpret_cast<uint8_t*>(QueryBitMapAttr(b->alpha, BITMAPATTR_ALPHAPIXELS)) : nullptr;
    const int64_t alphaRow = wantAlpha ? QueryBitMapAttr(b->alpha, BITMAPATTR_ALPHAROWBYTES) : 0;
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            // The table is read row by row from index 0. With a width of 4, the pixel at x 1, y 2
            // is entry 2 * 4 + 1 = 9. The 64-bit loop variables keep the product from overflowing.
            const int64_t index = y * width + x;
            PushNumber(L, double(index));
            GetTable(L, 2);
            const int type = GetValueType(L, -1);
            if (type != VMT_NUMBER) {
                // The type was read before this pop, as the value is gone from the stack
                // afterwards. The buffer is freed here because the fail helper only removes the
                // brush.
                SetStackTop(L, -2);
                FreeHostMem(argb);
                if (type == VMT_NIL) return fail(ERR_NOTENOUGHPIXELS);
                SetErrorString("table");
                return fail(ERR_NUMTABLEARG);
            }
            const double v = GetNumber(L, -1);
            SetStackTop(L, -2);
            // Scripts may give a colour as unsigned or as a negative number. 4278190080 is above
            // the signed range and becomes 0xFF000000 by the unsigned conversion, while -1 goes
            // through the signed one and becomes 0xFFFFFFFF.
            const uint32_t colour = v >= 2147483648.0 ? ToUInt32Saturated(v) : uint32_t(ToInt32Saturated(v));
            uint32_t a = colour >> 24;
            if (invert) a = 255 - a;
            argb[index] = colour & 0xFFFFFF;
            // The mask holds one bit a pixel, leftmost pixel in the highest bit: x 10 is byte 1,
            // bit 0x80 >> 2 = 0x20. Any alpha other than 0 counts as visible. Bits are only set,
            // so the other pixels keep the state the mask was created with.
            if (maskBits && a) maskBits[y * maskRow + (x >> 3)] |= uint8_t(0x80 >> (x & 7));
            if (alpha) alpha[y * alphaRow + x] = uint8_t(a);
        }
    WriteARGBToBitMap(argb, 0, 0, width * 4, b->bitmap, 0, 0, width, height);
    FreeHostMem(argb);
    return PushNewObjectId(L, b);
}

namespace {

// CreateBorderBrush and CreateShadowBrush.
int MakeShadowBrush(vcState* L, int border) {
    CheckArgCount(L, 3, 5, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    const vcObjectId sourceId = CheckObjectId(L, 2);
    const uint32_t colour = ToUInt32Saturated(CheckNumber(L, 3));
    const int32_t size = GetStackTop(L) >= 4 ? ToInt32Saturated(CheckNumber(L, 4)) : 5;
    // The default sigma follows the size, so the default size of 5 gives about 1.67.
    const double sigma = GetStackTop(L) >= 5 ? CheckNumber(L, 5) : size / 3.0;
    if (size < 1) return ERR_WRONGUSAGE;
    if (!id.pointer) {
        if (id == sourceId) return ERR_WRONGUSAGE;
        if (vcErrorCode err = DeleteBrush(L, id, 0)) return err;
    }
    vcBrush* source = nullptr;
    if (vcErrorCode err = FindBrushById(L, sourceId, &source, 0)) return err;
    // Added up in 64 bits, because a large size would overflow 32 bits before the limit could be
    // tested. A source 100 wide with size 5 gives 110.
    const int64_t width = int64_t(source->width) + 2 * int64_t(size);
    const int64_t height = int64_t(source->height) + 2 * int64_t(size);
    if (width > INT32_MAX || height > INT32_MAX) return ERR_BITMAP;
    vcBitMap* bitmap = AllocColorBitMap(int32_t(width), int32_t(height), 0, nullptr);
    if (!bitmap) return ERR_BITMAP;
    RectFillBitMap(bitmap, 0, 0, int32_t(width), int32_t(height), colour & 0xFFFFFF);
    vcBitMap* alpha = nullptr;
    // A border around a source with neither mask nor alpha is a plain filled rectangle, so no
    // alpha channel is made. A shadow gets one in every case.
    if (!border || source->mask || source->alpha) {
        // The top byte of the colour is a transparency and is turned into an opacity: 0x00 gives
        // 255, 0x40 gives 191.
        alpha = RenderShadow(source->alpha, source->mask, 0, 0, source->width, source->height,
                             255 - int32_t(colour >> 24), border, size >= 4, double(size), sigma);
        if (!alpha) {
            FreeColorBitMap(bitmap);
            return ERR_MEM;
        }
    }
    return AddMadeBrush(L, &id, int32_t(width), int32_t(height), bitmap, nullptr, alpha, NOTRANSPARENCY);
}

}  // namespace

int CmdCreateBorderBrush(vcState* L) { return MakeShadowBrush(L, 1); }

int CmdCreateShadowBrush(vcState* L) { return MakeShadowBrush(L, 0); }

// Without options the whole monitor of the current display is taken; its rectangle supplies the
// starting values that the options replace.
int CmdGrabDesktop(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcObjectId id = CheckNewObjectId(L, 1);
    if (!id.pointer)
        if (vcErrorCode err = DeleteBrush(L, id, 0)) return err;
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    int32_t mx = 0, my = 0, mw = 0, mh = 0;
    if (vcErrorCode err = GetMonitorGeometry(d, &mx, &my, &mw, &mh)) return err;
    int32_t x = mx, y = my, w = mw, h = mh;
    if (GetStackTop(L) >= 2) {
        CheckTable(L, 2);
        GetTableFieldInt(L, 2, "x", &x, nullptr);
        GetTableFieldInt(L, 2, "y", &y, nullptr);
        GetTableFieldInt(L, 2, "width", &w, nullptr);
        GetTableFieldInt(L, 2, "height", &h, nullptr);
        if (x < 0 || y < 0) return ERR_WRONGUSAGE;
    }
    // Cut at the monitor's edges.
    const int64_t right = int64_t(mx) + mw, bottom = int64_t(my) + mh;
    // The sums are made in 64 bits so that a huge width cannot wrap. On a monitor from 0 to 1920,
    // x 1800 with width 400 is cut to 120, and x 2000 ends up with a negative width that the test
    // below refuses.
    if (int64_t(x) + w > right) w = int32_t(right - x);
    if (int64_t(y) + h > bottom) h = int32_t(bottom - y);
    if (w < 1 || h < 1) return ERR_WRONGUSAGE;
    vcBitMap* bitmap = nullptr;
    if (vcErrorCode err = GrabScreenRect(d, x, y, w, h, &bitmap)) return err;
    return AddMadeBrush(L, &id, w, h, bitmap, nullptr, nullptr, NOTRANSPARENCY);
}

vcErrorCode SetBrushFromPixels(vcState* L, vcObjectId* id, int32_t width, int32_t height,
                               const vcBrushPixels* pixels) {
    if (!id->pointer)
        if (vcErrorCode err = DeleteBrush(L, *id, 0)) return err;
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    const uint32_t key = (pixels->flags & BRUSHPIXELS_KEY) ? pixels->keyColor : NOTRANSPARENCY;
    // With pixels, the colour bitmap and mask come from them, and an alpha channel is added if its
    // flag is set. Without pixels, only a colour bitmap is allocated and the alpha flag has no
    // effect.
    if (pixels->argb) {
        // A row length of zero or less means that the rows are packed without padding.
        const int32_t rowLength = pixels->rowLength > 0 ? pixels->rowLength : width;
        if (vcErrorCode err = CreateBitMapsFromARGB(pixels->argb, key, width, height, rowLength, 0, 0, nullptr,
                                                    &bitmap, &mask, nullptr))
            return err;
        if (pixels->flags & BRUSHPIXELS_ALPHA) {
            if (!(alpha = BuildAlphaFromPixels(pixels->argb, width, height, rowLength))) {
                FreePlanes(bitmap, mask, nullptr);
                return ERR_ALLOCALPHA;
            }
        }
    } else if (!(bitmap = AllocColorBitMap(width, height, 0, nullptr))) {
        return ERR_BITMAP;
    }
    vcImageSource* source = nullptr;
    if (pixels->flags & BRUSHPIXELS_VECTOR) {
        // The last three pointers are cast to functions unchecked, so they must be in the order
        // get-image, free-image, transform and have exactly these signatures.
        source = CreatePluginImageSource(pixels->source[0], reinterpret_cast<vcGetImageFn>(pixels->source[1]),
                                         reinterpret_cast<vcFreeImageFn>(pixels->source[2]),
                                         reinterpret_cast<vcTransformImageFn>(pixels->source[3]), nullptr, width,
                                         height, 0);
        if (!source) {
            FreePlanes(bitmap, mask, alpha);
            return ERR_MEM;
        }
    }
    vcBrush* b = nullptr;
    if (vcErrorCode err = AddBrush(id, source ? BRUSHKIND_VECTOR : BRUSHKIND_BITMAP, width, height, width, 0, source,
                                   bitmap, key, mask, alpha, nullptr, &b)) {
        // AddBrush takes nothing over when it fails, so the planes and the image source are both
        // released here.
        FreePlanes(bitmap, mask, alpha);
        if (source) ReleaseImageSource(source);
        return err;
    }
    *id = GetObjectHeaderId(b);
    return 0;
}
