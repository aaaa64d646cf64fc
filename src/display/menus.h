// Menus: trees of titles, items and one level of submenus, built from
// script tables and shown by a display as its menu strip. The X11 back end
// draws no strip and keeps no item state, so the tree attached to a display
// holds the items' MENUITEM_* bits.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcDisplay;
struct vcState;

enum : uint32_t {
    MENUITEM_TOGGLE = 1,
    MENUITEM_SELECTED = 2,
    MENUITEM_DISABLED = 4,
    MENUITEM_RADIO = 8,
};

struct vcMenuNode {
    vcMenuNode* next;
    char* name;    // inside the node; null for a separator
    char* itemId;  // host allocation or null
    char* hotkey;  // host allocation or null
    uint32_t flags;
    vcMenuNode* child;
};

struct vcMenu : vcObjectHeader {
    vcMenuNode* tree;
};

struct vcMenuState {
    vcObjectList menuList;
};
vcMenuState* GetMenuState();

// Reads the table at tableIndex: entries 0, 1, ... until the first nil,
// each {name, submenu table or nil, flags =, id =, hotkey =}. 0 or
// ERR_TABLEORNIL, ERR_STRINGEXPECTED, ERR_WRONGUSAGE (empty title),
// ERR_MENUCOMPLEXITY, ERR_RADIOTOGGLEMENU or ERR_MEM; on error nothing is
// left allocated.
vcErrorCode BuildMenuTree(vcState* L, int tableIndex, int depth, vcMenuNode** first);
void FreeMenuTree(vcMenuNode* first);
// 0, ERR_FINDARRAY or ERR_FINDMENU (the number as message argument).
vcErrorCode FindMenuById(vcObjectId id, vcMenu** out);
// Depth first; the item whose id equals itemId ignoring case, with the
// first node of its radio group (null outside one).
vcMenuNode* FindMenuItem(vcMenuNode* first, const char* itemId, vcMenuNode** radioStart);
// 1 when a display has the menu attached.
int IsMenuAttached(const vcMenu* menu);

// CreateMenu's core: a script-chosen number first frees its old menu
// (ERR_MENUATTACHED while attached); automatic gives the record its own
// address as id. *out: the new record. 0, ERR_EMPTYMENUTREE or an error of
// the tree.
vcErrorCode CreateMenuFromTable(vcState* L, int32_t number, int automatic, int tableIndex, vcMenu** out);
// 0, the lookup's error or ERR_MENUATTACHED.
vcErrorCode FreeMenuById(vcState* L, vcObjectId id);
void FreeAllMenus(vcState* L);

// Item operations on the menu attached to the display of the id (a nil
// id: ERR_NOCONTEXTMENU). set/clear: MENUITEM_SELECTED or _DISABLED.
enum vcMenuItemOp : int { MENUOP_SELECT, MENUOP_DESELECT, MENUOP_ISSELECTED, MENUOP_ENABLE, MENUOP_DISABLE,
                          MENUOP_ISDISABLED };
// *answer gets 1 or 0 for the two queries.
vcErrorCode ChangeMenuItem(int displayIdIsNil, vcObjectId displayId, const char* itemId, vcMenuItemOp op,
                           int* answer);
