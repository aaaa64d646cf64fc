#include "media/layer_media.h"

#include "layers/layer_list.h"
#include "media/video/video_list.h"
#include "media/video/video_lookup.h"
#include "media/video/video_objects.h"
#include "brush/bgpic.h"
#include "media/video/video_player.h"

namespace {

// The video a VIDEO layer shows, closed or not.
vcVideo* VideoOf(const vcLayer* layer) {
    vcVideo* video = nullptr;
    if (layer->objectType != OBJTYPE_VIDEO || FindVideoById(layer->objectId, &video, FIND_DEFERRED)) return nullptr;
    return video;
}

vcErrorCode StopLayerVideo(vcState* L, vcLayer* layer) {
    vcVideo* video = VideoOf(layer);
    if (!video || !video->inLayer || !IsVideoRunning(video->state)) return 0;
    return StopVideoObject(L, video, 0, 1, nullptr);
}

int IsLayerVideoPlaying(const vcLayer* layer) {
    const vcVideo* video = VideoOf(layer);
    return video && video->state == VIDEOSTATE_PLAYING;
}

void SetLayerVideoLayer(vcState*, vcLayer* layer) {
    vcVideo* video = VideoOf(layer);
    if (video && video->inLayer && IsVideoRunning(video->state) && video->player)
        SetVideoPlayerLayer(static_cast<vcVideoHandle*>(video->player), layer);
}

constexpr vcLayerMediaService kDefault = {StopLayerVideo, IsLayerVideoPlaying, ::PurgeDeferredVideos,
                                          SetLayerVideoLayer};
vcLayerMediaService service = kDefault;

}  // namespace

vcLayerMediaService* GetLayerMediaService() { return &service; }

const vcLayerMediaService& DefaultLayerMediaService() { return kDefault; }
