// The shape renderer: a shape job becomes a picture of shape, border and
// shadow (line-based passes or outline coverage), then a layer or a blit
// into the current output. Plain boxes go straight into the output where
// they can.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplay;
struct vcShapeJob;
struct vcShapePlacement;
struct vcState;

// The pictures of one shape; the layer takes them, else they are freed.
struct vcShapePictures {
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    vcShapePictures() = default;
    vcShapePictures(const vcShapePictures&) = delete;
    vcShapePictures& operator=(const vcShapePictures&) = delete;
    ~vcShapePictures() { Free(); }
    void Free();
    // Hands the three out (they are no longer freed here).
    void Release() { bitmap = mask = alpha = nullptr; }
};

// Flags: LAYERADD_HIDDEN, LAYERADD_REPLACE (at job->insertPosition) and
// SHAPERENDER_UPDATE. 0 or an error code.
vcErrorCode RenderShape(vcState* L, vcShapeJob* job, uint32_t flags);

// The end every shape and line shares once its picture exists (outX, outY
// as placed before the anchor): UpdateLayer for SHAPERENDER_UPDATE, a
// layer with layers on, and a blit into the output (also for a plain new
// top layer). The pictures go to the layer or are freed.
vcErrorCode FinishShapePicture(vcState* L, vcShapeJob* job, vcShapePlacement* placement, vcShapePictures* pics,
                               uint32_t flags);

// Colour bitmap plus mask (useAlpha 0) or alpha channel, both cleared:
// 0, ERR_BITMAP, ERR_ALLOCMASK or ERR_ALLOCALPHA (nothing kept).
vcErrorCode AllocShapePictures(int32_t width, int32_t height, int useAlpha, vcShapePictures* pics);
