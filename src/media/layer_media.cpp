#include "media/layer_media.h"

#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "media/video/video_objects.h"
#include "media/video/video_player.h"
#include "scene/bgpic.h"
#include "scene/layer_list.h"
#include "scene/shown_object.h"

namespace {

// The video a VIDEO layer shows, closed or not.
vcVideo* VideoOf(const vcLayer* layer) {
    vcVideo* video = nullptr;
    if (layer->objectType != OBJTYPE_VIDEO || FindVideoById(layer->objectId, &video, FIND_DEFERRED)) return nullptr;
    return video;
}

vcVideoHandle* Handle(const vcVideo* video) { return static_cast<vcVideoHandle*>(video->player); }

vcErrorCode StopLayerVideo(vcState* L, vcLayer* layer) {
    vcVideo* video = VideoOf(layer);
    if (!video || !video->inLayer) return 0;
    if (IsVideoRunning(video->state)) return StopVideoObject(L, video, 0, 1, nullptr);
    // A stopped video shown by one picture keeps no hold on a layer that goes.
    const vcVideoPlayer* p = GetVideoPlayerRecord(Handle(video));
    if (p && p->layer == layer) {
        SetVideoPlayerLayer(Handle(video), nullptr);
        video->inLayer = 0;
    }
    return 0;
}

int IsLayerVideoPlaying(const vcLayer* layer) {
    const vcVideo* video = VideoOf(layer);
    return video && video->state == VIDEOSTATE_PLAYING;
}

void SetLayerVideoLayer(vcState*, vcLayer* layer) {
    vcVideo* video = VideoOf(layer);
    if (video && video->inLayer && video->player) SetVideoPlayerLayer(Handle(video), layer);
}

constexpr vcLayerMediaService kDefault = {StopLayerVideo, IsLayerVideoPlaying, ::PurgeDeferredVideos,
                                          SetLayerVideoLayer};
// A layer's video, closed or not.
vcErrorCode VideoSize(vcObjectId id, int32_t* width, int32_t* height) {
    vcVideo* video = nullptr;
    if (vcErrorCode err = FindVideoById(id, &video, FIND_DEFERRED)) return err;
    *width = int32_t(video->width);
    *height = int32_t(video->height);
    return 0;
}

// The display routine's video step: the frame is handed over whatever
// happens.
vcErrorCode FindShownVideo(vcState*, vcShownObject* s) {
    s->image.Take(s->given, nullptr, nullptr);
    vcVideo* video = nullptr;
    if (vcErrorCode err = FindVideoById(s->id, &video, s->findFlags)) return err;
    s->objW = int32_t(video->width);
    s->objH = int32_t(video->height);
    return 0;
}

}  // namespace

void InstallVideoLayerSource() {
    *GetLayerMediaService() = kDefault;
    GetVideoLayerSource()->size = VideoSize;
    GetVideoLayerSource()->findShown = FindShownVideo;
}

namespace {
// Installed before main too, wherever this code is linked in.
[[maybe_unused]] const bool kRegistered = (InstallVideoLayerSource(), true);
}  // namespace

const vcLayerMediaService& DefaultLayerMediaService() { return kDefault; }
