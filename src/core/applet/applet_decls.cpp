/*
 * Turns the binary declarations of an applet into vcPreloadEntry records, releases them again and
 * converts menu trees into script tables. ReadPreloadEntry reads the common fields, passes the
 * type-dependent part to ReadPayload, fetches the name block through LoadPreloadName and only then
 * links the entry into the applet's preload list. The readers share one vcAppletInput whose
 * position moves with every field, so fields must be read in stored order, and its version decides
 * which fields exist. Sub-records are attached to their entry even when reading fails, so
 * FreePreloadEntryData can release partial data.
 */
#include "core/applet/applet_decls.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/applet/applet.h"
#include "core/applet/applet_input.h"
#include "core/applet/display_decls.h"
#include "core/runtime/memory.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"

namespace {

// Keeps the 32 stored bits and takes them as signed, so FF FF FF FF becomes -1. On failure the
// target keeps its old value.
vcErrorCode ReadInt(vcAppletInput* in, int32_t* value) {
    uint32_t v;
    if (vcErrorCode err = InputBE32(in, &v)) return err;
    *value = static_cast<int32_t>(v);
    return 0;
}

// Sign-extends through int16_t: stored FF FE is read as 65534 and becomes -2 in the 32-bit field.
vcErrorCode ReadShort(vcAppletInput* in, int32_t* value) {
    uint16_t v;
    if (vcErrorCode err = InputBE16(in, &v)) return err;
    *value = static_cast<int16_t>(v);
    return 0;
}

// Widens without a sign, so the result lies in 0 to 255.
vcErrorCode ReadByteField(vcAppletInput* in, int32_t* value) {
    uint8_t v;
    if (vcErrorCode err = InputByte(in, &v)) return err;
    *value = v;
    return 0;
}

// The list must name the fields in stored order. A failure leaves the earlier fields set and the
// later ones untouched.
vcErrorCode ReadShorts(vcAppletInput* in, std::initializer_list<int32_t*> fields) {
    for (int32_t* f : fields) {
        if (vcErrorCode err = ReadShort(in, f)) return err;
    }
    return 0;
}

vcErrorCode ReadInts(vcAppletInput* in, std::initializer_list<int32_t*> fields) {
    for (int32_t* f : fields) {
        if (vcErrorCode err = ReadInt(in, f)) return err;
    }
    return 0;
}

// The gradient is initialised before the version test, so a declaration from before 4.7, which
// stores nothing here, still gets a usable one.
vcErrorCode ReadBGPic(vcAppletInput* in, vcBGPicDecl* p) {
    InitGradientOptions(&p->gradient, 0);
    if (!InputAtLeast(in, 4, 7)) return 0;
    uint8_t style;
    uint16_t angle;
    if (vcErrorCode err = InputByte(in, &style)) return err;
    p->fillStyle = style;
    if (vcErrorCode err = InputBE32(in, &p->fillColor)) return err;
    // The first colour is stored once and serves both as the plain fill and as the start of the
    // gradient.
    p->gradient.startColor = p->fillColor;
    if (vcErrorCode err = InputBE32(in, &p->gradient.endColor)) return err;
    if (vcErrorCode err = InputBE16(in, &angle)) return err;
    p->gradient.angle = static_cast<int16_t>(angle);
    if (vcErrorCode err = ReadInts(in, {&p->textureBrush, &p->textureX, &p->textureY})) return err;
    if (InputAtLeast(in, 5, 0)) {
        if (vcErrorCode err = ReadGradient(in, &p->gradient)) return err;
    }
    if (InputAtLeast(in, 5, 3)) return ReadInts(in, {&p->scaleWidth, &p->scaleHeight, &p->smoothScale});
    return 0;
}

// Which fields are stored depends on both the type and the applet's version. Reading one field too
// many or too few would shift everything that follows in the section.
vcErrorCode ReadImage(vcAppletInput* in, uint32_t type, vcImageDecl* m) {
    if (type == DECL_BRUSH) {
        if (vcErrorCode err = ReadShorts(in, {&m->width, &m->height, &m->x, &m->y, &m->globalAlpha})) return err;
        if (!InputAtLeast(in, 5, 0)) return 0;
        if (vcErrorCode err = ReadByteField(in, &m->hardware)) return err;
        // The newest version is tested first, because 6.0 also passes the 5.3 test and would then
        // leave the display field unread in the input.
        if (InputAtLeast(in, 6, 0)) return ReadInts(in, {&m->scaleWidth, &m->scaleHeight, &m->smoothScale, &m->display});
        if (InputAtLeast(in, 5, 3)) return ReadInts(in, {&m->scaleWidth, &m->scaleHeight, &m->smoothScale});
        return 0;
    }
    if (type == DECL_ANIM) {
        if (InputAtLeast(in, 3, 0)) {
            if (vcErrorCode err = ReadByteField(in, &m->fromDisk)) return err;
        }
        // The three version steps add up: a 5.3 anim stores the disk byte, the six shorts and both
        // flag bytes, while a 4.1 anim stops after the shorts.
        if (InputAtLeast(in, 4, 1)) {
            if (vcErrorCode err = ReadShorts(in, {&m->width, &m->height, &m->frames, &m->framesPerRow, &m->x, &m->y}))
                return err;
        }
        if (InputAtLeast(in, 5, 3)) {
            if (vcErrorCode err = ReadByteField(in, &m->skipLoopFrames)) return err;
            return ReadByteField(in, &m->deinterlace);
        }
        return 0;
    }
    // Sprites store all six shorts in any version. The frame counts come before x and y, unlike
    // the member order of vcImageDecl.
    return ReadShorts(in, {&m->width, &m->height, &m->frames, &m->framesPerRow, &m->x, &m->y});
}

// A z-string of unknown length: read into a growing buffer so the result is
// exactly as long as the stored text (the stored size is not trusted).
vcErrorCode ReadZStringMalloc(vcAppletInput* in, char** result) {
    size_t capacity = 32, n = 0;
    char* text = static_cast<char*>(std::malloc(capacity));
    if (!text) return ERR_MEM;
    for (;;) {
        uint8_t c;
        if (vcErrorCode err = InputByte(in, &c)) {
            std::free(text);
            return err;
        }
        // Doubles the buffer while there is still room for one more byte, so the terminator always
        // fits. With 32 bytes the first growth happens at n = 31, and a text of 40 characters ends
        // up in a block of 64.
        if (n + 1 >= capacity) {
            char* grown = static_cast<char*>(std::realloc(text, capacity * 2));
            if (!grown) {
                std::free(text);
                return ERR_MEM;
            }
            text = grown;
            capacity *= 2;
        }
        text[n++] = static_cast<char>(c);
        if (c == 0) break;
    }
    *result = text;
    return 0;
}

// Builds the list in stored order through a tail pointer. Options finished before a failure stay
// linked in the caller's list, and the caller must release them. The count needs no limit of its
// own, since each round has to read input and stops at the end of the data.
vcErrorCode ReadPluginOptions(vcAppletInput* in, vcPluginOption** list) {
    if (!InputAtLeast(in, 6, 0)) return 0;
    uint32_t count;
    if (vcErrorCode err = InputBE32(in, &count)) return err;
    vcPluginOption** tail = list;
    for (uint32_t i = 0; i < count; ++i) {
        // Read only to move past it; the block below is sized from the texts themselves.
        uint32_t storedSize;
        uint8_t kind;
        char* name = nullptr;
        char* text = nullptr;
        double number = 0;
        vcErrorCode err = InputBE32(in, &storedSize);
        if (!err) err = ReadZStringMalloc(in, &name);
        if (!err) err = InputByte(in, &kind);
        // Kind 0 stores a double; any other kind stores a text. The unused one keeps its initial
        // value, number 0 or a null text.
        if (!err) err = kind == 0 ? InputDouble(in, &number) : ReadZStringMalloc(in, &text);
        vcPluginOption* option = nullptr;
        if (!err) {
            // One block for the node and both texts, sized from what was read.
            size_t nameLen = std::strlen(name) + 1, textLen = text ? std::strlen(text) + 1 : 0;
            option = static_cast<vcPluginOption*>(std::calloc(1, sizeof(vcPluginOption) + nameLen + textLen));
            if (!option) {
                err = ERR_MEM;
            } else {
                // The texts lie directly behind the node, name first. For the name "fps" and the
                // text "60" nameLen is 4 and textLen 3, so stringValue points 4 bytes into the
                // block. A single free releases all of it.
                char* block = reinterpret_cast<char*>(option + 1);
                option->name = block;
                std::memcpy(block, name, nameLen);
                if (text) {
                    option->stringValue = block + nameLen;
                    std::memcpy(block + nameLen, text, textLen);
                }
                option->number = number;
            }
        }
        // Both temporary texts are released on success and failure alike; free accepts the null
        // left by a read that never took place.
        std::free(name);
        std::free(text);
        if (err) return err;
        *tail = option;
        tail = &option->next;
    }
    return 0;
}

// Null in gives null out, so a null result means a failed allocation only when the argument was
// not null. ReadMenuList depends on that difference.
char* MallocText(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Reads one menu level and recurses for submenus. Every node is linked before its fields are read,
// so after an error the partial tree hangs on the caller's list and FreeMenuTree can release it.
// Depths 0 to DECL_MAX_DEPTH are accepted; a deeper level is reported as if the data had ended.
vcErrorCode ReadMenuList(vcAppletInput* in, vcMenuDeclNode** list, int depth) {
    if (depth > DECL_MAX_DEPTH) return ERR_UNEXPECTEDEOF;
    vcMenuDeclNode** tail = list;
    for (;;) {
        auto* node = static_cast<vcMenuDeclNode*>(std::calloc(1, sizeof(vcMenuDeclNode)));
        if (!node) return ERR_MEM;
        *tail = node;
        tail = &node->next;
        char* texts[3] = {nullptr, nullptr, nullptr};
        // InputShortStringAlloc returns host memory, while the node must own malloc blocks because
        // FreeMenuTree uses free. The texts are therefore held here, copied and then released.
        for (char*& t : texts) {
            if (vcErrorCode err = InputShortStringAlloc(in, &t)) {
                for (char* x : texts) FreeHostMem(x);
                // A cut item name is a read error; cut id or hotkey texts
                // end the data like any other field.
                return err == ERR_UNEXPECTEDEOF && &t == &texts[0] ? ERR_READ : err;
            }
        }
        // The node's texts are malloc blocks, released with free.
        node->name = MallocText(texts[0]);
        node->id = MallocText(texts[1]);
        node->hotkey = MallocText(texts[2]);
        // An absent text is legal and stays null; only a text that was read but could not be
        // copied counts as lost.
        bool lost = (texts[0] && !node->name) || (texts[1] && !node->id) || (texts[2] && !node->hotkey);
        for (char* x : texts) FreeHostMem(x);
        if (lost) return ERR_MEM;
        if (vcErrorCode err = InputBE32(in, &node->flags)) return err;
        uint8_t more;
        if (vcErrorCode err = InputByte(in, &more)) return err;
        // The byte behind an item steers the walk: 0 ends the list, 2 announces a submenu,
        // anything else means another item follows. After a submenu a second such byte is read for
        // the same item. An item A with the child B, followed by C, is stored as A 2 B 0 1 C 0. A
        // level thus has at least one item.
        if (more == 2) {
            if (vcErrorCode err = ReadMenuList(in, &node->children, depth + 1)) return err;
            if (vcErrorCode err = InputByte(in, &more)) return err;
        }
        if (more == 0) return 0;
    }
}

// Reads the file fields of an icon image in the same order as ReadPreloadEntry, but with no fields
// between the sizes and the loader names.
vcErrorCode ReadFileRef(vcAppletInput* in, vcPreloadEntry* e) {
    if (vcErrorCode err = InputBE32(in, &e->nameOffset)) return err;
    if (vcErrorCode err = InputBE32(in, &e->nameLength)) return err;
    if (vcErrorCode err = InputBE32(in, &e->dataOffset)) return err;
    if (vcErrorCode err = InputBE32(in, &e->dataSize)) return err;
    e->linked = e->dataSize != 0;
    if (vcErrorCode err = InputShortString(in, e->loader, sizeof e->loader)) return err;
    if (vcErrorCode err = InputShortString(in, e->adapter, sizeof e->adapter)) return err;
    // The name block lies elsewhere in the file; the position is restored afterwards, so the next
    // icon field can be read directly.
    return LoadPreloadName(in, e, in->containerPath);
}

// Reads items until a kind byte of 0, so an empty list is legal. Each item is linked before it is
// filled, and the caller frees the list on failure too.
vcErrorCode ReadIconSources(vcAppletInput* in, vcIconSource** list) {
    vcIconSource** tail = list;
    for (;;) {
        uint8_t kind;
        if (vcErrorCode err = InputByte(in, &kind)) return err;
        if (kind == 0) return 0;
        auto* item = static_cast<vcIconSource*>(AllocHostMem(sizeof(vcIconSource), 1));
        if (!item) return ERR_MEM;
        *tail = item;
        tail = &item->next;
        item->kind = kind;
        if (vcErrorCode err = InputBE32(in, &item->flags)) return err;
        bool selected = item->flags & 1;
        // The normal image is stored first and the selected one only when bit 0 of the flags is
        // set. For kinds other than 3 and 44 nothing is read after the flags.
        if (kind == 3) {
            if (vcErrorCode err = ReadInt(in, &item->normalBrush)) return err;
            if (selected) {
                if (vcErrorCode err = ReadInt(in, &item->selectedBrush)) return err;
            }
        } else if (kind == 44) {
            if (vcErrorCode err = ReadFileRef(in, &item->normalImage)) return err;
            if (selected) {
                if (vcErrorCode err = ReadFileRef(in, &item->selectedImage)) return err;
            }
        }
    }
}

// Reads one directory level up to a kind byte of 0, recursing for subdirectories. The depth limit
// works as in ReadMenuList, and a partial tree likewise stays on the caller's list.
vcErrorCode ReadDirList(vcAppletInput* in, vcDirTreeNode** list, int depth) {
    if (depth > DECL_MAX_DEPTH) return ERR_UNEXPECTEDEOF;
    vcDirTreeNode** tail = list;
    for (;;) {
        uint8_t kind;
        uint16_t length;
        if (vcErrorCode err = InputByte(in, &kind)) return err;
        if (kind == 0) return 0;
        if (vcErrorCode err = InputBE16(in, &length)) return err;
        // Checked before allocating, so a length beyond the end of the data costs no memory.
        if (InputRemaining(in) < length) return ERR_UNEXPECTEDEOF;
        auto* node = static_cast<vcDirTreeNode*>(
            AllocHostMem(offsetof(vcDirTreeNode, nameText) + static_cast<size_t>(length) + 1, 1));
        if (!node) return ERR_MEM;
        *tail = node;
        tail = &node->next;
        // The name lives in the node's own block, which was sized for length bytes and a zero; it
        // must not be freed separately.
        node->name = node->nameText;
        if (vcErrorCode err = InputBytes(in, node->nameText, length)) return err;
        node->nameText[length] = 0;
        // Kind 1 is a file with its offset and size. Every other nonzero kind is a directory,
        // whose contents follow at once and end with their own 0.
        if (kind == 1) {
            if (vcErrorCode err = InputBE32(in, &node->offset)) return err;
            if (vcErrorCode err = InputBE32(in, &node->size)) return err;
        } else {
            node->isDirectory = 1;
            if (vcErrorCode err = ReadDirList(in, &node->children, depth + 1)) return err;
        }
    }
}

// Allocates and reads the sub-record that belongs to the type. The memory used here must match the
// release chosen by type in FreePreloadEntryData, so a new type with a list needs a case in both.
// Types without a case store no extra data and leave sub alone.
vcErrorCode ReadPayload(vcAppletInput* in, vcPreloadEntry* e) {
    switch (e->type) {
    case DECL_BGPIC: {
        auto* p = static_cast<vcBGPicDecl*>(AllocHostMem(sizeof(vcBGPicDecl), 1));
        if (!p) return ERR_MEM;
        // Attached before reading, so a failed read leaves the block to the cleanup in
        // ReadPreloadEntry.
        e->sub = p;
        return ReadBGPic(in, p);
    }
    case DECL_BRUSH:
    case DECL_ANIM:
    case DECL_SPRITE: {
        auto* m = static_cast<vcImageDecl*>(AllocHostMem(sizeof(vcImageDecl), 1));
        if (!m) return ERR_MEM;
        e->sub = m;
        return ReadImage(in, e->type, m);
    }
    case DECL_BUTTON: {
        auto* b = static_cast<vcButtonDecl*>(AllocHostMem(sizeof(vcButtonDecl), 1));
        if (!b) return ERR_MEM;
        e->sub = b;
        for (int16_t& v : b->values) {
            uint16_t u;
            if (vcErrorCode err = InputBE16(in, &u)) return err;
            v = static_cast<int16_t>(u);
        }
        return 0;
    }
    case DECL_DISPLAY: {
        auto* d = static_cast<vcDisplayDesc*>(AllocHostMem(sizeof(vcDisplayDesc), 1));
        if (!d) return ERR_MEM;
        InitDisplayDesc(d);
        e->sub = d;
        return ReadDisplayDesc(in, d);
    }
    case DECL_PLUGIN: {
        vcPluginOption* list = nullptr;
        vcErrorCode err = ReadPluginOptions(in, &list);
        // Stored even when err is set: the list may hold finished nodes, and this is the only
        // pointer to them. The other list types below do the same.
        e->sub = list;
        return err;
    }
    case DECL_MENU: {
        vcMenuDeclNode* list = nullptr;
        vcErrorCode err = ReadMenuList(in, &list, 0);
        e->sub = list;
        return err;
    }
    case DECL_ICON: {
        vcIconSource* list = nullptr;
        vcErrorCode err = ReadIconSources(in, &list);
        e->sub = list;
        return err;
    }
    case DECL_DIRECTORY: {
        vcDirTreeNode* list = nullptr;
        vcErrorCode err = ReadDirList(in, &list, 0);
        e->sub = list;
        return err;
    }
    default:
        return 0;
    }
}

}  // namespace

vcErrorCode LoadPreloadName(vcAppletInput* in, vcPreloadEntry* entry, const char* containerPath) {
    CopyStringBounded(entry->containerPath, sizeof entry->containerPath, containerPath);
    if (entry->nameLength == 0) return 0;
    // Summed in 64 bits, so a large 32-bit offset cannot wrap. With a size of 1000, an applet
    // start of 200 and an offset of 700 the block begins at 900; a length of 100 just fits and 101
    // is refused.
    int64_t where = in->appletStart + static_cast<int64_t>(entry->nameOffset);
    // The block must lie inside the file; checked before anything is allocated.
    if (where > in->size || in->size - where < static_cast<int64_t>(entry->nameLength)) return ERR_READ;
    // One byte more, so a block stored without its zero still ends in one.
    char* name = static_cast<char*>(AllocHostMem(static_cast<size_t>(entry->nameLength) + 1, 0));
    if (!name) return ERR_MEM;
    int64_t back = in->position;
    vcErrorCode err = InputSeek(in, where);
    if (!err) err = InputBytes(in, name, entry->nameLength) ? ERR_READ : 0;
    // Returns to the old position even after a failed read. The first error wins; a failed return
    // counts only when the read succeeded.
    if (vcErrorCode seekErr = InputSeek(in, back); !err) err = seekErr;
    if (err) {
        FreeHostMem(name);
        return err;
    }
    name[entry->nameLength] = 0;
    entry->name = name;
    return 0;
}

// Takes over the name and sub-record in every case: on success the new list node owns them, on
// failure they are freed here. The caller must not free them afterwards.
vcErrorCode AddPreloadEntry(vcApplet* applet, const vcPreloadEntry* entry) {
    auto* copy = static_cast<vcPreloadEntry*>(AllocHostMem(sizeof(vcPreloadEntry), 0));
    if (!copy) {
        // The entry is const, so its data is released through a local copy; the caller's pointers
        // then refer to freed memory.
        vcPreloadEntry dropped = *entry;
        FreePreloadEntryData(&dropped);
        return ERR_MEM;
    }
    *copy = *entry;
    // The source may still carry a link from another list, which must not be drawn into this one.
    copy->next = nullptr;
    vcPreloadEntry** tail = &applet->preloadList;
    while (*tail) tail = &(*tail)->next;
    *tail = copy;
    return 0;
}

vcErrorCode ReadPreloadEntry(vcAppletInput* in, vcApplet* applet) {
    auto* e = static_cast<vcPreloadEntry*>(AllocHostMem(sizeof(vcPreloadEntry), 1));
    if (!e) return ERR_MEM;
    uint8_t type;
    vcErrorCode err = InputByte(in, &type);
    e->type = type;
    if (!err) err = ReadInt(in, &e->id);
    if (!err) err = InputBE32(in, &e->nameOffset);
    if (!err) err = InputBE32(in, &e->nameLength);
    if (!err) err = InputBE32(in, &e->dataOffset);
    if (!err) err = InputBE32(in, &e->dataSize);
    if (!err) err = ReadInt(in, &e->argA);
    if (!err) err = InputBE32(in, &e->argB);
    if (!err) err = ReadInt(in, &e->line);
    e->linked = e->dataSize != 0;
    // Loader and adapter names are stored from version 6.0 on, between the line number and the
    // type's own data.
    if (!err && InputAtLeast(in, 6, 0)) {
        err = InputShortString(in, e->loader, sizeof e->loader);
        if (!err) err = InputShortString(in, e->adapter, sizeof e->adapter);
    }
    if (!err) err = ReadPayload(in, e);
    if (!err) err = LoadPreloadName(in, e, in->containerPath);
    // The entry is not in the list yet, so it can be freed here without unlinking anything.
    if (err) {
        FreePreloadEntryData(e);
        FreeHostMem(e);
        return err;
    }
    // Appending at the end keeps the entries in the order in which they were declared.
    vcPreloadEntry** tail = &applet->preloadList;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
    return 0;
}

// Loops over siblings and recurses only into children, so stack use grows with the nesting and not
// with the length of a menu. The next pointer is saved before the node goes.
void FreeMenuTree(vcMenuDeclNode* list) {
    while (list) {
        vcMenuDeclNode* next = list->next;
        FreeMenuTree(list->children);
        std::free(list->name);
        std::free(list->id);
        std::free(list->hotkey);
        std::free(list);
        list = next;
    }
}

// The two image entries are part of the item itself; only their name blocks are separate memory.
void FreeIconSourceList(vcIconSource* list) {
    while (list) {
        vcIconSource* next = list->next;
        FreeHostMem(list->selectedImage.name);
        FreeHostMem(list->normalImage.name);
        FreeHostMem(list);
        list = next;
    }
}

void FreeDirTree(vcDirTreeNode* list) {
    while (list) {
        vcDirTreeNode* next = list->next;
        FreeDirTree(list->children);
        FreeHostMem(list);
        list = next;
    }
}

void FreePluginOptions(vcPluginOption* list) {
    while (list) {
        vcPluginOption* next = list->next;
        std::free(list);
        list = next;
    }
}

// Selects the release by type, so the type must not change while a sub-record is attached. Menus
// and plugin options came from malloc or calloc, the rest from host memory. Both pointers are
// cleared so that no freed address stays behind.
void FreePreloadEntryData(vcPreloadEntry* entry) {
    FreeHostMem(entry->name);
    entry->name = nullptr;
    switch (entry->type) {
    case DECL_MENU: FreeMenuTree(static_cast<vcMenuDeclNode*>(entry->sub)); break;
    case DECL_ICON: FreeIconSourceList(static_cast<vcIconSource*>(entry->sub)); break;
    case DECL_DIRECTORY: FreeDirTree(static_cast<vcDirTreeNode*>(entry->sub)); break;
    case DECL_PLUGIN: FreePluginOptions(static_cast<vcPluginOption*>(entry->sub)); break;
    default: FreeHostMem(entry->sub); break;
    }
    entry->sub = nullptr;
}

void FreePreloadList(vcPreloadEntry* list) {
    while (list) {
        vcPreloadEntry* next = list->next;
        FreePreloadEntryData(list);
        FreeHostMem(list);
        list = next;
    }
}

namespace {

// Leaves exactly one new value on the stack, the table of this level; a null list gives an empty
// table.
void PushMenuList(vcState* L, const vcMenuDeclNode* list, int depth) {
    // At most four slots are in use at this level: the list table, the item table, a key and its
    // value. A submenu call makes its own request.
    CheckStackSpace(L, 4);
    NewTable(L);
    int index = 0;
    for (const vcMenuDeclNode* n = list; n; n = n->next, ++index) {
        NewTable(L);
        if (n->name) {
            PushString(L, n->name);
            // The name sits on top and the item table below it, hence index -2; with a pushed
            // string key as well, the table is at -3.
            SetTableIndexRaw(L, -2, 0);
        }
        PushString(L, "flags");
        PushNumber(L, n->flags);
        SetTableRaw(L, -3);
        if (n->id) {
            PushString(L, "id");
            PushString(L, n->id);
            SetTableRaw(L, -3);
        }
        if (n->hotkey) {
            PushString(L, "hotkey");
            PushString(L, n->hotkey);
            SetTableRaw(L, -3);
        }
        // Stops at the same depth as ReadMenuList, so a tree built by that reader is converted
        // whole.
        if (n->children && depth < DECL_MAX_DEPTH) {
            PushMenuList(L, n->children, depth + 1);
            SetTableIndexRaw(L, -2, 1);
        }
        SetTableIndexRaw(L, -2, index);
    }
}

}  // namespace

void ConvertMenuDecl(vcState* L, const vcMenuDeclNode* list) {
    PushMenuList(L, list, 0);
}
