#include "scene/layer_sources.h"

namespace {
vcImageLayerSource brushes, anims, videos;
vcTextLayerService texts;
vcLayerMediaService media;
vcShapeLayerSource shapes;
vcSpriteSource sprites;
}  // namespace

vcImageLayerSource* GetBrushLayerSource() { return &brushes; }
vcImageLayerSource* GetAnimLayerSource() { return &anims; }
vcImageLayerSource* GetVideoLayerSource() { return &videos; }
vcTextLayerService* GetTextLayerService() { return &texts; }
vcLayerMediaService* GetLayerMediaService() { return &media; }
vcShapeLayerSource* GetShapeLayerSource() { return &shapes; }
vcSpriteSource* GetSpriteSource() { return &sprites; }
