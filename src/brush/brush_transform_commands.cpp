/*
 * Reads and checks the script arguments for scaling, rotating and transforming a brush, then
 * leaves the work to ScaleBrushImage or TransformBrushCore. Each command tests that the brush is
 * not the output device, because the lookups used here do not.
 */
#include "brush/brush_transform_commands.h"

#include <cmath>

#include "brush/brush.h"
#include "brush/brush_process.h"
#include "brush/brush_transform.h"
#include "brush/object_args.h"
#include "core/runtime/object_ids.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/graphics/scaled_size.h"
#include "surface/scale_rotate_matrix.h"

namespace {

// A matrix the transform kernel can invert (it needs the inverse).
bool Invertible(const double m[4]) {
    // {1, 2, 2, 4} gives 1 * 4 - 2 * 2 = 0 and is refused. The determinant needs its own finite
    // test, since entries such as 1e200 are finite while their product overflows.
    const double det = m[0] * m[3] - m[1] * m[2];
    return std::isfinite(m[0]) && std::isfinite(m[1]) && std::isfinite(m[2]) && std::isfinite(m[3]) &&
           std::isfinite(det) && det != 0;
}

}  // namespace

int CmdScaleBrush(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    vcBrush* b = nullptr;
    if (vcErrorCode err = CheckBrushNotOutput(id)) return err;
    if (vcErrorCode err = FindBrushById(L, id, &b, FIND_MODIFY | FIND_HARDWARE)) return err;
    int32_t width = 0, height = 0;
    // Percentages refer to the present side, so the brush must be found before these arguments can
    // be read.
    if (vcErrorCode err = SideFromArg(L, 2, b->width, &width)) return err;
    if (vcErrorCode err = SideFromArg(L, 3, b->height, &height)) return err;
    const int32_t smooth = OptInteger(L, 4, 0);
    // Settles a side left as KEEPASPRAT. It must run before ScaleBrushImage, which expects both
    // sides to be real sizes of at least 1.
    if (vcErrorCode err = ComputeScaledSize(b->width, b->height, &width, &height)) return err;
    return ScaleBrushImage(L, b, width, height, smooth);
}

int CmdRotateBrush(vcState* L) {
    CheckArgCount(L, 2, 5, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double angle = CheckNumber(L, 2);
    const double scaleX = OptNumber(L, 3, 1.0), scaleY = OptNumber(L, 4, 1.0);
    const int32_t smooth = OptInteger(L, 5, 0);
    if (vcErrorCode err = CheckBrushNotOutput(id)) return err;
    // A zero factor would flatten the picture to nothing; negative factors pass and mirror it.
    if (scaleX == 0 || scaleY == 0) return ERR_WRONGUSAGE;
    double m[4];
    InitScaleRotateMatrix(m, 0, 0, 1, 1, scaleX, scaleY, angle);
    if (!Invertible(m)) return ERR_WRONGUSAGE;
    return TransformBrushCore(L, id, m, smooth);
}

int CmdTransformBrush(vcState* L) {
    CheckArgCount(L, 5, 6, 0, 0);
    const vcObjectId id = CheckObjectId(L, 1);
    const double m[4] = {CheckNumber(L, 2), CheckNumber(L, 3), CheckNumber(L, 4), CheckNumber(L, 5)};
    const int32_t smooth = OptInteger(L, 6, 0);
    if (vcErrorCode err = CheckBrushNotOutput(id)) return err;
    // A zero on the diagonal is refused even when the matrix has an inverse: {0, 1, -1, 0} has
    // determinant 1 and is still turned away.
    if (m[0] == 0 || m[3] == 0 || !Invertible(m)) return ERR_WRONGUSAGE;
    return TransformBrushCore(L, id, m, smooth);
}
