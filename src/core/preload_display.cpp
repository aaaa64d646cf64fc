// The options table of CreateDisplay for a declared display.
#include <cstdint>

#include "core/applet_decls.h"
#include "core/display_decls.h"
#include "core/preload.h"
#include "core/vm/api.h"
#include "libs/display_names.h"
#include "libs/gradient_fields.h"

namespace {

// The bit is unsigned because 0x80000000 does not fit a signed 32-bit integer.
struct FlagOption {
    uint32_t bit;
    const char* name;
};

// Options that are simply 1 when their bit is set; a flags value of 0x3 yields borderless and
// sizeable. Flags that depend on another condition as well, or store a different value, are
// handled one by one in PushDisplayOptions.
constexpr FlagOption kFlagOptions[] = {
    {0x1, "borderless"},         {0x2, "sizeable"},          {0x4, "fixed"},
    {0x20, "nohide"},            {0x8, "nomodeswitch"},      {0x10, "hidepointer"},
    {0x1000, "layers"},          {0x4000, "noclose"},        {0x8000, "keepproportions"},
    {0x10000, "fitscale"},       {0x40000, "keepscreenon"},  {0x80000, "hidefromtaskbar"},
    {0x100000, "hideoptionsmenu"}, {0x200000, "nohardwarescale"}, {0x1000000, "disableblanker"},
    {0x8000000, "rememberposition"}, {0x10000000, "maximized"}, {0x20000000, "traprmb"},
    {0x40000000, "noscaleengine"}, {0x80000000, "nativeunits"}, {0x20000, "noliveresize"},
    {0x400000, "alwaysontop"},   {0x800000, "singlemenu"},
};

// Expects the target table on top of the stack. With key and value pushed, the table sits at -3,
// and the store takes both off again, so calls can follow one another.
void SetNumber(vcState* L, const char* key, double value) {
    PushString(L, key);
    PushNumber(L, value);
    SetTableRaw(L, -3);
}

void SetText(vcState* L, const char* key, const char* value) {
    PushString(L, key);
    PushString(L, value);
    SetTableRaw(L, -3);
}

// Builds a nested table: the key and the new table stay on the stack while the fields are filled
// in, and the last store puts them into the options table beneath. With kind 0 the nested table
// holds only hidetitlebar.
void SetBackfillTable(vcState* L, const vcBackfillOptions& b) {
    PushString(L, "backfill");
    NewTable(L);
    SetNumber(L, "hidetitlebar", b.hideTitleBar);
    if (b.kind != 0) {
        SetText(L, "type", GetBackfillTypeName(b.kind));
        // The start colour is stored under two keys, so color and startcolor agree.
        SetNumber(L, "color", b.startColor);
        SetNumber(L, "startcolor", b.startColor);
        SetNumber(L, "endcolor", b.endColor);
        SetNumber(L, "x", b.pictureX);
        SetNumber(L, "y", b.pictureY);
        SetNumber(L, "brush", b.brush);
        SetNumber(L, "scalepicture", b.scalePicture);
        SetNumber(L, "smoothscale", b.smoothScale);
        if (b.brushFile[0]) SetText(L, "brushfile", b.brushFile);
        // A transparent colour given on the command line reaches the display.
        if (b.pictureTransparency != -1) SetNumber(L, "transparency", b.pictureTransparency);
    }
    SetTableRaw(L, -3);
}

}  // namespace

// Leaves exactly one new table on the stack for the caller. An entry without a display description
// gives an empty table. Values equal to a default, such as a scale factor of 1.0 or a scale width
// of 0, are mostly left out rather than written. The requireFlags bits add to or override what the
// display declares: 1 hides it, 2 forces the mode, 4 turns on smooth scaling.
void PushDisplayOptions(vcState* L, const vcPreloadEntry* e, bool bgpic1Declared, uint32_t requireFlags) {
    const auto* d = static_cast<const vcDisplayDesc*>(e->sub);
    NewTable(L);
    if (!d) return;
    SetText(L, "title", d->title);
    SetNumber(L, "x", d->x);
    SetNumber(L, "y", d->y);
    if (d->scaleFactor != 1.0) SetNumber(L, "scalefactor", d->scaleFactor);
    if (d->scaleWidth) SetNumber(L, "scalewidth", d->scaleWidth);
    if (d->scaleHeight) SetNumber(L, "scaleheight", d->scaleHeight);
    if (d->flags & DISPF_ACTIVE) SetNumber(L, "active", 1);
    // A background picture replaces size and fill, so those keys are written only when there is
    // none. An explicit picture number comes first; failing that, display 1 takes picture 1 if
    // that was declared.
    if (d->flags & DISPF_BGPIC) {
        SetNumber(L, "bgpic", d->bgpic);
    } else if (e->id == 1 && bgpic1Declared) {
        SetNumber(L, "bgpic", 1);
    } else {
        SetNumber(L, "width", d->width);
        SetNumber(L, "height", d->height);
        SetNumber(L, "fillstyle", d->fillStyle);
        // The fill style decides which keys go with it: 3 stores a brush and its offsets, 2 the
        // gradient fields, and other values a plain colour.
        if (d->fillStyle == 3) {
            SetNumber(L, "texturebrush", d->textureBrush);
            SetNumber(L, "texturex", d->textureX);
            SetNumber(L, "texturey", d->textureY);
        } else if (d->fillStyle == 2) {
            SetGradientFields(L, "gradient", &d->gradient);
        } else {
            SetNumber(L, "color", d->color);
        }
    }
    if ((d->flags & DISPF_HIDDEN) || (requireFlags & 1)) SetNumber(L, "hidden", 1);
    for (const FlagOption& f : kFlagOptions)
        if (d->flags & f.bit) SetNumber(L, f.name, 1);
    if (d->flags & DISPF_AUTOSCALE) SetNumber(L, "scalemode", 1);
    // Written after the autoscale line to the same key, so with both flags set the result is 2.
    if (d->flags & DISPF_LAYERSCALE) SetNumber(L, "scalemode", 2);
    if ((d->flags & DISPF_SMOOTHSCALE) || (requireFlags & 4)) SetNumber(L, "smoothscale", 1);
    if (d->flags2 & 1) SetNumber(L, "nocyclermenu", 1);
    if (d->xServer[0]) SetText(L, "xserver", d->xServer);
    if (d->dragRegionCount) ConvertRegionList(L, "dragregion", d->dragRegionCount, d->dragRegions);
    if (d->sizeRegionCount) ConvertRegionList(L, "sizeregion", d->sizeRegionCount, d->sizeRegions);
    SetNumber(L, "orientation", d->orientation);
    // Stored one higher than in the description, so 0 becomes 1. Converting to double first keeps
    // the addition from overflowing an integer.
    SetNumber(L, "monitor", double(d->monitor) + 1);
    // A value of -1 means no menu, while 0 is still written.
    if (d->menu != -1) SetNumber(L, "menu", d->menu);
    // Bit 2 of requireFlags wins over the declared screen mode.
    SetText(L, "mode", (requireFlags & 2) ? "systemscale" : GetDisplayOptionName(d->screen.mode));
    SetNumber(L, "scrwidth", d->screen.screenWidth);
    SetNumber(L, "scrheight", d->screen.screenHeight);
    SetNumber(L, "scrdepth", d->screen.screenDepth);
    SetNumber(L, "desktop", d->screen.desktop);
    if (d->restoreWidth) SetNumber(L, "__restorewidth", d->restoreWidth);
    if (d->restoreHeight) SetNumber(L, "__restoreheight", d->restoreHeight);
    SetBackfillTable(L, d->screen.backfill);
}
