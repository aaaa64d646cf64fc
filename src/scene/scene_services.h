// What the scene asks of the display code above it: showing a picture in a
// display's window, the one guarded blit into the current output, the
// frame wait, and letting go of what buttons and clip regions hang on
// pictures and layers. Each entry is set by the module that provides it, by
// a registration of its own at start-up; an entry is null only where that
// module is not linked in, and then there is nothing for it to do: the
// calls of the scene skip it.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcBGPicFill;
struct vcBitMap;
struct vcClipRegion;
struct vcDisplay;
struct vcHardwareBlitInfo;
struct vcImageSource;
struct vcLayer;
struct vcRectList;
struct vcState;

// Flags of PresentBitMap; all flags pass on to DrawBitMapToWindow.
enum : uint32_t {
    PRESENT_SCALE = 0x1,          // scale to the display's scaled size
    PRESENT_INREFRESH = 0x80,     // present even inside a refresh bracket
};

// Flags of SafeBlt.
enum : uint32_t {
    SAFEBLT_NOREGION = 0x1,        // clip against the destination only, no shape merge
    SAFEBLT_NOSPRITECHECK = 0x2,
    SAFEBLT_PICTURE = 0x4,         // into the display's picture without layers and under sprites
    SAFEBLT_LAYERS = 0x8,          // with layers on: redraw the layers of the area and present it
    SAFEBLT_NOUPKEEP = 0x10,       // no autoscale mirror, no output planes; no current display needed
    SAFEBLT_NOPRESENT = 0x20,
    SAFEBLT_PICTUREALWAYS = 0x40,  // into the display's picture whatever the layers
    SAFEBLT_WINDOW = 0x80,         // with the hardware double buffer: straight into the window
    SAFEBLT_TRANSFORMED = 0x100,   // the caller clipped; the transform goes to the window
};

using vcPresentBitMapFn = void (*)(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX,
                                   int32_t dstY, int32_t width, int32_t height, uint32_t flags);
using vcSafeBltFn = void (*)(vcState* L, vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX,
                             int32_t dstY, int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t dstW,
                             int32_t dstH, uint32_t flags, vcBitMap* mask, vcBitMap* alpha,
                             const vcClipRegion* clipRegion, const vcHardwareBlitInfo* transform);

struct vcSceneServices {
    vcPresentBitMapFn presentBitMap;  // PresentBitMap (present.h)
    vcSafeBltFn safeBlt;              // SafeBlt (safe_blt.h)
    // The display SafeBlt makes current for a call without one, or null.
    vcDisplay* (*pseudoDisplay)();
    vcErrorCode (*waitVBlank)(vcState* L, vcDisplay* display, int32_t value);
    // CheckOutputSelection (refresh_commands.h).
    vcErrorCode (*checkOutputSelection)(const vcDisplay* display, int refuseBGPic);
    // IsVideoPlayingOnDisplay (video_display.h).
    int (*isVideoPlayingOnDisplay)(const vcDisplay* display, int skipLayer, int countLayer);
    void (*freeBGPicButtons)(vcState* L, vcBGPic* bgpic);
    void (*deleteButtonOfLayer)(vcState* L, vcBGPic* bgpic, vcLayer* layer);
    // The clip regions only layers kept, once no layer uses them.
    void (*freeLayerClipRegions)(vcState* L);
    // A transformed copy of a clip region that a layer owns.
    void (*freeClipRegionRecord)(vcClipRegion* region);
    // RenderLayerTransform (layer_transform.h): a layer's picture drawn
    // anew from its object under its transform.
    vcErrorCode (*renderLayerTransform)(vcState* L, vcLayer* layer, int32_t mode);
    // RenderBackfill (bgpic_create.h): a picture's fill drawn into a bitmap.
    vcErrorCode (*renderBackfill)(vcBitMap* bitmap, const vcBGPicFill* fill, int32_t width, int32_t height);
};
vcSceneServices* GetSceneServices();

// What the brush and media code ask of the layer code: moving a layer,
// showing another anim frame in it, and drawing a display's layers anew.
// Set by the layer code at start-up, as above.
struct vcLayerOperations {
    // RelocateLayer (layer_position.h).
    void (*relocate)(vcState* L, vcLayer* layer, int32_t* unionRect, int32_t x, int32_t y, int noRefresh,
                     uint32_t flags, vcRectList* rectList);
    // SetLayerPosAndFrame (layer_position.h).
    vcErrorCode (*setPosAndFrame)(vcState* L, vcLayer* layer, int32_t x, int32_t y, int32_t frame, int noRedraw);
    // RebuildDisplayLayers (layer_transform.h).
    vcErrorCode (*rebuildDisplayLayers)(vcState* L, vcDisplay* display, vcBGPic* bgpic);
    // What the display code asks of layers: HitTestLayerPoint and
    // GetLayerAttribute (layer_queries.h), SetBGPicBitMaps
    // (layer_transform.h), RebuildLayerInPlace (layer_rebuild.h).
    int (*hitTestPoint)(vcState* L, vcLayer* layer, int32_t x, int32_t y, int exact);
    int (*attribute)(vcState* L, vcBGPic* bgpic, vcLayer* layer, int position, int32_t attribute);
    vcErrorCode (*setBGPicBitMaps)(vcState* L, vcDisplay* display, vcBGPic* bgpic, int reinitBuffers);
    vcErrorCode (*rebuildInPlace)(vcState* L, vcDisplay* display, vcLayer** layer, vcBitMap* image);
};
vcLayerOperations* GetLayerOperations();
// The calls of the brush and media code: nothing, or ERR_WRONGUSAGE, while
// the entry is null.
void RelocateSceneLayer(vcState* L, vcLayer* layer, int32_t* unionRect, int32_t x, int32_t y, int noRefresh,
                        uint32_t flags, vcRectList* rectList);
vcErrorCode SetSceneLayerPosAndFrame(vcState* L, vcLayer* layer, int32_t x, int32_t y, int32_t frame, int noRedraw);
vcErrorCode RebuildSceneLayers(vcState* L, vcDisplay* display, vcBGPic* bgpic);
// The calls of the display code: no hit, or ERR_WRONGUSAGE, while the entry
// is null.
int HitTestSceneLayer(vcState* L, vcLayer* layer, int32_t x, int32_t y, int exact);
int GetSceneLayerAttribute(vcState* L, vcBGPic* bgpic, vcLayer* layer, int position, int32_t attribute);
vcErrorCode SetSceneBGPicBitMaps(vcState* L, vcDisplay* display, vcBGPic* bgpic, int reinitBuffers);
vcErrorCode RebuildSceneLayerInPlace(vcState* L, vcDisplay* display, vcLayer** layer, vcBitMap* image);

// The image sources (image_source.h) a bgpic keeps by reference.
struct vcImageSourceOps {
    void (*retain)(vcImageSource* source);
    void (*release)(vcImageSource* source);
    uint32_t* (*pixels)(const vcImageSource* source);
    uint32_t (*isOwner)(const vcImageSource* source);
};
vcImageSourceOps* GetImageSourceOps();

// The calls of the scene: each does nothing while its entry is null.
void ScenePresentBitMap(vcBitMap* bitmap, int32_t srcX, int32_t srcY, vcDisplay* display, int32_t dstX, int32_t dstY,
                        int32_t width, int32_t height, uint32_t flags);
void SceneSafeBlt(vcState* L, vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                  int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, uint32_t flags,
                  vcBitMap* mask, vcBitMap* alpha, const vcClipRegion* clipRegion, const vcHardwareBlitInfo* transform);
