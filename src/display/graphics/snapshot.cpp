/*
 * Captures a bitmap for the current display in one of three modes and hands it to the image writer
 * with the options read from the script's arguments. The bitmap may be a fresh screen grab, a
 * bitmap the display still uses, or one obtained from the background picture, so an ownership flag
 * travels with it. The record holding both lives on the command's stack until the save has
 * returned, then frees what it owns.
 */
#include "display/graphics/snapshot.h"

#include <cstdint>

#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "display/display_commands.h"
#include "display/graphics/image_save.h"
#include "display/monitors.h"
#include "scene/bgpic.h"
#include "scene/bgpic_snapshot.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

struct vcSnapshot {
    vcBitMap* bitmap = nullptr;
    int32_t width = 0, height = 0;
    // Stays false for a borrowed bitmap, which the destructor must leave to its holder.
    bool owned = false;
    ~vcSnapshot() {
        if (owned && bitmap) FreeColorBitMap(bitmap);
    }
};

vcErrorCode GrabRect(vcDisplay* d, int32_t x, int32_t y, int32_t w, int32_t h, vcSnapshot* shot) {
    if (vcErrorCode err = GrabScreenRect(d, x, y, w, h, &shot->bitmap)) return err;
    // Set after the grab has succeeded, so a failed one leaves nothing for the destructor to free.
    shot->owned = true;
    shot->width = w;
    shot->height = h;
    return 0;
}

vcErrorCode TakeSnapshot(vcState* L, vcDisplay* d, int32_t mode, vcSnapshot* shot) {
    switch (mode) {
    case SNAPWINDOW:
        if (d->state != DISPSTATE_OPEN) return ERR_CLOSEDDISPLAY;
        // The display's position is that of its contents, so the frame is added around it: x 100
        // with frameLeft 4 starts the grab at 96, and width 640 with frameHorizontal 8 makes it
        // 648 wide.
        return GrabRect(d, d->x - d->frameLeft, d->y - d->frameTop, d->width + d->frameHorizontal,
                        d->height + d->frameVertical, shot);
    case SNAPDISPLAY: {
        // The adapter's double buffer cannot be read back.
        if (d->hardwareDoubleBuffer) return ERR_WRONGUSAGE;
        // This bitmap belongs to the display, so owned keeps its false.
        if (d->softwareBackBuffer && d->presentBitMap) {
            shot->bitmap = d->presentBitMap;
            shot->width = d->presentBitMap->width;
            shot->height = d->presentBitMap->height;
            return 0;
        }
        if (!d->bgpic) return ERR_BITMAP;
        int owned = 0;
        if (vcErrorCode err = GetBGPicSnapshotBitMap(L, d->bgpic, 0, 0, d->bgpic->width, d->bgpic->height,
                                                     &shot->bitmap, &owned))
            return err;
        shot->width = shot->bitmap->width;
        shot->height = shot->bitmap->height;
        shot->owned = owned != 0;
        return 0;
    }
    case SNAPDESKTOP: {
        int32_t x, y, w, h;
        if (vcErrorCode err = GetMonitorGeometry(d, &x, &y, &w, &h)) return err;
        return GrabRect(d, x, y, w, h, shot);
    }
    default: return ERR_WRONGUSAGE;
    }
}

}  // namespace

int CmdSaveSnapshot(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    const char* file = CheckLString(L, 1, nullptr);
    const int32_t mode = OptInteger(L, 2, SNAPWINDOW);
    const int32_t format = OptInteger(L, 3, IMAGEKIND_BMP);
    int32_t quality = 90, colors = 256, dither = 0;
    ReadImageSaveOptions(L, 4, &quality, &colors, &dither);
    vcDisplay* d;
    if (vcErrorCode err = GetCurrentDisplay(&d)) return err;
    vcSnapshot shot;
    if (vcErrorCode err = TakeSnapshot(L, d, mode, &shot)) return err;
    return SaveBitMapRegion(format, shot.bitmap, shot.width, shot.height, file, nullptr, -1, nullptr, quality,
                            colors, dither, 0);
}
