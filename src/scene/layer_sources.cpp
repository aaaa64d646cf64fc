/*
 * Holds one table of function pointers for each kind of object that layers show and hands out its
 * address, so the code that fills a table and the code that calls through it share the same
 * instance.
 */
#include "scene/layer_sources.h"

namespace {
// Static storage starts every pointer in these tables as null, including those whose type gives no
// initialisers.
vcImageLayerSource brushes, anims, videos, bgpicParts;
vcTextLayerService texts;
vcLayerMediaService media;
vcShapeLayerSource shapes;
vcSpriteSource sprites;
}  // namespace

vcImageLayerSource* GetBrushLayerSource() { return &brushes; }
vcImageLayerSource* GetAnimLayerSource() { return &anims; }
vcImageLayerSource* GetVideoLayerSource() { return &videos; }
vcImageLayerSource* GetBGPicPartLayerSource() { return &bgpicParts; }

vcImageLayerSource* GetImageLayerSource(int32_t objectType) {
    switch (objectType) {
    case OBJTYPE_BRUSH:
    case OBJTYPE_BRUSHPART: return &brushes;
    case OBJTYPE_ANIM: return &anims;
    case OBJTYPE_VIDEO: return &videos;
    case OBJTYPE_BGPICPART: return &bgpicParts;
    default: return nullptr;
    }
}
vcTextLayerService* GetTextLayerService() { return &texts; }
vcLayerMediaService* GetLayerMediaService() { return &media; }
vcShapeLayerSource* GetShapeLayerSource() { return &shapes; }
vcSpriteSource* GetSpriteSource() { return &sprites; }
