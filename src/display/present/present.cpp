/*
 * Brings changed rectangles of a picture to a display's window and paces frames. Transition steps
 * enter through ShowDisplayRect, which picks the buffer to show and passes it to PresentBitMap;
 * scene redraws reach the same function through the scene services pointer set during static
 * initialization. Pacing is separate: LimitFrameRate keeps the start of the last frame in the
 * display itself, so each display has its own rhythm.
 */
#include "display/present/present.h"

#include "core/host/time.h"
#include "display/display_routing.h"
#include "display/events/system_clock.h"
#include "display/present/window_output.h"
#include "scene/bgpic.h"
#include "scene/layer_redraw.h"
#include "scene/scene_services.h"
#include "scene/screen_entry.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/display.h"

vcPresentState* GetPresentState() {
    static vcPresentState state;
    return &state;
}

void PresentBitMap(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                   int32_t width, int32_t height, uint32_t flags) {
    if (!bitmap || !display) return;
    // EndRefresh redraws the whole display.
    if (display->refreshInProgress && !(flags & PRESENT_INREFRESH)) return;
    // Called after the refresh test, so rectangles dropped inside a bracket are not seen, and with
    // the rectangle as given, before any scaling.
    if (vcPresentSpyFn spy = GetPresentState()->spy) spy(bitmap, srcX, srcY, display, dstX, dstY, width, height, flags);
    const int32_t bw = int32_t(QueryBitMapAttr(bitmap, BITMAPATTR_WIDTH));
    const int32_t bh = int32_t(QueryBitMapAttr(bitmap, BITMAPATTR_HEIGHT));
    // A zero here means no scaling. With a 640 x 480 bitmap and a scaled size of 1280 x 960, a
    // changed 10 x 10 rectangle still paints the whole bitmap at the larger size.
    const int32_t sw = display->scaleWidth, sh = display->scaleHeight;
    const uint32_t outputFlags = flags | WINDOWOUT_PRESENT;
    // A part of a scaled picture is not cut out: the whole window is
    // painted again.
    if ((flags & PRESENT_SCALE) && sw && sh && (bw != sw || bh != sh))
        DrawBitMapToWindow(bitmap, 0, 0, display, 0, 0, bw, bh, sw, sh, outputFlags, nullptr, nullptr, nullptr);
    else
        DrawBitMapToWindow(bitmap, srcX, srcY, display, dstX, dstY, width, height, 0, 0, outputFlags, nullptr,
                           nullptr, nullptr);
}

void ShowDisplayRect(vcState* L, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                     int32_t width, int32_t height) {
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!display || !target) return;
    vcBlitRect r{srcX, srcY, dstX, dstY, width, height};
    if (!ClipBlitRect(&r, target->width, target->height, target->width, target->height)) return;
    // A display whose buffers are not made yet shows the picture itself.
    vcBitMap* picture = display->backgroundBuffer ? display->backgroundBuffer : target->bitmap;
    // The background alone would cover the entries shown above it, so the area is composed first,
    // provided there is a buffer to compose in.
    if (IsRectUnderSprite(target, r.dstX, r.dstY, r.width, r.height) && display->compositionBuffer) {
        RedrawLayerArea(L, display, target, display->compositionBuffer, r.dstX, r.dstY, r.width, r.height, 0);
        picture = display->compositionBuffer;
    }
    PresentBitMap(picture, r.srcX, r.srcY, display, r.dstX, r.dstY, r.width, r.height, PRESENT_SCALE);
}

void LimitFrameRate(vcState*, vcDisplay* display, int force) {
    if (display->state != DISPSTATE_OPEN && !force) return;
    const vcSystemClock& clock = SystemClock();
    vcTimeVal elapsed;
    clock.now(&elapsed);
    // A clock that went back wraps to a huge difference: no sleep.
    SubTime(&elapsed, &display->lastFrameTime);
    if (elapsed.seconds == 0) {
        // The lower bound of 1 keeps the division valid. At 60 a frame is 16666 microseconds; 5000
        // elapsed leave 11666, slept as 11 ms because the division drops the rest.
        const int32_t fps = GetPresentState()->fpsLimit < 1 ? 1 : GetPresentState()->fpsLimit;
        const uint32_t frame = 1000000u / uint32_t(fps);
        if (elapsed.microseconds < frame) clock.delayMs(int32_t((frame - elapsed.microseconds) / 1000));
    }
    // Read again, as the next frame counts from the end of the sleep and not from the first
    // reading.
    clock.now(&display->lastFrameTime);
}

vcErrorCode VWaitCurrentDisplay(vcState* L, int32_t value) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    return display ? WaitDisplayVBlank(L, display, value) : 0;
}

namespace {
// The scene shows its redraws through this.
[[maybe_unused]] const bool kSceneServices = (GetSceneServices()->presentBitMap = PresentBitMap, true);
}  // namespace
