/*
 * Builds and decodes display descriptors and passes them on to the preload list or to script
 * tables. A descriptor gets its defaults first; ReadDisplayDesc then overwrites just the fields
 * that the version of the input carries, calling the region, gradient and backfill readers where
 * their data lies. The read order is the format, so a field must be consumed even when its value
 * is dropped. An error stops the reading at once and leaves the record partly filled.
 */
#include "core/applet/display_decls.h"

#include <cstring>

#include "core/applet/applet_decls.h"
#include "core/applet/applet_input.h"
#include "core/runtime/memory.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"

void InitDisplayDesc(vcDisplayDesc* desc) {
    // Must come first: InitGradientOptions leaves the gradient's colours and stop array alone, so
    // their zeros come from here.
    std::memset(desc, 0, sizeof *desc);
    CopyStringBounded(desc->title, sizeof desc->title, "Vellacort");
    desc->x = VC_CENTER;
    desc->y = VC_CENTER;
    desc->width = 640;
    desc->height = 480;
    desc->scaleFactor = 1.0;
    desc->fillStyle = 1;
    desc->menu = -1;
    InitGradientOptions(&desc->gradient, 0);
    InitScreenSettings(&desc->screen);
}

void PresetFirstDisplayOverrides(vcScreenSettings* settings) {
    std::memset(settings, 0, sizeof *settings);
    settings->mode = 0;
    settings->screenWidth = settings->screenHeight = settings->screenDepth = -1;
    settings->desktop = -1;
    // A kind read from the stream is one byte, 0 to 255, so this value cannot be mistaken for a
    // stored one.
    settings->backfill.kind = 0xFFFFFFFFu;
}

// The kind byte decides how much follows: 4 bytes for kinds 1 and 3, 8 for kind 2, and 20 for kind
// 4, plus one byte from 3.2 and another from 6.0. For other kinds nothing more is read.
vcErrorCode ReadBackfillOptions(vcAppletInput* in, vcBackfillOptions* options) {
    uint8_t kind;
    if (vcErrorCode err = InputByte(in, &kind)) return err;
    options->kind = kind;
    uint32_t v;
    switch (kind) {
    case 1:
        return InputBE32(in, &options->startColor);
    case 2:
        if (vcErrorCode err = InputBE32(in, &options->startColor)) return err;
        return InputBE32(in, &options->endColor);
    case 3:
        if (vcErrorCode err = InputBE32(in, &v)) return err;
        options->brush = static_cast<int32_t>(v);
        return 0;
    case 4: {
        int32_t* words[] = {&options->brush, &options->pictureX, &options->pictureY};
        for (int32_t* w : words) {
            if (vcErrorCode err = InputBE32(in, &v)) return err;
            *w = static_cast<int32_t>(v);
        }
        if (vcErrorCode err = InputBE32(in, &options->startColor)) return err;
        if (vcErrorCode err = InputBE32(in, &options->endColor)) return err;
        uint8_t b;
        if (InputAtLeast(in, 3, 2)) {
            if (vcErrorCode err = InputByte(in, &b)) return err;
            options->scalePicture = b;
        }
        if (InputAtLeast(in, 6, 0)) {
            if (vcErrorCode err = InputByte(in, &b)) return err;
            options->smoothScale = b;
        }
        // No file name is read for this kind, so one left in the record is cleared.
        options->brushFile[0] = 0;
        return 0;
    }
    default:
        return 0;
    }
}

vcErrorCode ReadGradient(vcAppletInput* in, vcGradient* gradient) {
    uint8_t style, count;
    if (vcErrorCode err = InputByte(in, &style)) return err;
    gradient->style = style;
    double* values[] = {&gradient->centerX, &gradient->centerY, &gradient->balance, &gradient->border};
    for (double* d : values) {
        uint32_t v;
        // Unsigned millionths: 500000 becomes 0.5.
        if (vcErrorCode err = InputBE32(in, &v)) return err;
        *d = v / 1000000.0;
    }
    if (vcErrorCode err = InputByte(in, &count)) return err;
    // The count byte can say up to 255 while the array holds 64. The surplus is skipped, not
    // refused: with 70 stops, 64 are kept and 6 * 8 = 48 bytes passed over, which puts the cursor
    // on the next field.
    uint32_t keep = count < GRADIENT_MAX_STOPS ? count : GRADIENT_MAX_STOPS;
    for (uint32_t i = 0; i < keep; ++i) {
        uint32_t position;
        if (vcErrorCode err = InputBE32(in, &gradient->stops[i].color)) return err;
        if (vcErrorCode err = InputBE32(in, &position)) return err;
        gradient->stops[i].position = position / 1000000.0;
    }
    // Set after the loop, so a read that fails midway leaves the earlier count in place.
    gradient->stopCount = keep;
    return InputSkip(in, static_cast<int64_t>(count - keep) * 8);
}

namespace {

vcErrorCode ReadInt(vcAppletInput* in, int32_t* value) {
    uint32_t v;
    if (vcErrorCode err = InputBE32(in, &v)) return err;
    *value = static_cast<int32_t>(v);
    return 0;
}

vcErrorCode ReadRegions(vcAppletInput* in, vcRegion* regions, int32_t* count) {
    uint32_t stored;
    if (vcErrorCode err = InputBE32(in, &stored)) return err;
    uint32_t keep = stored < DISPLAYDESC_MAX_REGIONS ? stored : DISPLAYDESC_MAX_REGIONS;
    for (uint32_t i = 0; i < keep; ++i) {
        int32_t* words[] = {&regions[i].type, &regions[i].x, &regions[i].y, &regions[i].width, &regions[i].height};
        for (int32_t* w : words) {
            if (vcErrorCode err = ReadInt(in, w)) return err;
        }
    }
    *count = static_cast<int32_t>(keep);
    // A region is five 4-byte words, so 100 stored regions skip 36 * 20 = 720 bytes. The product
    // is taken in 64 bits because a large 32-bit count times 20 would overflow.
    return InputSkip(in, static_cast<int64_t>(stored - keep) * 20);
}

}  // namespace

vcErrorCode ReadDisplayDesc(vcAppletInput* in, vcDisplayDesc* desc) {
    int32_t* head[] = {&desc->bgpic, &desc->x, &desc->y, &desc->width, &desc->height};
    for (int32_t* w : head) {
        if (vcErrorCode err = ReadInt(in, w)) return err;
    }
    if (vcErrorCode err = InputBE32(in, &desc->color)) return err;
    // The stored gradient has no start colour of its own, so it takes the display's colour.
    desc->gradient.startColor = desc->color;
    uint32_t unused;
    if (vcErrorCode err = InputBE32(in, &desc->flags)) return err;
    // Read only to move the cursor on; without it the scale sizes would come from the wrong bytes.
    if (vcErrorCode err = InputBE32(in, &unused)) return err;
    if (vcErrorCode err = ReadInt(in, &desc->scaleWidth)) return err;
    if (vcErrorCode err = ReadInt(in, &desc->scaleHeight)) return err;
    if (vcErrorCode err = ReadRegions(in, desc->dragRegions, &desc->dragRegionCount)) return err;
    if (vcErrorCode err = ReadRegions(in, desc->sizeRegions, &desc->sizeRegionCount)) return err;
    // A title that the data cuts short is a read error, as for name blocks.
    vcErrorCode err = InputShortString(in, desc->title, sizeof desc->title);
    // Only the title's error is mapped like this; the later strings return theirs unchanged.
    if (err) return err == ERR_UNEXPECTEDEOF ? ERR_READ : err;

    uint8_t b;
    uint16_t h;
    // For an older input the fields of a skipped block keep the values they had before the call.
    if (InputAtLeast(in, 4, 7)) {
        if ((err = InputByte(in, &b))) return err;
        desc->fillStyle = b;
        if ((err = InputBE32(in, &desc->gradient.endColor))) return err;
        if ((err = InputBE16(in, &h))) return err;
        // The cast restores the sign: 0xFFA6 becomes -90.
        desc->gradient.angle = static_cast<int16_t>(h);
        int32_t* texture[] = {&desc->textureBrush, &desc->textureX, &desc->textureY};
        for (int32_t* w : texture) {
            if ((err = ReadInt(in, w))) return err;
        }
    }
    if (InputAtLeast(in, 5, 0)) {
        if ((err = ReadGradient(in, &desc->gradient))) return err;
    }
    // The 5.2 branch below covers just the first fields of this block: the text and, from 5.3, the
    // orientation. The branches exclude each other, so a 6.0 input does not read those fields
    // twice.
    if (InputAtLeast(in, 6, 0)) {
        if ((err = InputShortString(in, desc->reservedText1, sizeof desc->reservedText1))) return err;
        if ((err = InputByte(in, &b))) return err;
        desc->orientation = b;
        if ((err = InputByte(in, &b))) return err;
        desc->monitor = b;
        uint8_t menuFlag;
        uint32_t menuId;
        if ((err = InputByte(in, &menuFlag))) return err;
        if ((err = InputBE32(in, &menuId))) return err;
        // The id is in the stream even when the flag is 0, so both are read before the choice is
        // made.
        desc->menu = menuFlag ? static_cast<int32_t>(menuId) : -1;
        if ((err = InputByte(in, &b))) return err;
        desc->screen.mode = b;
        if ((err = InputByte(in, &b))) return err;
        desc->screen.desktop = b;
        if ((err = InputBE16(in, &h))) return err;
        desc->screen.screenWidth = h;
        if ((err = InputBE16(in, &h))) return err;
        desc->screen.screenHeight = h;
        if ((err = InputByte(in, &b))) return err;
        desc->screen.screenDepth = b;
        if ((err = InputByte(in, &b))) return err;
        desc->screen.backfill.hideTitleBar = b;
        if ((err = ReadBackfillOptions(in, &desc->screen.backfill))) return err;
        if ((err = InputShortString(in, desc->xServer, sizeof desc->xServer))) return err;
        if ((err = InputShortString(in, desc->reservedText2, sizeof desc->reservedText2))) return err;
        if ((err = InputShortString(in, desc->reservedText3, sizeof desc->reservedText3))) return err;
    } else if (InputAtLeast(in, 5, 2)) {
        if ((err = InputShortString(in, desc->reservedText1, sizeof desc->reservedText1))) return err;
        if (InputAtLeast(in, 5, 3)) {
            if ((err = InputByte(in, &b))) return err;
            desc->orientation = b;
        }
    }
    if (InputAtLeast(in, 8, 0)) {
        uint32_t factor;
        if ((err = InputShortString(in, desc->reservedText4, sizeof desc->reservedText4))) return err;
        if ((err = InputBE32(in, &factor))) return err;
        // For example, 98304 gives 1.5.
        desc->scaleFactor = factor / 65536.0;  // unsigned 16.16 fixed point
        if ((err = InputBE32(in, &desc->flags2))) return err;
    }
    return 0;
}

vcErrorCode AddDisplayDeclaration(vcApplet* applet, const char* title) {
    auto* desc = static_cast<vcDisplayDesc*>(AllocHostMem(sizeof(vcDisplayDesc), 1));
    if (!desc) return ERR_MEM;
    InitDisplayDesc(desc);
    desc->flags |= DISPF_ACTIVE;
    // A null or empty title keeps the default one.
    if (title && *title) CopyStringBounded(desc->title, sizeof desc->title, title);
    vcPreloadEntry entry;
    // Clears the fields not set below, the name among them.
    std::memset(&entry, 0, sizeof entry);
    entry.type = DECL_DISPLAY;
    entry.id = 1;
    entry.argA = -1;
    entry.sub = desc;
    return AddPreloadEntry(applet, &entry);
}

// The list is built above the caller's table and then stored into it, which leaves the stack
// level. The count must not exceed the entries in the array, as it is not checked here.
void ConvertRegionList(vcState* L, const char* key, int count, const vcRegion* regions) {
    PushString(L, key);
    CreateTable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        const vcRegion& r = regions[i];
        CreateTable(L, 0, 3);
        const char* names[] = {"type", "x", "y", "width", "height"};
        const int32_t values[] = {r.type, r.x, r.y, r.width, r.height};
        for (int k = 0; k < 5; ++k) {
            PushString(L, names[k]);
            PushNumber(L, values[k]);
            // The name and value lie on top, so -3 is the region's own table.
            SetTableRaw(L, -3);
        }
        SetTableIndexRaw(L, -2, i);
    }
    // Here only the key and the finished list lie above the caller's table.
    SetTable(L, -3);
}
