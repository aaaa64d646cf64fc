// A closed display showing a bgpic that is the current target, for
// benchmarks that draw without a window. With layers on, presents go to a
// spy that ignores them. Closing frees the layers, brushes and bgpics.
#pragma once

#include <cstdint>

#include "brush/bgpic_create.h"
#include "brush/brush.h"
#include "brush/display_object.h"
#include "display/present/present.h"
#include "scene/bgpic.h"
#include "scene/display_buffers.h"
#include "scene/display_options.h"
#include "surface/display.h"

struct vcState;

struct BenchDisplayScene {
    vcDisplay display{};
    vcBGPic* bgpic = nullptr;

    BenchDisplayScene(int32_t width, int32_t height, uint32_t fill, bool layers) {
        display.outputKind = OUTPUTKIND_DISPLAY;
        display.layersOn = layers ? 1 : 0;
        display.scaleRatioX = display.scaleRatioY = 1.0;
        GetDisplayListState()->currentDisplay = &display;
        CreateBGPic(nullptr, {0, reinterpret_cast<void*>(1)}, width, height, fill, &bgpic);
        display.bgpic = bgpic;
        InitDisplayBGBuffers(&display, bgpic);
        GetBGPicState()->currentTarget = bgpic;
        ResetDisplayOptionTemplates();
        if (layers) GetPresentState()->spy = IgnorePresent;
    }
    ~BenchDisplayScene() { Close(nullptr); }
    BenchDisplayScene(const BenchDisplayScene&) = delete;
    BenchDisplayScene& operator=(const BenchDisplayScene&) = delete;

    // Once; later calls do nothing.
    void Close(vcState* L) {
        if (!bgpic) return;
        GetPresentState()->spy = nullptr;
        if (display.layersOn) FreeDisplayLayers(L, bgpic, 1, 0);
        FreeAllBrushes(L);
        FreeDisplayBGBuffers(&display);
        display.bgpic = bgpic = nullptr;
        FreeAllBGPics(L);
        GetDisplayListState()->currentDisplay = nullptr;
        GetBGPicState()->currentTarget = nullptr;
    }
    // Brush `number` at (x, y), through the transform and options when given.
    void ShowBrush(vcState* L, int32_t number, int32_t x, int32_t y, vcDisplayTransform* transform = nullptr,
                   vcLayerOptions* options = nullptr) {
        const vcObjectId id{number, nullptr};
        DisplayImageObject(L, {.objectType = OBJTYPE_BRUSH, .objectId = id, .x = x, .y = y, .transform = transform,
                               .layerOptions = options});
    }

private:
    static void IgnorePresent(vcBitMap*, int32_t, int32_t, vcDisplay*, int32_t, int32_t, int32_t, int32_t,
                              uint32_t) {}
};
