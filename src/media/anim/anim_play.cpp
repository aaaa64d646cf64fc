/*
 * Plays an anim frame by frame, either in a loop that blocks the caller or as an async draw that
 * is stepped from outside. Both ways share one play state and one step function, which shows the
 * current frame, works out its delay and moves on to the next frame or pass. With layers on, the
 * frames are set on a layer added at the start; with layers off, they are drawn over a saved piece
 * of the background. The anim's play count is raised while the state exists, which keeps the anim
 * from being changed or deleted, so the state must be released on each way out.
 */
#include "media/anim/anim_play.h"

#include <algorithm>
#include <climits>

#include "brush/brush_transform.h"
#include "brush/display_object.h"
#include "core/host/time.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "display/display_commands.h"
#include "display/events/event_pump.h"
#include "display/events/system_clock.h"
#include "display/graphics/refresh_commands.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "media/anim/anim_list.h"
#include "scene/anchored_place.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/layer_lookup.h"
#include "scene/output_selection.h"
#include "scene/scene_services.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/display.h"
#include "surface/scale_rotate_matrix.h"

namespace {

// Named speeds are negative so that they cannot clash with numeric speeds, which start at 0.
constexpr int32_t NORMALSPEED = -1, FASTSPEED = -2, SLOWSPEED = -3, DEFAULTSPEED = -4;
constexpr uint32_t kBlitMode = SAFEBLT_PICTURE | SAFEBLT_LAYERS | SAFEBLT_WINDOW;

// Seconds and microseconds are joined in 64 bits, so two times can be compared and subtracted
// directly.
int64_t NowMicros() {
    vcTimeVal now{};
    SystemClock().now(&now);
    return int64_t(now.seconds) * 1000000 + now.microseconds;
}

// Stops at the ends of the range. A huge delay then gives a due time in the far future and not a
// wrapped one in the past.
int64_t AddSaturated(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}

int64_t MillisToMicros(int64_t ms) { return ms > INT64_MAX / 1000 ? INT64_MAX : ms * 1000; }

vcBGPic* Target() { return GetBGPicState()->currentTarget; }

void FreeSaved(vcAnimPlayState* p) {
    if (p->workBitmap) FreeColorBitMap(p->workBitmap);
    if (p->backgroundBitmap) FreeColorBitMap(p->backgroundBitmap);
    p->workBitmap = p->backgroundBitmap = nullptr;
}

// Keeps the target's area under the anim (and a work bitmap of its size)
// for frames that show the background through.
vcErrorCode SaveAnimBackground(vcAnimPlayState* p, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Drops bitmaps from an earlier call, so the pointers in p must be null or valid on entry.
    FreeSaved(p);
    p->sourceX = p->sourceY = 0;
    // Clips the left edge and remembers how much of the frame is cut off. A frame 100 wide at x =
    // -30 leaves w = 70, sourceX = 30 and x = 0; the top edge works alike.
    if (x < 0) {
        w = int32_t(int64_t(w) + x);
        p->sourceX = int32_t(-int64_t(x));
        x = 0;
    }
    if (y < 0) {
        h = int32_t(int64_t(h) + y);
        p->sourceY = int32_t(-int64_t(y));
        y = 0;
    }
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    vcBGPic* target = Target();
    if (!d || !target || !d->backgroundBuffer) return ERR_WRONGUSAGE;
    if (w > target->width - x) w = target->width - x;
    if (h > target->height - y) h = target->height - y;
    // Nothing of the anim lies on the target, so there is no area to save.
    if (w < 1 || h < 1) return ERR_WRONGUSAGE;
    p->backgroundBitmap = AllocColorBitMap(w, h, 0, nullptr);
    p->workBitmap = AllocColorBitMap(w, h, 0, nullptr);
    // Both bitmaps are needed or neither: FreeSaved releases whichever one was allocated.
    if (!p->backgroundBitmap || !p->workBitmap) {
        FreeSaved(p);
        return ERR_BITMAP;
    }
    // Taken once, before the first frame is drawn, so the copy holds no part of the anim.
    BltColorBitMap(d->backgroundBuffer, x, y, p->backgroundBitmap, 0, 0, w, h);
    p->areaWidth = w;
    p->areaHeight = h;
    return 0;
}

void FreeFrame(vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha) {
    if (bitmap) FreeColorBitMap(bitmap);
    if (mask) FreeMask(mask);
    if (alpha) FreeAlphaChannel(alpha);
}

// Layers off: the frame onto the display's picture.
vcErrorCode DrawFrame(vcAnimPlayState* p) {
    vcAnim* anim = p->anim;
    vcBitMap *bitmap = nullptr, *mask = nullptr, *alpha = nullptr;
    // Asks for the stored size (noScale), which is also the size PrepareRun used for placing the
    // frame. The state counts frames from 1, the anim from 0.
    if (vcErrorCode err = GetAnimFrameBitmaps(anim, p->frame - 1, 0, 1, &bitmap, &mask, &alpha)) return err;
    bool owned = anim->fromDisk != 0;
    int32_t w = anim->storedWidth, h = anim->storedHeight;
    if (p->transformed) {
        const double anchors[2] = {p->transform.anchorX, p->transform.anchorY};
        vcBitMap *tb = nullptr, *tm = nullptr, *ta = nullptr;
        int32_t tw = 0, th = 0;
        const vcErrorCode err = ApplyMatrixToBitMaps(p->state, APPLYMATRIX_RESAMPLE, nullptr, bitmap, mask, alpha, 0,
                                                     0, 0, 0, w, h, anchors, p->transform.matrix,
                                                     p->transform.smoothScale, nullptr, &tb, &tm, &ta, nullptr,
                                                     nullptr, &tw, &th);
        // The decoded source is done with once the transform has run, failed or not. A memory
        // anim's pictures are only lent and must not be freed.
        if (owned) FreeFrame(bitmap, mask, alpha);
        if (err) return err;
        bitmap = tb, mask = tm, alpha = ta;
        w = tw, h = th;
        // The transformed pictures belong to this call, even when the source frame was lent by the
        // anim.
        owned = true;
    }
    vcBGPic* target = Target();
    const int32_t tw = target ? target->width : 0, th = target ? target->height : 0;
    const vcClipRegion* region = target ? target->clipRegion : nullptr;
    // An opaque frame covers everything beneath it, so neither the saved background nor the work
    // bitmap is needed.
    if (!mask && !alpha) {
        SafeBlt(p->state, bitmap, 0, 0, nullptr, p->drawX, p->drawY, w, h, w, h, tw, th, kBlitMode, nullptr, nullptr,
                region, nullptr);
    } else if (p->workBitmap) {
        // The work bitmap starts as the saved background, so what the frame
        // leaves out shows the picture as it was, not the previous frame.
        const int32_t cw = std::min(p->areaWidth, w - p->sourceX), ch = std::min(p->areaHeight, h - p->sourceY);
        const int32_t x = p->drawX + p->sourceX, y = p->drawY + p->sourceY;
        // A masked frame over the whole area goes with the background
        // straight to the picture where it can, else by the work bitmap.
        const bool whole = !alpha && cw == p->areaWidth && ch == p->areaHeight;
        if (!whole || !SafeBltMaskedOver(bitmap, p->sourceX, p->sourceY, mask, p->backgroundBitmap, x, y, cw, ch, tw,
                                         th, kBlitMode, region)) {
            if (whole) {
                BltColorBitMapMaskedOver(bitmap, p->sourceX, p->sourceY, p->backgroundBitmap, 0, 0, p->workBitmap,
                                         0, 0, cw, ch, mask);
            } else {
                // The whole area is reset, even where the frame does not reach, because the work
                // bitmap still holds the previous frame.
                BltColorBitMap(p->backgroundBitmap, 0, 0, p->workBitmap, 0, 0, p->areaWidth, p->areaHeight);
                // The frame may have nothing inside the area; then only the background is drawn.
                if (cw > 0 && ch > 0) {
                    if (alpha) BltColorBitMapAlpha(bitmap, p->sourceX, p->sourceY, p->workBitmap, 0, 0, cw, ch, alpha);
                    else BltColorBitMapMasked(bitmap, p->sourceX, p->sourceY, p->workBitmap, 0, 0, cw, ch, mask);
                }
            }
            SafeBlt(p->state, p->workBitmap, 0, 0, nullptr, x, y, p->areaWidth, p->areaHeight, p->areaWidth,
                    p->areaHeight, tw, th, kBlitMode, nullptr, nullptr, region, nullptr);
        }
    }
    if (owned) FreeFrame(bitmap, mask, alpha);
    return 0;
}

// Layers on: the anim's layer shows the frame.
vcErrorCode ShowFrameOnLayer(vcAnimPlayState* p) {
    // An async play follows its layer by pointer, which AsyncQuery keeps up to date. A blocking
    // play looks the layer up by its index at each frame.
    vcLayer* layer = p->async ? p->layer : GetLayerByIndex(Target(), p->layerIndex);
    if (!layer) return ERR_LAYERRANGE;
    return SetSceneLayerPosAndFrame(p->state, layer, LAYERPOS_KEEP, LAYERPOS_KEEP, p->frame, 0);
}

int32_t AsyncStep(void* user, uint32_t* state) {
    int finished = 0;
    const vcErrorCode err = PlayAnimStep(static_cast<vcAnimPlayState*>(user), &finished);
    // The state is set only at the end of the last pass; a step that came too early leaves it
    // alone.
    if (finished) *state = 1;
    return err;
}

void AsyncFree(void* user, int32_t) { FreeAnimPlayState(static_cast<vcAnimPlayState*>(user)); }

intptr_t AsyncQuery(int32_t code, void* arg, void* user) {
    auto* p = static_cast<vcAnimPlayState*>(user);
    switch (code) {
    case ASYNCQUERY_LAYER: *static_cast<void**>(arg) = p->layer; return 0;
    case ASYNCQUERY_FRAMECOUNT: return p->anim->frameCount;
    case ASYNCQUERY_CURRENTFRAME: return p->frame;
    // Moves the play to another frame, counted from 1. With a layer the frame shows at once;
    // without one it is drawn by the next step that is due.
    case ASYNCQUERY_JUMP: {
        const int32_t frame = *static_cast<int32_t*>(arg);
        if (frame < 1 || frame > p->anim->frameCount) return ERR_ANIMFRAME;
        p->frame = frame;
        return p->layer ? SetSceneLayerPosAndFrame(p->state, p->layer, LAYERPOS_KEEP, LAYERPOS_KEEP, frame, 0) : 0;
    }
    case 0:
        // A new frame replaced the layer; the replacement stands just before it.
        if (p->layer && arg == p->layer) p->layer = p->layer->prev;
        return 0;
    default: return 0;
    }
}

// Where the frame goes, the saved background or the layer.
vcErrorCode PrepareRun(vcAnimPlayState* p, vcDisplay* d) {
    vcAnim* anim = p->anim;
    const int32_t w = anim->storedWidth, h = anim->storedHeight;
    p->x = ResolveSpecialX(p->x, w, 0, p->transform.anchorX);
    p->y = ResolveSpecialY(p->y, h, 0, p->transform.anchorY);
    p->frame = 1;
    p->pass = 1;
    if (!d->layersOn) {
        p->drawX = p->x;
        p->drawY = p->y;
        p->drawWidth = w;
        p->drawHeight = h;
        // An identity matrix leaves transformed at 0, so DrawFrame skips resampling the frames.
        if (!IsIdentityMatrix(p->transform.matrix)) {
            GetTransformedBounds(p->x, p->y, w, h, p->transform.matrix, &p->drawX, &p->drawY, nullptr, nullptr,
                                 p->transform.anchorX, p->transform.anchorY);
            GetTransformedSize(p->transform.matrix, w, h, &p->drawWidth, &p->drawHeight);
            p->transformed = 1;
        }
        p->drawX = AnchoredEdge(p->drawX, w, p->transform.anchorX);
        p->drawY = AnchoredEdge(p->drawY, h, p->transform.anchorY);
        return SaveAnimBackground(p, p->drawX, p->drawY, p->drawWidth, p->drawHeight);
    }
    vcLayer* layer = nullptr;
    if (vcErrorCode err = DisplayImageObject(p->state, {.objectType = OBJTYPE_ANIM, .objectId = p->id, .x = p->x,
                                                        .y = p->y, .transform = &p->transform,
                                                        .layerOptions = &p->options, .outLayer = &layer}))
        return err;
    // Read after the layer was added, so the count is the index of the last layer. It also serves
    // to find the layer when no pointer came back.
    p->layerIndex = CountLayers(Target());
    p->layer = layer ? layer : GetLayerByIndex(Target(), p->layerIndex);
    return 0;
}

}  // namespace

// Turns a speed into milliseconds per frame, in steps of 20: speed 5 gives 100, NORMALSPEED 60 and
// SLOWSPEED 160. DEFAULTSPEED passes through unchanged because PlayAnimStep compares against it to
// use each frame's own delay.
int64_t MapAnimSpeed(int64_t speed) {
    switch (speed) {
    case FASTSPEED: return 0;
    case NORMALSPEED: return 3 * 20;
    case SLOWSPEED: return 8 * 20;
    case DEFAULTSPEED: return DEFAULTSPEED;
    default: break;
    }
    // Other negative speeds count as no delay, and very large ones stop at the maximum so that the
    // product cannot overflow.
    if (speed < 0) return 0;
    return speed > INT64_MAX / 20 ? INT64_MAX : speed * 20;
}

// p->frame names the frame to show next, and it advances only after drawing and waiting have
// succeeded. On an error the same frame stays current.
vcErrorCode PlayAnimStep(vcAnimPlayState* p, int* finished) {
    *finished = 0;
    if (p->async) {
        const int64_t now = NowMicros();
        // For an async play lastTime is the time the next frame is due. A call before that does
        // nothing and is not an error.
        if (now < p->lastTime) return 0;
        // The next delay counts from now and not from the missed due time, so a late step moves
        // the schedule back. A frame due at 1000 ms but stepped at 1007 ms with a delay of 40 ms
        // makes the next one due at 1047 ms.
        p->lastTime = now;
    }
    if (p->layerIndex) {
        if (vcErrorCode err = ShowFrameOnLayer(p)) return err;
    } else if (vcErrorCode err = DrawFrame(p)) {
        return err;
    }
    int64_t delay = p->speed == DEFAULTSPEED ? GetAnimFrameDelay(p->anim, p->frame - 1) : p->speed;
    if (delay < 0) delay = 0;
    if (p->async) {
        p->lastTime = AddSaturated(p->lastTime, MillisToMicros(delay));
    } else {
        if (delay > 0) {
            // In a blocking play lastTime is the end of the previous step, so the time spent
            // drawing is taken off the delay: 100 ms with 30 ms spent sleeps 70 ms.
            const int64_t spent = (NowMicros() - p->lastTime) / 1000;
            const int64_t wait = delay - spent;
            if (wait > 0)
                if (vcErrorCode err = SystemClock().sleepMillis(p->state, wait > INT32_MAX ? INT32_MAX : int32_t(wait)))
                    return err;
        }
        p->lastTime = NowMicros();
    }
    // With 3 frames and times = 2, six steps are shown and the sixth reports finished. The frame
    // then stays at 3, so a later query still names a frame that exists.
    if (++p->frame > p->anim->frameCount) {
        if (p->pass == p->times) {
            *finished = 1;
            p->frame = p->anim->frameCount;
        } else {
            ++p->pass;
            p->frame = 1;
        }
    }
    return 0;
}

// Ends the play's hold on the anim, so the anim must still exist when this runs. A null state is
// accepted.
void FreeAnimPlayState(vcAnimPlayState* p) {
    if (!p) return;
    // The reference is null if the play count was never raised, and the count is not taken below
    // zero.
    if (p->playCountRef && *p->playCountRef > 0) --*p->playCountRef;
    FreeSaved(p);
    FreeHostMem(p);
}

// Checks the display and the anim before allocating, so those errors leave nothing to undo. On
// success the caller owns the state and must release it with FreeAnimPlayState.
vcErrorCode NewAnimPlayState(vcState* L, vcObjectId id, int32_t x, int32_t y, int64_t speed, int32_t times,
                             int async, int optionsIndex, vcAnimPlayState** out) {
    *out = nullptr;
    vcDisplay* d = nullptr;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    if (vcErrorCode err = CheckOutputSelection(d, 1)) return err;
    if (d->refreshInProgress) return ERR_BEGINREFRESH;
    vcAnim* anim = nullptr;
    if (vcErrorCode err = FindAnimById(L, id, &anim, 0)) return err;
    // The record has to start zeroed: fields not set below, such as workBitmap and layerIndex, are
    // read before anything is stored in them.
    auto* p = static_cast<vcAnimPlayState*>(AllocHostMem(sizeof(vcAnimPlayState), 1));
    if (!p) return ERR_MEM;
    p->state = L;
    p->anim = anim;
    p->id = id;
    p->x = x;
    p->y = y;
    p->times = times;
    p->async = async ? 1 : 0;
    if (optionsIndex) {
        if (vcErrorCode err = ParseDisplayOptions(L, optionsIndex, anim->storedWidth, anim->storedHeight, anim->width,
                                                  anim->height, 0, &p->transform, &p->options, DISPOPT_DEFAULTS)) {
            // The play count has not been raised yet, so freeing the bare record is enough.
            FreeHostMem(p);
            return err;
        }
    } else {
        InitDisplayTransform(&p->transform);
        InitLayerOptions(&p->options);
    }
    // From here on a lookup with FIND_MODIFY, as DeleteAnim makes, fails with ERR_LOCKEDOBJ, which
    // keeps p->anim valid while events and script code run between frames. Later failures must go
    // through FreeAnimPlayState to lower the count again.
    ++anim->playCount;
    p->playCountRef = &anim->playCount;
    p->speed = MapAnimSpeed(speed);
    if (vcErrorCode err = PrepareRun(p, d)) {
        FreeAnimPlayState(p);
        return err;
    }
    // Set after the preparation, so its cost is not taken off the first frame's delay, and the
    // first async step is due at once.
    p->lastTime = NowMicros();
    *out = p;
    return 0;
}

vcErrorCode PlayAnimCore(vcState* L, vcObjectId id, int32_t x, int32_t y, int64_t speed, int32_t times, int async,
                         int optionsIndex, int* pushed) {
    *pushed = 0;
    vcAnimPlayState* p = nullptr;
    if (vcErrorCode err = NewAnimPlayState(L, id, x, y, speed, times, async, optionsIndex, &p)) return err;
    if (p->async) {
        vcAsyncDraw* handle = nullptr;
        // The play state goes along as the user pointer, and AsyncFree releases it when the draw
        // ends. If adding fails, the state is still ours to free.
        if (vcErrorCode err = AddAsyncDraw(ADF_ANIM, AsyncStep, nullptr, nullptr, AsyncFree, AsyncQuery, p, &handle)) {
            FreeAnimPlayState(p);
            return err;
        }
        *pushed = PushNewObjectId(L, handle);
        return 0;
    }
    for (;;) {
        vcErrorCode pumped = 0;
        // Events are handled before each frame, so a play can be ended between frames. The result
        // is whatever the pump reported, which may be 0.
        if (PumpEvents(L, PUMP_WAIT, nullptr, &pumped)) {
            FreeAnimPlayState(p);
            return pumped;
        }
        int finished = 0;
        if (vcErrorCode err = PlayAnimStep(p, &finished)) {
            FreeAnimPlayState(p);
            return err;
        }
        VWaitCurrentDisplay(L, 0);
        // Tested only after the wait, so the last frame goes through the same steps as the others
        // before the state is freed.
        if (finished) break;
    }
    FreeAnimPlayState(p);
    return 0;
}
