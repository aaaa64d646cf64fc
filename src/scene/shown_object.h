// The working state of the shared display routine (brush/display_object.h)
// for one object: what the request names, what the row of the object's kind
// (scene/layer_sources.h) finds, and the part as the routine works it out.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"
#include "surface/bitmap.h"

struct vcDisplay;
struct vcImageSource;

// An image triple and whether this call made it (and frees it).
struct vcWorkImage {
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    bool owned = false;

    void Release() {
        if (owned) {
            if (bitmap) FreeColorBitMap(bitmap);
            if (mask) FreeMask(mask);
            if (alpha) FreeAlphaChannel(alpha);
        }
        bitmap = mask = alpha = nullptr;
        owned = false;
    }
    void Take(vcBitMap* b, vcBitMap* m, vcBitMap* a) {
        Lend(b, m, a);
        owned = true;
    }
    void Lend(vcBitMap* b, vcBitMap* m, vcBitMap* a) {
        Release();
        bitmap = b;
        mask = m;
        alpha = a;
    }
    // The pictures this call made, for a layer that takes them over (null
    // where it made none); borrowed ones stay here.
    void HandOver(vcBitMap** b, vcBitMap** m, vcBitMap** a) {
        *b = *m = *a = nullptr;
        if (!owned) return;
        *b = bitmap;
        *m = mask;
        *a = alpha;
        bitmap = mask = alpha = nullptr;
        owned = false;
    }
    vcWorkImage() = default;
    vcWorkImage(const vcWorkImage&) = delete;
    vcWorkImage& operator=(const vcWorkImage&) = delete;
    ~vcWorkImage() { Release(); }
};

struct vcShownObject {
    // From the request.
    int32_t objectType = 0;
    vcObjectId id{};
    int32_t frame = 0;             // an anim's, 0-based
    vcBitMap* given = nullptr;     // a video's frame: the row takes it over
    int32_t snapshot = 0;          // a bgpic part is taken with the bgpic's layers
    uint32_t findFlags = 0;        // FIND_DEFERRED: objects freed while layers show them count
    vcDisplay* display = nullptr;  // the current display, null without one
    bool layersOn = false;

    // The part (srcX, srcY, width x height) shown at (x, y). The row sets
    // width and height where the whole object is shown.
    int32_t srcX = 0, srcY = 0, x = 0, y = 0, width = 0, height = 0;

    // Found by the row.
    vcWorkImage image;
    int32_t objW = 0, objH = 0;    // the object's size
    // The size the options scale against: the part's as asked; a row that
    // sets the part's size sets it too (an anim its own size).
    int32_t wantW = 0, wantH = 0;
    // How the picture turns without layers: the mode of ApplyMatrixToBitMaps
    // (0: resample), the image source that draws it anew, the display a
    // hardware brush belongs to.
    int32_t matrixMode = 0;
    vcImageSource* source = nullptr;
    vcDisplay* owner = nullptr;
    bool hardware = false;         // drawn by the display adapter
    void* object = nullptr;        // the record found, for the row's later steps
};
