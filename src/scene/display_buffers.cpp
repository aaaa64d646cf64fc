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
        if (!*b) {
            FreeDisplayBGBuffers(display);
            return ERR_BITMAP;
        }
        if (bgpic->bitmap) BltColorBitMap(bgpic->bitmap, 0, 0, *b, 0, 0, bgpic->width, bgpic->height);
    }
    return 0;
}
