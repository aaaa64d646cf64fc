// The options table of CreateDisplay for a declared display.
#include <cstdint>
#include <string>

#include "core/applet/applet_decls.h"
#include "core/applet/display_decls.h"
#include "core/applet/gradient_fields.h"
#include "core/runtime/player_settings.h"
#include "core/runtime/table_fields.h"
#include "core/startup/preload.h"
#include "core/vm/api.h"
#include "core/vm/value.h"
#include "display/display_names.h"
#include "libs/system/prefs_file.h"

namespace {

// Ties one bit of the display's flags to the table field that stands for it.
struct FlagOption {
    uint32_t bit;
    const char* name;
};

// Bits that translate directly: PushDisplayOptions writes the field as 1 when the bit is set and
// writes nothing when it is clear. Flags of 0x5, for example, give "borderless" and "fixed".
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

// Expects the options table on top of the stack. The key and the new table go above it, so it sits
// at -3 for the closing SetTableRaw, which stores the pair and leaves the stack as it was.
void SetBackfillTable(vcState* L, const vcBackfillOptions& b) {
    PushString(L, "backfill");
    NewTable(L);
    SetTableFieldNumber(L, "hidetitlebar", b.hideTitleBar);
    // Kind 0 means no backfill, so only the title bar setting is passed on.
    if (b.kind != 0) {
        SetTableFieldString(L, "type", GetBackfillTypeName(b.kind));
        // The start color goes out under two names, which serves plain and gradient kinds alike.
        SetTableFieldNumber(L, "color", b.startColor);
        SetTableFieldNumber(L, "startcolor", b.startColor);
        SetTableFieldNumber(L, "endcolor", b.endColor);
        SetTableFieldNumber(L, "x", b.pictureX);
        SetTableFieldNumber(L, "y", b.pictureY);
        SetTableFieldNumber(L, "brush", b.brush);
        SetTableFieldNumber(L, "scalepicture", b.scalePicture);
        SetTableFieldNumber(L, "smoothscale", b.smoothScale);
        if (b.brushFile[0]) SetTableFieldString(L, "brushfile", b.brushFile);
    }
    SetTableRaw(L, -3);
}

// The same bit that kFlagOptions passes on as "rememberposition".
constexpr uint32_t kRememberPosition = 0x8000000;

// Where a rememberposition display was when it last closed.
struct vcSavedPlacement {
    // Zero means nothing was restored; PushDisplayOptions then falls back to the declared restore
    // sizes.
    int32_t restoreWidth = 0, restoreHeight = 0;
    std::string osdata;
};

// Starting from 0 makes a field that the getter leaves untouched read as 0, which RestorePlacement
// treats as off.
int32_t IntField(vcState* L, int t, const char* key) {
    int32_t value = 0;
    GetTableFieldInt(L, t, key, &value, nullptr);
    return value;
}

// Pushes t[key] when it is a table (true), else leaves the stack as it was.
bool PushSubTable(vcState* L, int t, double key) {
    // t has to be an absolute index, because pushing the key shifts relative ones.
    PushNumber(L, key);
    GetTableRaw(L, t);
    if (GetValueType(L, -1) == VMT_TABLE) return true;
    SetStackTop(L, -2);
    return false;
}

bool PushSubTable(vcState* L, int t, const char* key) {
    PushString(L, key);
    GetTableRaw(L, t);
    if (GetValueType(L, -1) == VMT_TABLE) return true;
    SetStackTop(L, -2);
    return false;
}

// The saved entry of "__placement" applies only to a window of the same
// scaling and sizeability; then its position and sizes replace the
// declared ones and the display opens on the first monitor.
void RestorePlacement(vcState* L, const vcPreloadEntry* e, vcDisplayDesc* d, vcSavedPlacement* saved) {
    if (!(d->flags & kRememberPosition) || PlayerSettings()->overridePlacement) return;
    if (d->screen.mode == DISPMODE_FAKEFULLSCREEN || d->screen.mode == DISPMODE_FULLSCREENSCALE) return;
    // The absolute positions below build on this: preferences at top + 1, "__placement" at top + 2
    // and the entry of this display at top + 3. The reset at the end works however far the lookup
    // got.
    const int top = GetStackTop(L);
    if (ReadPrefsFile(L, 0) != 0) return;
    if (GetValueType(L, -1) == VMT_TABLE && PushSubTable(L, top + 1, "__placement") &&
        PushSubTable(L, top + 2, double(e->id))) {
        const int t = top + 3;
        // System scale mode without a scaling flag of its own counts as auto scaling. With
        // DISPF_LAYERSCALE set and DISPF_AUTOSCALE clear it does not.
        const bool autoScale = (d->flags & DISPF_AUTOSCALE) ||
                               (d->screen.mode == DISPMODE_SYSTEMSCALE && !(d->flags & (DISPF_AUTOSCALE | DISPF_LAYERSCALE)));
        // Both sides are reduced to booleans before comparing, so any non-zero saved value equals
        // a set flag. An entry whose "active" is 0 is never used.
        const bool matches = IntField(L, t, "active") != 0 && (IntField(L, t, "autoscale") != 0) == autoScale &&
                             (IntField(L, t, "layerscale") != 0) == ((d->flags & DISPF_LAYERSCALE) != 0) &&
                             (IntField(L, t, "sizeable") != 0) == ((d->flags & DISPF_SIZEABLE) != 0);
        if (matches) {
            d->x = IntField(L, t, "x");
            d->y = IntField(L, t, "y");
            // The saved size is kept apart from d->width and d->height, since it leaves as
            // "__restorewidth" and "__restoreheight" and the declared size must survive.
            saved->restoreWidth = IntField(L, t, "width");
            saved->restoreHeight = IntField(L, t, "height");
            d->scaleWidth = IntField(L, t, "scalewidth");
            d->scaleHeight = IntField(L, t, "scaleheight");
            // Reset first, so that an entry without a factor does not inherit the declared one.
            d->scaleFactor = 1.0;
            GetTableFieldNumber(L, t, "scalefactor", &d->scaleFactor, nullptr);
            PushString(L, "osdata");
            GetTableRaw(L, t);
            // Copied by length, so embedded zero bytes survive, and copied now, because the stack
            // is cut back below.
            if (GetValueType(L, -1) == VMT_STRING) saved->osdata.assign(GetString(L, -1), GetStringLength(L, -1));
            d->monitor = 0;
            d->flags &= ~DISPF_FITSCALE;
        }
    }
    SetStackTop(L, top);
}

}  // namespace

// Leaves one table on the stack, which stays empty when the entry has no display description.
void PushDisplayOptions(vcState* L, vcPreloadEntry* e, bool bgpic1Declared, uint32_t requireFlags) {
    auto* d = static_cast<vcDisplayDesc*>(e->sub);
    vcSavedPlacement saved;
    // Must come before any field is written: it changes the declaration in place, and the code
    // below reads the result.
    if (d) RestorePlacement(L, e, d, &saved);
    NewTable(L);
    if (!d) return;
    SetTableFieldString(L, "title", d->title);
    SetTableFieldNumber(L, "x", d->x);
    SetTableFieldNumber(L, "y", d->y);
    if (d->scaleFactor != 1.0) SetTableFieldNumber(L, "scalefactor", d->scaleFactor);
    if (d->scaleWidth) SetTableFieldNumber(L, "scalewidth", d->scaleWidth);
    if (d->scaleHeight) SetTableFieldNumber(L, "scaleheight", d->scaleHeight);
    if (d->flags & DISPF_ACTIVE) SetTableFieldNumber(L, "active", 1);
    // The declared size and fill are written only if no background picture applies. Display 1
    // picks up picture 1 without a flag when that picture is declared.
    if (d->flags & DISPF_BGPIC) {
        SetTableFieldNumber(L, "bgpic", d->bgpic);
    } else if (e->id == 1 && bgpic1Declared) {
        SetTableFieldNumber(L, "bgpic", 1);
    } else {
        SetTableFieldNumber(L, "width", d->width);
        SetTableFieldNumber(L, "height", d->height);
        SetTableFieldNumber(L, "fillstyle", d->fillStyle);
        if (d->fillStyle == 3) {
            SetTableFieldNumber(L, "texturebrush", d->textureBrush);
            SetTableFieldNumber(L, "texturex", d->textureX);
            SetTableFieldNumber(L, "texturey", d->textureY);
        } else if (d->fillStyle == 2) {
            SetGradientFields(L, "gradient", &d->gradient);
        } else {
            SetTableFieldNumber(L, "color", d->color);
        }
    }
    if ((d->flags & DISPF_HIDDEN) || (requireFlags & 1)) SetTableFieldNumber(L, "hidden", 1);
    for (const FlagOption& f : kFlagOptions)
        if (d->flags & f.bit) SetTableFieldNumber(L, f.name, 1);
    // With both flags set, layer scaling wins because its value 2 overwrites the 1.
    if (d->flags & DISPF_AUTOSCALE) SetTableFieldNumber(L, "scalemode", 1);
    if (d->flags & DISPF_LAYERSCALE) SetTableFieldNumber(L, "scalemode", 2);
    if ((d->flags & DISPF_SMOOTHSCALE) || (requireFlags & 4)) SetTableFieldNumber(L, "smoothscale", 1);
    if (d->flags2 & 1) SetTableFieldNumber(L, "nocyclermenu", 1);
    if (d->xServer[0]) SetTableFieldString(L, "xserver", d->xServer);
    if (d->dragRegionCount) ConvertRegionList(L, "dragregion", d->dragRegionCount, d->dragRegions);
    if (d->sizeRegionCount) ConvertRegionList(L, "sizeregion", d->sizeRegionCount, d->sizeRegions);
    SetTableFieldNumber(L, "orientation", d->orientation);
    // Monitors count from 0 in the declaration and from 1 in the table, so a restored placement,
    // which sets 0, gives 1.
    SetTableFieldNumber(L, "monitor", double(d->monitor) + 1);
    if (d->menu != -1) SetTableFieldNumber(L, "menu", d->menu);
    SetTableFieldString(L, "mode", (requireFlags & 2) ? "systemscale" : GetDisplayOptionName(d->screen.mode));
    SetTableFieldNumber(L, "scrwidth", d->screen.screenWidth);
    SetTableFieldNumber(L, "scrheight", d->screen.screenHeight);
    SetTableFieldNumber(L, "scrdepth", d->screen.screenDepth);
    SetTableFieldNumber(L, "desktop", d->screen.desktop);
    // The saved size counts only as a pair: 800 by 0 is ignored and the declared values are used,
    // each on its own if non-zero.
    if (saved.restoreWidth && saved.restoreHeight) {
        SetTableFieldNumber(L, "__restorewidth", saved.restoreWidth);
        SetTableFieldNumber(L, "__restoreheight", saved.restoreHeight);
    } else {
        if (d->restoreWidth) SetTableFieldNumber(L, "__restorewidth", d->restoreWidth);
        if (d->restoreHeight) SetTableFieldNumber(L, "__restoreheight", d->restoreHeight);
    }
    if (!saved.osdata.empty()) {
        PushString(L, "__placement");
        PushLString(L, saved.osdata.data(), saved.osdata.size());
        SetTableRaw(L, -3);
    }
    SetBackfillTable(L, d->screen.backfill);
}
