// The display routine's row for bgpic parts (scene/layer_sources.h).
#include "brush/display_object.h"

#include "scene/bgpic.h"
#include "scene/bgpic_snapshot.h"
#include "scene/layer_sources.h"
#include "scene/shown_object.h"
#include "surface/display.h"
#include "surface/effects/copy_bitmap.h"

namespace {

// The bgpic of the id; number -1: the current display's, freed or not.
vcErrorCode FindShownBGPicPart(vcState* L, vcShownObject* s) {
    vcBGPic* bgpic = nullptr;
    if (s->id.number == -1 && !s->id.pointer) {
        if (!s->display || !s->display->bgpic) return ERR_FINDBGPIC;
        s->id = GetObjectHeaderId(s->display->bgpic);
        if (vcErrorCode err = FindBGPicById(L, s->id, &bgpic, FIND_DEFERRED)) return err;
    } else if (vcErrorCode err = FindBGPicById(L, s->id, &bgpic, s->findFlags)) {
        return err;
    }
    s->object = bgpic;
    s->objW = bgpic->width;
    s->objH = bgpic->height;
    return 0;
}

// The part from the bgpic's picture with its layers, or its own pictures;
// asked for a picture, the part is handed out instead: the bgpic's own
// bitmap when it is the whole of it, else a copy (none with layers on).
vcErrorCode ReadyBGPicPart(vcState* L, vcShownObject* s, vcBitMap** outBitmap, int32_t* outCopied) {
    auto* bgpic = static_cast<vcBGPic*>(s->object);
    if (s->snapshot) {
        vcBitMap* shot = nullptr;
        int mustFree = 0;
        if (vcErrorCode err = GetBGPicSnapshotBitMap(L, bgpic, s->srcX, s->srcY, s->width, s->height, &shot,
                                                     &mustFree))
            return err;
        if (mustFree) s->image.Take(shot, nullptr, nullptr);
        else s->image.Lend(shot, nullptr, nullptr);
    } else if (!outBitmap) {
        s->image.Lend(bgpic->bitmap, bgpic->mask, bgpic->alpha);
    } else if (s->layersOn) {
        *outBitmap = nullptr;
    } else if (s->srcX == 0 && s->srcY == 0 && s->width == bgpic->width && s->height == bgpic->height) {
        *outBitmap = bgpic->bitmap;
    } else {
        if (int32_t err = CopyBitMapArea(bgpic->bitmap, nullptr, nullptr, s->srcX, s->srcY, s->width, s->height, 0,
                                         0, nullptr, nullptr, outBitmap, nullptr, nullptr))
            return err;
        if (outCopied) *outCopied = 1;
    }
    return 0;
}

// A snapshot part becomes a picture of the layer's own; a plain part is
// read from the bgpic.
vcErrorCode AddBGPicPartLayer(vcState* L, vcShownObject* s, vcDisplayTransform* t, vcLayerOptions* o,
                              int32_t insertPos, uint32_t flags, vcLayer** outLayer) {
    vcBitMap* copy = nullptr;
    if (s->snapshot) {
        vcWorkImage& shot = s->image;
        if (CopyBitMapArea(shot.bitmap, nullptr, nullptr, shot.owned ? 0 : s->srcX, shot.owned ? 0 : s->srcY,
                           s->width, s->height, 0, 0, nullptr, nullptr, &copy, nullptr, nullptr))
            return ERR_BITMAP;
        shot.Release();
    }
    return CreateImageLayer(L, s->objectType, &s->id, s->srcX, s->srcY, s->x, s->y, s->width, s->height, t, o, copy,
                            nullptr, nullptr, insertPos, flags, outLayer);
}

// The display routine shows bgpic parts through this from start-up on.
[[maybe_unused]] const bool kRegistered =
    (*GetBGPicPartLayerSource() = {.shownFlags = SHOWN_OPTIONSNUMBER | SHOWN_OWNPLACE,
                                   .findShown = FindShownBGPicPart,
                                   .readyPart = ReadyBGPicPart,
                                   .addShownLayer = AddBGPicPartLayer},
     true);

}  // namespace
