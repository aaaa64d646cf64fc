/*
 * Turns script option tables into fields of a display record, checking values as they are read.
 * ParseDisplayAttrTable handles the attributes in a set order, because later steps use what
 * earlier ones stored: scale percentages need the final width and height, and the scale booleans
 * need the finished flag word. ReadModeOptions covers the screen mode and passes on to
 * ReadBackfillTable. The helpers take an absolute table index, which the public readers with
 * further stack work compute first, and they leave the stack as they found it.
 */
#include "display/display_options.h"

#include <cstring>
#include <utility>

#include "brush/gradient_options.h"
#include "core/applet/applet_version.h"
#include "core/errors/error_state.h"
#include "core/runtime/run_state.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/value.h"
#include "display/display_names.h"
#include "display/menus.h"
#include "display/monitors.h"
#include "scene/bgpic.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {

// One on/off option: a nonzero value sets the bit, zero clears it, and an absent key leaves it as
// it was.
struct vcFlagKey {
    const char* key;
    uint32_t bit;
    bool second;  // a bit of the second flag word
};

constexpr vcFlagKey kFlagKeys[] = {
    {"borderless", DISPFLAG_BORDERLESS, false},       {"sizeable", DISPFLAG_SIZEABLE, false},
    {"fixed", DISPFLAG_FIXED, false},                 {"nohide", DISPFLAG_NOHIDE, false},
    {"nomodeswitch", DISPFLAG_NOMODESWITCH, false},   {"smoothscale", DISPFLAG_SMOOTHSCALE, false},
    {"active", DISPFLAG_ACTIVE, false},               {"hidepointer", DISPFLAG_HIDEPOINTER, false},
    {"usequartz", DISPFLAG_USEQUARTZ, false},         {"noclose", DISPFLAG_NOCLOSE, false},
    {"keepproportions", DISPFLAG_KEEPPROPORTIONS, false}, {"fitscale", DISPFLAG_FITSCALE, false},
    {"keepscreenon", DISPFLAG_KEEPSCREENON, false},   {"hidefromtaskbar", DISPFLAG_HIDEFROMTASKBAR, false},
    {"hideoptionsmenu", DISPFLAG_HIDEOPTIONSMENU, false}, {"nohardwarescale", DISPFLAG_NOHARDWARESCALE, false},
    {"disableblanker", DISPFLAG_DISABLEBLANKER, false}, {"rememberposition", DISPFLAG_REMEMBERPOSITION, false},
    {"maximized", DISPFLAG_MAXIMIZED, false},         {"traprmb", DISPFLAG_TRAPRMB, false},
    {"noscaleengine", DISPFLAG_NOSCALEENGINE, false}, {"nativeunits", DISPFLAG_NATIVEUNITS, false},
    {"noliveresize", DISPFLAG_NOLIVERESIZE, false},   {"alwaysontop", DISPFLAG_ALWAYSONTOP, false},
    {"singlemenu", DISPFLAG_SINGLEMENU, false},       {"nocyclermenu", DISPFLAG2_NOCYCLERMENU, true},
};

// These must agree with the SCALEMODE_ constants the library registers for scripts.
enum : int32_t { SCALEMODE_NONE = 0, SCALEMODE_AUTO = 1, SCALEMODE_LAYER = 2 };

// Pushes table[key]; the caller pops it.
int PushField(vcState* L, int tableIndex, const char* key) {
    // The key is pushed before the table is read, so a relative tableIndex such as -1 would then
    // name the key. Callers pass an absolute index.
    PushString(L, key);
    GetTable(L, tableIndex);
    return GetValueType(L, -1);
}

// An absent "type" counts as a box, and a box is the one shape accepted. The type is stored last,
// after the four numbers have passed their checks.
vcErrorCode ReadRegion(vcState* L, int entry, vcDisplayRegion* r) {
    int32_t type = REGION_BOX;
    GetTableFieldInt(L, entry, "type", &type, nullptr);
    if (type != REGION_BOX) return ERR_WRONGUSAGE;
    int given = 0, all = 1;
    for (auto [key, out] : {std::pair<const char*, int32_t*>{"x", &r->x}, {"y", &r->y}, {"width", &r->width},
                            {"height", &r->height}}) {
        // Reset for each key, so that a key found earlier cannot hide one that is missing; the AND
        // below keeps the result over all four.
        given = 0;
        GetTableFieldInt(L, entry, key, out, &given);
        all &= given;
    }
    // Missing keys are reported before the range test, which therefore looks at numbers that came
    // from the table.
    if (!all) return ERR_MISSINGPARAMTR;
    if (r->x < 0 || r->y < 0 || r->width < 1 || r->height < 1) return ERR_WRONGUSAGE;
    r->type = type;
    return 0;
}

// Starts from the style in force, so a table without "fillstyle" can still change the keys of that
// style: a display filled with a colour takes a new "color" alone. Keys of the other styles are
// ignored.
vcErrorCode ReadFillKeys(vcState* L, int tableIndex, vcDisplay* d) {
    int32_t style = int32_t(d->fillStyle);
    GetTableFieldInt(L, tableIndex, "fillstyle", &style, nullptr);
    switch (style) {
    case DISPFILL_GRADIENT:
        if (vcErrorCode err = ReadGradientOptions(L, tableIndex, &d->gradient, 0, 1)) return err;
        break;
    case DISPFILL_TEXTURE:
        GetTableFieldObjectId(L, tableIndex, "texturebrush", &d->textureBrush, nullptr);
        GetTableFieldInt(L, tableIndex, "texturex", &d->textureX, nullptr);
        GetTableFieldInt(L, tableIndex, "texturey", &d->textureY, nullptr);
        break;
    case DISPFILL_COLOR: GetTableFieldUInt(L, tableIndex, "color", &d->fillColor, nullptr); break;
    default: return ERR_WRONGUSAGE;
    }
    // Stored after the style's keys were read, so an unknown style or a bad gradient leaves the
    // old style in place.
    d->fillStyle = uint32_t(style);
    return 0;
}

// The display takes the bgpic's size and fill description.
void TakeBGPic(vcDisplay* d, vcBGPic* b) {
    d->bgpic = b;
    d->width = b->width;
    d->height = b->height;
    d->fillStyle = b->fill.type;
    d->fillColor = b->fill.color;
    d->gradient = b->fill.gradient;
    d->textureBrush = b->fill.textureBrush;
    d->textureX = b->fill.textureX;
    d->textureY = b->fill.textureY;
}

// Settles size and fill from the bgpic, from the table, or from both. When creating, a given bgpic
// decides both alone; when changing attributes, "width" and "height" may still override the size
// taken from it.
vcErrorCode ReadBGPicKeys(vcState* L, int tableIndex, vcDisplay* d, int creating, bool* bgpicGiven) {
    vcObjectId id{};
    int given = 0;
    GetTableFieldObjectId(L, tableIndex, "bgpic", &id, &given);
    *bgpicGiven = given;
    if (given) {
        vcBGPic* b;
        if (vcErrorCode err = FindBGPicById(L, id, &b, 0)) return err;
        for (vcDisplay* other = FirstDisplay(); other; other = NextDisplay(other)) {
            if (other->bgpic != b) continue;
            // A bgpic belongs to one display at a time. A new display may not take one in use; a
            // change of attributes may name the bgpic the current display already has. The test is
            // against currentDisplay because d can be a working copy that is not in the list.
            if (creating || other != GetDisplayListState()->currentDisplay) return ERR_MULTIBGPIC;
        }
        TakeBGPic(d, b);
        if (creating) return 0;
        GetTableFieldInt(L, tableIndex, "width", &d->width, nullptr);
        GetTableFieldInt(L, tableIndex, "height", &d->height, nullptr);
        // Fill keys apply to a bgpic that is nothing but a fill; with other bgpics they are
        // skipped without an error.
        return b->fill.pureFill ? ReadFillKeys(L, tableIndex, d) : 0;
    }
    GetTableFieldInt(L, tableIndex, "width", &d->width, nullptr);
    GetTableFieldInt(L, tableIndex, "height", &d->height, nullptr);
    if (creating) {
        // Without a bgpic a new display starts as a plain colour, and "fillstyle" can then choose
        // another style.
        d->fillStyle = DISPFILL_COLOR;
        return ReadFillKeys(L, tableIndex, d);
    }
    return d->bgpic && d->bgpic->fill.pureFill ? ReadFillKeys(L, tableIndex, d) : 0;
}

// A negative value is a percentage of whole: -50 with 640 gives 320, and -33 with 100 gives 33.
// The product is formed in 64 bits, so a large percentage of a large side does not overflow before
// the division.
int32_t FromPercent(int32_t stored, int32_t whole) {
    if (stored >= 0) return stored;
    return static_cast<int32_t>(int64_t(whole) * -int64_t(stored) / 100);
}

// Reads the scaled size first and the mode second, since the mode can cancel the size. A size of 0
// is refused; negative values stand for percentages until the caller converts them.
vcErrorCode ReadScaleKeys(vcState* L, int tableIndex, vcDisplay* d, int* scaleSizeGiven) {
    int32_t value = 0;
    int given = 0;
    if (GetTableFieldPercent(L, tableIndex, "scalewidth", 1, &value, &given)) {
        if (value == 0) return ERR_WRONGUSAGE;
        d->scaleWidth = value;
    }
    if (GetTableFieldPercent(L, tableIndex, "scaleheight", 1, &value, &given)) {
        if (value == 0) return ERR_WRONGUSAGE;
        d->scaleHeight = value;
    }
    if (given && scaleSizeGiven) *scaleSizeGiven = 1;
    int32_t mode;
    // Without "scalemode" the present mode stays, even when a new scaled size was given.
    if (!GetTableFieldInt(L, tableIndex, "scalemode", &mode, nullptr)) return 0;
    if (mode < SCALEMODE_NONE || mode > SCALEMODE_LAYER) return ERR_WRONGUSAGE;
    const bool wasAuto = d->flags & DISPFLAG_AUTOSCALE;
    // Both bits are cleared before one is set, so autoscale and layer scale cannot be on together.
    d->flags &= ~(DISPFLAG_AUTOSCALE | DISPFLAG_LAYERSCALE);
    if (mode == SCALEMODE_AUTO) d->flags |= DISPFLAG_AUTOSCALE;
    if (mode == SCALEMODE_LAYER) d->flags |= DISPFLAG_LAYERSCALE;
    if (mode == SCALEMODE_NONE) {
        // Leaving autoscale with a double buffer: both presentations are
        // to show the same picture again.
        if (wasAuto && d->scaleWidth && (d->doubleBufferActive || d->softwareBackBuffer))
            d->presentCounters[1] = d->presentCounters[0];
        // SCALEMODE_NONE drops the scaled size, including one read from this same table, and the
        // borders that went with it.
        d->scaleWidth = d->scaleHeight = 0;
        d->borderLeft = d->borderTop = d->borderRight = d->borderBottom = 0;
    }
    return 0;
}

vcErrorCode ReadMenuKey(vcState* L, int tableIndex, vcDisplay* d) {
    vcObjectId id{};
    if (!GetTableFieldObjectId(L, tableIndex, "menu", &id, nullptr)) return 0;
    // With an adapter the key is refused whatever its value, so even taking a menu away gives the
    // error.
    if (HasDisplayAdapter()) return ERR_DISPLAYADAPTERSUPPORT;
    // The number -1 without a pointer means no menu and detaches the present one; other ids must
    // name an existing menu.
    if (id.number == -1 && !id.pointer) {
        d->menu = nullptr;
        return 0;
    }
    vcMenu* menu;
    if (vcErrorCode err = FindMenuById(id, &menu)) return err;
    d->menu = menu;
    return 0;
}

// Scripts count monitors from 1 and the record from 0, so "monitor" 2 is stored as 1. The upper
// limit is checked at the end of ParseDisplayAttrTable.
vcErrorCode ReadMonitorKey(vcState* L, int tableIndex, vcDisplay* d, int creating) {
    int32_t monitor;
    if (!GetTableFieldInt(L, tableIndex, "monitor", &monitor, nullptr)) return 0;
    if (monitor > 1 && !CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    if (monitor < 1) return ERR_MONITORRANGE;
    d->monitor = monitor - 1;
    if (creating) {
        // The keys are tested for nil, not for a value, so a position the script did give
        // survives. A missing coordinate is centred on the chosen monitor: with "x" alone given, y
        // alone is centred.
        const bool noX = PushField(L, tableIndex, "x") == VMT_NIL;
        SetStackTop(L, -2);
        const bool noY = PushField(L, tableIndex, "y") == VMT_NIL;
        SetStackTop(L, -2);
        if (noX) {
            d->x = DISPLAY_CENTER;
            d->monitorRelativeX = 1;
        }
        if (noY) {
            d->y = DISPLAY_CENTER;
            d->monitorRelativeY = 1;
        }
    }
    return 0;
}

// With 5 values on the stack, -1 becomes 5, which stays right after further pushes.
// VM_REGISTRYINDEX and indices below it are not stack positions and pass through unchanged.
int AbsoluteIndex(vcState* L, int index) {
    return index < 0 && index > VM_REGISTRYINDEX ? GetStackTop(L) + index + 1 : index;
}

}  // namespace

vcErrorCode ResolveNative(vcDisplay* d, int32_t* width, int32_t* height) {
    // The monitor is asked when at least one side is NATIVE, so plain sizes cannot fail on a
    // monitor query. The other side keeps its value.
    if (*width != DISPLAY_NATIVE && *height != DISPLAY_NATIVE) return 0;
    int32_t mw = 0, mh = 0;
    if (vcErrorCode err = GetMonitorGeometry(d, nullptr, nullptr, &mw, &mh)) return err;
    if (*width == DISPLAY_NATIVE) *width = mw;
    if (*height == DISPLAY_NATIVE) *height = mh;
    return 0;
}

vcErrorCode ReadMonitorOption(vcState* L, int tableIndex, vcDisplay* d, bool* moved) {
    *moved = false;
    int32_t monitor;
    if (!GetTableFieldInt(L, tableIndex, "monitor", &monitor, nullptr)) return 0;
    if (monitor > 1 && !CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    // The range is checked at once here, so the record's monitor and position are untouched when
    // the number is too high.
    if (monitor < 1 || monitor > CountMonitors(d)) return ERR_MONITORRANGE;
    // Naming the monitor the display is already on keeps its position and leaves moved false.
    if (monitor - 1 == d->monitor) return 0;
    d->monitor = monitor - 1;
    d->x = d->y = DISPLAY_CENTER;
    d->monitorRelativeX = d->monitorRelativeY = 1;
    *moved = true;
    return 0;
}

// Entries are gathered in a local array and copied out after the whole list has passed, so one bad
// entry leaves the caller's regions, count and flag unchanged.
vcErrorCode ReadDisplayRegions(vcState* L, int tableIndex, const char* key, vcDisplayRegion* regions,
                               int32_t* count, uint32_t* given) {
    tableIndex = AbsoluteIndex(L, tableIndex);
    const int type = PushField(L, tableIndex, key);
    if (type == VMT_NIL) {
        SetStackTop(L, -2);
        return 0;
    }
    const int list = GetStackTop(L);
    vcErrorCode err = type == VMT_TABLE ? 0 : ERR_WRONGUSAGE;
    int32_t n = 0;
    vcDisplayRegion read[DISPLAY_MAX_REGIONS];
    for (; !err; ++n) {
        // Entries are numbered from 0 and the first nil ends the list, so entries after a gap are
        // not seen. A nil at index 64 is the normal end of a full list; a value there is an error.
        GetTableIndexRaw(L, list, n);
        const int entryType = GetValueType(L, -1);
        if (entryType == VMT_NIL) {
            SetStackTop(L, -2);
            break;
        }
        // More than the record holds is refused, not cut.
        if (n == DISPLAY_MAX_REGIONS || entryType != VMT_TABLE) err = ERR_WRONGUSAGE;
        else err = ReadRegion(L, GetStackTop(L), &read[n]);
        SetStackTop(L, -2);
    }
    // Removes the list, and what may lie above it, for good and bad lists alike.
    SetStackTop(L, list - 1);
    if (err) return err;
    // An empty list copies nothing and sets count and given to 0, which switches the regions off.
    // That differs from an absent key, which changes nothing.
    std::memcpy(regions, read, sizeof(vcDisplayRegion) * size_t(n));
    *count = n;
    *given = n > 0;
    return 0;
}

vcErrorCode ReadXServerOption(vcState* L, int tableIndex, vcDisplay* display) {
    char name[DISPLAY_SERVERNAME_SIZE];
    // Read into a local buffer, so the record keeps its server name when the applet version is
    // refused.
    if (!GetTableFieldString(L, tableIndex, "xserver", name, sizeof name, nullptr)) return 0;
    if (!CheckAppletVersion(6, 0)) return ERR_OLDAPPLET;
    std::memcpy(display->xServer, name, sizeof name);
    return 0;
}

// The steps depend on their order: flag keys before the scale mode, which edits the same word; the
// monitor before NATIVE sizes; the bgpic and size before the scale percentages. An error returns
// at once with the earlier fields already changed.
vcErrorCode ParseDisplayAttrTable(vcState* L, int tableIndex, vcDisplay* d, int creating, int* scaleSizeGiven,
                                  int* orientationGiven) {
    tableIndex = AbsoluteIndex(L, tableIndex);
    if (vcErrorCode err = ReadDisplayRegions(L, tableIndex, "dragregion", d->dragRegions, &d->dragRegionCount,
                                             &d->hasDragRegions))
        return err;
    if (vcErrorCode err = ReadDisplayRegions(L, tableIndex, "sizeregion", d->sizeRegions, &d->sizeRegionCount,
                                             &d->hasSizeRegions))
        return err;
    std::memcpy(d->dragRegionsGiven, d->dragRegions, sizeof d->dragRegions);
    std::memcpy(d->sizeRegionsGiven, d->sizeRegions, sizeof d->sizeRegions);

    for (const vcFlagKey& f : kFlagKeys) {
        int32_t on;
        if (!GetTableFieldInt(L, tableIndex, f.key, &on, nullptr)) continue;
        uint32_t& word = f.second ? d->flags2 : d->flags;
        word = on ? word | f.bit : word & ~f.bit;
    }

    int xGiven = 0, yGiven = 0;
    GetTableFieldInt(L, tableIndex, "x", &d->x, &xGiven);
    GetTableFieldInt(L, tableIndex, "y", &d->y, &yGiven);
    // Coordinates the table did not give are passed as null, so a stored position is not scaled a
    // second time.
    if (!creating) ScaleDisplayCoords(d, xGiven ? &d->x : nullptr, yGiven ? &d->y : nullptr);

    if (vcErrorCode err = ReadScaleKeys(L, tableIndex, d, scaleSizeGiven)) return err;
    int32_t orientation;
    if (GetTableFieldInt(L, tableIndex, "orientation", &orientation, nullptr)) {
        d->orientation = uint32_t(orientation);
        if (orientationGiven) *orientationGiven = 1;
    }
    if (vcErrorCode err = ReadMenuKey(L, tableIndex, d)) return err;
    if (vcErrorCode err = ReadMonitorKey(L, tableIndex, d, creating)) return err;

    bool bgpicGiven = false;
    if (vcErrorCode err = ReadBGPicKeys(L, tableIndex, d, creating, &bgpicGiven)) return err;
    // A display created from a bgpic has that picture's size, so there is no NATIVE side to
    // resolve and no script value to check.
    if (!(bgpicGiven && creating)) {
        if (vcErrorCode err = ResolveNative(d, &d->width, &d->height)) return err;
        if (d->width < 1 || d->height < 1) return ERR_WRONGUSAGE;
    }

    GetTableFieldString(L, tableIndex, "title", d->title, sizeof d->title, nullptr);
    if (vcErrorCode err = ReadXServerOption(L, tableIndex, d)) return err;

    // NATIVE is replaced before FromPercent runs, because that function knows just plain sizes and
    // negative percentages. The display width must be final here: a scale width of 50 percent on
    // 640 becomes 320.
    if (vcErrorCode err = ResolveNative(d, &d->scaleWidth, &d->scaleHeight)) return err;
    d->scaleWidth = FromPercent(d->scaleWidth, d->width);
    d->scaleHeight = FromPercent(d->scaleHeight, d->height);

    // Copies of the flag bits, taken after the flag keys and "scalemode" have both had their say.
    // A later change to the flags has to renew them.
    d->autoScale = (d->flags & DISPFLAG_AUTOSCALE) != 0;
    d->smoothScale = (d->flags & DISPFLAG_SMOOTHSCALE) != 0;
    d->layerScale = (d->flags & DISPFLAG_LAYERSCALE) != 0;
    d->realFullscreen = 0;

    // Monitor 0 is accepted without counting, so the usual display needs no monitor query here.
    if (d->monitor > 0 && d->monitor >= CountMonitors(d)) return ERR_MONITORRANGE;
    return 0;
}

// The options restart from their defaults on each call, so nothing set by an earlier table carries
// over, even when this one has no "backfill" key.
vcErrorCode ReadBackfillTable(vcState* L, vcDisplay* d, int tableIndex) {
    tableIndex = AbsoluteIndex(L, tableIndex);
    vcBackfillOptions& b = d->backfill;
    InitBackfillOptions(&b);
    // The picture's transparent colour comes from the start-up configuration only.
    if (const vcApplet* applet = GetRunState()->applet) b.pictureTransparency = applet->backfill.pictureTransparency;
    const int type = PushField(L, tableIndex, "backfill");
    if (type == VMT_NIL) {
        SetStackTop(L, -2);
        return 0;
    }
    if (type != VMT_TABLE) {
        SetStackTop(L, -2);
        // Names the key, so the message tells which entry should have been a table.
        SetErrorString("backfill");
        return ERR_TABEXPECTED;
    }
    const int t = GetStackTop(L);
    vcErrorCode err = 0;
    char name[32];
    if (GetTableFieldString(L, t, "type", name, sizeof name, nullptr)) {
        const int32_t kind = ParseBackfillTypeName(name);
        // An unknown type skips the remaining keys but still reaches the common exit, which takes
        // the sub-table off the stack.
        if (kind < 0) err = ERR_WRONGUSAGE;
        else b.kind = uint32_t(kind);
    }
    if (!err) {
        GetTableFieldUInt(L, t, "color", &b.startColor, nullptr);
        // "color" and "startcolor" fill the same field; being read second, "startcolor" wins when
        // both are given.
        GetTableFieldUInt(L, t, "startcolor", &b.startColor, nullptr);
        GetTableFieldUInt(L, t, "endcolor", &b.endColor, nullptr);
        GetTableFieldInt(L, t, "x", &b.pictureX, nullptr);
        GetTableFieldInt(L, t, "y", &b.pictureY, nullptr);
        GetTableFieldInt(L, t, "brush", &b.brush, nullptr);
        int32_t v;
        // Read through a signed local because the option fields are unsigned; an absent key leaves
        // the default.
        if (GetTableFieldInt(L, t, "scalepicture", &v, nullptr)) b.scalePicture = uint32_t(v);
        if (GetTableFieldInt(L, t, "hidetitlebar", &v, nullptr)) b.hideTitleBar = uint32_t(v);
        if (GetTableFieldInt(L, t, "smoothscale", &v, nullptr)) b.smoothScale = uint32_t(v);
        GetTableFieldString(L, t, "brushfile", b.brushFile, sizeof b.brushFile, nullptr);
    }
    SetStackTop(L, t - 1);
    return err;
}

vcErrorCode ReadModeOptions(vcState* L, vcDisplay* d, int tableIndex) {
    tableIndex = AbsoluteIndex(L, tableIndex);
    char name[32];
    if (GetTableFieldString(L, tableIndex, "mode", name, sizeof name, nullptr)) {
        const int32_t mode = ParseDisplayModeName(name);
        // An unknown mode name stops before the screen size is touched, while an absent one keeps
        // the present mode.
        if (mode < 0) return ERR_WRONGUSAGE;
        d->displayMode = uint32_t(mode);
    }
    GetTableFieldInt(L, tableIndex, "scrwidth", &d->screenWidth, nullptr);
    GetTableFieldInt(L, tableIndex, "scrheight", &d->screenHeight, nullptr);
    GetTableFieldInt(L, tableIndex, "scrdepth", &d->screenDepth, nullptr);
    GetTableFieldInt(L, tableIndex, "desktop", &d->desktop, nullptr);
    // NATIVE screen sides are resolved before the backfill is read, so a failed monitor query
    // leaves the backfill options as they were.
    if (vcErrorCode err = ResolveNative(d, &d->screenWidth, &d->screenHeight)) return err;
    return ReadBackfillTable(L, d, tableIndex);
}
