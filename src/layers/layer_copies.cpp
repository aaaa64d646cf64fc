/*
 * Keeps a layer's pictures and records independent of the objects and originals they came from.
 * MakePrivateCopy replaces a shared object, the record copiers pass the work to the text layer
 * service, and the Free functions drop cached pictures from one placement or from those of a whole
 * layer.
 */
#include "layers/layer_copies.h"

#include "scene/layer_grid.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "surface/bitmap.h"
#include "text/text_layers.h"

vcErrorCode MakePrivateCopy(vcState* L, vcLayer* layer, int32_t objectType, void** object, int onlyIfShared,
                            vcCopyMakerFn copyFunction) {
    if (onlyIfShared && !FindLayerUsingObject(uint32_t(objectType), layer->objectId, layer, nullptr, nullptr))
        return 0;
    vcObjectId id{0, reinterpret_cast<void*>(1)};
    void* copy = nullptr;
    if (vcErrorCode err = copyFunction(L, *object, &id, &copy)) return err;
    // The layer is repointed only after the copy exists, so a failed copy leaves both it and
    // *object unchanged.
    SetLayerObjectId(layer, {0, copy});
    *object = copy;
    return 0;
}

vcLayerPlacement* CopyTextRecord(const vcLayerPlacement* record) {
    return GetTextLayerService()->copyTextRecord(record);
}

vcLayerPlacement* CopyPathRecord(const vcLayerPlacement* record) {
    return GetTextLayerService()->copyPathRecord(record);
}

// Meant for a record copied field by field: its pointers still name the original's pictures, and
// freeing both records would release them twice. The border's offsets and size go too, since they
// describe the picture dropped here.
void ForgetPlacementPictures(vcLayerPlacement* p) {
    p->image = p->imageMask = p->imageAlpha = nullptr;
    p->transitionImage = p->transitionMask = p->transitionAlpha = nullptr;
    p->filteredImage = p->filteredMask = p->filteredAlpha = nullptr;
    p->borderImage = p->borderMask = p->borderAlpha = nullptr;
    p->shadowAlpha = nullptr;
    p->clipRegion = nullptr;
    p->borderOffsetX = p->borderOffsetY = p->borderWidth = p->borderHeight = 0;
}

void FreeTextRecord(vcState* L, vcLayerPlacement* record) { FreePlacement(L, OBJTYPE_TEXTOUT, record); }

void FreeFilterCopy(vcLayerPlacement* p) { FreePictureTriple(&p->filteredImage, &p->filteredMask, &p->filteredAlpha); }

void FreeBorderImage(vcLayerPlacement* p) {
    FreePictureTriple(&p->borderImage, &p->borderMask, &p->borderAlpha);
    p->borderOffsetX = p->borderOffsetY = p->borderWidth = p->borderHeight = 0;
}

void FreeFilterCopies(vcLayer* layer) { ForEachPlacement(layer, FreeFilterCopy); }

// A border or shadow that changed may cover another area.
void FreeBorderImages(vcLayer* layer) {
    ForEachPlacement(layer, FreeBorderImage);
    NoteLayerGeometry(layer);
}

void FreeLayerAlphaCaches(vcLayer* layer) {
    ForEachPlacement(layer, [](vcLayerPlacement* p) {
        if (p->shadowAlpha) FreeAlphaChannel(p->shadowAlpha);
        // Cleared so that freeing the placement later does not release the channel a second time.
        p->shadowAlpha = nullptr;
    });
    NoteLayerGeometry(layer);
}
