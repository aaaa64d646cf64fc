#include "brush/object_images.h"

#include <cstddef>
#include <map>
#include <vector>

namespace {

struct vcObjectImageStandIns {
    std::map<int32_t, vcObjectImage> brushes;
    std::map<int32_t, std::vector<vcObjectImage>> sprites;
};
vcObjectImageStandIns standIns;

}  // namespace

vcErrorCode GetBrushImage(vcObjectId id, vcObjectImage* out) {
    auto it = id.pointer ? standIns.brushes.end() : standIns.brushes.find(id.number);
    if (it == standIns.brushes.end()) return ObjectNotFound(id, ERR_FINDBRUSH);
    *out = it->second;
    return 0;
}

vcErrorCode GetSpriteFrameImage(vcObjectId id, int32_t frame, vcObjectImage* out) {
    auto it = id.pointer ? standIns.sprites.end() : standIns.sprites.find(id.number);
    if (it == standIns.sprites.end()) return ObjectNotFound(id, ERR_FINDSPRITE);
    if (frame < 1 || frame > int32_t(it->second.size())) return ERR_ANIMFRAME;
    *out = it->second[size_t(frame - 1)];
    return 0;
}

void SetBrushImageStandIn(int32_t number, const vcObjectImage* image) {
    if (image) standIns.brushes[number] = *image;
    else standIns.brushes.erase(number);
}

void SetSpriteFramesStandIn(int32_t number, const vcObjectImage* frames, int32_t count) {
    if (count > 0) standIns.sprites[number].assign(frames, frames + count);
    else standIns.sprites.erase(number);
}

void ResetObjectImageStandIns() {
    standIns.brushes.clear();
    standIns.sprites.clear();
}
