// A vector brush part drawn by the path renderer: the part's items and
// style through the matrix into a picture handed back, not drawn.
#include <cstring>

#include "brush/vector_brush.h"
#include "scene/display_options.h"
#include "text/vector/path_render.h"

vcErrorCode RenderVectorPartWithEngine(vcState* L, const vcVectorBrushPart* part, const vcPathStyle* style,
                                       const double matrix[4], vcVectorPartRendering* out) {
    *out = {};
    vcPathJob job{};
    job.items = part->pathData;
    job.capacity = part->pathSize;
    job.style = *style;
    job.colour = part->colour;
    job.engine = part->engine;
    vcDisplayTransform transform;
    InitDisplayTransform(&transform);
    std::memcpy(transform.matrix, matrix, sizeof transform.matrix);
    vcLayerOptions options;
    InitLayerOptions(&options);
    vcPathResult r{};
    if (vcErrorCode err = RenderVectorPath(L, nullptr, 0, 0, &job, &transform, &options, 0, &r, 0)) return err;
    *out = {r.bitmap, r.alpha, r.width, r.height, double(r.offsetX), double(r.offsetY)};
    return 0;
}
