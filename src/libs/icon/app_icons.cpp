/*
 * Turns the icon declared by an applet, and picture files named by single slots, into a list of
 * images kept in the app icon state. ResolveAppIconFiles must run before LoadAppIconImages: it
 * reads the icon file and points the slots at pictures inside the entries, which the state owns.
 * Loading copies those pictures into nodes of its own and then frees the entries. GetAppIconImages
 * adds copies of the nodes to the list from BuildIconImages.
 */
#include "libs/icon/app_icons.h"

#include <cstdio>

#include "core/applet/applet.h"
#include "core/applet/applet_body.h"
#include "core/applet/applet_decls.h"
#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"
#include "core/runtime/console.h"
#include "core/runtime/memory.h"
#include "core/runtime/startup.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_file.h"
#include "media/codecs/image_source.h"
#include "platform/x11/window_icon.h"

namespace {

constexpr int32_t MSG_LOADINGICON = 698;  // "Loading icon %s"
// Slots from this index on hold the selected look of an icon, those below it the normal one.
constexpr int APPICON_FIRST_SELECTED_SLOT = 10;

// The first icon declaration on the list wins; later ones are not looked at.
const vcPreloadEntry* FindAppIconDecl(const vcApplet* applet) {
    for (const vcPreloadEntry* e = applet->preloadList; e; e = e->next)
        if (e->type == DECL_APPICON) return e;
    return nullptr;
}

// A node of the picture file named by the slot.
vcErrorCode LoadSlotImage(const vcAppIconSlot& slot, uint32_t flags, vcImageNode** out) {
    vcImageOpenRequest request{};
    request.name = slot.linkedName;
    request.penColour = -1;
    vcImageOpenResult result{};
    if (vcErrorCode err = OpenImageSource(&request, &result)) return err;
    vcErrorCode err = 0;
    const uint32_t* pixels = GetImageSourcePixels(result.source);
    // Pictures are not scaled. On a mismatch the size the slot expects, such as "32x32", becomes
    // the error text.
    if (result.width != slot.width || result.height != slot.height) {
        char size[32];
        std::snprintf(size, sizeof size, "%dx%d", slot.width, slot.height);
        SetErrorString(size);
        err = ERR_ICONDIMS;
    } else if (!pixels || !(*out = CopyImageNode(pixels, result.width, result.height, result.rowLength, flags))) {
        err = ERR_MEM;
    } else if (!result.hasAlpha) {
        // Without alpha the top byte is forced to opaque: 0x00123456 becomes 0xFF123456. The
        // product is taken in 64 bits so that it cannot overflow an int.
        const int64_t n = int64_t(result.width) * result.height;
        for (int64_t i = 0; i < n; ++i) (*out)->pixels[i] |= 0xFF000000u;
    }
    // The pixels were copied above, so the source can go; the error paths pass here too.
    ReleaseImageSource(result.source);
    return err;
}

// Compares size and selected state only, so a standard and a non-standard image of one size count
// as alike.
bool HasImageLike(const vcImageNode* list, const vcImageNode* n) {
    const bool selected = n->flags & IMAGENODE_SELECTED;
    for (; list; list = list->next)
        if (list->width == n->width && list->height == n->height && bool(list->flags & IMAGENODE_SELECTED) == selected)
            return true;
    return false;
}

}  // namespace

vcErrorCode ResolveAppIconFiles(vcApplet* applet, vcStartup* startup) {
    const vcPreloadEntry* decl = FindAppIconDecl(applet);
    if (!decl) return 0;
    char linked[2048];
    const char* name = decl->name ? decl->name : "";
    // A declaration with data gets its file name from GetLinkedFileName; otherwise the declared
    // name is opened as it stands.
    if (decl->dataSize != 0) {
        if (!GetLinkedFileName(startup, decl, linked, sizeof linked)) return ERR_MEM;
        name = linked;
    }
    const bool quiet = startup && startup->quiet;
    if (!quiet) PrintFileMessage(GetMessageText(MSG_LOADINGICON), decl->name ? decl->name : name, 1);
    vcIconEntry* entries = nullptr;
    // The file is read before any state changes, so a failure leaves the earlier entries and slots
    // in place.
    if (vcErrorCode err = ReadIconFile(name, nullptr, nullptr, &entries)) {
        if (!quiet) PrintProgressFailed();
        return err;
    }
    vcAppIconState* app = GetAppIconState();
    // Slots may still point into the old entries, so the loop below has to reset every one of
    // them.
    FreeIconEntryList(app->appIconEntries);
    app->appIconEntries = entries;
    vcAppIconSlot* slots = GetAppletBodyState()->appIconTable;
    for (int i = 0; i < APPICON_SLOT_COUNT; ++i) {
        vcAppIconSlot& slot = slots[i];
        // A linked name would take precedence over the image when loading, so it is dropped in
        // favour of the icon file.
        FreeHostMem(slot.linkedName);
        slot.linkedName = nullptr;
        slot.image = nullptr;
        slot.standard = 0;
        for (const vcIconEntry* e = entries; e; e = e->next) {
            // The first entry of exactly the slot's size is used. A slot without one keeps a null
            // image and adds nothing later.
            if (e->width != slot.width || e->height != slot.height) continue;
            slot.image = i >= APPICON_FIRST_SELECTED_SLOT ? e->selected : e->normal;
            slot.standard = e->standard;
            break;
        }
    }
    if (!quiet) PrintProgressDone();
    return 0;
}

vcErrorCode LoadAppIconImages(int) {
    vcAppIconSlot* slots = GetAppletBodyState()->appIconTable;
    vcImageNode* list = nullptr;
    vcImageNode** tail = &list;
    vcErrorCode err = 0;
    for (int i = 0; i < APPICON_SLOT_COUNT && !err; ++i) {
        const vcAppIconSlot& slot = slots[i];
        const uint32_t flags =
            (slot.standard ? IMAGENODE_STANDARD : 0u) | (i >= APPICON_FIRST_SELECTED_SLOT ? IMAGENODE_SELECTED : 0u);
        vcImageNode* node = nullptr;
        if (slot.linkedName) {
            err = LoadSlotImage(slot, flags, &node);
        } else if (slot.image) {
            node = CopyImageNode(static_cast<const uint32_t*>(slot.image), slot.width, slot.height, slot.width, flags);
            if (!node) err = ERR_MEM;
        }
        if (node) {
            *tail = node;
            tail = &node->next;
        }
    }
    if (err) {
        // Only the partial new list is dropped; the images loaded earlier stay in use.
        FreeImageNodeList(list);
        return err;
    }
    // These pointers lead into the entries freed next, so they are cleared first.
    for (int i = 0; i < APPICON_SLOT_COUNT; ++i) slots[i].image = nullptr;
    vcAppIconState* app = GetAppIconState();
    FreeIconEntryList(app->appIconEntries);
    app->appIconEntries = nullptr;
    FreeImageNodeList(app->appIconImages);
    app->appIconImages = list;
    return 0;
}

// The caller gets copies of the app icon nodes, so changing or freeing the list does not touch the
// state.
vcImageNode* GetAppIconImages() {
    vcImageNode* list = BuildIconImages();
    if (!list) return nullptr;
    vcImageNode** tail = &list;
    while (*tail) tail = &(*tail)->next;
    for (const vcImageNode* n = GetAppIconState()->appIconImages; n; n = n->next) {
        // Images from BuildIconImages come first and win: if they hold a normal 32x32, the app's
        // normal 32x32 is skipped but its selected 32x32 is added. The list grows as it is
        // searched, so duplicates among the app's own images are dropped too.
        if (HasImageLike(list, n)) continue;
        vcImageNode* copy = CopyImageNode(n->pixels, n->width, n->height, n->width, n->flags);
        if (!copy) {
            // Running out of memory gives no list at all rather than a shortened one.
            FreeImageNodeList(list);
            return nullptr;
        }
        *tail = copy;
        tail = &copy->next;
    }
    return list;
}
