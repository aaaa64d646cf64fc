// ZOOMIN and ZOOMOUT: the old picture zooms away around the centre, then
// the new one zooms in. ZOOMIN shrinks the old picture into a frame of the
// parameter colour and grows the new one out of it; ZOOMOUT magnifies the
// old picture's centre ever more and then shows the new one from a
// magnified centre out to its whole view.
#include <cstdlib>

#include "layers/transition/effects/effect_families.h"
#include "layers/transition/effects/effect_frame.h"
#include "layers/transition/effects/effect_state.h"
#include "layers/transition/transition_draw.h"
#include "surface/bitmap.h"
#include "surface/effects/scale_bitmap.h"

namespace {

enum : int32_t { FX_ZOOMIN = 118, FX_ZOOMOUT = 119 };

struct ZoomInOutState {
    int32_t prevX, prevY, prevW, prevH;
    int32_t pos;
};

int32_t Larger(const vcTransition* ctx) { return ctx->width > ctx->height ? ctx->width : ctx->height; }

vcErrorCode SetUpZoomInOut(vcTransition* ctx) {
    auto* st = AllocEffectState<ZoomInOutState>(ctx);
    if (!st) return ERR_MEM;
    const int32_t m = Larger(ctx);
    st->prevW = ctx->width;
    st->prevH = ctx->height;
    const int32_t s = StepSizeForSpeed(ctx->speed, m, 60, 30, 120);
    ctx->speed = s < 1 ? 1 : s;
    st->pos = ctx->speed;
    if (ctx->parameter == RANDOMPARAMETER) ctx->parameter = 0;
    ctx->stepCount = CountSteps(2 * m - ctx->speed, ctx->speed, 0);
    return 0;
}

vcErrorCode StepZoomInOut(vcTransition* ctx, int* done) {
    if (!done) return SetUpZoomInOut(ctx);
    auto* st = static_cast<ZoomInOutState*>(ctx->state);
    const bool seek = ctx->phase == 2, zoomIn = ctx->effect == FX_ZOOMIN;
    const int32_t w = ctx->width, h = ctx->height, m = Larger(ctx);
    const uint32_t colour = uint32_t(ctx->parameter) & 0xFFFFFF;
    int32_t pos = seek ? ctx->speed * ctx->stepIndex : st->pos;
    // Fills take layer positions in layer mode, target ones otherwise.
    const int32_t ox = ctx->layerMode ? 0 : ctx->x, oy = ctx->layerMode ? 0 : ctx->y;
    if (seek && zoomIn) FillTransitionRect(ctx, ox, oy, w, h, colour, FXDRAW_NOPRESENT);
    if (!seek) MakeTransitionLayerVisible(ctx);
    int32_t zx = 0, zy = 0, zw = w, zh = h;
    int finished = 0;
    if (pos >= 2 * m) {
        pos = 2 * m;
        finished = 1;
    } else {
        int32_t d = std::abs(pos - m);
        if (d < 1) d = 1;
        if (w < h) {
            zh = d;
            zw = int32_t(double(w) / double(h) * d + 1.0);
        } else {
            zw = d;
            zh = int32_t(double(h) / double(w) * d + 1.0);
        }
        if (zw < 1) zw = 1;
        if (zh < 1) zh = 1;
        zx = (w - zw) / 2;
        zy = (h - zh) / 2;
    }
    if (ctx->bgpicEmu) UpdateBGPicEmulation(ctx, pos > m ? 2 : 3);
    vcBitMap* source = pos > m ? ctx->newImage : ctx->oldImage;
    vcBitMap* scaled = nullptr;
    if (source) {
        const int32_t err = zoomIn ? ScaleBitMap(source, nullptr, nullptr, 0, 0, nullptr, w, h, zw, zh, 0, nullptr,
                                                 &scaled, nullptr, nullptr)
                                   : ScaleBitMap(source, nullptr, nullptr, zx, zy, nullptr, zw, zh, w, h, 0, nullptr,
                                                 &scaled, nullptr, nullptr);
        if (err) return err;
    }
    if (zoomIn) {
        if (scaled) DrawWholePiece(ctx, scaled, 0, 0, zw, zh, zx, zy, zw, zh, seek);
        if (pos <= m) {
            // A seek paints the bands from the whole rectangle, so the
            // picture's outermost line takes the colour as after the steps.
            if (seek) {
                st->prevX = st->prevY = 0;
                st->prevW = w;
                st->prevH = h;
            }
            const uint32_t flags = seek || ctx->replaying || ctx->backBuffer ? uint32_t(FXDRAW_NOPRESENT) : 0u;
            const int32_t px = st->prevX, py = st->prevY, pw = st->prevW, ph = st->prevH;
            // Each band overlaps the new picture's outermost line.
            FillTransitionRect(ctx, ox + px, oy + py, zx - px + 1, ph, colour, flags);
            FillTransitionRect(ctx, ox + px, oy + py, pw, zy - py + 1, colour, flags);
            FillTransitionRect(ctx, ox + zx + zw - 1, oy + py, px + pw + 1 - zx - zw, ph, colour, flags);
            FillTransitionRect(ctx, ox + px, oy + zy + zh - 1, pw, py + ph + 1 - zy - zh, colour, flags);
            st->prevX = zx;
            st->prevY = zy;
            st->prevW = zw;
            st->prevH = zh;
        }
    } else if (scaled) {
        DrawWholePiece(ctx, scaled, 0, 0, w, h, 0, 0, w, h, seek);
    }
    if (scaled) FreeColorBitMap(scaled);
    if (finished) *done = 1;
    st->pos = pos + ctx->speed;
    if (seek) return 0;
    PresentTransitionStep(ctx);
    ++ctx->stepIndex;
    return 0;
}

}  // namespace

// Only zooming in is recorded by the video dump.
const vcEffectFamily kZoomInFamily = {
    FX_ZOOMIN, FX_ZOOMIN, StepZoomInOut, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE | FXTRAIT_VIDEODUMP, OLDPIC_ALWAYS, nullptr,
};
const vcEffectFamily kZoomOutFamily = {
    FX_ZOOMOUT, FX_ZOOMOUT, StepZoomInOut, nullptr,
    FXTRAIT_SEEKABLE | FXTRAIT_FULLPICTURE, OLDPIC_ALWAYS, nullptr,
};
