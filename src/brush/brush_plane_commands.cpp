/*
 * Script commands that test, create, convert, invert, weaken and drop the one-bit mask and the
 * one-byte alpha channel of a brush. The commands that change a brush look it up through
 * FindBrushToChange, which refuses a brush the display is drawing into, and then work on its
 * planes in place. Mask and alpha stand in for each other: MakeMask and MakeAlpha build one from
 * the other and free the old plane, and DropPlanes removes both. New planes are allocated before
 * old ones are freed, so a failed allocation leaves the brush as it was.
 */
#include "brush/brush_plane_commands.h"

#include "brush/brush.h"
#include "brush/brush_process.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "media/codecs/image_source.h"
#include "pixel/kernels/plane_kernels.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/effects/copy_bitmap.h"
#include "surface/effects/effect_frame.h"

namespace {

// Compared with the script's second argument in CmdChangeBrushTransparency; other numbers are
// refused there.
enum : int32_t { TRANSPARENCY_NONE = -1, TRANSPARENCY_MASK = 28, TRANSPARENCY_ALPHA = 30 };

// Commands of one id argument: the frame, then the work on the brush.
template <typename Work>
int OnBrushById(vcState* L, uint32_t flags, Work work) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcBrush* b = nullptr;
    // The flags come from the caller because CmdRasterizeBrush must reach vector brushes and so
    // leaves out FIND_NOVECTOR.
    if (vcErrorCode err = FindBrushToChange(L, CheckObjectId(L, 1), &b, flags)) return err;
    return work(b);
}

// One bit per pixel, the leftmost pixel in the highest bit: x = 10 tests byte 1 with 0x80 >> 2 =
// 0x20. The loop stops at width, so padding bits, which InvertPlane flips too, do not count as
// visible pixels.
bool AnyMaskBit(const vcBitMap* mask, int32_t width, int32_t height) {
    const vcEffectPlane m = MaskPlane(mask);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = m.pixels + y * m.rowBytes;
        for (int64_t x = 0; x < width; ++x)
            if (row[x >> 3] & (0x80 >> (x & 7))) return true;
    }
    return false;
}

// One byte per pixel; a value of 1 is already enough to count as visible.
bool AnyAlpha(const vcBitMap* alpha, int32_t width, int32_t height) {
    const vcEffectPlane a = AlphaPlane(alpha);
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            if (a.pixels[y * a.rowBytes + x]) return true;
    return false;
}

// A mask showing the pixels whose alpha is 255 (all of them without an
// alpha channel) in place of the alpha channel.
vcErrorCode MakeMask(vcBrush* b) {
    // Allocated first, so that ERR_ALLOCMASK leaves the alpha channel in place.
    vcBitMap* mask = AllocMask(b->bitmap, b->width, b->height, 1, nullptr, 0);
    if (!mask) return ERR_ALLOCMASK;
    if (b->alpha) {
        const vcEffectPlane a = AlphaPlane(b->alpha), m = MaskPlane(mask);
        const vcPlaneMaskRect rect{0, 0, 0, 0, b->width, b->height};
        CombinePlaneIntoMask(a.pixels, m.pixels, a.rowBytes, m.rowBytes, 0, &rect);
        FreeAlphaChannel(b->alpha);
        b->alpha = nullptr;
    } else {
        FillMaskRect(mask, 0, 0, b->width, b->height, MASKVISIBLE);
    }
    b->mask = mask;
    return 0;
}

// An alpha channel of 255 where the mask shows (everywhere without one) in
// place of the mask.
vcErrorCode MakeAlpha(vcBrush* b) {
    vcBitMap* alpha = AllocAlphaChannel(b->width, b->height, 1, nullptr, 0);
    if (!alpha) return ERR_ALLOCALPHA;
    if (b->mask) {
        const vcEffectPlane m = MaskPlane(b->mask), a = AlphaPlane(alpha);
        const vcPlaneFillJob job{m.pixels, 0, 0, m.rowBytes, a.pixels, 0, 0, a.rowBytes, b->width, b->height, 255};
        FillPlane8Masked(&job);
        FreeMask(b->mask);
        b->mask = nullptr;
    } else {
        FillAlphaRect(alpha, 0, 0, b->width, b->height, 255);
    }
    b->alpha = alpha;
    return 0;
}

// Clears the pointers as well, since other commands read a null plane as "has none". The key
// colour is left alone; a caller that wants it reset must do so itself.
void DropPlanes(vcBrush* b) {
    if (b->mask) FreeMask(b->mask);
    if (b->alpha) FreeAlphaChannel(b->alpha);
    b->mask = b->alpha = nullptr;
}

// InvertMask and InvertAlphaChannel: every byte of every row, a mask's
// padding bits too.
int InvertPlane(vcState* L, bool mask) {
    return OnBrushById(L, FIND_MODIFY | FIND_NOVECTOR, [mask](vcBrush* b) {
        vcBitMap* plane = mask ? b->mask : b->alpha;
        // A missing plane is an error here, whereas the delete commands accept it and return 0.
        if (!plane) return ERR_WRONGUSAGE;
        const vcEffectPlane bytes = mask ? MaskPlane(plane) : AlphaPlane(plane);
        InvertPlane8(bytes.pixels, b->height, bytes.rowBytes);
        return vcErrorCode(0);
    });
}

}  // namespace

// Reads only, so it uses the plain lookup without the output test or modify flag. The mask decides
// before the alpha channel is looked at. A brush with neither plane counts as filled as soon as it
// has one row.
int CmdIsBrushEmpty(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushById(L, CheckObjectId(L, 1), &b, 0)) return err;
    bool empty = false;
    if (b->height < 1) empty = true;
    else if (b->mask) empty = !AnyMaskBit(b->mask, b->width, b->height);
    else if (b->alpha) empty = !AnyAlpha(b->alpha, b->width, b->height);
    PushNumber(L, empty ? 1 : 0);
    return 1;
}

int CmdReduceAlphaChannel(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t level = ToInt32Saturated(CheckPercentArg(L, 2, 255, 0, nullptr));
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    // Checked after the lookup, so a bad id is reported before a bad level or a missing alpha
    // channel.
    if (level < 0 || level > 255 || !b->alpha) return ERR_WRONGUSAGE;
    const vcEffectPlane a = AlphaPlane(b->alpha);
    // Source and destination are the same plane, so a second call works on the values the first
    // one left.
    ScalePlane8(a.pixels, a.pixels, level, a.rowBytes, b->height);
    return 0;
}

int CmdChangeBrushTransparency(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t type = ToInt32Saturated(CheckNumber(L, 2));
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    switch (type) {
    // Asking for the plane the brush already has changes nothing. Turning alpha into a mask and
    // back loses detail: a pixel of alpha 128 is hidden by the mask, and its 128 cannot be
    // recovered.
    case TRANSPARENCY_MASK: return b->mask ? 0 : MakeMask(b);
    case TRANSPARENCY_ALPHA: return b->alpha ? 0 : MakeAlpha(b);
    case TRANSPARENCY_NONE: DropPlanes(b); return 0;
    default: return ERR_WRONGUSAGE;
    }
}

int CmdInvertAlphaChannel(vcState* L) { return InvertPlane(L, false); }

int CmdInvertMask(vcState* L) { return InvertPlane(L, true); }

int CmdDeleteMask(vcState* L) {
    return OnBrushById(L, FIND_MODIFY | FIND_NOVECTOR, [](vcBrush* b) {
        if (b->mask) FreeMask(b->mask);
        b->mask = nullptr;
        // The key colour goes with the mask that was made from it, so both are reset together.
        b->keyColor = NOTRANSPARENCY;
        return vcErrorCode(0);
    });
}

int CmdDeleteAlphaChannel(vcState* L) {
    return OnBrushById(L, FIND_MODIFY | FIND_NOVECTOR, [](vcBrush* b) {
        if (b->alpha) FreeAlphaChannel(b->alpha);
        b->alpha = nullptr;
        return vcErrorCode(0);
    });
}

int CmdSetBrushTransparency(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double colour = CheckNumber(L, 2);
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    // Tested on the double, because the unsigned key made below cannot hold -1.
    if (colour == -1) {
        DropPlanes(b);
        b->keyColor = NOTRANSPARENCY;
        return 0;
    }
    const uint32_t key = ToUInt32Saturated(colour);
    // Built before DropPlanes, so a failure returns with the old planes and key colour intact.
    vcBitMap* mask = SetColorKeyMask(b->bitmap, b->width, b->height, key);
    if (!mask) return ERR_MEM;
    DropPlanes(b);
    b->mask = mask;
    b->keyColor = key;
    return 0;
}

int CmdRasterizeBrush(vcState* L) {
    return OnBrushById(L, FIND_MODIFY, [](vcBrush* b) {
        // Nothing needs drawing: the brush's bitmap and planes already hold the rendered picture.
        // From here on ScaleBrushImage resamples those pixels instead of drawing from a source.
        if (b->kind != BRUSHKIND_VECTOR) return ERR_WRONGUSAGE;
        b->kind = BRUSHKIND_BITMAP;
        if (b->source) ReleaseImageSource(b->source);
        b->source = nullptr;
        return vcErrorCode(0);
    });
}
