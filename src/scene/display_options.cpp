/*
 * Turns the options table at the end of a command's arguments into a transform and, when asked,
 * the options of a new layer. Parsing starts from a shared template state that is copied into the
 * caller's records, then overwrites just the fields whose keys are present. The matrix is either
 * given outright or built from size, scale and angle, and ComputeTransformMatrix can derive it
 * again later for another size. Records may be partly changed when an error is returned, so a
 * caller should not use them then.
 */
#include "scene/display_options.h"

#include <cmath>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/value.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "surface/scale_rotate_matrix.h"

namespace {

vcDisplayOptionsState optionsState;

// Zeroing comes first, so every field not set below starts at 0: no wanted size, no rotation,
// anchor at 0, no name and insertPos 0, which appends.
void SetTemplateDefaults(vcDisplayOptionsState* s) {
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    vcDisplayTransform& t = s->transform;
    InitIdentityMatrix(t.matrix);
    t.scaleX = t.scaleY = 1.0;
    vcLayerOptions& o = s->options;
    o.shadow = vcShadowOptions{0, 0x80000000u, 4, 3, 5.0, 5.0 / 3.0};
    o.border = vcBorderOptions{0, 0, 2};
    InitLayerFilters(o.filters);
}

// Fills the templates during static initialization, so they hold usable defaults even before the
// first ResetDisplayOptionTemplates.
struct vcTemplatesReady {
    vcTemplatesReady() { SetTemplateDefaults(&optionsState); }
} templatesReady;

// A number or a percentage string of 255, truncated and clamped to 0..255.
int ReadLevelField(vcState* L, int index, const char* field, int32_t* out) {
    double value = 0;
    int fraction = 0, present = 0;
    if (!GetTableFieldPercentNum(L, index, field, 255, 1, &value, &fraction, &present)) return 0;
    // The negated test also catches NaN, which must not reach the integer conversion. With the
    // range of 255, half is 127.5 and is stored as 127.
    if (!(value > 0)) value = 0;
    *out = value >= 255 ? 255 : int32_t(value);
    return 1;
}

// NaN fails both comparisons, so it is rejected like a number outside the range.
bool InUnitRange(double v) { return v >= 0.0 && v <= 1.0; }

}  // namespace

vcDisplayOptionsState* GetDisplayOptionsState() { return &optionsState; }

void ResetDisplayOptionTemplates() { SetTemplateDefaults(&optionsState); }

void InitDisplayTransform(vcDisplayTransform* transform) { *transform = optionsState.transform; }

void InitLayerOptions(vcLayerOptions* options) { *options = optionsState.options; }

void InitDisplayOptions(vcDisplayTransform* transform, vcLayerOptions* options, int32_t wantWidth,
                        int32_t wantHeight, int32_t smooth, uint32_t flags) {
    InitDisplayTransform(transform);
    if (options) InitLayerOptions(options);
    transform->width = wantWidth;
    transform->height = wantHeight;
    // With DISPOPT_SMOOTHROTATE the template's smoothScale stays for now; ParseDisplayOptions puts
    // smooth in once it has read a nonzero rotation.
    if (!(flags & DISPOPT_SMOOTHROTATE)) transform->smoothScale = smooth;
}

// The comparison is exact, so a matrix that differs from identity by a rounding error gives 0.
int IsIdentityMatrix(const double m[4]) { return m[0] == 1.0 && m[1] == 0.0 && m[2] == 0.0 && m[3] == 1.0; }

vcErrorCode ParseShadowOptions(vcState* L, int index, vcShadowOptions* shadow, int* found) {
    GetTableFieldInt(L, index, "shadow", &shadow->enabled, found);
    // The other shadow keys are neither read nor checked while the shadow is off, so bad values in
    // them raise no error here.
    if (!shadow->enabled) return 0;
    GetTableFieldUInt(L, index, "shadowcolor", &shadow->color, found);
    GetTableFieldInt(L, index, "shadowdir", &shadow->direction, found);
    GetTableFieldInt(L, index, "shadowsize", &shadow->size, found);
    GetTableFieldNumber(L, index, "shadowradius", &shadow->radius, found);
    GetTableFieldNumber(L, index, "shadowsigma", &shadow->sigma, found);
    // Infinite numbers would turn into no size at all.
    if (!(shadow->radius >= 1.0) || shadow->size < 0 || !(shadow->sigma > 0) || !std::isfinite(shadow->radius) ||
        !std::isfinite(shadow->sigma))
        return ERR_WRONGUSAGE;
    return 0;
}

vcErrorCode ParseBorderOptions(vcState* L, int index, int withEdgeKeys, vcBorderOptions* border, int* found) {
    GetTableFieldInt(L, index, "border", &border->enabled, found);
    GetTableFieldUInt(L, index, "bordercolor", &border->color, found);
    GetTableFieldInt(L, index, "bordersize", &border->size, found);
    // These keys write the same two fields as the border keys. Being read later, they win when
    // both are given, and outlinethickness wins over edgesize.
    if (withEdgeKeys) {
        GetTableFieldUInt(L, index, "edgecolor", &border->color, found);
        GetTableFieldInt(L, index, "edgesize", &border->size, found);
        GetTableFieldInt(L, index, "outlinethickness", &border->size, found);
    }
    if (border->enabled && border->size < 1) return ERR_WRONGUSAGE;
    return 0;
}

vcErrorCode ParseDisplayOptions(vcState* L, int index, int32_t objWidth, int32_t objHeight, int32_t wantWidth,
                                int32_t wantHeight, int32_t smooth, vcDisplayTransform* t, vcLayerOptions* options,
                                uint32_t flags) {
    // A wanted size equal to the object's becomes 0, so it does not by itself cause a matrix to be
    // built.
    const int32_t wantW = wantWidth != objWidth ? wantWidth : 0;
    const int32_t wantH = wantHeight != objHeight ? wantHeight : 0;
    if (flags & DISPOPT_DEFAULTS) InitDisplayOptions(t, options, wantW, wantH, smooth, flags);
    auto buildMatrix = [&] {
        InitScaleRotateMatrix(t->matrix, t->width, t->height, objWidth, objHeight, t->scaleX, t->scaleY, t->rotate);
    };
    // Only the last argument can be the options table. A table followed by more arguments is
    // treated as absent, even with DISPOPT_NEEDTABLE.
    const bool last = GetStackTop(L) == index;
    if (!last || GetValueType(L, index) != VMT_TABLE) {
        if (last && (flags & DISPOPT_NEEDTABLE)) {
            SetErrorArgIndex(index);
            return ERR_TABEXPECTED;
        }
        if (wantW || wantH) buildMatrix();
        return 0;
    }

    int present = 0;
    double explicitMatrix[4];
    if (GetTableFieldMatrix(L, index, "transform", explicitMatrix, &present)) {
        const double* m = explicitMatrix;
        // For the matrix 2, 0, 0, 3 the determinant is 6 and it passes; 1, 1, 1, 1 gives 0 and is
        // refused.
        const double det = m[0] * m[3] - m[1] * m[2];
        // The transform kernel needs an inverse.
        if (m[0] == 0 || m[3] == 0 || !(std::isfinite(det) && det != 0)) return ERR_WRONGUSAGE;
        // The second copy outlives any rebuild of matrix: ComputeTransformMatrix restores the
        // given one from it.
        std::memcpy(t->explicitMatrix, m, sizeof explicitMatrix);
        std::memcpy(t->matrix, m, sizeof explicitMatrix);
        t->isExplicit = 1;
    } else {
        int scaleKey = 0, sizeKey = 0, rotateKey = 0;
        // A scale or an angle that is no number would turn the whole
        // matrix into NaNs.
        if (GetTableFieldNumber(L, index, "scalex", &t->scaleX, &scaleKey) && (t->scaleX == 0 || std::isnan(t->scaleX)))
            return ERR_WRONGUSAGE;
        if (GetTableFieldNumber(L, index, "scaley", &t->scaleY, &scaleKey) && (t->scaleY == 0 || std::isnan(t->scaleY)))
            return ERR_WRONGUSAGE;
        // Scale factors take precedence: once scalex or scaley is present, width and height are
        // not read from the table.
        if (!scaleKey) {
            if (!(flags & DISPOPT_NOSIZE)) {
                GetTableFieldInt(L, index, "width", &t->width, &present);
                GetTableFieldInt(L, index, "height", &t->height, &present);
            }
            // This looks at the record, not at the keys, so a wanted size already stored by the
            // defaults also causes the matrix to be built.
            sizeKey = t->width != 0 || t->height != 0;
        }
        if (!(flags & DISPOPT_NOROTATE)) {
            double angle = 0;
            if (GetTableFieldNumber(L, index, "rotate", &angle, &rotateKey)) {
                if (!std::isfinite(angle)) return ERR_WRONGUSAGE;
                // The sign is kept: 450 becomes 90 and -450 becomes -90. A full turn becomes 0 and
                // does not switch smoothing on, though the matrix is still built.
                t->rotate = std::fmod(angle, 360.0);
                if (t->rotate != 0 && (flags & DISPOPT_SMOOTHROTATE)) t->smoothScale = smooth;
            }
        }
        if (scaleKey || sizeKey || rotateKey) {
            buildMatrix();
        } else {
            t->isExplicit = 0;
        }
    }
    // Read after the rotation, so an explicit smoothscale overrides the default set there.
    GetTableFieldInt(L, index, "smoothscale", &t->smoothScale, &present);
    if (GetTableFieldNumber(L, index, "anchorx", &t->anchorX, &present) && !InUnitRange(t->anchorX))
        return ERR_WRONGUSAGE;
    if (GetTableFieldNumber(L, index, "anchory", &t->anchorY, &present) && !InUnitRange(t->anchorY))
        return ERR_WRONGUSAGE;
    // Without a layer record the layer keys, and any errors in them, are ignored.
    if (!options) return 0;

    vcLayerOptions* o = options;
    GetTableFieldInt(L, index, "hidden", &o->hidden, &present);
    ReadLevelField(L, index, "transparency", &o->transparency);
    vcLayerFilter& tint = o->filters[LAYERFILTER_TINT];
    // A tint level of 0 switches the filter off, even if the template had it on.
    if (ReadLevelField(L, index, "tint", &tint.intArgs[1])) tint.enabled = tint.intArgs[1] != 0;
    uint32_t tintColor = 0;
    if (GetTableFieldUInt(L, index, "tintcolor", &tintColor, &present)) tint.intArgs[0] = int32_t(tintColor);
    uint32_t position = 0;
    if (GetTableFieldLayer(L, index, "insertpos", &position, &present)) {
        const int32_t pos = int32_t(position);
        if (pos < 0) return ERR_INVINSERT;
        // Also on a picture without layers: a position beyond the end is
        // the top, which a plain draw shows.
        const int32_t n = CountLayers(GetBGPicState()->currentTarget);
        // With 3 layers, position 9 becomes 4, the top. Position 2 puts the layer beneath others,
        // so drawing its image over the finished picture would be wrong and a full redraw is
        // requested.
        o->insertPos = pos > n + 1 ? n + 1 : pos;
        if (o->insertPos != 0 && o->insertPos != n + 1) o->needsFullRedraw = 1;
    }
    if (vcErrorCode err = ParseShadowOptions(L, index, &o->shadow, &present)) return err;
    if (vcErrorCode err = ParseBorderOptions(L, index, 0, &o->border, &present)) return err;
    vcErrorCode filterError = 0;
    ParseFilterTable(L, index, o->filters, nullptr, &filterError);
    if (filterError) return filterError;
    // Each of these changes how the layer looks compared with its plain image, so painting that
    // image on top would not show it correctly.
    if (o->hidden || o->transparency || HasLayerFilters(o->filters) || o->shadow.enabled || o->border.enabled)
        o->needsFullRedraw = 1;
    PushString(L, "name");
    GetTable(L, index);
    if (GetValueType(L, -1) != VMT_NIL) {
        size_t length = 0;
        const char* name = CheckStringField(L, -1, &length, "name");
        // The limit leaves room for the terminating zero: 255 bytes fit, 256 do not. The value is
        // popped on this path as well, to keep the stack balanced.
        if (length >= LAYERNAME_SIZE) {
            SetStackTop(L, -2);
            return ERR_NAMETOOLONG;
        }
        std::memcpy(o->name, name, length);
        o->name[length] = 0;
    }
    SetStackTop(L, -2);
    return 0;
}

void ComputeTransformMatrix(vcDisplayTransform* t, int32_t width, int32_t height, int32_t objWidth,
                            int32_t objHeight) {
    // A given matrix ignores the sizes passed in, so resizing has no effect on it.
    if (t->isExplicit) {
        std::memcpy(t->matrix, t->explicitMatrix, sizeof t->matrix);
        return;
    }
    InitScaleRotateMatrix(t->matrix, width, height, objWidth, objHeight, t->scaleX, t->scaleY, t->rotate);
}
