/*
 * Brings up the display command library in a fixed order: the display list lock, the commands, the
 * constants, then the object lists of displays and menus. The first step that fails ends the
 * opening and its code goes to the caller. Clean-up of the objects is handed to the display
 * life-cycle code.
 */
#include "display/display_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "display/display_commands.h"
#include "display/lifecycle/display_close.h"
#include "display/menus.h"
#include "surface/display.h"

namespace {

// The row with the null name ends the table, since RegisterConstants gets no count. New constants
// go before it.
const vcConstantEntry kDisplayConstants[] = {
    {"DISPSTATE_OPEN", nullptr, 1},           {"DISPSTATE_CLOSED", nullptr, 0},
    {"DISPSTATE_MINIMIZED", nullptr, 2},      {"DISPMODE_FULLSCREEN", nullptr, 2},
    {"DISPMODE_FULLSCREENSCALE", nullptr, 7}, {"DISPMODE_WINDOWED", nullptr, 1},
    {"DISPMODE_ASK", nullptr, 3},             {"DISPMODE_MODEREQUESTER", nullptr, 4},
    {"DISPMODE_FAKEFULLSCREEN", nullptr, 6},  {"DISPMODE_SYSTEMSCALE", nullptr, 8},
    {"SCALEMODE_NONE", nullptr, 0},           {"SCALEMODE_AUTO", nullptr, 1},
    {"SCALEMODE_LAYER", nullptr, 2},          {"KEEPPOSITION", nullptr, 100000},
    {"ORIENTATION_NONE", nullptr, 0},         {"ORIENTATION_PORTRAIT", nullptr, 1},
    {"ORIENTATION_LANDSCAPE", nullptr, 3},    {"ORIENTATION_PORTRAITREV", nullptr, 2},
    {"ORIENTATION_LANDSCAPEREV", nullptr, 4}, {"DENSITY_NONE", nullptr, 0},
    {"DENSITY_LOW", nullptr, 1},              {"DENSITY_MEDIUM", nullptr, 2},
    {"DENSITY_HIGH", nullptr, 3},             {"MENUITEM_TOGGLE", nullptr, 1},
    {"MENUITEM_SELECTED", nullptr, 2},        {"MENUITEM_DISABLED", nullptr, 4},
    {"MENUITEM_RADIO", nullptr, 8},           {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenDisplayLibrary(vcState* L) {
    vcDisplayListState* s = GetDisplayListState();
    // A lock left from an earlier opening is kept, so code already holding it and code coming
    // later use the same one.
    if (!s->displayListLock && !(s->displayListLock = CreateMutex())) return ERR_SEMAPHORE;
    if (vcErrorCode err = OpenCommandTable(L, "display", kDisplayCommands)) return err;
    RegisterConstants(L, kDisplayConstants, 0);
    // The address of the list head is passed, so a head that changes as displays come and go can
    // still be followed.
    if (vcErrorCode err = RegisterObjectList(&s->displayList)) return err;
    return RegisterObjectList(&GetMenuState()->menuList);
}

void FreeDisplayLibraryObjects(vcState* L) { FreeAllDisplays(L); }
