/*
 * Carries out the icon commands: arguments are read from the VM stack, turned into requests or
 * positions, and passed to the icon, icon file and icon image functions. CmdCreateIcon and
 * CmdLoadIcon fill an unlinked icon and link it only once it is complete, so a failed one is freed
 * without ever being in the list. The other commands look up an existing icon by its id first.
 * Entry tables, whether given to CmdCreateIcon or CmdAddIconImage, go through AddEntryFromTable.
 */
#include "libs/icon/icon_commands.h"

#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_file.h"
#include "libs/icon/icon_images.h"

namespace {

constexpr int32_t MSG_LOADINGICON = 698;  // "Loading icon %s"

// Loader and adapter lists hold at most 255 characters.
struct LoaderLists {
    char loader[256] = "";
    char adapter[256] = "";
    void Read(vcState* L, int t) {
        GetTableFieldString(L, t, "loader", loader, sizeof loader, nullptr);
        GetTableFieldString(L, t, "adapter", adapter, sizeof adapter, nullptr);
    }
};

// A file name field's copy.
struct OwnedName {
    char* text = nullptr;
    ~OwnedName() { FreeHostMem(text); }
};

vcErrorCode MissingImage() {
    SetErrorString("Image");
    return ERR_MISSINGFIELD;
}

// A boolean field: true, or a number other than 0.
bool FlagField(vcState* L, int t, const char* field) {
    PushString(L, field);
    GetTable(L, t);
    const int type = GetValueType(L, -1);
    // Nil counts as false, and a number is compared with 0 here rather than left to GetBoolean.
    // The value is popped before returning, so the stack is as the caller left it.
    const bool set = type == VMT_NUMBER ? GetNumber(L, -1) != 0 : type != VMT_NIL && GetBoolean(L, -1);
    SetStackTop(L, -2);
    return set;
}

// present stays 0 both for a missing field and for a failed copy. A second look at the field tells
// them apart: Nil is success with *found false, anything else is ERR_MEM.
vcErrorCode FileField(vcState* L, int t, const char* field, OwnedName* out, bool* found) {
    int present = 0;
    GetTableFieldFileName(L, t, field, 1, nullptr, &out->text, nullptr, &present);
    *found = present != 0;
    if (!present) {
        // A field that is there but could not be copied.
        PushString(L, field);
        GetTable(L, t);
        const bool there = GetValueType(L, -1) != VMT_NIL;
        SetStackTop(L, -2);
        if (there) return ERR_MEM;
    }
    return 0;
}

// Reads the entry table at t and adds the entry.
vcErrorCode AddEntryFromTable(vcState* L, int t, vcIcon* icon, int32_t* position) {
    vcIconEntryRequest r{};
    // Preset so that a table without a type field describes a brush image.
    r.type = ICONSOURCE_BRUSH;
    GetTableFieldInt(L, t, "type", &r.type, nullptr);
    if (r.type != ICONSOURCE_BRUSH && r.type != ICONSOURCE_FILE) return ERR_WRONGUSAGE;
    r.standard = FlagField(L, t, "standard");
    LoaderLists lists;
    // The request only borrows these names and the lists, so they must live until AddIconEntryFrom
    // has returned. Their destructor also covers the early returns below.
    OwnedName image, selImage;
    if (r.type == ICONSOURCE_BRUSH) {
        int present = 0;
        GetTableFieldObjectId(L, t, "image", &r.image, &present);
        if (!present) return MissingImage();
        present = 0;
        GetTableFieldObjectId(L, t, "selimage", &r.selImage, &present);
        r.hasSelected = present != 0;
    } else {
        bool found = false;
        if (vcErrorCode err = FileField(L, t, "image", &image, &found)) return err;
        if (!found) return MissingImage();
        if (vcErrorCode err = FileField(L, t, "selimage", &selImage, &found)) return err;
        r.hasSelected = found;
        lists.Read(L, t);
        r.imageFile = image.text;
        r.selFile = selImage.text;
        r.loader = lists.loader;
        r.adapter = lists.adapter;
    }
    return AddIconEntryFrom(L, icon, &r, position);
}

// The id of CreateIcon and LoadIcon: an icon with that number goes first.
vcIntArg NewIconId(vcState* L) {
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    if (!id.absent) {
        vcIcon* old = nullptr;
        // The lookup comes first so that a number no icon has yet is not an error. The old icon is
        // gone from here on, even if the command fails later.
        if (FindIconById(vcObjectId{id.value, nullptr}, &old) == 0) FreeIconById(L, vcObjectId{id.value, nullptr});
    }
    return id;
}

vcErrorCode GetIconArg(vcState* L, vcIcon** out) { return FindIconById(CheckObjectId(L, 1), out); }

}  // namespace

int CmdCreateIcon(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcIntArg id = NewIconId(L);
    CheckTable(L, 2);
    vcIcon* icon = NewIcon(id.value, id.absent);
    if (!icon) return ERR_MEM;
    vcErrorCode err = 0;
    // Reads from index 0 up to the first Nil, so with images at 0, 1 and 3 only two are added. Any
    // other value that is not a table ends the loop with ERR_TABLEORNIL.
    for (int i = 0; !err; ++i) {
        GetTableIndexRaw(L, 2, i);
        const int type = GetValueType(L, -1);
        if (type == VMT_NIL) {
            SetStackTop(L, -2);
            break;
        }
        int32_t position = 0;
        // GetStackTop gives the absolute index of the entry table, which stays right while
        // AddEntryFromTable pushes field values above it.
        err = type == VMT_TABLE ? AddEntryFromTable(L, GetStackTop(L), icon, &position) : ERR_TABLEORNIL;
        SetStackTop(L, -2);
    }
    // A table with Nil at index 0 reaches this point without an error but also without an entry.
    if (!err && !icon->entries) err = ERR_WRONGUSAGE;
    if (err) {
        FreeIconRecord(L, icon);
        return err;
    }
    LinkIcon(icon);
    return PushNewObjectId(L, icon);
}

int CmdLoadIcon(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcIntArg id = NewIconId(L);
    const char* file = CheckFileNameArg(L, 2, 0, nullptr);
    LoaderLists lists;
    // The options table may be left out or be Nil; both lists then keep their initial values.
    if (GetStackTop(L) >= 3 && GetValueType(L, 3) != VMT_NIL) {
        CheckTable(L, 3);
        lists.Read(L, 3);
    }
    vcIcon* icon = NewIcon(id.value, id.absent);
    if (!icon) return ERR_MEM;
    PrintFileMessage(GetMessageText(MSG_LOADINGICON), file, 1);
    // ReadIconFile stores entries only on success and null otherwise, so the icon can be freed as
    // an empty one after a failure.
    if (vcErrorCode err = ReadIconFile(file, lists.loader, lists.adapter, &icon->entries)) {
        PrintProgressFailed();
        FreeIconRecord(L, icon);
        return err;
    }
    PrintProgressDone();
    LinkIcon(icon);
    return PushNewObjectId(L, icon);
}

int CmdSaveIcon(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcIcon* icon = nullptr;
    if (vcErrorCode err = GetIconArg(L, &icon)) return err;
    return WriteIconFile(icon, CheckLString(L, 2, nullptr));
}

int CmdFreeIcon(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return FreeIconById(L, CheckObjectId(L, 1));
}

int CmdAddIconImage(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcIcon* icon = nullptr;
    if (vcErrorCode err = GetIconArg(L, &icon)) return err;
    CheckTable(L, 2);
    int32_t position = 0;
    if (vcErrorCode err = AddEntryFromTable(L, 2, icon, &position)) return err;
    // The position can shift with later additions and removals, because the list stays sorted by
    // width.
    PushNumber(L, position);
    return 1;
}

int CmdRemoveIconImage(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcIcon* icon = nullptr;
    if (vcErrorCode err = GetIconArg(L, &icon)) return err;
    // Saturating keeps a huge number from wrapping round to a valid position: 5000000000 becomes
    // the largest int32, runs past the list end and gives ERR_ICONENTRY.
    return RemoveIconEntry(icon, ToInt32Saturated(CheckNumber(L, 2)));
}

int CmdSetStandardIconImage(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcIcon* icon = nullptr;
    if (vcErrorCode err = GetIconArg(L, &icon)) return err;
    return SetStandardIconEntry(icon, ToInt32Saturated(CheckNumber(L, 2)));
}
