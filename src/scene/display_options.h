// The options table every command that shows an object accepts: how the
// image is scaled, rotated and anchored (vcDisplayTransform), and the layer
// made from it when layers are on (vcLayerOptions). Both start from
// program-wide templates.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "scene/layer_filters.h"

struct vcState;

struct vcDisplayTransform {
    double matrix[4];  // applied, as InitScaleRotateMatrix stores it
    double scaleX, scaleY;
    int32_t width, height;  // wanted size, 0 = the object's
    double rotate;          // degrees, fmod 360
    double explicitMatrix[4];
    int32_t isExplicit;     // explicitMatrix was given and is the matrix
    int32_t smoothScale;
    int32_t generalMatrix;
    double rotationScaleX, rotationScaleY;
    double anchorX, anchorY;  // 0..1
};

// The matrix of a transform for a wanted size (0: the object's): the
// explicit matrix when one was given, else built from the wanted and the
// object's size, the scale factors and the rotation.
void ComputeTransformMatrix(vcDisplayTransform* transform, int32_t width, int32_t height, int32_t objWidth,
                            int32_t objHeight);

struct vcShadowOptions {
    int32_t enabled;
    uint32_t color;     // ARGB, the top byte a transparency
    int32_t size;
    int32_t direction;  // 0..7 clockwise from north
    double radius;
    double sigma;
};

struct vcBorderOptions {
    int32_t enabled;
    uint32_t color;
    int32_t size;
};

constexpr int LAYERNAME_SIZE = 256;

struct vcLayerOptions {
    char name[LAYERNAME_SIZE];
    int32_t hidden;
    int32_t insertPos;     // 1-based position to insert before; 0 appends
    int32_t transparency;  // 0 opaque .. 255 invisible
    vcShadowOptions shadow;
    vcBorderOptions border;
    vcLayerFilter filters[LAYERFILTER_COUNT];
    // The new layer cannot be shown by drawing its image on top.
    int32_t needsFullRedraw;
};

// Flags of ParseDisplayOptions.
enum : uint32_t {
    DISPOPT_DEFAULTS = 1,   // start from the templates with the wanted size
    DISPOPT_NEEDTABLE = 2,  // a value that is not a table is ERR_TABEXPECTED
    DISPOPT_NOSIZE = 4,     // "width" and "height" are not read
    DISPOPT_NOROTATE = 8,
    DISPOPT_SMOOTHROTATE = 16,  // smooth is the default only with a rotation
};

// The templates (set to the library defaults by ResetDisplayOptionTemplates,
// which the graphics library calls when it opens).
struct vcDisplayOptionsState {
    vcDisplayTransform transform;
    vcLayerOptions options;
};
vcDisplayOptionsState* GetDisplayOptionsState();
void ResetDisplayOptionTemplates();

void InitDisplayTransform(vcDisplayTransform* transform);
void InitLayerOptions(vcLayerOptions* options);
// Both templates (options only when given), the wanted size, and
// smoothScale = smooth unless DISPOPT_SMOOTHROTATE.
void InitDisplayOptions(vcDisplayTransform* transform, vcLayerOptions* options, int32_t wantWidth,
                        int32_t wantHeight, int32_t smooth, uint32_t flags);
// 1 when the matrix is 1, 0, 0, 1.
int IsIdentityMatrix(const double matrix[4]);
// Reads the options table at argument `index` (only when it is the last
// argument) into the records. 0, ERR_WRONGUSAGE, ERR_TABEXPECTED,
// ERR_INVINSERT, ERR_NAMETOOLONG or a shadow/border/filter error; table
// readers raise their own errors.
vcErrorCode ParseDisplayOptions(vcState* L, int index, int32_t objWidth, int32_t objHeight, int32_t wantWidth,
                                int32_t wantHeight, int32_t smooth, vcDisplayTransform* transform,
                                vcLayerOptions* options, uint32_t flags);
// The shadow and border keys; 0 or ERR_WRONGUSAGE. *found is set to 1
// when a key is present.
vcErrorCode ParseShadowOptions(vcState* L, int index, vcShadowOptions* shadow, int* found);
vcErrorCode ParseBorderOptions(vcState* L, int index, int withEdgeKeys, vcBorderOptions* border, int* found);
