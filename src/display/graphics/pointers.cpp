/*
 * Keeps the list of mouse pointer images and carries out the script commands that create, select,
 * move, show, hide and free them. The images live in one list in the graphics library state, and
 * displays refer to them by plain address, so a record may go only when no display holds it. A
 * freed image that is still shown is marked deferred, and CmdSetPointer sweeps such records out
 * later. Setting, showing and hiding record their result in the display and touch the window only
 * while the display is open.
 */
#include "display/graphics/pointers.h"

#include "brush/object_images.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/display_commands.h"
#include "display/display_routing.h"
#include "display/graphics/graphics_library.h"
#include "scene/special_coords.h"
#include "surface/argb_bitmap.h"
#include "surface/display.h"

namespace {

constexpr int32_t kStandardPointerSize = 16;

vcObjectList* PointerList() { return &GetGraphicsLibState()->pointerList; }

bool ShownByAnyDisplay(const vcPointer* pointer) {
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->pointer == pointer) return true;
    return false;
}

// A hot spot argument: negative means the centre, beyond the image its
// last pixel.
int32_t HotSpot(vcState* L, int index, int32_t size) {
    vcIntArg arg;
    CheckIntArgOpt(&arg, L, index);
    const int32_t value = arg.absent ? -1 : arg.value;
    // For a size of 16, an absent argument gives 8, 3 stays 3 and 20 becomes 15.
    if (value < 0) return size / 2;
    return value >= size ? size - 1 : value;
}

}  // namespace

vcErrorCode FindPointer(vcObjectId id, vcPointer** out, uint32_t flags) {
    // A deferred record counts as gone to the script, so the search passes over it unless
    // FINDPOINTER_DEFERRED is given.
    auto* p = static_cast<vcPointer*>(FindObjectInListIf(PointerList(), id, [&](vcObjectHeader* h) {
        return !static_cast<vcPointer*>(h)->deferred || (flags & FINDPOINTER_DEFERRED);
    }));
    if (!p) return ObjectNotFound(id, ERR_FINDPOINTER);
    if ((flags & FINDPOINTER_MODIFY) && p->locked) return ERR_LOCKEDOBJ;
    *out = p;
    return 0;
}

void DeletePointer(vcState* L, vcPointer* pointer) {
    // The record must leave the list before its memory goes, and the caller makes sure that no
    // display still points at it.
    UnlinkObjectFromList(PointerList(), pointer);
    if (pointer->host) FreeDisplayPointer(pointer->host);
    FreeObjectDataEntries(L, pointer->dataList);
    FreeHostMem(pointer);
}

vcErrorCode FreePointerById(vcState* L, vcObjectId id, int report) {
    vcPointer* pointer = nullptr;
    // Without report a missing id is a success, which lets CmdCreatePointer clear a number whether
    // or not it is in use.
    if (vcErrorCode err = FindPointer(id, &pointer, 0)) return report ? err : 0;
    if (ShownByAnyDisplay(pointer)) {
        // Shown: the window keeps it until another pointer is set.
        pointer->deferred = 1;
        // The record is now known by its own address, so its old number can be given to a new
        // pointer while the window still shows this one.
        SetListedObjectId(PointerList(), pointer, {0, pointer});
        return 0;
    }
    DeletePointer(L, pointer);
    return 0;
}

void FreeAllPointers(vcState* L) {
    // The records go whether shown or not, so the displays drop their addresses first.
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) d->pointer = nullptr;
    while (PointerList()->head) DeletePointer(L, static_cast<vcPointer*>(PointerList()->head));
}

int CmdCreatePointer(vcState* L) {
    CheckArgCount(L, 3, 6, 0, 0);
    const vcObjectId id = CheckNewObjectId(L, 1);
    const bool automatic = id.pointer != nullptr;
    const int32_t type = ToInt32Saturated(CheckNumber(L, 2));
    // The number is vacated before the source is looked up, so a creation that fails further down
    // leaves it unused.
    if (!automatic) FreePointerById(L, id, 0);
    vcObjectImage image{};
    uint32_t kind = POINTERKIND_CUSTOM;
    int hotIndex = 4;
    switch (type) {
    case OBJTYPE_SPRITE: {
        vcIntArg frame;
        CheckIntArgOpt(&frame, L, 4);
        if (vcErrorCode err = GetSpriteFrameImage(CheckObjectId(L, 3), frame.absent ? 1 : frame.value, &image))
            return err;
        // The frame number takes argument 4 here, which moves the hot spot to arguments 5 and 6.
        hotIndex = 5;
        break;
    }
    case OBJTYPE_BRUSH:
        if (vcErrorCode err = GetBrushImage(CheckObjectId(L, 3), &image)) return err;
        break;
    case OBJTYPE_POINTER: {
        const int32_t standard = ToInt32Saturated(CheckNumber(L, 3));
        // Only 0 and 1 pass; POINTERKIND_CUSTOM needs an image and cannot be asked for by number.
        if (standard < 0 || standard >= int32_t(POINTERKIND_CUSTOM)) return ERR_WRONGUSAGE;
        kind = uint32_t(standard);
        image.width = image.height = kStandardPointerSize;
        break;
    }
    default: return ERR_WRONGUSAGE;
    }
    void* host = nullptr;
    int32_t width = image.width, height = image.height;
    if (kind == POINTERKIND_CUSTOM) {
        // The hot spot is worked out from the image's own size first, because CreateDisplayPointer
        // gets width and height by address and the record stores what they hold afterwards.
        const int32_t hotX = HotSpot(L, hotIndex, width), hotY = HotSpot(L, hotIndex + 1, height);
        uint32_t* argb =
            ReadBitMapARGB(image.bitmap, 0, 0, width, height, image.mask, image.alpha, 0xFFFFFFFFu, 1, 0);
        if (!argb) return ERR_MEM;
        const vcErrorCode err = CreateDisplayPointer(argb, hotX, hotY, &host, &width, &height);
        // Released before the error is looked at, so both outcomes free it.
        FreeHostMem(argb);
        if (err) return err;
    }
    auto* pointer = static_cast<vcPointer*>(AllocHostMem(sizeof(vcPointer), 1));
    if (!pointer) {
        // No record owns the host pointer yet, so it has to be freed here.
        if (host) FreeDisplayPointer(host);
        return ERR_MEM;
    }
    SetObjectHeaderId(pointer, OBJTYPE_POINTER, automatic ? 0 : id.number, automatic ? 1 : 0);
    pointer->width = width;
    pointer->height = height;
    pointer->host = host;
    pointer->kind = kind;
    AppendObjectToList(PointerList(), pointer);
    return PushNewObjectId(L, pointer);
}

int CmdSetPointer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcPointer* pointer = nullptr;
    if (vcErrorCode err = FindPointer(CheckObjectId(L, 1), &pointer, 0)) return err;
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    d->pointerHidden = 0;
    // Stored before the sweep below, which then counts the new pointer as shown and the replaced
    // one as free to go.
    d->pointer = pointer;
    if (d->state == DISPSTATE_OPEN) SetDisplayPointer(d, reinterpret_cast<intptr_t>(pointer->host), pointer->kind);
    // Images freed while shown go once no display shows them.
    for (vcObjectHeader* h = PointerList()->head; h;) {
        auto* p = static_cast<vcPointer*>(h);
        // Step on first, since DeletePointer frees the record that holds the link.
        h = h->next;
        if (p->deferred && !ShownByAnyDisplay(p)) DeletePointer(L, p);
    }
    return 0;
}

int CmdMovePointer(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    int32_t x = ToInt32Saturated(CheckNumber(L, 1)), y = ToInt32Saturated(CheckNumber(L, 2));
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    const int32_t w = d->pointer ? d->pointer->width : kStandardPointerSize;
    const int32_t h = d->pointer ? d->pointer->height : kStandardPointerSize;
    x = ResolveSpecialX(x, w, 0, 0.0);
    y = ResolveSpecialY(y, h, 0, 0.0);
    // The arguments are still checked and resolved for a display that is not open, but the move is
    // dropped and not remembered.
    if (d->state != DISPSTATE_OPEN) return 0;
    // A ratio of 0 counts as 1.0; with a ratio of 1.5, x = 100 moves the pointer to 150.
    const double rx = d->scaleRatioX ? d->scaleRatioX : 1.0, ry = d->scaleRatioY ? d->scaleRatioY : 1.0;
    MoveDisplayPointer(d, ToInt32Saturated(x * rx), ToInt32Saturated(y * ry));
    return 0;
}

int CmdShowPointer(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    d->pointerHidden = 0;
    if (d->state == DISPSTATE_OPEN) ShowHideDisplayPointer(d, 1);
    return 0;
}

int CmdHidePointer(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    d->pointerHidden = 1;
    if (d->state == DISPSTATE_OPEN) ShowHideDisplayPointer(d, 0);
    return 0;
}

int CmdFreePointer(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return FreePointerById(L, CheckObjectId(L, 1), 1);
}
