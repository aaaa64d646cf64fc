// What the display code asks of the videos on a display: whether one
// plays there, hit tests, a new layout after a size change, and hiding
// them while the window is closed.
#include "core/host/native_backends.h"
#include "display/present/refresh.h"
#include "media/video/video_display.h"
#include "media/video/video_list.h"
#include "media/video/video_objects.h"
#include "media/video/video_output.h"
#include "media/video/video_player.h"
#include "scene/bgpic.h"
#include "scene/layer_objects.h"
#include "scene/scene_services.h"
#include "scene/screen_entry.h"
#include "surface/display.h"

namespace {

vcVideoHandle* Handle(const vcVideo* v) { return static_cast<vcVideoHandle*>(v->player); }
bool IsNativeVideo(const vcVideo* v) { return v->kind == VIDEOKIND_NATIVE; }

// Compares object ids instead of addresses; a null on either side matches nothing, not even
// another null.
bool SameDisplay(const vcDisplay* a, const vcDisplay* b) {
    return a && b && GetObjectHeaderId(a) == GetObjectHeaderId(b);
}

// No picture of the player reaches the display while hidden.
void SetHidden(vcVideo* v, uint32_t hidden) {
    vcVideoPlayer* p = GetVideoPlayerRecord(Handle(v));
    if (!p) return;
    // The store waits for whoever holds drawMutex, so a draw made under that mutex is finished
    // before the flag changes.
    LockMutex(p->drawMutex);
    p->hidden.store(hidden);
    UnlockMutex(p->drawMutex);
}

}  // namespace

int IsVideoPlayingOnDisplay(const vcDisplay* display, int skipLayer, int countLayer) {
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        if (!IsVideoRunning(v->state)) continue;
        if (v->display == display && !(skipLayer && v->inLayer)) return 1;
        // A video in a layer is matched through its picture: the layer that uses it must belong to
        // the very bgpic this display shows. Without a bgpic there is nothing to compare, so the
        // search is skipped.
        if (countLayer && v->inLayer && display && display->bgpic) {
            vcBGPic* shown = nullptr;
            if (FindLayerUsingObject(OBJTYPE_VIDEO, GetObjectHeaderId(v), nullptr, &shown, nullptr) &&
                shown == display->bgpic)
                return 1;
        }
    }
    return 0;
}

int IsPointOnPlayingVideo(const vcDisplay* display, int32_t x, int32_t y) {
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        if (!IsVideoRunning(v->state) || v->display != display || v->inLayer) continue;
        // Right and bottom edges are exclusive: screenX 100 with width 50 covers 100 to 149. The
        // sums are made in 64 bits so that a position near the int32 limit cannot overflow.
        if (int64_t(x) >= v->screenX && int64_t(x) < int64_t(v->screenX) + v->screenWidth &&
            int64_t(y) >= v->screenY && int64_t(y) < int64_t(v->screenY) + v->screenHeight)
            return 1;
    }
    return 0;
}

void RelayoutDisplayVideos(vcState* L, vcDisplay* display, int32_t flags, int scaledOnly) {
    bool redraw = false;
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        if (!IsVideoRunning(v->state) || v->display != display || v->inLayer) continue;
        // With scaledOnly a non-native video only has its rectangle recomputed and its player is
        // not told. Native videos take the other branch in both cases, since their player needs
        // the new geometry.
        if (scaledOnly && !IsNativeVideo(v)) {
            ComputeVideoScreenRect(display, v, 1, 1, 1);
        } else {
            ComputeVideoScreenRect(display, v, 1, 1, 0);
            SetVideoPlayerGeometry(Handle(v), display, v->screenX, v->screenY, v->screenWidth, v->screenHeight,
                                   display->smoothScale);
        }
        if (IsNativeVideo(v)) continue;
        if (v->screenEntry && display->scaleWidth > 0 && display->layerScale) v->screenEntry->tag = -1;
        redraw = true;
    }
    // One refresh serves all moved videos. The OR leaves a bit 2 that is already set alone: flags
    // 1 becomes 3, and 3 stays 3.
    if (redraw) RefreshDisplay(L, display, flags | 2);
}

void SuspendDisplayVideos(vcDisplay* display) {
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        if (!IsVideoRunning(v->state) || !SameDisplay(v->display, display) || v->inLayer) continue;
        if (IsNativeVideo(v)) HideNativeVideo(Handle(v)->player);
        else SetHidden(v, 1);
        // SetVideoState returns the state being left, which ResumeDisplayVideos puts back; a
        // paused video therefore comes back paused.
        v->savedState = SetVideoState(v, VIDEOSTATE_SUSPENDED);
    }
}

void ResumeDisplayVideos(vcDisplay* display) {
    for (vcVideo* v = FirstVideo(); v; v = NextVideo(v)) {
        // The suspended state alone selects the videos here. No inLayer test is needed, as
        // SuspendDisplayVideos passes over videos in layers.
        if (v->state != VIDEOSTATE_SUSPENDED || !SameDisplay(v->display, display)) continue;
        if (IsNativeVideo(v)) RedrawNativeVideo(Handle(v)->player);
        else SetHidden(v, 0);
        SetVideoState(v, v->savedState);
    }
}

// Finds the picture whose layer uses the video, then the first display showing that picture. A
// video that no layer uses gives null, even while it plays straight on a display.
vcDisplay* FindDisplayOfVideo(const void* video) {
    if (!video) return nullptr;
    vcBGPic* shown = nullptr;
    if (!FindLayerUsingObject(OBJTYPE_VIDEO, GetObjectHeaderId(static_cast<const vcVideo*>(video)), nullptr, &shown,
                              nullptr))
        return nullptr;
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d))
        if (d->bgpic == shown) return d;
    return nullptr;
}

namespace {
// Double buffering refuses a display a video plays on.
[[maybe_unused]] const bool kSceneServices =
    (GetSceneServices()->isVideoPlayingOnDisplay = IsVideoPlayingOnDisplay, true);
}  // namespace
