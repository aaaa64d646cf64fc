/*
 * Finds the drawing styles that tile a brush as their fill, in layer placements and in the parts
 * of vector brushes. One walk serves both entry points: the first moves holders from an id to a
 * brush pointer, the second asks whether a holder carries that pointer. The second therefore
 * misses holders that still name the brush by number.
 */
#include "brush/texture_holders.h"

#include "brush/brush.h"
#include "brush/vector_brush.h"
#include "scene/bgpic.h"
#include "scene/layer_index.h"
#include "scene/layer_list.h"
#include "scene/shape_placement.h"
#include "text/vector/path_layers.h"
#include "text/vector/vector_settings.h"

namespace {

// Visits the drawing style of every shape and path layer placement and of
// every vector brush part that fills with a texture.
template <class Visit>
void ForEachTextureStyle(Visit&& visit) {
    // A style with another kind of fill may still carry a texture id; it is passed over, so it is
    // neither moved nor counted.
    auto textured = [&](vcDrawStyle& style) {
        if (style.fillStyle == int32_t(FILLTEXTURE)) visit(style);
    };
    ForEachLayerOfEveryPicture([&](vcBGPic*, vcLayer* l) {
        if (IsShapeKind(l->objectType))
            ForEachPlacement(l, [&](vcLayerPlacement* p) { textured(static_cast<vcShapePlacement*>(p)->style); });
        else if (l->objectType == OBJTYPE_VECTORPATH)
            ForEachPlacement(
                l, [&](vcLayerPlacement* p) { textured(static_cast<vcPathPlacement*>(p)->job.style.drawStyle); });
        return false;
    });
    for (vcObjectHeader* h = GetBrushState()->brushList.head; h; h = h->next) {
        auto* b = static_cast<vcBrush*>(h);
        if (b->kind != BRUSHKIND_VECTOR) continue;
        for (auto* part = static_cast<vcVectorBrushPart*>(b->vectorParts); part; part = part->next)
            if (part->style) textured(part->style->drawStyle);
    }
}

}  // namespace

int RepointTextureHolders(vcObjectId id, vcBrush* brush) {
    int found = 0;
    ForEachTextureStyle([&](vcDrawStyle& style) {
        // The id is a copy, so rewriting a style cannot change what the rest of the walk compares
        // with.
        if (!(style.textureBrush == id)) return;
        style.textureBrush = {0, brush};
        style.textureKept = 1;
        found = 1;
    });
    return found;
}

int IsBrushTextureHeld(const vcBrush* brush) {
    const vcObjectId id{0, const_cast<vcBrush*>(brush)};
    int found = 0;
    ForEachTextureStyle([&](const vcDrawStyle& style) { found |= style.textureBrush == id; });
    return found;
}
