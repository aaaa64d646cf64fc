// Display declarations: the declared form of a display (the sub-record of a
// type-10 declaration), its defaults and its encoding in an applet.
#pragma once

#include <cstdint>

#include "core/applet/applet.h"
#include "core/applet/gradient.h"
#include "core/errors/error_codes.h"

struct vcAppletInput;
struct vcState;

constexpr int DISPLAYDESC_MAX_REGIONS = 64;

struct vcRegion {
    int32_t type;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Flag bits of a display declaration beyond those in applet.h.
enum : uint32_t {
    DISPF_BGPIC = 0x200,
    DISPF_ACTIVE = 0x400,
    DISPF_HIDDEN = 0x800,
};

struct vcDisplayDesc {
    char title[256];
    uint32_t flags;
    uint32_t flags2;
    int32_t bgpic;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t color;
    double scaleFactor;
    int32_t scaleWidth;
    int32_t scaleHeight;
    int32_t restoreWidth;
    int32_t restoreHeight;
    vcRegion dragRegions[DISPLAYDESC_MAX_REGIONS];
    vcRegion sizeRegions[DISPLAYDESC_MAX_REGIONS];
    int32_t dragRegionCount;
    int32_t sizeRegionCount;
    uint32_t fillStyle;
    vcGradient gradient;
    int32_t textureBrush;
    int32_t textureX;
    int32_t textureY;
    char reservedText1[64];
    uint32_t orientation;
    uint32_t monitor;
    int32_t menu;  // menu id, -1 none
    vcScreenSettings screen;
    char xServer[256];
    char reservedText2[64];
    char reservedText3[256];
    char reservedText4[256];
};

// Title "Vellacort", centred, 640x480, fill style 1, menu -1, default
// gradient and screen settings, everything else 0.
void InitDisplayDesc(vcDisplayDesc* desc);
// Presets the applet's header-level screen settings to "not given": mode 0;
// sizes, depth, desktop and backfill kind -1; other backfill fields 0.
void PresetFirstDisplayOverrides(vcScreenSettings* settings);

// Reads backfill options for the version of the input; fields the kind does
// not carry keep their values.
vcErrorCode ReadBackfillOptions(vcAppletInput* in, vcBackfillOptions* options);
// Reads a stored gradient (from 5.0): centre, balance, border and stop
// positions in millionths; more than 64 stops are refused.
vcErrorCode ReadGradient(vcAppletInput* in, vcGradient* gradient);
// Reads a display descriptor into a record set up with InitDisplayDesc.
// A short title gives ERR_READ; regions beyond 64 per list are skipped.
vcErrorCode ReadDisplayDesc(vcAppletInput* in, vcDisplayDesc* desc);

// Appends an active display-1 declaration (type 10, id 1, no name) with the
// default descriptor and the title when given and not empty. 0 or ERR_MEM.
vcErrorCode AddDisplayDeclaration(vcApplet* applet, const char* title);

// Sets field `key` of the table on the stack top to a list (from 0) of
// region tables {type, x, y, width, height}.
void ConvertRegionList(vcState* L, const char* key, int count, const vcRegion* regions);
