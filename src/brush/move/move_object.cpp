// Running a move: the checks, the object's picture and locks, the first
// display, the synchronous loop or the async draw object, and each step's
// drawing (sprite entry, layer, or the object drawn over a saved copy of
// the background).
#include <algorithm>
#include <cstdlib>

#include "brush/brush.h"
#include "brush/display_object.h"
#include "brush/move/move_job.h"
#include "brush/sprite/screen_sprites.h"
#include "brush/sprite/sprite.h"
#include "core/host/time.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "display/events/event_pump.h"
#include "display/events/system_clock.h"
#include "display/graphics/refresh_commands.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "media/anim/anim_list.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/scene_services.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/display.h"
#include "text/text_object.h"

namespace {

vcBGPic* Target() { return GetBGPicState()->currentTarget; }

// Widened before the multiplication so that the seconds cannot overflow: 2 seconds and 5
// microseconds give 2000005.
int64_t NowMicros() {
    vcTimeVal now{};
    SystemClock().now(&now);
    return int64_t(now.seconds) * 1000000 + now.microseconds;
}

// Turns a speed word into pixels per step and keeps positive numbers as they are. Zero,
// DEFAULTSPEED and other negative values become -1, which PrepareMoveJob refuses.
int32_t MapSpeed(int32_t speed) {
    switch (speed) {
    case FASTSPEED: return 15;
    case NORMALSPEED: return 10;
    case SLOWSPEED: return 5;
    default: return speed < 1 ? -1 : speed;
    }
}

// Speeds count in units of 20 ms: NORMALSPEED gives 60, SLOWSPEED 160, FASTSPEED 0 and a plain 5
// gives 100. DEFAULTSPEED stays as a mark that each frame's own delay applies, except for sprites,
// which get 60. The product is capped at INT32_MAX.
int32_t MapFrameDelay(int32_t animSpeed, int32_t type) {
    if (animSpeed == DEFAULTSPEED) return type == OBJTYPE_SPRITE ? 60 : DEFAULTSPEED;
    int64_t units = animSpeed;
    if (animSpeed == FASTSPEED) units = 0;
    else if (animSpeed == NORMALSPEED) units = 3;
    else if (animSpeed == SLOWSPEED) units = 8;
    else if (animSpeed < 0) units = 0;
    return int32_t(std::min<int64_t>(units * 20, INT32_MAX));
}

// The signs of the two distances pick the entry: dx 5 and dy -3 read [2][0], which is 1, up-right.
// The -1 for no movement does not come up, as PrepareMoveJob either returns first or shifts the
// start.
int32_t DirectionOf(int64_t dx, int64_t dy) {
    static const int32_t kDirections[3][3] = {{7, 6, 5}, {0, -1, 4}, {1, 2, 3}};  // [sign dx + 1][sign dy + 1]
    return kDirections[(dx > 0) - (dx < 0) + 1][(dy > 0) - (dy < 0) + 1];
}

// Runs at set-up and again when the target changes size during a move. Both pointers are cleared
// after freeing, so that a failed allocation leaves nothing for FreeMoveJob to free twice.
vcErrorCode AllocMoveBuffers(vcMoveJob* j) {
    vcBGPic* target = Target();
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (j->work) FreeColorBitMap(j->work);
    if (j->background) FreeColorBitMap(j->background);
    j->work = j->background = nullptr;
    const int32_t w = target ? target->width : 0, h = target ? target->height : 0;
    j->work = AllocColorBitMap(w, h, 0, nullptr);
    j->background = j->work ? AllocColorBitMap(w, h, 0, nullptr) : nullptr;
    if (!j->work || !j->background) return ERR_BITMAP;
    j->bufferWidth = w;
    j->bufferHeight = h;
    // Only the part that the display's background buffer and the new bitmap have in common is
    // copied.
    if (d && d->backgroundBuffer) {
        vcBlitRect r{0, 0, 0, 0, w, h};
        if (ClipBlitRect(&r, d->backgroundBuffer->width, d->backgroundBuffer->height, w, h))
            BltColorBitMap(d->backgroundBuffer, 0, 0, j->background, 0, 0, r.width, r.height);
    }
    return 0;
}

// Pictures borrowed from a brush, text object or anim are left alone; only those decoded for this
// job are freed.
void ReleaseFrameImages(vcMoveJob* j) {
    if (!j->ownsFrameImages) return;
    if (j->image) FreeColorBitMap(j->image);
    if (j->mask) FreeMask(j->mask);
    if (j->alpha) FreeAlphaChannel(j->alpha);
    j->image = j->mask = j->alpha = nullptr;
}

// The object's picture, size, frames and lock.
vcErrorCode SetUpObject(vcMoveJob* j) {
    vcState* L = j->L;
    switch (j->objectType) {
    case OBJTYPE_BRUSH: {
        vcBrush* b;
        // The job borrows the brush's bitmaps and keeps a pointer to the lock counter inside the
        // brush, so the brush must outlive the job. Text objects are handled the same way.
        if (vcErrorCode err = FindBrushById(L, j->id, &b, 0)) return err;
        j->image = b->bitmap;
        j->mask = b->mask;
        j->alpha = b->alpha;
        j->width = b->width;
        j->height = b->height;
        j->lockCount = &b->lockCount;
        break;
    }
    case OBJTYPE_ANIM: {
        vcAnim* a;
        if (vcErrorCode err = FindAnimById(L, j->id, &a, 0)) return err;
        j->anim = a;
        j->width = a->width;
        j->height = a->height;
        j->frameCount = a->frameCount;
        j->frame = 0;
        // Frames of an anim played from disk are decoded for the job and belong to it. No picture
        // is set here; DrawDirect fetches one whenever image is null.
        j->ownsFrameImages = a->fromDisk != 0;
        j->lockCount = reinterpret_cast<uint32_t*>(&a->playCount);
        break;
    }
    case OBJTYPE_TEXTOBJECT: {
        vcTextObject* t = nullptr;
        if (vcErrorCode err = FindTextObjectById(L, j->id, &t)) return err;
        j->image = t->bitmap;
        j->mask = t->mask;
        j->alpha = t->alpha;
        j->width = t->width;
        j->height = t->height;
        j->lockCount = &t->lock;
        break;
    }
    case OBJTYPE_SPRITE: {
        vcSprite* s;
        if (vcErrorCode err = FindSpriteById(L, j->id, &s, 0)) return err;
        j->width = s->width;
        j->height = s->height;
        j->frameCount = s->frameCount;
        j->frame = 0;
        if (s->linked) {
            size_t n = 0;
            while (s->linked[n]) ++n;
            // One entry more than there are linked sprites, for the null at which FreeMoveJob
            // stops.
            j->linkedLocks = static_cast<uint32_t**>(AllocHostMem((n + 1) * sizeof(uint32_t*), 1));
            if (!j->linkedLocks) return ERR_MEM;
            for (size_t i = 0; i < n; ++i) {
                j->linkedLocks[i] = &s->linked[i]->lockCount;
                ++s->linked[i]->lockCount;
            }
        }
        j->lockCount = &s->lockCount;
        break;
    }
    default: return ERR_WRONGUSAGE;
    }
    // Counted only after everything above has worked. On an earlier error lockCount is still null,
    // so FreeMoveJob does not take back a lock that was never added.
    ++*j->lockCount;
    return 0;
}

// With layers on the object moves as a layer: the one that shows it, or
// a new one at the start point.
vcErrorCode TakeObjectLayer(vcMoveJob* j) {
    vcState* L = j->L;
    vcBGPic* target = Target();
    vcLayer* found = nullptr;
    // Searched from the tail, so among several layers showing the object the last one in the list
    // is moved.
    for (vcLayer* l = target ? target->layers.tail : nullptr; l && !found; l = l->prev)
        if (l->objectType == j->objectType && l->shownId == j->id) found = l;
    if (!found) {
        vcErrorCode err = 0;
        if (j->objectType == OBJTYPE_ANIM)
            err = DisplayImageObject(L, {.objectType = OBJTYPE_ANIM, .objectId = j->id, .x = j->x, .y = j->y});
        else if (j->objectType == OBJTYPE_BRUSH)
            err = CreateImageLayer(L, OBJTYPE_BRUSH, &j->id, 0, 0, j->x, j->y, j->width, j->height, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, -1, LAYERADD_SCALECOPY, nullptr);
        else if (j->objectType == OBJTYPE_TEXTOBJECT)
            err = CreateTextObjectLayer(L, j->id, j->x, j->y, j->width, j->height, j->x, j->y, j->width, j->height,
                                        nullptr, nullptr, -1, LAYERADD_SCALECOPY);
        else
            err = ERR_WRONGUSAGE;
        if (err) return err;
        // The layer just made is taken from the tail of the list.
        found = target->layers.tail;
        if (!found) return ERR_LAYERRANGE;
    }
    // From here on the job is a layer move, but the lock on the original object stays until
    // FreeMoveJob. The position is kept because NextFrame uses it to look the layer up again.
    j->objectType = OBJTYPE_LAYER;
    j->layer = found;
    j->layerPos = GetLayerPosition(found);
    // A layer that was already there can stand anywhere, so it is put at the start point.
    RelocateSceneLayer(L, found, nullptr, j->x, j->y, 0, 0, nullptr);
    return 0;
}

// The background into the union (ux, uy, uw, uh) of the work bitmap
// except where the opaque picture goes (r, inside the union): the strips
// above, below, left and right of it.
void RestoreAround(vcMoveJob* j, int32_t ux, int32_t uy, int32_t uw, int32_t uh, const vcBlitRect& r) {
    // For a union of 110 by 100 at (0, 0) and a picture of 100 by 100 at (10, 0), only the left
    // strip of 10 by 100 is copied; the other three come out empty and are skipped.
    const int32_t right = ux + uw, bottom = uy + uh, rRight = r.dstX + r.width, rBottom = r.dstY + r.height;
    auto copy = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        if (w > 0 && h > 0) BltColorBitMap(j->background, x, y, j->work, x, y, w, h);
    };
    copy(ux, uy, uw, r.dstY - uy);
    copy(ux, rBottom, uw, bottom - rBottom);
    copy(ux, r.dstY, r.dstX - ux, r.height);
    copy(rRight, r.dstY, right - rRight, r.height);
}

// The picture at (x, y) over the saved background, the union of the old
// and the new place sent to the display.
vcErrorCode DrawDirect(vcMoveJob* j) {
    vcBGPic* target = Target();
    if (!target || !j->work) return 0;
    // A null image means that the anim has a new frame to fetch. The frame's delay is added in the
    // same place, so it counts once per frame and not once per step.
    if (j->objectType == OBJTYPE_ANIM && !j->image) {
        if (vcErrorCode err = GetAnimFrameBitmaps(j->anim, j->frame, j->ownsFrameImages, 0, &j->image, &j->mask,
                                                  &j->alpha))
            return err;
        const int32_t delay = j->frameDelay == DEFAULTSPEED ? GetAnimFrameDelay(j->anim, j->frame) : j->frameDelay;
        j->nextFrameTime += int64_t(delay) * 1000;
    }
    // The union covers the old and the new place, so the old picture is wiped in the same update.
    // Moving from x 10 to 15 with width 50 gives 10 to 65. The right and bottom edges are summed
    // in 64 bits, then everything is cut to both the target and the buffers, whose sizes can
    // differ.
    int64_t left = std::min(j->prevX, j->x), top = std::min(j->prevY, j->y);
    int64_t right = int64_t(std::max(j->prevX, j->x)) + j->width;
    int64_t bottom = int64_t(std::max(j->prevY, j->y)) + j->height;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, std::min(target->width, j->bufferWidth));
    bottom = std::min<int64_t>(bottom, std::min(target->height, j->bufferHeight));
    if (left >= right || top >= bottom || !j->image) return 0;
    const int32_t ux = int32_t(left), uy = int32_t(top), uw = int32_t(right - left), uh = int32_t(bottom - top);
    vcBlitRect r{0, 0, j->x, j->y, j->width, j->height};
    const bool drawn = ClipBlitRect(&r, j->image->width, j->image->height, j->work->width, j->work->height) &&
                       r.width > 0 && r.height > 0;
    // An opaque picture overwrites its own rectangle anyway, so only the strips around it need the
    // background. With a mask or alpha channel the background shows through, so the whole union is
    // restored first.
    if (drawn && !j->mask && !j->alpha) RestoreAround(j, ux, uy, uw, uh, r);
    else BltColorBitMap(j->background, ux, uy, j->work, ux, uy, uw, uh);
    if (drawn) {
        if (j->mask) BltColorBitMapMasked(j->image, r.srcX, r.srcY, j->work, r.dstX, r.dstY, r.width, r.height, j->mask);
        else if (j->alpha)
            BltColorBitMapAlpha(j->image, r.srcX, r.srcY, j->work, r.dstX, r.dstY, r.width, r.height, j->alpha);
        else BltColorBitMap(j->image, r.srcX, r.srcY, j->work, r.dstX, r.dstY, r.width, r.height);
    }
    // The display sees only the finished union, never the state between restoring the background
    // and drawing the picture.
    SafeBlt(j->L, j->work, ux, uy, nullptr, ux, uy, uw, uh, j->work->width, j->work->height, target->width,
            target->height, j->blitFlags | SAFEBLT_PICTURE, nullptr, nullptr, target->clipRegion, nullptr);
    return 0;
}

// Where the layer goes for the job's position.
int32_t LayerX(const vcMoveJob* j) {
    // Added in 64 bits and clamped, as position plus shift may leave the 32-bit range.
    return int32_t(std::clamp<int64_t>(int64_t(j->x) + j->layerShiftX, INT32_MIN, INT32_MAX));
}
int32_t LayerY(const vcMoveJob* j) {
    return int32_t(std::clamp<int64_t>(int64_t(j->y) + j->layerShiftY, INT32_MIN, INT32_MAX));
}

// Sprites, layers and direct drawing exclude one another, and a job with a layer never reaches the
// buffers. Sprite frames are counted from 1 outside the job and from 0 inside it.
vcErrorCode DrawStep(vcMoveJob* j) {
    if (j->objectType == OBJTYPE_SPRITE) {
        if (vcErrorCode err = ShowSpriteAt(j->L, j->id, j->x, j->y, j->frame + 1)) return err;
        // NextFrame set the time to the moment of the change; the delay is added once, when the
        // new frame is first shown.
        if (j->frameChanged) {
            j->nextFrameTime += int64_t(j->frameDelay) * 1000;
            j->frameChanged = 0;
        }
        return 0;
    }
    if (j->layer) {
        RelocateSceneLayer(j->L, j->layer, nullptr, LayerX(j), LayerY(j), 0, 0, nullptr);
        return 0;
    }
    return DrawDirect(j);
}

// Objects without frames leave at once because their frameCount is 0. Otherwise the frame after
// the last is the first again: with 4 frames, 3 is followed by 0.
vcErrorCode NextFrame(vcMoveJob* j) {
    if (!j->frameCount || NowMicros() < j->nextFrameTime) return 0;
    j->frame = j->frame + 1 >= j->frameCount ? 0 : j->frame + 1;
    // Restarted from the present and not from the missed due time, so a late frame does not make
    // the following ones hurry.
    j->nextFrameTime = NowMicros();
    if (j->layer) {
        if (vcErrorCode err = SetSceneLayerPosAndFrame(j->L, j->layer, LayerX(j), LayerY(j), j->frame + 1, 1))
            return err;
        // A new frame may have replaced the layer record.
        j->layer = GetLayerByIndex(Target(), j->layerPos);
        if (!j->layer) return ERR_LAYERRANGE;
    }
    ReleaseFrameImages(j);
    // ReleaseFrameImages leaves borrowed pictures set, so they are cleared here; otherwise
    // DrawDirect would go on drawing the old frame.
    if (j->objectType == OBJTYPE_ANIM) j->image = j->mask = j->alpha = nullptr;
    j->frameChanged = 1;
    return 0;
}

// State 1 reports the end of the move, also when the last step returned an error.
int32_t AsyncStep(void* user, uint32_t* state) {
    int done = 0;
    const vcErrorCode err = MoveStep(static_cast<vcMoveJob*>(user), &done);
    if (done) *state = 1;
    return err;
}

void AsyncFree(void* user, int32_t) { FreeMoveJob(static_cast<vcMoveJob*>(user)); }

// ASYNCQUERY_LAYER writes the job's layer to arg, null if it has none. With code 0, arg is itself
// a layer being replaced, and the job follows only if that layer is its own.
intptr_t MoveQuery(int32_t code, void* arg, void* user) {
    auto* j = static_cast<vcMoveJob*>(user);
    if (code == ASYNCQUERY_LAYER) {
        *static_cast<void**>(arg) = j->layer;
    } else if (code == 0 && j->layer && arg == j->layer) {
        // The replacement stands just before the layer it replaces.
        j->layer = j->layer->prev;
    }
    return 0;
}

}  // namespace

// Checks the output, finds the object, resolves both points, builds the path and prepares the way
// of drawing. The order matters: special coordinates need the object's size, and the path needs
// the resolved points. An error can leave the job half set up, which FreeMoveJob copes with.
vcErrorCode PrepareMoveJob(vcMoveJob* j) {
    vcDisplay* d = GetDisplayListState()->currentDisplay;
    if (!d) return ERR_WRONGUSAGE;
    if (!j->embedded) {
        if (vcErrorCode err = CheckOutputSelection(d, 1)) return err;
        if (d->refreshInProgress) return ERR_BEGINREFRESH;
    }
    vcBGPic* target = Target();
    if (!target) return ERR_WRONGUSAGE;
    // Sprites are refused not only with layers switched on but also while the target still has any
    // layer.
    if (j->objectType == OBJTYPE_SPRITE && (d->layersOn || target->layers.head)) return ERR_LAYERSOFF;
    j->unit = MapSpeed(j->speed);
    if (j->unit < 1) return ERR_WRONGUSAGE;
    j->speed = j->unit;
    j->stepSize = j->unit;
    j->frameDelay = MapFrameDelay(j->frameDelay, j->objectType);

    int32_t x1 = j->x, y1 = j->y, x2 = j->endX, y2 = j->endY;
    double anchorX = 0, anchorY = 0;
    if (j->embedded) {
        if (j->layer) {
            anchorX = j->layer->anchorX;
            anchorY = j->layer->anchorY;
        }
    } else if (j->objectType == OBJTYPE_LAYER) {
        if (!d->layersOn) return ERR_NOLAYERS;
        if (!(j->layer = GetLayerByIndex(target, j->layerPos))) return ERR_LAYERRANGE;
        // A layer being removed goes wherever it is moved.
        if (IsLayerBeingRemoved(j->layer)) return ERR_LOCKEDOBJ;
        const vcLayerPlacement* p = j->layer->basePlacement;
        j->width = p->width;
        j->height = p->height;
        // A value in this range is an offset from the layer's present place: LAYERPOS_KEEP + 20
        // for a layer at x 50 gives 70. This has to come before the special coordinates are
        // resolved.
        auto relative = [](int32_t v, int32_t current) {
            return v >= 95001 && v <= 104999 ? current + (v - LAYERPOS_KEEP) : v;
        };
        x1 = relative(x1, p->x);
        x2 = relative(x2, p->x);
        y1 = relative(y1, p->y);
        y2 = relative(y2, p->y);
        anchorX = j->layer->anchorX;
        anchorY = j->layer->anchorY;
    } else if (vcErrorCode err = SetUpObject(j)) {
        return err;
    }
    x1 = ResolveSpecialX(x1, j->width, 0, anchorX);
    x2 = ResolveSpecialX(x2, j->width, 0, anchorX);
    y1 = ResolveSpecialY(y1, j->height, 0, anchorY);
    y2 = ResolveSpecialY(y2, j->height, 0, anchorY);
    // Compared after resolving, so two different special coordinates that name the same point
    // count as no move. An embedded job still gets a path: its start is shifted, for example from
    // (100, 50) to (90, 40).
    if (x1 == x2 && y1 == y2) {
        if (!j->embedded) return MOVE_NOTHING;
        x1 -= 10;
        y1 -= 10;
    }
    j->x = j->prevX = x1;
    j->y = j->prevY = y1;
    j->endX = x2;
    j->endY = y2;
    j->direction = DirectionOf(int64_t(x2) - x1, int64_t(y2) - y1);
    // Relies on the four wave and curve effects being numbered in a row. They need a horizontal
    // move; with different heights the job gets an ordinary line path.
    const bool wave = j->effect >= MOVEFX_SINE && j->effect <= MOVEFX_UPPERCURVE;
    if (y1 == y2 && wave) BuildMoveCurve(j, x1, y1, x2, target->height);
    else if (vcErrorCode err = BuildMovePath(j, x1, y1, x2, y2)) return err;
    // The speed is signed along the path, hence the absolute value. Speed 10 gives a distance of
    // 60 and a step of 1, speed 25 gives 150 and 3; the step never falls below 1.
    const int32_t absSpeed = std::abs(j->speed);
    j->decelDistance = int32_t(std::min<int64_t>(int64_t(absSpeed) * 6, INT32_MAX));
    j->decelStep = int32_t(std::max<int64_t>(1, (int64_t(absSpeed) + 5) / 10));

    if (j->objectType == OBJTYPE_SPRITE) {
        if (vcErrorCode err = ShowSpriteAt(j->L, j->id, x1, y1, 1)) return err;
    } else if (!d->layersOn || (j->embedded && !j->layer)) {
        if (vcErrorCode err = AllocMoveBuffers(j)) return err;
    } else if (!j->embedded && j->objectType != OBJTYPE_LAYER) {
        if (vcErrorCode err = TakeObjectLayer(j)) return err;
    }
    int64_t delay = j->frameDelay;
    // For an anim the mark is replaced by the first frame's own delay. Objects without an anim
    // keep the mark as a number, which has no effect as they have no frames to change.
    if (j->frameDelay == DEFAULTSPEED) delay = j->anim ? GetAnimFrameDelay(j->anim, 0) : DEFAULTSPEED;
    j->nextFrameTime = NowMicros() + delay * 1000;
    return 0;
}

// Owns the job from the call on, unless it is embedded: each way out either frees it or leaves it
// to the async draw object.
int RunMoveObject(vcMoveJob* job) {
    vcState* L = job->L;
    const vcErrorCode prepared = PrepareMoveJob(job);
    if (job->embedded) return prepared;
    if (prepared) {
        FreeMoveJob(job);
        // A move without distance is a success for the script, not an error.
        return prepared == MOVE_NOTHING ? 0 : prepared;
    }
    if (job->async) {
        vcAsyncDraw* handle = nullptr;
        // Once added, the handle steps the job through AsyncStep and gives it back through
        // AsyncFree. If adding fails, nobody else holds the job, so it is freed here.
        if (vcErrorCode err = AddAsyncDraw(ADF_MOVEOBJECT, AsyncStep, nullptr, nullptr, AsyncFree, MoveQuery, job,
                                           &handle)) {
            FreeMoveJob(job);
            return err;
        }
        PushNewObjectId(L, handle);
        return 1;
    }
    for (;;) {
        vcErrorCode pumped = 0;
        // A nonzero result ends the move early, with whatever code the pump left, which may be 0.
        if (PumpEvents(L, PUMP_WAIT, nullptr, &pumped)) {
            FreeMoveJob(job);
            return pumped;
        }
        const vcDisplay* d = GetDisplayListState()->currentDisplay;
        const vcBGPic* target = Target();
        // The events just handled may have changed the target's size, so buffers of the old size
        // are made anew before the next step draws.
        if (job->work && d && target && !d->autoScale && !d->layersOn &&
            (target->width != job->bufferWidth || target->height != job->bufferHeight)) {
            if (vcErrorCode err = AllocMoveBuffers(job)) {
                FreeMoveJob(job);
                return err;
            }
        }
        int done = 0;
        // A failed step ends the move with its error.
        if (vcErrorCode err = MoveStep(job, &done)) {
            FreeMoveJob(job);
            return err;
        }
        // Waiting for the display after each step sets the pace, so the speed counts in pixels per
        // display frame. The last step waits as well.
        VWaitCurrentDisplay(L, 0);
        if (done) {
            FreeMoveJob(job);
            return 0;
        }
    }
}

// The position advances before drawing, so the end point is still drawn in the step that sets
// *done. The previous place is updated only after drawing, which needs it for the union, and a
// frame changed at the end appears with the next step.
vcErrorCode MoveStep(vcMoveJob* j, int* done) {
    AdvanceMove(j, done);
    if (vcErrorCode err = DrawStep(j)) return err;
    j->prevX = j->x;
    j->prevY = j->y;
    return NextFrame(j);
}

// Accepts null and jobs whose set-up stopped halfway. The counters sit inside the moved objects
// and are not lowered below 0.
void FreeMoveJob(vcMoveJob* j) {
    if (!j) return;
    if (j->lockCount && *j->lockCount) --*j->lockCount;
    if (j->linkedLocks) {
        for (uint32_t** lock = j->linkedLocks; *lock; ++lock)
            if (**lock) --**lock;
        FreeHostMem(j->linkedLocks);
    }
    if (j->work) FreeColorBitMap(j->work);
    if (j->background) FreeColorBitMap(j->background);
    FreeHostMem(j->path);
    // Cleared because an embedded job's memory lives on with its caller; a second call then finds
    // no locks or buffers to release again.
    j->work = j->background = nullptr;
    j->path = nullptr;
    j->lockCount = nullptr;
    j->linkedLocks = nullptr;
    ReleaseFrameImages(j);
    // Must stay last, as the steps above still read the job.
    if (!j->embedded) FreeHostMem(j);
}
