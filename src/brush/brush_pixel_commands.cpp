/*
 * Reads and changes the pixels of a brush, on its own bitmaps, and hands them to a script table or
 * a picture file. Commands find the brush by id, with FindBrushToChange when they write. Single
 * pixels go through the bitmap functions, while filling and replacing lock the bitmap and run a
 * kernel for its pixel size, with the colours first converted to the bitmap's pixel format.
 * Transparency comes from a one-bit mask or an eight-bit alpha channel, and a brush may have
 * neither.
 */
#include "brush/brush_pixel_commands.h"

#include <vector>

#include "brush/brush.h"
#include "brush/brush_process.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/graphics/image_save.h"
#include "pixel/kernels/effect_kernels.h"
#include "pixel/kernels/flood_fill.h"
#include "pixel/kernels/pixel_convert.h"
#include "scene/special_coords.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "surface/color_convert.h"
#include "surface/effects/effect_frame.h"

namespace {

// A pixel position argument pair, position constants resolved inside the brush.
void CheckPosition(vcState* L, int index, const vcBrush* b, int32_t* x, int32_t* y) {
    *x = ResolveSpecialX(ToInt32Saturated(CheckNumber(L, index)), 1, b->width, 0);
    *y = ResolveSpecialY(ToInt32Saturated(CheckNumber(L, index + 1)), 1, b->height, 0);
}

// Position constants must be resolved first: this tests real pixel coordinates, with the width and
// height themselves already outside.
bool Inside(const vcBrush* b, int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < b->width && y < b->height; }

uint32_t ColourArg(double v) { return ToUInt32Saturated(v); }

// Pixel words of the colours as the kernels compare them: alpha left out.
uint32_t PixelWord(uint32_t colour, vcPixelFormat format) { return ColorToPixelWord(colour & 0xFFFFFF, format, 0); }

}  // namespace

// Two values are pushed in every successful case, so scripts can rely on the count.
int CmdReadBrushPixel(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushById(L, CheckObjectId(L, 1), &b, 0)) return err;
    int32_t x = 0, y = 0;
    CheckPosition(L, 2, b, &x, &y);
    if (!Inside(b, x, y) || !b->bitmap) {
        // 0xFFFFFFFF cannot be mistaken for a colour, which has only 24 bits. It is pushed as a
        // positive number, not as -1.
        PushNumber(L, 4294967295.0);
        PushNumber(L, -1);
        return 2;
    }
    PushNumber(L, double(ReadMaskOrPixel(b->bitmap, x, y, 0)));
    const vcEffectPlane alpha = AlphaPlane(b->alpha);
    // A mask is asked first, then the alpha channel. With neither, the second value is -1, as for
    // a position outside the brush.
    if (b->mask) PushNumber(L, double(ReadMaskOrPixel(b->mask, x, y, 1)));
    else if (alpha.pixels) PushNumber(L, double(alpha.pixels[int64_t(y) * alpha.rowBytes + x]));
    else PushNumber(L, -1);
    return 2;
}

int CmdWriteBrushPixel(vcState* L) {
    CheckArgCount(L, 4, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    // The position is kept as plain numbers until the brush is found, because the position
    // constants need its width and height.
    const double xArg = CheckNumber(L, 2), yArg = CheckNumber(L, 3);
    const uint32_t colour = ColourArg(CheckNumber(L, 4));
    const int32_t alpha = OptInteger(L, 5, -1);
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    const int32_t x = ResolveSpecialX(ToInt32Saturated(xArg), 1, b->width, 0);
    const int32_t y = ResolveSpecialY(ToInt32Saturated(yArg), 1, b->height, 0);
    // Writing outside the brush is ignored without an error, unlike in CmdFloodFill.
    if (!Inside(b, x, y)) return 0;
    WritePixelBitMap(b->bitmap, x, y, colour & 0xFFFFFF, 0);
    // -1, also the default, changes the colour and leaves the transparency as it was.
    if (alpha == -1) return 0;
    if (b->mask) {
        // A mask knows only two states, so any value but 0 makes the pixel visible: 1 has the same
        // effect as 255.
        WritePixelBitMap(b->mask, x, y, alpha == 0 ? MASKINVISIBLE : MASKVISIBLE, 1);
    } else if (b->alpha) {
        const vcEffectPlane a = AlphaPlane(b->alpha);
        a.pixels[int64_t(y) * a.rowBytes + x] = uint8_t(alpha);
    }
    return 0;
}

int CmdBrushToRGBArray(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const int32_t invert = OptInteger(L, 2, 0);
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushById(L, id, &b, 0)) return err;
    NewTable(L);
    // The copy is packed, brush width by brush height, so one running index serves both the buffer
    // and the table.
    uint32_t* argb = b->bitmap ? ReadBitMapARGBRect(b->bitmap, 0, 0, b->width, b->height, 0) : nullptr;
    if (!argb) return ERR_LOCKBMAP;
    const vcEffectPlane mask = MaskPlane(b->mask), alpha = AlphaPlane(b->alpha);
    int64_t index = 0;
    for (int64_t y = 0; y < b->height; ++y)
        for (int64_t x = 0; x < b->width; ++x, ++index) {
            // Pixels are opaque unless a plane says otherwise. Mask bits become 255 or 0, so both
            // plane kinds give the same range and inverting works alike for them.
            uint32_t a = 255;
            if (alpha.pixels) a = alpha.pixels[y * alpha.rowBytes + x];
            else if (mask.pixels) a = (mask.pixels[y * mask.rowBytes + (x >> 3)] & (0x80 >> (x & 7))) ? 255 : 0;
            if (invert) a = 255 - a;
            // The word is unsigned before it becomes a number, so opaque white is 4294967295.
            // CmdRGBArrayToBrush accepts this form.
            PushNumber(L, double(a << 24 | (argb[index] & 0xFFFFFF)));
            SetTableIndexRaw(L, -2, int(index));
        }
    FreeHostMem(argb);
    return 1;
}

int CmdFloodFill(vcState* L) {
    // Three arguments pass the count check; the colours are then missing.
    CheckArgCount(L, 3, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double xArg = CheckNumber(L, 2), yArg = CheckNumber(L, 3);
    const uint32_t border = ColourArg(CheckNumber(L, 4)), fill = ColourArg(CheckNumber(L, 5));
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    const int32_t x = ResolveSpecialX(ToInt32Saturated(xArg), 1, b->width, 0);
    const int32_t y = ResolveSpecialY(ToInt32Saturated(yArg), 1, b->height, 0);
    // Both range errors are told apart, and the test must come before the kernel, which gets x and
    // y as its starting pixel.
    if (x < 0 || y < 0) return ERR_NEGCOORDS;
    if (x >= b->width || y >= b->height) return ERR_COORDSRANGE;
    vcEffectLock lock(b->bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcPixelFormat format = lock->format;
    // The border and fill colours are given in the bitmap's own format, since the kernel compares
    // and writes raw pixel words.
    vcFloodFillJob job{lock->pixels, b->width, b->height, lock->rowLength, PixelWord(border, format),
                       PixelWord(fill, format), 0, 0};
    int result = 0;
    // Only one of the two kernels runs, by pixel size. The 32-bit one also takes a channel mask,
    // so that bits outside the colour channels can be left out of the comparison.
    RunKernelForPixelSize(
        *lock.Get(), [&] { result = FloodFill16(&job, x, y); },
        [&] { result = FloodFill32(&job, x, y, ColorChannelMask32(format)); });
    return result;
}

int CmdReplaceColors(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    CheckTable(L, 2);
    // Pairs up to an old colour of -1 or the first absent one: an absent
    // entry would otherwise read as 0 and the walk never end.
    std::vector<uint32_t> colours;
    // Each step reads one old and one new colour, starting at index 0. The table {[0] = 0xFF0000,
    // [1] = 0x00FF00, [2] = -1} gives one pair and stops at index 2.
    for (int i = 0;; i += 2) {
        GetTableIndexRaw(L, 2, i);
        if (GetValueType(L, -1) == VMT_NIL) break;
        const double from = CheckNumberField(L, -1, "colortable");
        SetStackTop(L, -2);
        // Tested on the number itself, before ColourArg turns it into an unsigned colour.
        if (from == -1) break;
        GetTableIndexRaw(L, 2, i + 1);
        const double to = CheckNumberField(L, -1, "colortable");
        SetStackTop(L, -2);
        colours.push_back(ColourArg(from));
        colours.push_back(ColourArg(to));
    }
    // Leaving the loop at an absent entry keeps a nil on the stack, so the stack is cut back to
    // the two arguments.
    SetStackTop(L, 2);
    if (colours.empty()) return 0;
    vcBrush* b = nullptr;
    if (vcErrorCode err = FindBrushToChange(L, id, &b)) return err;
    vcEffectLock lock(b->bitmap, 0);
    if (!lock.Locked()) return ERR_LOCKBMAP;
    const vcPixelFormat format = lock->format;
    // One word more than the colours, for the end mark. Two pairs need 4 + 1 = 5 words, or 20
    // bytes.
    auto* pairs = static_cast<uint32_t*>(AllocHostMem((colours.size() + 1) * sizeof(uint32_t), 0));
    if (!pairs) return ERR_MEM;
    for (size_t i = 0; i < colours.size(); ++i) pairs[i] = PixelWord(colours[i], format);
    // The kernels are given no count, so this mark is what ends the list.
    pairs[colours.size()] = 0xFFFFFFFF;
    RunKernelForPixelSize(
        *lock.Get(), [&] { ReplaceColors16(b->width, b->height, pairs, lock->pixels, lock->rowLength); },
        [&] {
            ReplaceColors32(b->width, b->height, pairs, lock->pixels, lock->rowLength, ColorChannelMask32(format));
        });
    FreeHostMem(pairs);
    return 0;
}

int CmdSaveBrush(vcState* L) {
    CheckArgCount(L, 2, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const char* file = CheckLString(L, 2, nullptr);
    const int32_t key = ToInt32Saturated(OptNumber(L, 3, 0));
    const int32_t format = OptInteger(L, 4, IMAGEKIND_BMP);
    // These are the values used when the options do not set them, so they have to be in place
    // before ReadImageSaveOptions runs.
    int32_t quality = 90, colors = 256, dither = 0;
    ReadImageSaveOptions(L, 5, &quality, &colors, &dither);
    vcBrush* b = nullptr;
    // Unlike the other commands here, this one passes FIND_HARDWARE, as hardware brushes can be
    // saved too.
    if (vcErrorCode err = FindBrushById(L, id, &b, FIND_HARDWARE)) return err;
    if (!b->bitmap) return ERR_LOCKBMAP;
    // A hardware brush's video bitmap is read back as the adapter keeps it.
    return SaveBitMapRegion(format, b->bitmap, b->width, b->height, file, b->mask, key, b->alpha, quality, colors,
                            dither, b->hardware ? 1 : 0);
}
