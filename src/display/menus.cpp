/*
 * Builds menu trees from script tables, keeps the finished records in one shared list and changes
 * the state of single items. BuildMenuTree and ReadEntry call each other, one level of nesting at
 * a time, and a node is linked into its list even when reading it failed, so that one FreeMenuTree
 * call cleans up. A display refers to its menu by plain pointer, which is why replacing or freeing
 * a menu by id is refused while IsMenuAttached finds one.
 */
#include "display/menus.h"

#include <cstring>
#include <strings.h>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/value.h"
#include "surface/display.h"

vcMenuState* GetMenuState() {
    static vcMenuState state;
    return &state;
}

namespace {

// Depth 0 holds the titles, 1 their items and 2 the items of a submenu; a table inside a depth 2
// entry is refused.
constexpr int MENU_MAX_DEPTH = 2;

// The name shares the node's allocation, so one free releases both. The other fields are not set
// here and must come zeroed from the allocator, since a list ends at a null next.
vcMenuNode* NewNode(const char* name, size_t length) {
    const size_t extra = name ? length + 1 : 0;
    auto* node = static_cast<vcMenuNode*>(AllocHostMem(sizeof(vcMenuNode) + extra, 1));
    if (node && name) {
        node->name = reinterpret_cast<char*>(node + 1);
        std::memcpy(node->name, name, length);
        node->name[length] = 0;
    }
    return node;
}

// An optional string field of the entry at the stack top into a new text.
vcErrorCode ReadTextField(vcState* L, const char* key, char** out) {
    PushString(L, key);
    GetTable(L, -2);
    vcErrorCode err = 0;
    const int type = GetValueType(L, -1);
    if (type == VMT_STRING) {
        const char* text = GetString(L, -1);
        if (!(*out = CopyHostText(text, std::strlen(text)))) err = ERR_MEM;
    } else if (type != VMT_NIL) {
        err = ERR_STRINGEXPECTED;
    }
    SetStackTop(L, -2);
    return err;
}

// The entry table is at the stack top; *node is set as soon as it exists.
vcErrorCode ReadEntry(vcState* L, int depth, vcMenuNode** node) {
    GetTableIndexRaw(L, -1, 0);
    const int nameType = GetValueType(L, -1);
    size_t length = 0;
    const char* name = nameType == VMT_STRING ? GetString(L, -1) : nullptr;
    if (name) length = GetStringLength(L, -1);
    vcErrorCode err = 0;
    // A title needs a non-empty string. Deeper entries may have nil, which makes a separator with
    // a null name, or an empty string, which does not.
    if (depth == 0 && nameType != VMT_STRING) err = ERR_STRINGEXPECTED;
    else if (depth == 0 && length == 0) err = ERR_WRONGUSAGE;
    else if (nameType != VMT_STRING && nameType != VMT_NIL) err = ERR_STRINGEXPECTED;
    if (!err && !(*node = NewNode(name, length))) err = ERR_MEM;
    SetStackTop(L, -2);
    if (err) return err;
    GetTableIndexRaw(L, -1, 1);
    const int childType = GetValueType(L, -1);
    // The child table is passed on by its stack index. An entry with a submenu returns from this
    // branch, so its flags, id and hotkey are not read.
    if (childType == VMT_TABLE) {
        err = depth >= MENU_MAX_DEPTH ? ERR_MENUCOMPLEXITY
                                              : BuildMenuTree(L, GetStackTop(L), depth + 1, &(*node)->child);
        SetStackTop(L, -2);
        return err;
    }
    SetStackTop(L, -2);
    if (childType != VMT_NIL) return ERR_TABLEORNIL;
    uint32_t flags = 0;
    GetTableFieldUInt(L, GetStackTop(L), "flags", &flags, nullptr);
    // Toggle and radio exclude each other: flags 9 (1 + 8) fail here, while 10 (2 + 8) make a
    // radio item that starts selected.
    if ((flags & MENUITEM_TOGGLE) && (flags & MENUITEM_RADIO)) return ERR_RADIOTOGGLEMENU;
    (*node)->flags = flags;
    if ((err = ReadTextField(L, "id", &(*node)->itemId))) return err;
    return ReadTextField(L, "hotkey", &(*node)->hotkey);
}

vcMenu* AsMenu(vcObjectHeader* h) { return static_cast<vcMenu*>(h); }

// Does not touch the menu list; the caller must have unlinked the record first.
void FreeMenuRecord(vcState* L, vcMenu* menu) {
    FreeMenuTree(menu->tree);
    FreeObjectDataEntries(L, menu->dataList);
    FreeHostMem(menu);
}

}  // namespace

vcErrorCode BuildMenuTree(vcState* L, int tableIndex, int depth, vcMenuNode** first) {
    *first = nullptr;
    vcMenuNode** tail = first;
    for (int i = 0;; ++i) {
        GetTableIndexRaw(L, tableIndex, i);
        const int type = GetValueType(L, -1);
        if (type == VMT_NIL) {
            SetStackTop(L, -2);
            return 0;
        }
        vcErrorCode err = 0;
        vcMenuNode* node = nullptr;
        if (type != VMT_TABLE) err = ERR_TABLEORNIL;
        else err = ReadEntry(L, depth, &node);
        SetStackTop(L, -2);
        // Linked before err is looked at: a node whose id was read but whose hotkey failed is then
        // freed with the rest of the list.
        if (node) {
            *tail = node;
            tail = &node->next;
        }
        if (err) {
            FreeMenuTree(*first);
            *first = nullptr;
            return err;
        }
    }
}

// Recurses into children but loops over siblings, so the call depth follows the nesting and not
// the length of a menu.
void FreeMenuTree(vcMenuNode* first) {
    while (first) {
        vcMenuNode* next = first->next;
        FreeMenuTree(first->child);
        FreeHostMem(first->itemId);
        FreeHostMem(first->hotkey);
        FreeHostMem(first);
        first = next;
    }
}

vcErrorCode FindMenuById(vcObjectId id, vcMenu** out) {
    *out = AsMenu(FindObjectInList(&GetMenuState()->menuList, id));
    return *out ? 0 : ObjectNotFound(id, ERR_FINDMENU);
}

// A radio group is a run of neighbouring radio siblings, and a node without the radio flag ends
// it. With radio A, radio B, plain C and radio D, finding B gives A as the start and finding D
// gives D. *radioStart is written only on a hit.
vcMenuNode* FindMenuItem(vcMenuNode* first, const char* itemId, vcMenuNode** radioStart) {
    vcMenuNode* group = nullptr;
    for (vcMenuNode* n = first; n; n = n->next) {
        if (n->flags & MENUITEM_RADIO) {
            if (!group) group = n;
        } else {
            group = nullptr;
        }
        if (n->itemId && strcasecmp(n->itemId, itemId) == 0) {
            if (radioStart) *radioStart = group;
            return n;
        }
        if (vcMenuNode* found = FindMenuItem(n->child, itemId, radioStart)) return found;
    }
    return nullptr;
}

int IsMenuAttached(const vcMenu* menu) {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->menu == menu) return 1;
    return 0;
}

vcErrorCode CreateMenuFromTable(vcState* L, int32_t number, int automatic, int tableIndex, vcMenu** out) {
    *out = nullptr;
    if (!automatic) {
        vcMenu* old;
        // The old record goes before the new table is read, so a table that then fails leaves the
        // number without a menu.
        if (FindMenuById({number, nullptr}, &old) == 0) {
            if (IsMenuAttached(old)) return ERR_MENUATTACHED;
            UnlinkObjectFromList(&GetMenuState()->menuList, old);
            FreeMenuRecord(L, old);
        }
    }
    vcMenuNode* tree;
    if (vcErrorCode err = BuildMenuTree(L, tableIndex, 0, &tree)) return err;
    if (!tree) return ERR_EMPTYMENUTREE;
    auto* menu = static_cast<vcMenu*>(AllocHostMem(sizeof(vcMenu), 1));
    if (!menu) {
        FreeMenuTree(tree);
        return ERR_MEM;
    }
    SetObjectHeaderId(menu, OBJTYPE_MENU, number, automatic);
    menu->tree = tree;
    AppendObjectToList(&GetMenuState()->menuList, menu);
    *out = menu;
    return 0;
}

vcErrorCode FreeMenuById(vcState* L, vcObjectId id) {
    vcMenu* menu;
    if (vcErrorCode err = FindMenuById(id, &menu)) return err;
    if (IsMenuAttached(menu)) return ERR_MENUATTACHED;
    UnlinkObjectFromList(&GetMenuState()->menuList, menu);
    FreeMenuRecord(L, menu);
    return 0;
}

// Unlike FreeMenuById this does not ask whether a menu is attached, so no display may use its menu
// pointer afterwards.
void FreeAllMenus(vcState* L) {
    vcMenuState* s = GetMenuState();
    while (vcObjectHeader* h = TakeFirstObject(&s->menuList)) FreeMenuRecord(L, AsMenu(h));
}

vcErrorCode ChangeMenuItem(int displayIdIsNil, vcObjectId displayId, const char* itemId, vcMenuItemOp op,
                           int* answer) {
    if (HasDisplayAdapter()) return ERR_DISPLAYADAPTERSUPPORT;
    if (displayIdIsNil) return ERR_NOCONTEXTMENU;
    vcDisplay* d;
    if (vcErrorCode err = FindDisplayById(displayId, &d)) return err;
    if (!d->menu) return ERR_NOMENU;
    if (d->state != DISPSTATE_OPEN) return ERR_CLOSEDDISPLAY;
    if (d->fullscreenActive) return ERR_FULLSCREEN;
    vcMenuNode* group = nullptr;
    vcMenuNode* item = FindMenuItem(d->menu->tree, itemId, &group);
    if (!item) {
        SetErrorString(itemId);
        return ERR_FINDMENUITEM;
    }
    const bool choosable = item->flags & (MENUITEM_TOGGLE | MENUITEM_RADIO);
    switch (op) {
    case MENUOP_SELECT:
        if (!choosable) return ERR_WRONGUSAGE;
        // Choosing a radio item leaves the rest of its group unchosen.
        for (vcMenuNode* n = group; item->flags & MENUITEM_RADIO && n && (n->flags & MENUITEM_RADIO); n = n->next)
            n->flags &= ~MENUITEM_SELECTED;
        // Set after the loop, which clears the chosen item's own bit as well: flags 10 and 8
        // become 8 and 10 when the second is selected.
        item->flags |= MENUITEM_SELECTED;
        break;
    case MENUOP_DESELECT:
        // A radio item loses its selection here only when another of its group is selected.
        if (!choosable || (item->flags & MENUITEM_RADIO)) return ERR_WRONGUSAGE;
        item->flags &= ~MENUITEM_SELECTED;
        break;
    case MENUOP_ISSELECTED:
        if (!choosable) return ERR_WRONGUSAGE;
        *answer = (item->flags & MENUITEM_SELECTED) != 0;
        break;
    case MENUOP_ENABLE: item->flags &= ~MENUITEM_DISABLED; break;
    case MENUOP_DISABLE: item->flags |= MENUITEM_DISABLED; break;
    case MENUOP_ISDISABLED: *answer = (item->flags & MENUITEM_DISABLED) != 0; break;
    }
    return 0;
}
