/*
 * Composes a rectangle of a picture with its layers, drawing straight into the current display's
 * composition buffer when that buffer matches the picture unscaled.
 */
#include "scene/bgpic_snapshot.h"

#include "scene/bgpic.h"
#include "scene/layer_redraw.h"
#include "surface/bitmap.h"
#include "surface/display.h"

vcErrorCode GetBGPicSnapshotBitMap(vcState* L, vcBGPic* bgpic, int32_t x, int32_t y, int32_t width, int32_t height,
                                   vcBitMap** bitmap, int* mustFree) {
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    const bool layerScaled = display && display->layerScale && display->scaleWidth && display->scaleHeight;
    if (display && display->bgpic == bgpic && !layerScaled && display->compositionBuffer) {
        *bitmap = display->compositionBuffer;
        *mustFree = 0;
    } else {
        // The new bitmap has the scaled size, and *mustFree hands it to the caller; on failure
        // *bitmap is left null.
        if (!(*bitmap = AllocColorBitMap(bgpic->scaledWidth, bgpic->scaledHeight, 0, nullptr))) return ERR_BITMAP;
        *mustFree = 1;
    }
    RedrawLayerArea(L, display, bgpic, *bitmap, x, y, width, height, layerScaled ? REDRAW_UNSCALED : 0u);
    return 0;
}
