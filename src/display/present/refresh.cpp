#include "display/present/refresh.h"

#include "display/display_routing.h"
#include "display/present/present.h"
#include "display/present/video_frames.h"
#include "scene/bgpic.h"
#include "scene/double_buffer.h"
#include "scene/layer_redraw.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

// Marks a whole-display refresh for the output; scaling and the refresh
// bracket bit come with it.
constexpr uint32_t REFRESH_PRESENT_FLAGS = 0x2009;

}  // namespace

vcRefreshState* GetRefreshState() {
    static vcRefreshState state;
    return &state;
}

vcErrorCode RefreshDisplay(vcState* L, vcDisplay* display, int32_t flags) {
    if (vcRefreshSpyFn spy = GetRefreshState()->spy) spy(display, flags);
    FillDisplayBorders(display);
    vcBGPic* bgpic = display->bgpic;
    if (display->doubleBufferActive || display->doubleBufferSuspended) {
        // The window shows the last flipped frame.
        PresentBackBuffer(display, 1, uint32_t(flags) | 0x2000);
        return 0;
    }
    if (!bgpic || bgpic->width < 1 || bgpic->height < 1) return 0;
    vcBitMap* picture = display->compositionBuffer;
    if (picture) RedrawLayerArea(L, display, bgpic, picture, 0, 0, bgpic->width, bgpic->height, 0);
    else picture = bgpic->bitmap;  // buffers not made yet: the picture itself
    PresentBitMap(picture, 0, 0, display, 0, 0, bgpic->width, bgpic->height,
                  uint32_t(flags) | REFRESH_PRESENT_FLAGS);
    return 0;
}

vcErrorCode RefreshAllDisplays(vcState* L) { return PresentPendingVideoFrames(L); }
