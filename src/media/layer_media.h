// What the layer engine asks of the video code for VIDEO layers: stopping
// the playback a layer shows, whether it plays, and freeing the videos the
// script freed while layers still showed them. One table, so that tests can
// put a fake video service in.
#pragma once

#include "core/errors/error_codes.h"

struct vcLayer;
struct vcState;

struct vcLayerMediaService {
    // Stops the playback of the video a VIDEO layer shows. 0 or an error.
    vcErrorCode (*stopLayerVideo)(vcState* L, vcLayer* layer);
    // 1 when the video a VIDEO layer shows is playing.
    int (*isLayerVideoPlaying)(const vcLayer* layer);
    // Frees the videos the script freed that no layer shows any more.
    void (*purgeDeferredVideos)(vcState* L);
    // A VIDEO layer was made anew: the player of its video draws into it
    // from now on.
    void (*setLayerVideoLayer)(vcState* L, vcLayer* layer);
};
vcLayerMediaService* GetLayerMediaService();
// The table of the video player's own forms.
const vcLayerMediaService& DefaultLayerMediaService();
