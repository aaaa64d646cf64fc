/*
 * Carries a transition from the options a command read to its final picture. RunTransition works
 * on a heap copy of the command's context. PrepareAndRun checks the output, settles the effect,
 * prepares the new and old pictures and calls the effect's step once to set it up. After that the
 * context goes to an async draw object, or RunFrames calls the step once per frame. A resize stops
 * the frames and can mark the command's context for a restart, which RunTransitionLoop answers
 * with another run. Later preparations read fields set by earlier ones, so their order matters.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "brush/bgpic_show.h"
#include "brush/brush.h"
#include "brush/display_object.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "display/events/event_pump.h"
#include "display/graphics/safe_blt.h"
#include "display/present/present.h"
#include "display/present/refresh.h"
#include "layers/layer_position.h"
#include "layers/transition/transition.h"
#include "layers/transition/transition_draw.h"
#include "layers/transition/transition_registry.h"
#include "media/video_dump.h"
#include "scene/bgpic.h"
#include "scene/double_buffer.h"
#include "scene/layer_list.h"
#include "scene/output_selection.h"
#include "scene/rect_list.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/display.h"
#include "text/text_layout.h"
#include "text/text_object.h"

// One instance for the whole process, built on the first call. It holds the bgpic running flag and
// the frame hook.
vcTransitionState* GetTransitionState() {
    static vcTransitionState state;
    return &state;
}

// Resets only type, speed, parameter and undo level. Position, layers and the switches keep what
// the caller put there, which is how the bgpic part command presets its destination.
vcErrorCode ReadTransitionOptions(vcState* L, int index, vcTransition* ctx) {
    ctx->effect = RANDOMEFFECT;
    ctx->speed = -1;
    ctx->parameter = RANDOMPARAMETER;
    ctx->undoLevel = 1;
    struct Key {
        const char* name;
        int32_t vcTransition::* field;
    };
    // Each key is paired with a member pointer, so a new integer option needs only a row here. The
    // keys dx and dy go to the context's x and y.
    static const Key keys[] = {
        {"type", &vcTransition::effect},
        {"speed", &vcTransition::speed},
        {"parameter", &vcTransition::parameter},
        {"undolevel", &vcTransition::undoLevel},
        {"dx", &vcTransition::x},
        {"dy", &vcTransition::y},
        {"layers", &vcTransition::layers},
        {"forcerealtimelayers", &vcTransition::forceRealtimeLayers},
        {"async", &vcTransition::async},
        {"noborderfade", &vcTransition::noBorderFade},
    };
    for (const Key& k : keys) GetTableFieldInt(L, index, k.name, &(ctx->*k.field), nullptr);
    double speed = 0;
    // The speed is read again as a double, because NaN cannot be seen in the integer field. A
    // table without the key passes.
    if (GetTableFieldNumber(L, index, "speed", &speed, nullptr) && std::isnan(speed)) return ERR_WRONGUSAGE;
    return 0;
}

// Turns a speed into pixels per step; -1, -2 and -3 divide the extent, other values are taken as
// given. An extent of 640 with divisor 100 gives 6, while 50 gives 0 and is raised to 1. Zero and
// other negative speeds also become 1, so an effect always advances.
int32_t StepSizeForSpeed(int32_t speed, int32_t extent, int32_t normalDivisor, int32_t fastDivisor,
                         int32_t slowDivisor) {
    // Longer than any picture's travel, so the effect ends at once, and
    // short enough that the effects' sums of steps and places stay in range.
    constexpr int32_t kLongestStep = 1 << 24;
    int32_t step = speed;
    if (speed == -1) step = extent / normalDivisor;
    else if (speed == -2) step = extent / fastDivisor;
    else if (speed == -3) step = extent / slowDivisor;
    return std::clamp(step, 1, kLongestStep);
}

int32_t CountSteps(int32_t distance, int32_t stepSize, int32_t noFinalStep) {
    if (distance < 1) return 1;
    if (stepSize < 1) stepSize = 1;
    // A distance of 100 in steps of 30 takes 4 steps, and 5 with the final step. Adding the
    // remainder test instead of rounding the sum up keeps large distances from overflowing.
    const int32_t steps = distance / stepSize + (distance % stepSize != 0 ? 1 : 0);
    return steps + (noFinalStep == 0 ? 1 : 0);
}

int32_t PickRandomEffect(int32_t partial) {
    // The draw runs over RANDOMEFFECT too, which is drawn again like an id
    // without an effect: a seeded generator gives the picks it always gave.
    const double drawn = double(std::max(GetEffectCount(), RANDOMEFFECT + 1));
    for (;;) {
        // drand48 stays below 1, so the id runs from 0 to one less than drawn.
        const int32_t id = int32_t(drand48() * drawn);
        const vcEffectInfo* info = GetEffectInfo(id);
        // Gaps in the id range are drawn again. The loop ends only when an id fits, so the
        // registry must hold at least one effect with a step, and one that is not full-picture for
        // partial.
        if (!info || !info->step) continue;
        if (partial && info->fullPicture) continue;
        return id;
    }
}

namespace {

vcDisplay* CurrentDisplay() { return GetDisplayListState()->currentDisplay; }
vcBGPic* CurrentTarget() { return GetBGPicState()->currentTarget; }

// A key colour of 0xFFFFFFFF means there is none. A null bgpic counts as opaque.
bool HasKeyOrAlpha(const vcBGPic* b) { return b && (b->keyColor != 0xFFFFFFFF || b->alpha); }
bool ScalesLayers(const vcDisplay* d) { return d->layerScale && d->scaleWidth && d->scaleHeight; }

// Step 3: may the transition draw on the display's output as it stands?
// 0 to go on, -1 to end quietly, else the refusal.
int32_t CheckOutputKind(vcTransition* ctx, vcDisplay* d, bool* keepSelection) {
    vcBGPic* target = CurrentTarget();
    const uint32_t kind = d->outputKind;
    *keepSelection = false;
    if (kind == OUTPUTKIND_DISPLAY) return 0;
    // The selected output may be the very object the transition shows. keepSelection stays false
    // then, so PrepareAndRun ends the selection before drawing.
    if (ctx->sourceKind == FXSOURCE_BGPIC && kind == OUTPUTKIND_BGPIC && target &&
        vcObjectId{target->idNumber, target->idPointer} == ctx->objectId)
        return 0;
    if (ctx->sourceKind == FXSOURCE_BRUSH &&
        (kind == OUTPUTKIND_BRUSH || kind == OUTPUTKIND_MASK || kind == OUTPUTKIND_ALPHA) &&
        IsSelectedOutputObject(OBJTYPE_BRUSH, ctx->objectId))
        return 0;
    // An async transition with layers may run while a bgpic is selected, and the selection stays.
    // It must be the displayed bgpic, though, as the layers used are those of the current target.
    if (ctx->async && d->layersOn && kind == OUTPUTKIND_BGPIC) {
        if (target != d->bgpic) return ERR_SELECTBG;
        *keepSelection = true;
        return 0;
    }
    switch (kind) {
    case OUTPUTKIND_BRUSH:
        // Brush output has several causes, so double buffering and a selected anim are told apart
        // before the plain brush error.
        if (d->doubleBufferActive) return ERR_ENDDOUBLEBUFFER;
        if (target && target->selectedType == OBJTYPE_ANIM) return ERR_SELECTANIM;
        return ERR_SELECTBRUSH;
    case OUTPUTKIND_MASK: return ERR_SELECTMASK;
    case OUTPUTKIND_ALPHA: return ERR_SELECTALPHACHANNEL;
    case OUTPUTKIND_BGPIC: return ERR_SELECTBG;
    default: return d->refreshInProgress ? ERR_BEGINREFRESH : -1;
    }
}

void UseObjectPicture(vcTransition* ctx, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width,
                      int32_t height) {
    // ownsNewImage is left alone, since the bitmaps still belong to the brush or text object.
    ctx->newImage = bitmap;
    ctx->newMask = mask;
    ctx->newAlpha = alpha;
    ctx->width = width;
    ctx->height = height;
}

// The brush, text object or bgpic (part) as the new picture; with layers
// on it becomes a hidden front layer and the transition a layer one.
vcErrorCode PrepareObjectSource(vcTransition* ctx, vcDisplay* d, bool* switched) {
    vcState* L = ctx->vm;
    bool madeLayer = false;
    switch (ctx->sourceKind) {
    case FXSOURCE_BRUSH: {
        vcBrush* brush = nullptr;
        if (vcErrorCode err = FindBrushById(L, ctx->objectId, &brush, 0)) return err;
        // The lock is taken before anything below can fail. The context keeps the counter's
        // address, so releasing it needs no knowledge of the object's kind.
        ++brush->lockCount;
        ctx->lockCount = &brush->lockCount;
        // Special coordinates need the object's size, so they are resolved here and not when the
        // command reads its arguments.
        ctx->x = ResolveSpecialX(ctx->x, brush->width, 0, 0.0);
        ctx->y = ResolveSpecialY(ctx->y, brush->height, 0, 0.0);
        if (d->layersOn) {
            // The layer starts hidden; otherwise it would show in full before the first step.
            if (vcErrorCode err = CreateImageLayer(L, OBJTYPE_BRUSH, &ctx->objectId, 0, 0, ctx->x, ctx->y,
                                                   brush->width, brush->height, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, -1, LAYERADD_HIDDEN | LAYERADD_SCALECOPY, nullptr))
                return err;
            madeLayer = true;
        } else {
            UseObjectPicture(ctx, brush->bitmap, brush->mask, brush->alpha, brush->width, brush->height);
        }
        break;
    }
    case FXSOURCE_TEXTOBJECT: {
        vcTextObject* text = nullptr;
        if (vcErrorCode err = FindTextObjectById(L, ctx->objectId, &text)) return err;
        ++text->lock;
        ctx->lockCount = &text->lock;
        // The image's top-left: the text position moved by the offsets.
        ctx->x = ResolveSpecialX(ctx->x, text->width, 0, 0.0) + text->xOffset;
        ctx->y = ResolveSpecialY(ctx->y, text->height, 0, 0.0) + text->yOffset;
        if (d->layersOn) {
            const int32_t w = text->record ? text->record->width : text->width;
            const int32_t h = text->record ? text->record->height : text->height;
            // The layer call gets both places: the text position with the offsets taken off again,
            // and the image position.
            if (vcErrorCode err = CreateTextObjectLayer(L, ctx->objectId, ctx->x - text->xOffset,
                                                        ctx->y - text->yOffset, w, h, ctx->x, ctx->y, text->width,
                                                        text->height, nullptr, nullptr, -1,
                                                        LAYERADD_HIDDEN | LAYERADD_SCALECOPY))
                return err;
            madeLayer = true;
        } else {
            UseObjectPicture(ctx, text->bitmap, text->mask, text->alpha, text->width, text->height);
        }
        break;
    }
    case FXSOURCE_BGPICPART: {
        vcBGPic* b = nullptr;
        if (vcErrorCode err = FindBGPicById(L, ctx->objectId, &b, 0)) return err;
        ++b->lockCount;
        ctx->lockCount = &b->lockCount;
        vcBitMap* part = nullptr;
        int32_t copied = 0;
        // One call serves both cases. With layers on it adds a layer; otherwise it returns the
        // part as a bitmap through outBitmap.
        if (vcErrorCode err = DisplayImageObject(L, {.objectType = OBJTYPE_BGPICPART, .objectId = ctx->objectId,
                                                     .srcX = ctx->sourceX, .srcY = ctx->sourceY, .x = ctx->x,
                                                     .y = ctx->y, .width = ctx->width, .height = ctx->height,
                                                     .snapshot = ctx->layers,
                                                     .outBitmap = d->layersOn ? nullptr : &part, .outCopied = &copied,
                                                     .flags = LAYERADD_QUIET}))
            return err;
        if (d->layersOn) {
            madeLayer = true;
        } else {
            ctx->newImage = part;
            // The part is freed with the transition only if it was copied.
            ctx->ownsNewImage = copied;
            // The part as cut to the bgpic, not the size the script asked for.
            if (part) {
                ctx->width = int32_t(QueryBitMapAttr(part, BITMAPATTR_WIDTH));
                ctx->height = int32_t(QueryBitMapAttr(part, BITMAPATTR_HEIGHT));
            }
            // Resolved after the width and height were corrected, so that a centred part is
            // centred by its real size.
            ctx->x = ResolveSpecialX(ctx->x, ctx->width, 0, 0.0);
            ctx->y = ResolveSpecialY(ctx->y, ctx->height, 0, 0.0);
        }
        break;
    }
    case FXSOURCE_BGPIC: {
        vcBGPic* b = nullptr;
        if (vcErrorCode err = FindBGPicById(L, ctx->objectId, &b, 0)) return err;
        // Refused before the display changes, so the error leaves the old bgpic in place.
        if (HasKeyOrAlpha(b) || HasKeyOrAlpha(CurrentTarget())) return ERR_WRONGUSAGE;
        // Has to be saved before the next call, which changes the display's bgpic.
        ctx->previousTarget = CurrentTarget();
        if (vcErrorCode err = ChangeDisplayBGPicForTransition(L, ctx->objectId, ctx->pictureX, ctx->pictureY,
                                                              &ctx->newImage, &ctx->previousPicture))
            return err;
        *switched = true;
        ctx->ownsNewImage = 1;
        vcBGPic* now = d->bgpic;
        ctx->width = now->width;
        ctx->height = now->height;
        if (ctx->previousPicture) {
            // Both buffers get the old picture back, so the effect starts from what the user was
            // seeing although the display already has the new bgpic.
            BltColorBitMap(ctx->previousPicture, 0, 0, d->backgroundBuffer, 0, 0, now->width, now->height);
            BltColorBitMap(ctx->previousPicture, 0, 0, d->compositionBuffer, 0, 0, now->width, now->height);
        }
        break;
    }
    default: break;
    }
    if (madeLayer) {
        ctx->sourceKind = FXSOURCE_SHOWLAYER;
        // The new layer is at the front, so its position equals the number of layers. From here on
        // the source is handled like ShowLayerFX.
        ctx->objectId = vcObjectId{CountLayers(CurrentTarget()), nullptr};
        ctx->createdLayer = 1;
    }
    return 0;
}

// Step 11: a masked source the effect cannot draw itself is composed onto
// what lies under it.
vcErrorCode FlattenSource(vcTransition* ctx) {
    vcBitMap* composite = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
    if (!composite) return ERR_BITMAP;
    int32_t savedType = 0;
    if (ctx->layer) {
        // The type is changed only during the capture, so that it takes what lies under the layer
        // and not the layer as well.
        savedType = ctx->layer->objectType;
        ctx->layer->objectType = LAYERTYPE_REMOVING;
    }
    CaptureTargetArea(ctx, composite, ctx->x, ctx->y, ctx->width, ctx->height);
    if (ctx->layer) ctx->layer->objectType = savedType;
    // Drawn over the captured background with mask or alpha, giving an opaque picture the effect
    // can move as a plain rectangle.
    SafeBlt(ctx->vm, ctx->newImage, 0, 0, composite, 0, 0, ctx->width, ctx->height, ctx->width, ctx->height,
            ctx->width, ctx->height, SAFEBLT_NOREGION | SAFEBLT_NOSPRITECHECK, ctx->newMask, ctx->newAlpha, nullptr,
            nullptr);
    // The old source is released only now, after the blit above has read it.
    FreeOwnedSource(ctx);
    ctx->newImage = composite;
    ctx->ownsNewImage = 1;
    return 0;
}

bool GetsOldPicture(const vcTransition* ctx, const vcEffectInfo* info) {
    switch (info->oldPicture) {
    case OLDPIC_ALWAYS: return true;
    case OLDPIC_NOLAYERMODE: return !ctx->layerMode;
    case OLDPIC_LAYERMODE: return ctx->layerMode != 0;
    default: return false;
    }
}

// Step 12: what the output showed under the rectangle.
vcErrorCode PrepareOldPicture(vcTransition* ctx, bool onTarget) {
    if (ctx->sourceKind == FXSOURCE_BGPIC) {
        // Ownership moves to oldImage, and the other pointer is cleared so the bitmap has a single
        // owner.
        ctx->oldImage = ctx->previousPicture;
        ctx->previousPicture = nullptr;
        return 0;
    }
    ctx->oldImage = AllocColorBitMap(ctx->width, ctx->height, 0, nullptr);
    if (!ctx->oldImage) return ERR_BITMAP;
    // Where the output does not reach, the effects that move the old
    // picture show black, not unwritten memory.
    vcBGPic* target = CurrentTarget();
    // The sums are 64-bit, since a far position plus a size could pass the int32 range.
    const bool inside = onTarget && target && ctx->x >= 0 && ctx->y >= 0 &&
                        int64_t(ctx->x) + ctx->width <= target->width && int64_t(ctx->y) + ctx->height <= target->height;
    if (!inside) RectFillBitMap(ctx->oldImage, 0, 0, ctx->width, ctx->height, 0);
    // A picture wholly off the target has nothing under it, so the black fill is the complete
    // answer.
    if (!onTarget) return 0;
    int32_t hidden = 1;
    // The layer is normally left out of the old picture. For the listed effects a leaving layer
    // stays in it; for 115 that holds only outside layer mode.
    const bool leaving = ctx->sourceKind == FXSOURCE_HIDELAYER || ctx->sourceKind == FXSOURCE_REMOVELAYER;
    const int32_t e = ctx->effect;
    if (leaving && (e == 97 || e == 98 || e == 114 || e == 116 || e == 117 || (e >= 134 && e <= 139))) hidden = 0;
    else if (leaving && e == 115) hidden = ctx->layerMode;
    int32_t saved = 0;
    if (ctx->layer) {
        saved = ctx->layer->hidden;
        ctx->layer->hidden = hidden;
    }
    // A picture wholly inside was not blackened above, because the capture covers it. If the
    // capture fails, it is blackened here instead.
    if (!CaptureTargetArea(ctx, ctx->oldImage, ctx->x, ctx->y, ctx->width, ctx->height) && inside)
        RectFillBitMap(ctx->oldImage, 0, 0, ctx->width, ctx->height, 0);
    if (ctx->layer) ctx->layer->hidden = saved;
    return 0;
}

// Step 13: where and how the steps draw.
void SetOutputFlags(vcTransition* ctx, vcDisplay* d) {
    vcBGPic* target = CurrentTarget();
    // A null destination stands for the display; FillTransitionRect then falls through to its
    // display fill.
    ctx->destBitMap = nullptr;
    ctx->targetWidth = target ? target->width : 0;
    ctx->targetHeight = target ? target->height : 0;
    ctx->scaledOutput = d->autoScale && d->scaleWidth && d->scaleHeight;
    // 36 is 4 plus 32, the same bit the back buffer cases add, so setting it twice changes
    // nothing.
    ctx->bltFlags = ctx->scaledOutput ? 36 : 4;
    const vcEffectInfo* info = GetEffectInfo(ctx->effect);
    // The adapter flag already forces the back buffer, so the video dump is looked up only without
    // it, and only for effects that ask for it.
    if (d->adapterTransitionFlag) {
        ctx->backBuffer = 1;
        ctx->bltFlags |= 32;
    } else if (info && info->videoDump) {
        ctx->videoDumpOn = IsVideoDumpRecording();
        if (ctx->videoDumpOn) {
            ctx->backBuffer = 1;
            ctx->bltFlags |= 32;
        }
    }
    if (ctx->sourceKind == FXSOURCE_BGPIC && d->layersOn) ctx->bltFlags |= 64;
}

// The output changed size mid-way: the command runs the transition again
// (not for a bgpic, which keeps its new picture), with the layer put back.
void InterruptTransition(vcTransition* ctx, vcTransition* caller, vcDisplay* d) {
    ctx->interrupted = 1;
    if (ctx->sourceKind == FXSOURCE_BGPIC) return;
    // Set on the command's context, because ctx is a copy that is freed before RunTransitionLoop
    // checks for a restart.
    caller->restart = 1;
    vcLayer* layer = ctx->layer;
    if (!layer || !ScalesLayers(d)) return;
    // The rerun makes its layer anew, so this one has to go. In layer mode the removal waits until
    // the context is freed.
    if (ctx->createdLayer) {
        if (ctx->layerMode) {
            ctx->removeAtFree = 1;
        } else {
            RemoveLayerCore(ctx->vm, layer, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
            ctx->layer = nullptr;
        }
    } else if (ctx->scrollOnLayer) {
        // A scroll has moved the real layer, so it goes back to its home position before the
        // effect starts over.
        RelocateLayer(ctx->vm, layer, nullptr, ctx->layerHomeX, ctx->layerHomeY, 1, RELOCATE_PLACE, nullptr);
    } else if (!ctx->layerMode) {
        // Restores the state before the run: hidden for a layer being shown, visible for one that
        // was leaving.
        layer->hidden = ctx->sourceKind == FXSOURCE_SHOWLAYER ? 1 : 0;
        RelocateLayer(ctx->vm, layer, nullptr, LAYERPOS_KEEP, LAYERPOS_KEEP, 0, 0, nullptr);
    } else {
        ctx->relocateAtFree = 1;
    }
}

// The display's new bgpic as it is now, where the transition did not end
// with the whole new picture: its buffers hold the old one still.
vcErrorCode ShowDisplayBGPic(vcState* L, vcDisplay* d) {
    vcBGPic* now = d->bgpic;
    if (now && now->bitmap && d->backgroundBuffer)
        BltColorBitMap(now->bitmap, 0, 0, d->backgroundBuffer, 0, 0, now->width, now->height);
    return RefreshDisplay(L, d, 0);
}

// Step 17: one step per frame until done, a quit, a resize or an error.
vcErrorCode RunFrames(vcTransition* ctx, vcTransition* caller, vcDisplay* d) {
    vcTransitionState* st = GetTransitionState();
    // Cleared at the normal end below; when an error returns early, RunTransition clears it.
    st->bgpicTransitionRunning = ctx->sourceKind == FXSOURCE_BGPIC;
    vcBGPic* target = CurrentTarget();
    int32_t rememberedW = target ? target->width : 0, rememberedH = target ? target->height : 0;
    int done = 0;
    for (;;) {
        vcErrorCode pumped = 0;
        if (PumpEvents(ctx->vm, PUMP_WAIT, nullptr, &pumped)) {
            // The pump returns true for an error as well as for a quit, and the error code tells
            // them apart.
            if (pumped) return pumped;
            // A quit ends the run in the state its last step would give.
            if (ctx->sourceKind == FXSOURCE_SHOWLAYER) MakeTransitionLayerVisible(ctx);
            FinishTransition(ctx, 1);
            break;
        }
        target = CurrentTarget();
        const int32_t tw = target ? target->width : 0, th = target ? target->height : 0;
        // Compared with the size noted after the previous step, so a change made by the step
        // itself is not taken for a resize. An auto-scaled display carries on.
        if ((tw != rememberedW || th != rememberedH) && !d->autoScale) {
            InterruptTransition(ctx, caller, d);
            break;
        }
        if (vcErrorCode err = ctx->step(ctx, &done)) return err;
        // Comes before the wait, so a scaled step reaches the window in its own frame.
        PresentPendingScaledStep(ctx);
        VWaitCurrentDisplay(ctx->vm, 0);
        target = CurrentTarget();
        rememberedW = target ? target->width : 0;
        rememberedH = target ? target->height : 0;
        if (st->frameHook) st->frameHook(ctx, st->frameHookUser);
        if (done) {
            FinishTransition(ctx, 1);
            break;
        }
    }
    st->bgpicTransitionRunning = 0;
    return 0;
}

// Leaves its outcome in the pointers: switched once the display has the new bgpic, quiet when
// there was nothing to do, handedOver when an async object took the context. The caller chooses
// its cleanup by these.
vcErrorCode PrepareAndRun(vcTransition* ctx, vcTransition* caller, bool* switched, bool* quiet,
                          int* handedOver) {
    vcDisplay* d = CurrentDisplay();
    if (!d) {
        *quiet = true;
        return 0;
    }
    // Stopped first, because the output kind is checked next.
    if (d->doubleBufferActive || d->doubleBufferSuspended)
        if (vcErrorCode err = StopDoubleBuffering(ctx->vm, d)) return err;
    bool keepSelection = false;
    const int32_t outputCheck = CheckOutputKind(ctx, d, &keepSelection);
    if (outputCheck < 0) {
        *quiet = true;
        return 0;
    }
    if (outputCheck) return outputCheck;
    // Full-picture effects are drawn only for a bgpic or its emulation; other sources get a
    // partial one.
    if (ctx->effect == RANDOMEFFECT)
        ctx->effect = PickRandomEffect(ctx->sourceKind != FXSOURCE_BGPIC && !ctx->bgpicEmu);
    // An effect the script named itself is held to the same rule, and is replaced instead of
    // refused.
    if (ctx->sourceKind != FXSOURCE_BGPIC && IsFullPictureEffect(ctx->effect) &&
        !(ctx->sourceKind == FXSOURCE_SHOWLAYER && ctx->bgpicEmu))
        ctx->effect = FX_HSTRIPES;
    if (!keepSelection && d->outputKind != OUTPUTKIND_DISPLAY) EndOutputSelection(ctx->vm, d, 0);
    // Follows the random pick and the replacement, so the partner belongs to the effect that will
    // really run.
    if (ctx->reverse)
        if (const vcEffectInfo* info = GetEffectInfo(ctx->effect)) ctx->effect = info->reversePartner;
    if (vcErrorCode err = PrepareObjectSource(ctx, d, switched)) return err;
    // Looks at the source kind again, since PrepareObjectSource turns a brush, text object or part
    // into a shown layer when layers are on.
    if (ctx->sourceKind == FXSOURCE_SHOWLAYER || ctx->sourceKind == FXSOURCE_HIDELAYER ||
        ctx->sourceKind == FXSOURCE_REMOVELAYER)
        if (vcErrorCode err = PrepareLayerTransition(ctx)) return err;
    // Read after the source was prepared, because a bgpic source has changed the display's bgpic
    // by now.
    vcBGPic* target = CurrentTarget();
    const int32_t tw = target ? target->width : 0, th = target ? target->height : 0;
    const bool onTarget = RectsOverlapWH({ctx->x, ctx->y, ctx->width, ctx->height}, {0, 0, tw, th});
    KeepFarPictureInRange(ctx, tw, th);
    const vcEffectInfo* info = GetEffectInfo(ctx->effect);
    // Flattening is needed only for a direct transition whose effect cannot handle transparency.
    // Off the target it would compose something nobody sees.
    if (!ctx->layerMode && ctx->sourceKind != FXSOURCE_BGPIC && (ctx->newMask || ctx->newAlpha) && info &&
        !info->selfCompositing && onTarget)
        if (vcErrorCode err = FlattenSource(ctx)) return err;
    // Captured after KeepFarPictureInRange has settled the position the steps will use.
    if (info && GetsOldPicture(ctx, info))
        if (vcErrorCode err = PrepareOldPicture(ctx, onTarget)) return err;
    SetOutputFlags(ctx, d);
    if (!info || !info->step) return ERR_WRONGUSAGE;
    ctx->step = info->step;
    ctx->cleanup = info->cleanup;
    ctx->phase = 0;
    // Phase 0 with no done pointer is the set-up call. The picture, size and output flags it may
    // use are all in place by now.
    if (vcErrorCode err = ctx->step(ctx, nullptr)) return err;
    ctx->phase = 1;
    if (ctx->async) {
        // The draw object owns the context from here on, whatever happens:
        // 1 the script got its handle, 2 the engine drove it to its end.
        *handedOver = ctx->forcedAsync ? 2 : 1;
        return StartAsyncTransition(ctx);
    }
    if (vcErrorCode err = RunFrames(ctx, caller, d)) return err;
    // Stopped by a resize, the bgpic keeps its new picture at the new size.
    if (ctx->interrupted && ctx->sourceKind == FXSOURCE_BGPIC) return ShowDisplayBGPic(ctx->vm, d);
    if (!ctx->interrupted && ctx->sourceKind == FXSOURCE_BGPIC && ctx->newImage) {
        // Ends on the exact new picture, whatever the last step left behind. The background buffer
        // then gets the bgpic's own bitmap, and the composition buffer the picture the transition
        // showed.
        PresentBitMap(ctx->newImage, 0, 0, d, 0, 0, ctx->width, ctx->height, PRESENT_SCALE);
        vcBGPic* now = CurrentTarget();
        if (now && now->bitmap) BltColorBitMap(now->bitmap, 0, 0, d->backgroundBuffer, 0, 0, now->width, now->height);
        BltColorBitMap(ctx->newImage, 0, 0, d->compositionBuffer, 0, 0, ctx->width, ctx->height);
    }
    return 0;
}

}  // namespace

int32_t RunTransition(vcTransition* caller) {
    // Allocated on the heap because an async draw object may keep the context after this call
    // returns.
    auto* ctx = static_cast<vcTransition*>(AllocHostMem(sizeof(vcTransition), 1));
    if (!ctx) return ERR_MEM;
    *ctx = *caller;
    // Keeps the speed as the script gave it, apart from the field the effects work with.
    ctx->speedGiven = ctx->speed;
    if (ctx->effect == FX_UNNAMED) ctx->effect = RANDOMEFFECT;
    bool switched = false, quiet = false;
    int handedOver = 0;
    const vcErrorCode err = PrepareAndRun(ctx, caller, &switched, &quiet, &handedOver);
    // The draw object owns the context now (and has freed it unless the
    // script got its handle).
    if (handedOver) return err ? err : handedOver == 1 ? 1 : 0;
    if (quiet) {
        // A quiet end comes before any lock, layer or picture exists, so only the block itself is
        // released.
        FreeHostMem(ctx);
        return 0;
    }
    if (err) {
        GetTransitionState()->bgpicTransitionRunning = 0;
        FreeTransition(ctx, 0);
        // The display owns the new bgpic already: its window shows it.
        if (switched)
            if (vcDisplay* d = CurrentDisplay()) ShowDisplayBGPic(caller->vm, d);
        return err;
    }
    FreeTransition(ctx, 1);
    return 0;
}

// Repeats the run while a resize asks for it. The command's context keeps its original options, so
// a restarted random effect is drawn anew. An error or a handed-out async handle, both nonzero,
// ends the loop.
int32_t RunTransitionLoop(vcTransition* ctx) {
    int32_t result;
    do {
        // Reset for each run, or one resize would repeat the transition forever.
        ctx->restart = 0;
        result = RunTransition(ctx);
    } while (result == 0 && ctx->restart == 1);
    return result;
}
