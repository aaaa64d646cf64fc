/*
 * Looks up the pictures of a brush or of one sprite frame and hands them out as borrowed pointers.
 * Sprite lookups try the sprite library first and then the shared standIns map, which the setter
 * and the reset change.
 */
#include "brush/object_images.h"

#include <cstddef>
#include <map>
#include <vector>

#include "brush/brush.h"
#include "brush/sprite/sprite.h"

namespace {

struct vcSpriteStandIns {
    std::map<int32_t, std::vector<vcObjectImage>> sprites;
};
vcSpriteStandIns standIns;

}  // namespace

vcErrorCode GetBrushImage(vcObjectId id, vcObjectImage* out) {
    vcBrush* b;
    if (vcErrorCode err = FindBrushById(nullptr, id, &b, 0)) return err;
    *out = vcObjectImage{b->bitmap, b->mask, b->alpha, b->width, b->height};
    return 0;
}

vcErrorCode GetSpriteFrameImage(vcObjectId id, int32_t frame, vcObjectImage* out) {
    vcSprite* s = nullptr;
    if (!FindSpriteById(nullptr, id, &s, 0)) {
        if (frame < 1 || frame > s->frameCount) return ERR_ANIMFRAME;
        *out = vcObjectImage{nullptr, nullptr, nullptr, s->width, s->height};
        GetSpriteFrame(s, frame - 1, &out->bitmap, &out->mask, &out->alpha);
        return 0;
    }
    auto it = id.pointer ? standIns.sprites.end() : standIns.sprites.find(id.number);
    if (it == standIns.sprites.end()) return ObjectNotFound(id, ERR_FINDSPRITE);
    if (frame < 1 || frame > int32_t(it->second.size())) return ERR_ANIMFRAME;
    *out = it->second[size_t(frame - 1)];
    return 0;
}

void SetSpriteFramesStandIn(int32_t number, const vcObjectImage* frames, int32_t count) {
    // Assigning replaces the earlier frames of that number.
    if (count > 0) standIns.sprites[number].assign(frames, frames + count);
    else standIns.sprites.erase(number);
}

void ResetObjectImageStandIns() {
    standIns.sprites.clear();
}
