/*
 * Finds text objects by id in the library's list and prepares them for a change. A lookup that
 * announces a change first refuses a locked object, then gives the layers that show it a clone, so
 * the caller can alter the object while the layers keep their picture.
 */
#include "text/text_object_find.h"

#include "scene/bgpic.h"
#include "scene/layer_objects.h"
#include "text/font_cache.h"
#include "text/text_object.h"

namespace {

vcErrorCode CloneForLayers(vcState* L, void* object, vcObjectId* newId, void** copy) {
    vcTextObject* made = nullptr;
    if (vcErrorCode err = CloneTextObjectForLayers(L, static_cast<vcTextObject*>(object), newId, &made)) return err;
    *copy = made;
    return 0;
}

}  // namespace

vcErrorCode FindTextObjectById(vcState* L, vcObjectId id, vcTextObject** out, uint32_t flags) {
    *out = nullptr;
    auto* o = static_cast<vcTextObject*>(FindObjectInListIf(&GetTextLibState()->textObjectList, id,
                                                            [&](vcObjectHeader* h) {
        return !static_cast<vcTextObject*>(h)->deferredDelete || (flags & FIND_DEFERRED);
    }));
    if (!o) return ObjectNotFound(id, ERR_FINDTEXTOBJECT);
    if (flags & FIND_MODIFY) {
        if (o->lock) return ERR_LOCKEDOBJ;
        if (!(flags & FIND_NODETACH)) {
            // Layers keep showing the object as it is: they get a clone
            // that lives only for them.
            void* copy = nullptr;
            if (vcErrorCode err = DetachObjectFromLayers(L, OBJTYPE_TEXTOBJECT, id, CloneForLayers, o, &copy))
                return err;
            // Detaching can succeed without making a clone, so the pointer is tested. The mark
            // hides the clone from ordinary lookups.
            if (copy) static_cast<vcTextObject*>(copy)->deferredDelete = 1;
        }
    }
    *out = o;
    return 0;
}
