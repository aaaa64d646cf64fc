#include "brush/bgpic_snapshot.h"

#include "brush/bgpic.h"
#include "display/bitmap/bitmap.h"
#include "display/display.h"

vcErrorCode GetBGPicSnapshotBitMap(vcDisplay* display, vcBitMap** bitmap, int32_t* width, int32_t* height,
                                   int* owned) {
    // The picture as drawn lives in the display's first work bitmap; a
    // display without one shows its bgpic's own bitmap.
    vcBitMap* picture = display->backgroundBuffer;
    if (!picture && display->bgpic) picture = display->bgpic->bitmap;
    if (!picture) return ERR_BITMAP;
    *bitmap = picture;
    *width = display->bgpic ? display->bgpic->width : picture->width;
    *height = display->bgpic ? display->bgpic->height : picture->height;
    *owned = 0;
    return 0;
}
