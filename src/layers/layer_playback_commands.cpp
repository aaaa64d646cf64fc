/*
 * Controls the media shown by a layer: a video's playback, position and volume, and the frames of
 * an anim. The video commands resolve their layer through FindVideoLayer and then call the media
 * function with that layer in place of an object id. ModifyLayerFrames instead makes sure the
 * layer has an anim of its own, changes its frames, and then corrects the frame number in the
 * layer's placements so that the same picture stays visible where possible.
 */
#include "layers/layer_playback_commands.h"

#include "brush/brush.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "layers/layer_command_guard.h"
#include "layers/layer_copies.h"
#include "media/anim/anim_duplicate.h"
#include "media/anim/anim_frames.h"
#include "media/anim/anim_list.h"
#include "media/video/video_objects.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/layer_objects.h"

namespace {

// The VIDEO layer the first argument names (the applet must be 6.0 or
// later); the other arguments are read by `readArgs` before the guard.
template <typename ReadArgs>
vcErrorCode FindVideoLayer(vcState* L, int argCount, vcLayer** layer, ReadArgs readArgs) {
    CheckArgCount(L, argCount, argCount, 6, 0);
    // The position is resolved against the current target before the guard has run; the layer
    // itself is fetched later from the target the guard hands back.
    const int position = GetLayerArgument(L, 1, GetBGPicState()->currentTarget);
    readArgs();
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    *layer = position < 1 ? nullptr : GetLayerByIndex(target, position);
    // A position below 1 was turned into null above, so it ends in the same error as one past the
    // last layer.
    if (!*layer) return ERR_LAYERRANGE;
    if (vcErrorCode err = RefuseLayerBeingRemoved(*layer)) return err;
    // The type is tested last, so a return of 0 means the layer exists, may be changed and shows a
    // video.
    return (*layer)->objectType == OBJTYPE_VIDEO ? 0 : ERR_BADLAYERTYPE;
}

vcErrorCode FindVideoLayer(vcState* L, vcLayer** layer) {
    return FindVideoLayer(L, 1, layer, [] {});
}

}  // namespace

// The null id tells nothing about the video here; the layer in the last argument does. The other
// video commands below follow the same pattern.
int CmdPlayLayer(vcState* L) {
    vcLayer* layer;
    if (vcErrorCode err = FindVideoLayer(L, &layer)) return err;
    return StartVideoPlayback(L, nullptr, 0, 0, 0, 1, -1, layer);
}

int CmdStopLayer(vcState* L) {
    vcLayer* layer;
    if (vcErrorCode err = FindVideoLayer(L, &layer)) return err;
    return StopVideoObject(L, nullptr, 0, 0, layer);
}

int CmdPauseLayer(vcState* L) {
    vcLayer* layer;
    if (vcErrorCode err = FindVideoLayer(L, &layer)) return err;
    return PauseVideoObject(nullptr, layer);
}

int CmdResumeLayer(vcState* L) {
    vcLayer* layer;
    if (vcErrorCode err = FindVideoLayer(L, &layer)) return err;
    return ResumeVideoObject(nullptr, layer);
}

int CmdSeekLayer(vcState* L) {
    vcLayer* layer;
    uint32_t position = 0;
    // The lambda lets FindVideoLayer read the second argument at its proper moment, after the
    // layer argument and before the guard.
    if (vcErrorCode err =
            FindVideoLayer(L, 2, &layer, [&] { position = uint32_t(ToInt32Saturated(CheckNumber(L, 2))); }))
        return err;
    return SeekVideoObject(nullptr, position, layer);
}

int CmdSetLayerVolume(vcState* L) {
    vcLayer* layer;
    int32_t volume = 0;
    if (vcErrorCode err =
            FindVideoLayer(L, 2, &layer, [&] { volume = ToInt32Saturated(CheckPercentArg(L, 2, 64, 0, nullptr)); }))
        return err;
    return ApplyVideoVolume(nullptr, volume, layer);
}

int CmdModifyLayerFrames(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcBGPic* target;
    if (vcErrorCode err = CheckLayerCommand(nullptr, &target)) return err;
    vcLayer* layer;
    if (vcErrorCode err = GetChangedLayerArgument(L, 1, target, &layer, nullptr)) return err;
    const int32_t count = ToInt32Saturated(CheckNumber(L, 2));
    const int32_t position = OptInteger(L, 3, 0);
    if (layer->objectType != OBJTYPE_ANIM) return ERR_BADLAYERTYPE;
    vcAnim* anim;
    // The layer's anim may be a copy marked deferredFree by an earlier call, so the lookup has to
    // include such anims.
    if (vcErrorCode err = FindAnimById(L, layer->objectId, &anim, FIND_DEFERRED)) return err;
    // The layer changes its own copy; one it already has and shares with
    // no other layer is changed in place.
    if (!anim->deferredFree || FindLayerUsingObject(OBJTYPE_ANIM, layer->objectId, layer, nullptr, nullptr)) {
        // MakePrivateCopy works on a void pointer passed by address, and the anim is read back
        // from it, so the code below changes the copy and not the anim found above.
        void* object = anim;
        if (vcErrorCode err = MakePrivateCopy(L, layer, OBJTYPE_ANIM, &object, 0, DuplicateAnimForLayers))
            return err;
        anim = static_cast<vcAnim*>(object);
    }
    // This mark is what the test above reads on the next call to recognise the layer's own copy.
    anim->deferredFree = 1;
    vcLayerPlacement* base = layer->basePlacement;
    vcBitMap *shown = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t w = 0, h = 0;
    // The visible bitmap is noted before the frames change, as its index may differ afterwards.
    GetLayerImage(L, layer, base, 0, 0, -1, &shown, &mask, &alpha, &w, &h, nullptr);
    if (vcErrorCode err = InsertRemoveAnimFrames(L, layer->objectId, count, position, 1)) return err;
    int32_t frame = -1;
    // The frame is found again by its bitmap pointer: if index 3 was visible and two frames went
    // in before it, the search ends with 5. It stays -1 when that bitmap was removed.
    for (int32_t i = 0; shown && anim->bitmaps && i < anim->frameCount; ++i)
        if (anim->bitmaps[i] == shown) frame = i;
    // The placements keep their own frame number and frame count, so both are updated in them; a
    // removed frame falls back to frame 0.
    ForEachPlacement(layer, [&](vcLayerPlacement* p) {
        auto* image = static_cast<vcImagePlacement*>(p);
        image->frame = frame < 0 ? 0 : frame;
        image->playback[0] = anim->frameCount;
    });
    // When the visible bitmap survived, the picture is the same as before and needs no refresh.
    if (frame < 0) RefreshLayer(L, layer, 0);
    return 0;
}
