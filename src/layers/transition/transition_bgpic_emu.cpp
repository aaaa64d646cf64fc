// ShowLayerFX with "bgpicemu": the layer shows a bgpic, and the transition
// looks like a change of the whole display picture to it. The pictures on
// both sides follow drawing into either bgpic while the transition runs.
#include "layers/transition/transition.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/display.h"

int32_t UpdateBGPicEmulation(vcTransition* ctx, int32_t which) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!display) return 0;
    int32_t done = 0;
    if ((which & 1) && target && target->selectionModified && ctx->oldImage) {
        int32_t hidden = 0;
        if (ctx->layer) {
            hidden = ctx->layer->hidden;
            ctx->layer->hidden = 1;
        }
        RedrawLayerArea(ctx->vm, display, display->bgpic, ctx->oldImage, 0, 0, ctx->width, ctx->height,
                        REDRAW_NOSPRITES);
        if (ctx->layer) ctx->layer->hidden = hidden;
        target->selectionModified = 0;
        done |= 1;
    }
    vcBGPic* emu = ctx->emuBGPic;
    if ((which & 2) && emu && emu->selectionModified && ctx->newImage) {
        // The layer's own picture may be the bgpic's bitmap itself: the
        // composition goes into a copy the transition owns.
        if (!ctx->ownsNewImage) {
            vcBitMap* copy = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
            if (!copy) return done;
            ctx->newImage = copy;
            ctx->ownsNewImage = 1;
        }
        RedrawLayerArea(ctx->vm, display, emu, ctx->newImage, 0, 0, ctx->width, ctx->height, REDRAW_NOSPRITES);
        emu->selectionModified = 0;
        done |= 2;
    }
    return done;
}

void UpdateScrollEmulation(vcTransition* ctx) {
    const int32_t w = ctx->width, h = ctx->height;
    ctx->width = ctx->emuWidth;
    ctx->height = ctx->emuHeight;
    UpdateBGPicEmulation(ctx, 2);
    ctx->width = w;
    ctx->height = h;
}
