/*
 * Implements small script commands that read their arguments from the VM stack, push their results
 * and return how many they pushed. Colours travel as plain numbers with red in bits 16 to 23,
 * green in 8 to 15 and blue in 0 to 7. Most commands only compute; the exceptions read or set the
 * frame-rate limit in the present state, read the palette of the current target, ask for the
 * default pixel format or probe a file.
 */
#include "display/graphics/color_commands.h"

#include <algorithm>
#include <cstdlib>

#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/graphics/graphics_library.h"
#include "display/graphics/image_save.h"
#include "display/present/present.h"
#include "media/codecs/image_source.h"
#include "scene/bgpic.h"
#include "surface/color_convert.h"
#include "surface/soft_bitmap.h"

namespace {

// 12-bit colours 0xRGB; each hex digit is doubled to give 0xRRGGBB.
constexpr uint16_t kRandomColors[RANDOM_COLOR_COUNT] = {
    0xCCC, 0x000, 0xFFF, 0x888, 0xA20, 0xD50, 0xEB0, 0x080, 0x6B0, 0x170, 0x5BC, 0x367, 0x07B, 0x048, 0xE88, 0xB55,
    0xE72, 0xC64, 0x820, 0xFB7, 0x90F, 0x60C, 0xB70, 0x950, 0xFA5, 0xD84, 0x9B9, 0x686, 0x4A7, 0x175, 0x333, 0xEEE,
    0x666, 0x000, 0x777, 0x240, 0x620, 0x510, 0x750, 0x540, 0x350, 0x030, 0x256, 0x133, 0x035, 0x024, 0x744, 0x522,
    0x731, 0x632, 0x410, 0x753, 0x407, 0x306, 0x530, 0x420, 0x752, 0x642, 0x454, 0x343, 0x253, 0x032, 0x111, 0x777,
    0xFF0, 0xEE0, 0xDD0, 0xCC0, 0xBB0, 0xAA0, 0x990, 0x880, 0x770, 0x660, 0x550, 0x440, 0x330, 0x220, 0x110, 0xF00,
    0xE00, 0xD00, 0xC00, 0xB00, 0xA00, 0x900, 0x800, 0x700, 0x600, 0x500, 0x400, 0x300, 0x200, 0x0F0, 0x0E0, 0x0D0,
    0x0C0, 0x0B0, 0x0A0, 0x090, 0x080, 0x070, 0x060, 0x050, 0x040, 0x030, 0x020, 0x010, 0x00F, 0x00E, 0x00D, 0x00C,
    0x00B, 0x00A, 0x009, 0x008, 0x007, 0x006, 0x005, 0x004, 0x003, 0x002, 0x0FF, 0x0EE, 0x0DD, 0x0CC, 0x0BB, 0x0AA,
    0x099, 0x088, 0x077, 0x066, 0x055, 0x044, 0x033, 0x022, 0x011, 0xF0F, 0xE0E, 0xD0D, 0xC0C, 0xB0B, 0xA0A, 0x909,
    0x808, 0x707, 0x606, 0x505, 0x404, 0x303, 0x202, 0x101, 0xFFF, 0xFFE, 0xFFD, 0xFFC, 0xFFB, 0xFFA, 0xFF9, 0xFF8,
    0xFF7, 0xFF6, 0xFF5, 0xFF4, 0xFF3, 0xFF2, 0xFF1, 0xFF0, 0xFFF, 0xEEE, 0xDDD, 0xCCC, 0xBBB, 0xAAA, 0x999, 0x888,
    0x777, 0x666, 0x555, 0x444, 0x333, 0x222, 0x111, 0xF77, 0xF87, 0xFA7, 0xFB7, 0xFC7, 0xFD7, 0xFF7, 0xEF7, 0xDF7,
    0xBF7, 0xAF7, 0x9F7, 0x8F7, 0x7F8, 0x7F9, 0x7FA, 0x7FC, 0x7FD, 0x7FE, 0x7EF, 0x7DF, 0x7CF, 0x7BF, 0x79F, 0x78F,
    0x77F, 0x97F, 0xA7F, 0xB7F, 0xC7F, 0xE7F, 0xF7F, 0xF00, 0xF20, 0xF50, 0xF70, 0xFA0, 0xFC0, 0xFE0, 0xDF0, 0xBF0,
    0x8F0, 0x6F0, 0x3F0, 0x1F0, 0x0F1, 0x0F4, 0x0F6, 0x0F9, 0x0FB, 0x0FD, 0x0EF, 0x0BF, 0x09F, 0x07F, 0x04F, 0x02F,
    0x00F, 0x30F, 0x50F, 0x80F, 0xA0F, 0xC0F,
};

int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }

// Shared by Red, Green and Blue: shifts the wanted part down and masks off the rest. For 0x123456
// and a shift of 8 that is 0x1234, then 0x34. An alpha byte on top is ignored.
int PushColorPart(vcState* L, int shift) {
    CheckArgCount(L, 1, 1, 0, 0);
    PushNumber(L, (CheckInteger(L, 1) >> shift) & 0xFF);
    return 1;
}

}  // namespace

// Multiplying a digit by 0x11 doubles it: 0xD50 has the digits 13, 5 and 0 and becomes 0xDD5500.
// The index is not checked, so callers must stay within 0 to RANDOM_COLOR_COUNT - 1.
uint32_t GetRandomColorEntry(int index) {
    const uint32_t c = kRandomColors[index];
    const uint32_t r = (c >> 8) & 0xF, g = (c >> 4) & 0xF, b = c & 0xF;
    return (r * 0x11) << 16 | (g * 0x11) << 8 | b * 0x11;
}

int CmdRGB(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    // Parts are not masked: one above 255 spills into the next field.
    const uint32_t value = uint32_t(IntArg(L, 1)) << 16 | uint32_t(IntArg(L, 2)) << 8 | uint32_t(IntArg(L, 3));
    // Pushed as signed, so a red part large enough to reach bit 31 makes the result negative.
    PushNumber(L, int32_t(value));
    return 1;
}

int CmdARGB(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    // Kept unsigned, so a high alpha gives a large positive number: 255 with 0x123456 is
    // 4279383126. The alpha is or-ed in; a top byte already in the colour is merged, not replaced.
    PushNumber(L, uint32_t(IntArg(L, 1)) << 24 | CheckInteger(L, 2));
    return 1;
}

int CmdRed(vcState* L) { return PushColorPart(L, 16); }
int CmdGreen(vcState* L) { return PushColorPart(L, 8); }
int CmdBlue(vcState* L) { return PushColorPart(L, 0); }

int CmdMixRGB(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    const uint32_t color1 = CheckInteger(L, 1), color2 = CheckInteger(L, 2);
    // The ratio is a real number up to 255; its fraction is dropped when mixing, so 127.5 mixes as
    // 127.
    const double ratio = CheckPercentArg(L, 3, 255.0, 1, nullptr);
    // Below 0 is as far outside the mix as above 255.
    if (!(ratio >= 0.0 && ratio <= 255.0)) return ERR_WRONGUSAGE;
    PushNumber(L, MixColors(color1, color2, int32_t(ratio)));
    return 1;
}

int CmdGetRealColor(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    uint32_t color = CheckInteger(L, 1);
    const int32_t depth = GetPixelFormatDepth(GetDefaultPixelFormat());
    // Keeps the bits such a display can hold: five per part at depth 15, with a sixth for green at
    // depth 16. 0x123456 becomes 0x103050 or 0x103450. Other depths return the colour unchanged.
    if (depth == 15) color &= 0xF8F8F8;
    else if (depth == 16) color &= 0xF8FCF8;
    PushNumber(L, color);
    return 1;
}

int CmdGetRandomColor(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // drand48 gives values from 0 up to but not including 1, so the product stays below the count;
    // the minimum guards the table's end anyway.
    const int index = std::min(int(drand48() * RANDOM_COLOR_COUNT), RANDOM_COLOR_COUNT - 1);
    PushNumber(L, GetRandomColorEntry(index));
    return 1;
}

int CmdGetPen(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    // Out-of-range pens are no error: 300 reads entry 255 and -1 reads entry 0.
    const int32_t index = std::clamp(IntArg(L, 1), 0, 255);
    const vcBGPic* target = GetBGPicState()->currentTarget;
    PushNumber(L, target && target->palette ? target->palette[index] : 0xFFFFFFFFu);
    return 1;
}

int CmdIntersection(vcState* L) {
    CheckArgCount(L, 8, 8, 0, 0);
    // 64 bits, because the sum of a 32-bit position and width can overflow 32 bits.
    int64_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = IntArg(L, i + 1);
    const int64_t x = std::max(v[0], v[4]), y = std::max(v[1], v[5]);
    // The nearer right edge minus the farther left edge: x 0 width 10 against x 5 width 10 gives
    // min(10, 15) - 5 = 5.
    int64_t w = std::min(v[0] + v[2], v[4] + v[6]) - x, h = std::min(v[1] + v[3], v[5] + v[7]) - y;
    int64_t out[4] = {x, y, w, h};
    // Touching edges do not overlap.
    if (w <= 0 || h <= 0) out[0] = out[1] = out[2] = out[3] = 0;
    for (int64_t o : out) PushNumber(L, double(o));
    return 4;
}

int CmdSetFPSLimit(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const int32_t fps = IntArg(L, 1);
    // Zero and negative values select the default limit; they do not switch limiting off.
    GetPresentState()->fpsLimit = fps > 0 ? fps : DEFAULT_FPS_LIMIT;
    return 0;
}

int CmdGetFPSLimit(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, GetPresentState()->fpsLimit);
    return 1;
}

int CmdDumpVideoTime(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    PushNumber(L, -1);
    return 1;
}

int CmdIsPicture(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* file = CheckLString(L, 1, nullptr);
    char loaders[256] = "";
    char adapters[256] = "";
    // The options table may be left out or be Nil; any other value has to pass CheckTable.
    if (GetStackTop(L) >= 2 && GetValueType(L, 2) != VMT_NIL) {
        CheckTable(L, 2);
        GetTableFieldString(L, 2, "loader", loaders, sizeof loaders, nullptr);
        GetTableFieldString(L, 2, "adapter", adapters, sizeof adapters, nullptr);
    }
    int32_t scalable = 0, width = 0, height = 0, alpha = 0, flag = 0;
    uint32_t kind = IMAGEKIND_UNKNOWN;
    const int found = ProbeImageFile(file, loaders[0] ? loaders : nullptr, 0, &scalable, &kind, &width, &height,
                                     &alpha, &flag);
    PushNumber(L, found ? 1 : 0);
    NewTable(L);
    // A failed probe reports the unknown kind whatever it left in kind, and the table is returned
    // in that case too.
    SetTableFieldInt(L, "format", found ? int32_t(kind) : int32_t(IMAGEKIND_UNKNOWN));
    SetTableFieldInt(L, "width", width);
    SetTableFieldInt(L, "height", height);
    SetTableFieldInt(L, "alpha", alpha ? 1 : 0);
    SetTableFieldInt(L, "vector", scalable ? 1 : 0);
    SetTableFieldInt(L, "transparency", flag ? 1 : 0);
    return 2;
}
