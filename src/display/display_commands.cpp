/*
 * Implements script commands that title, move, hide, show, select and activate displays, list
 * monitors and display modes, and handle menus, and ends with the table that binds command names
 * to functions. A command first checks its arguments, then finds its display, either the current
 * one or one given by id, and passes the work on to the window, monitor or menu functions. What it
 * returns is an error code or the number of results it left on the stack, so commands without a
 * result return 0.
 */
#include "display/display_commands.h"

#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/display_routing.h"
#include "display/lifecycle/lifecycle_commands.h"
#include "display/menus.h"
#include "display/monitors.h"
#include "display/present/refresh.h"
#include "scene/special_coords.h"
#include "surface/display.h"

// Gives 0 and the display, or ERR_FINDDISPLAY with *out set to null. Commands return that error
// unchanged.
vcErrorCode GetCurrentDisplay(vcDisplay** out) {
    *out = GetDisplayListState()->currentDisplay;
    if (*out) return 0;
    SetErrorArgIndex(0);
    return ERR_FINDDISPLAY;
}

namespace {

int CmdSetTitle(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* title = CheckLString(L, 1, nullptr);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    CopyStringBounded(d->title, sizeof d->title, title);
    // A closed display has only its record updated; there is no window to rename yet.
    if (d->state == DISPSTATE_CLOSED) return 0;
    return SetDisplayWindowTitle(d);
}

int CmdMoveDisplay(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    int32_t x = ToInt32Saturated(CheckNumber(L, 1)), y = ToInt32Saturated(CheckNumber(L, 2));
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    ScaleDisplayCoords(d, &x, &y);
    d->x = x;
    d->y = y;
    int32_t mx, my, mw, mh;
    if (vcErrorCode err = GetMonitorGeometry(d, &mx, &my, &mw, &mh)) return err;
    d->windowPlacementSaved = 0;
    // Symbolic positions place the whole window, frame included.
    d->x = static_cast<int32_t>(int64_t(ResolveSpecialX(x, d->width + d->frameHorizontal, mw, 0.0)) + mx);
    // The position is resolved within the monitor and then shifted by the monitor's origin: a
    // resolved y of 100 on a monitor whose top is at 200 gives 300. The sum is made in 64 bits so
    // that it cannot overflow before the cast.
    d->y = static_cast<int32_t>(int64_t(ResolveSpecialY(y, d->height + d->frameVertical, mh, 0.0)) + my);
    // x and y now include the monitor's origin, so they are no longer marked as relative to it.
    d->monitorRelativeX = d->monitorRelativeY = 0;
    if (d->state == DISPSTATE_CLOSED) return 0;
    return MoveDisplayWindow(d);
}

int CmdHideDisplay(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    // Only an open display can be hidden; a closed or already minimized one gives ERR_WRONGUSAGE.
    if (d->state != DISPSTATE_OPEN) return ERR_WRONGUSAGE;
    if (vcErrorCode err = ShowHideDisplayWindow(d, 1)) return err;
    // The record changes only after the window call succeeded, so a failed hide leaves the display
    // open and active. CmdShowDisplay keeps the same order.
    d->active = 0;
    d->state = DISPSTATE_MINIMIZED;
    return 0;
}

int CmdShowDisplay(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    if (d->state != DISPSTATE_MINIMIZED) return ERR_WRONGUSAGE;
    if (vcErrorCode err = ShowHideDisplayWindow(d, 0)) return err;
    d->active = 1;
    d->state = DISPSTATE_OPEN;
    // Nothing reached the window while it was hidden, and without a window
    // manager it was never unmapped: no expose will ask for the picture.
    return RefreshDisplay(L, d, 0);
}

int CmdSelectDisplay(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = FindDisplayById(CheckObjectId(L, 1), &d)) return err;
    return MakeDisplayCurrent(L, d, OptInteger(L, 2, 0));
}

int CmdActivateDisplay(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = FindDisplayById(CheckObjectId(L, 1), &d)) return err;
    const int32_t number = OptInteger(L, 2, 0);
    if (d->state != DISPSTATE_OPEN) return ERR_CLOSEDDISPLAY;
    // The script's flag is inverted here: 0 or no argument passes 1 to the window function, and
    // any other number passes 0.
    return ActivateDisplayWindow(d, number == 0 ? 1 : 0);
}

void SetIntField(vcState* L, const char* key, int32_t value) { SetTableFieldInt(L, key, value); }

int CmdGetMonitors(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    // A current display is not required: null is passed on when there is none.
    vcMonitorRect* list = GetMonitorList(GetDisplayListState()->currentDisplay);
    if (!list) return ERR_GETMONITORINFO;
    NewTable(L);
    int index = 0;
    for (const vcMonitorRect* m = list; m; m = m->next, ++index) {
        NewTable(L);
        SetIntField(L, "x", m->x);
        SetIntField(L, "y", m->y);
        SetIntField(L, "width", m->width);
        SetIntField(L, "height", m->height);
        // The inner table is on top of the stack and the outer one just below it, hence -2.
        // Indices start at 0, so two monitors fill entries 0 and 1.
        SetTableIndexRaw(L, -2, index);
    }
    // The values were copied into the tables, so the list can go before the command returns.
    FreeMonitorList(list);
    return 1;
}

// The modes of monitor (1-based) of the display, its monitor index set for
// the query and put back afterwards.
vcErrorCode QueryModes(vcDisplay* d, int32_t monitor, vcDisplayMode** modes, int32_t* count) {
    // Scripts count monitors from 1 and the record from 0, so monitor 2 is queried as index 1. The
    // old index is put back before the error is returned, so a failed query leaves the display on
    // its own monitor too.
    const int32_t saved = d->monitor;
    d->monitor = monitor - 1;
    const vcErrorCode err = GetDisplayModeList(d, modes, count);
    d->monitor = saved;
    return err;
}

int CmdGetDisplayModes(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    const int32_t monitor = OptInteger(L, 1, 1);
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    vcDisplay* probe = nullptr;
    if (!d) {
        // Before any display exists: a blank record names the default server.
        probe = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
        if (!probe) return ERR_MEM;
        d = probe;
    }
    vcDisplayMode* modes = nullptr;
    int32_t count = 0;
    // The range is checked before the query: with two monitors, 1 and 2 pass, while 0 and 3 give
    // ERR_MONITORRANGE and leave modes null and count 0.
    vcErrorCode err = monitor < 1 || monitor > CountMonitors(d) ? ERR_MONITORRANGE : QueryModes(d, monitor, &modes, &count);
    // Freed ahead of the error check so that both outcomes release the blank record. d may point
    // to it, so d must not be used from here on; probe is null when a current display served.
    FreeHostMem(probe);
    if (err) return err;
    NewTable(L);
    for (int32_t i = 0; i < count; ++i) {
        NewTable(L);
        SetIntField(L, "width", modes[i].width);
        SetIntField(L, "height", modes[i].height);
        SetTableIndexRaw(L, -2, i);
    }
    FreeHostMem(modes);
    return 1;
}

int CmdCreateMenu(vcState* L) {
    CheckArgCount(L, 2, 2, 6, 0);
    const vcObjectId id = CheckNewObjectId(L, 1);
    // A new id that carries a pointer is an automatic one, as made for a Nil argument; otherwise
    // the menu is known by its number.
    const bool automatic = id.pointer != nullptr;
    const int32_t number = id.number;
    CheckTable(L, 2);
    vcMenu* menu;
    // The last number is the stack index of the menu table, checked just above.
    if (vcErrorCode err = CreateMenuFromTable(L, number, automatic, 2, &menu)) return err;
    return PushNewObjectId(L, menu);
}

int CmdFreeMenu(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return FreeMenuById(L, CheckObjectId(L, 1));
}

// One body serves the six menu item commands, with the operation fixed at compile time by the
// table row that names it.
template <vcMenuItemOp Op>
int CmdMenuItem(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    // A Nil display is allowed. It travels as a separate flag beside an empty id, so
    // ChangeMenuItem can tell it from an id the script gave.
    const bool nilDisplay = GetValueType(L, 1) == VMT_NIL;
    const vcObjectId displayId = nilDisplay ? vcObjectId{} : CheckObjectId(L, 1);
    const char* itemId = CheckLString(L, 2, nullptr);
    int answer = 0;
    if (vcErrorCode err = ChangeMenuItem(nilDisplay, displayId, itemId, Op, &answer)) return err;
    // The four changing operations have no result. Only the two queries push their answer and
    // report one value.
    if (Op != MENUOP_ISSELECTED && Op != MENUOP_ISDISABLED) return 0;
    PushNumber(L, answer);
    return 1;
}

// Screens of another platform.
int CmdUnsupported(vcState*) { return ERR_UNSUPPORTEDFEAT; }

}  // namespace

// The row of nulls ends the table, so new commands go above it. The screen commands are listed
// although they do nothing here, so a script calling one gets ERR_UNSUPPORTEDFEAT.
const vcCommandRow kDisplayCommands[] = {
    {"CreateDisplay", CmdCreateDisplay, "id[, options]", "automatic id when id is Nil", "", "title, width, height, x, y, color, bgpic, borderless, sizeable, fixed, hidden, active, maximized, alwaysontop, mode, monitor, menu, layers, scalemode, scalewidth, scaleheight, smoothscale, backfill, ..."},
    {"FreeDisplay", CmdFreeDisplay, "id", "", "1344", nullptr},
    {"OpenDisplay", CmdOpenDisplay, "id[, options or no-select]", "", "1344", "noselect, xserver, monitor, mode, x, y"},
    {"CloseDisplay", CmdCloseDisplay, "id", "", "1344", nullptr},
    {"ChangeDisplaySize", CmdChangeDisplaySize, "width, height[, options or smooth]", "", "1085", "x, y, smooth"},
    {"SetDisplayAttributes", CmdSetDisplayAttributes, "table", "", "", nullptr},
    {"ChangeDisplayMode", CmdChangeDisplayMode, "mode (#DISPMODE_WINDOWED, #DISPMODE_FULLSCREEN)[, width, height][, options]", "", "", "monitor, backfill"},
    {"SetTitle", CmdSetTitle, "title", "", "", nullptr},
    {"MoveDisplay", CmdMoveDisplay, "x, y", "", "", nullptr},
    {"HideDisplay", CmdHideDisplay, "", "", "1055", nullptr},
    {"ShowDisplay", CmdShowDisplay, "", "", "1055", nullptr},
    {"SelectDisplay", CmdSelectDisplay, "id[, no-activate = 0]", "", "1344", nullptr},
    {"ActivateDisplay", CmdActivateDisplay, "id[, flag = 0]", "", "1344, 1347", nullptr},
    {"GetDisplayModes", CmdGetDisplayModes, "[monitor = 1]", "table of {width, height} from 0", "1557", nullptr},
    {"GetMonitors", CmdGetMonitors, "", "table of {x, y, width, height} from 0", "1000", nullptr},
    {"CreateMenu", CmdCreateMenu, "id, table", "automatic id when id is Nil", "1566", nullptr},
    {"FreeMenu", CmdFreeMenu, "id", "", "1537", nullptr},
    {"SelectMenuItem", CmdMenuItem<MENUOP_SELECT>, "display id, item id", "", "1344", nullptr},
    {"DeselectMenuItem", CmdMenuItem<MENUOP_DESELECT>, "display id, item id", "", "1344", nullptr},
    {"IsMenuItemSelected", CmdMenuItem<MENUOP_ISSELECTED>, "display id, item id", "1 or 0", "1344", nullptr},
    {"DisableMenuItem", CmdMenuItem<MENUOP_DISABLE>, "display id, item id", "", "1344", nullptr},
    {"EnableMenuItem", CmdMenuItem<MENUOP_ENABLE>, "display id, item id", "", "1344", nullptr},
    {"IsMenuItemDisabled", CmdMenuItem<MENUOP_ISDISABLED>, "display id, item id", "1 or 0", "1344", nullptr},
    {"GetPubScreens", CmdUnsupported, "any", "", "1288", nullptr},
    {"ShowScreen", CmdUnsupported, "any", "", "1288", nullptr},
    {"HideScreen", CmdUnsupported, "any", "", "1288", nullptr},
    {"SetScreenTitle", CmdUnsupported, "any", "", "1288", nullptr},
    {"GetFrontScreen", CmdUnsupported, "any", "", "1288", nullptr},
    {"SetSubtitle", CmdUnsupported, "any", "", "1288", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

