#include "media/layer_media.h"

#include "layers/layer_list.h"
#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "media/video/video_player.h"

namespace {

// The video a layer shows while it plays into a layer.
vcVideo* PlayingVideoOf(const vcLayer* layer) {
    vcVideo* video = nullptr;
    if (layer->objectType != OBJTYPE_VIDEO || FindVideoById(layer->objectId, &video, 0)) return nullptr;
    const bool running = video->state == VIDEOSTATE_PLAYING || video->state == VIDEOSTATE_PAUSED;
    return running && video->inLayer && video->player ? video : nullptr;
}

vcErrorCode StopLayerVideo(vcState*, vcLayer* layer) {
    vcVideo* video = PlayingVideoOf(layer);
    if (!video) return 0;
    StopVideoPlayer(static_cast<vcVideoHandle*>(video->player), video->display, 1);
    video->state = VIDEOSTATE_STOPPED;
    video->display = nullptr;
    return 0;
}

int IsLayerVideoPlaying(const vcLayer* layer) {
    const vcVideo* video = PlayingVideoOf(layer);
    return video && video->state == VIDEOSTATE_PLAYING;
}

// Videos keep no deferred records yet.
void PurgeDeferredVideos(vcState*) {}

void SetLayerVideoLayer(vcState*, vcLayer* layer) {
    if (vcVideo* video = PlayingVideoOf(layer)) SetVideoPlayerLayer(static_cast<vcVideoHandle*>(video->player), layer);
}

constexpr vcLayerMediaService kDefault = {StopLayerVideo, IsLayerVideoPlaying, PurgeDeferredVideos,
                                          SetLayerVideoLayer};
vcLayerMediaService service = kDefault;

}  // namespace

vcLayerMediaService* GetLayerMediaService() { return &service; }

const vcLayerMediaService& DefaultLayerMediaService() { return kDefault; }
