/*
 * Makes and drops a display's two picture-sized work bitmaps as a pair, and fits a picture's
 * proportions into a window by centring it between borders.
 */
#include "scene/display_buffers.h"

#include <initializer_list>

#include "scene/bgpic.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/display.h"

void FreeDisplayBGBuffers(vcDisplay* display) {
    for (vcBitMap** b : {&display->backgroundBuffer, &display->compositionBuffer}) {
        if (*b) FreeColorBitMap(*b);
        *b = nullptr;
    }
}

vcErrorCode InitDisplayBGBuffers(vcDisplay* display, vcBGPic* bgpic) {
    FreeDisplayBGBuffers(display);
    if (!bgpic) return 0;
    for (vcBitMap** b : {&display->backgroundBuffer, &display->compositionBuffer}) {
        *b = AllocColorBitMap(bgpic->width, bgpic->height, 0, nullptr);
        // When the second allocation fails, the first bitmap is freed too, so the display holds
        // both or neither.
        if (!*b) {
            FreeDisplayBGBuffers(display);
            return ERR_BITMAP;
        }
        if (bgpic->bitmap) BltColorBitMap(bgpic->bitmap, 0, 0, *b, 0, 0, bgpic->width, bgpic->height);
    }
    return 0;
}

void UpdateScaledSize(vcDisplay* display, const vcBGPic* bgpic, int32_t width, int32_t height) {
    display->scaleWidth = width;
    display->scaleHeight = height;
    display->borderLeft = display->borderTop = display->borderRight = display->borderBottom = 0;
    if (!(display->flags & DISPFLAG_KEEPPROPORTIONS) || !bgpic || bgpic->mask || bgpic->alpha) return;
    const double pw = bgpic->scaledWidth, ph = bgpic->scaledHeight;
    if (pw < 1 || ph < 1) return;
    int32_t sw = width, sh = static_cast<int32_t>(ph / pw * width);
    // The full width is tried first. A 400 x 300 picture in an 800 x 500 window would need a
    // height of 600, so the height becomes 500 and the width 666, truncated from 666.67.
    if (sh > height) {
        sw = static_cast<int32_t>(pw / ph * height);
        sh = height;
    }
    display->scaleWidth = sw;
    display->scaleHeight = sh;
    const int32_t dx = width - sw, dy = height - sh;
    display->borderLeft = dx / 2;
    // An odd remainder goes to the right and bottom: 135 spare pixels split into 67 and 68, so the
    // borders and the scaled size add up to the window.
    display->borderRight = dx - dx / 2;
    display->borderTop = dy / 2;
    display->borderBottom = dy - dy / 2;
}
