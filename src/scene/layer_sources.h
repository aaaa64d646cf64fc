// Layer sources: what the scene and the shared display routine ask of the
// code that owns each kind of object layers show (brushes, anims, videos,
// bgpic parts, text and vector paths, shapes, and the sprites of on-screen
// entries): their pictures, their size, showing them and freeing what is
// theirs. One table per kind, filled by the module
// that owns the kind with a registration of its own at start-up; tests put
// fakes in. An entry is null only where that module is not linked in, and
// then no object of the kind exists.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerOptions;
struct vcLayerPlacement;
struct vcShapePlacement;
struct vcShownObject;
struct vcState;

// Brushes (and their parts), anims, videos and bgpic parts: besides what
// layers read, the steps of the shared display routine
// (brush/display_object.h) that differ by kind, on a vcShownObject
// (scene/shown_object.h).
struct vcImageLayerSource {
    // The pictures (borrowed) and size of the object a layer shows, freed
    // objects found too: a brush (also with hardware bitmaps; *extra its
    // image source) or a 1-based anim frame. 0 or the lookup's error.
    vcErrorCode (*pictures)(vcState* L, vcObjectId id, int32_t frame, vcBitMap** image, vcBitMap** mask,
                            vcBitMap** alpha, int32_t* width, int32_t* height, void** extra) = nullptr;
    // The object's own size (a video's, not its frame's), freed objects
    // found too: 0 or the lookup's error.
    vcErrorCode (*size)(vcObjectId id, int32_t* width, int32_t* height) = nullptr;
    // Frees the objects the script freed that no layer shows any more.
    void (*purgeDeferred)(vcState* L) = nullptr;

    // The object type an output selection names when it draws into such an
    // object: the selection ends before the object is shown (0: never).
    uint32_t selectedType = 0;
    uint32_t shownFlags = 0;  // SHOWN_*
    // Finds the object, its pictures (borrowed, or made and owned) and its
    // size. 0 or an error.
    vcErrorCode (*findShown)(vcState* L, vcShownObject* shown) = nullptr;
    // Once the part is known: its pictures, or with outBitmap the part
    // handed out instead (*outCopied 1: a copy the caller frees). Null: the
    // found pictures are shown.
    vcErrorCode (*readyPart)(vcState* L, vcShownObject* shown, vcBitMap** outBitmap, int32_t* outCopied) = nullptr;
    // Layers on: the layer showing the part. Null: an image layer that takes
    // over the pictures the call made.
    vcErrorCode (*addShownLayer)(vcState* L, vcShownObject* shown, vcDisplayTransform* transform,
                                 vcLayerOptions* layerOptions, int32_t insertPos, uint32_t flags,
                                 vcLayer** outLayer) = nullptr;
};
// Flags of a kind for the display routine.
enum : uint32_t {
    SHOWN_OPTIONSNUMBER = 1,  // the options argument may be a number instead of a table
    SHOWN_OWNPLACE = 2,       // a destination x or y of -1 is where the part lies in the object
};
vcImageLayerSource* GetBrushLayerSource();
vcImageLayerSource* GetAnimLayerSource();
vcImageLayerSource* GetVideoLayerSource();
vcImageLayerSource* GetBGPicPartLayerSource();
// The row of an image object type (BRUSH and BRUSHPART share one); null
// for other types.
vcImageLayerSource* GetImageLayerSource(int32_t objectType);

// Text objects, text output (TEXTOUT, PRINT) and vector paths.
struct vcTextLayerService {
    // The picture of a text object (borrowed): 0 or the lookup's error.
    vcErrorCode (*getTextObjectImage)(vcState* L, vcObjectId id, vcBitMap** image, vcBitMap** mask,
                                      vcBitMap** alpha, int32_t* width, int32_t* height);
    // Draws a TEXTOBJECT, TEXTOUT or PRINT layer's object again into the
    // placement, refreshing the area block {x, y, width, height,
    // noRefresh} (or, with LAYERADD_REPLACE, as a new layer at position)
    // under the transform.
    vcErrorCode (*renderLayer)(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int32_t* geometry,
                               int32_t position, vcDisplayTransform* transform, uint32_t flags);
    // The outline picture of a text layer (border sizes below 8) or a path
    // layer, and where the object lies inside it.
    vcErrorCode (*renderBorder)(vcState* L, vcLayer* layer, vcLayerPlacement* placement, uint32_t color,
                                int32_t size, int32_t* x, int32_t* y, int32_t* width, int32_t* height,
                                vcBitMap** image, vcBitMap** mask, vcBitMap** alpha);
    // Frees what a TEXTOUT, PRINT or VECTORPATH placement owns beside the
    // pictures of its head (text lines, path items, its path style).
    void (*freePlacementData)(vcState* L, int32_t objectType, vcLayerPlacement* placement);
    // A copy of a TEXTOUT/PRINT (text record) or VECTORPATH (path record)
    // placement with its own text, lines or path items and no pictures;
    // null without memory.
    vcLayerPlacement* (*copyTextRecord)(const vcLayerPlacement* record);
    vcLayerPlacement* (*copyPathRecord)(const vcLayerPlacement* record);
    // 1 when a path layer is an unfilled outline drawn in the colour (its
    // border then stands for it).
    int (*isOutlineOfColor)(const vcLayer* layer, uint32_t color);
    // Frees the text objects the script freed that no layer shows any more.
    void (*freeDeferredTextObjects)(vcState* L);
};
vcTextLayerService* GetTextLayerService();


// Videos.
struct vcLayerMediaService {
    // Stops the playback of the video a VIDEO layer shows. 0 or an error.
    vcErrorCode (*stopLayerVideo)(vcState* L, vcLayer* layer);
    // 1 when the video a VIDEO layer shows is playing.
    int (*isLayerVideoPlaying)(const vcLayer* layer);
    // Frees the videos the script freed that no layer shows any more.
    void (*purgeDeferredVideos)(vcState* L);
    // A VIDEO layer was made anew: the player of its video draws into it
    // from now on.
    void (*setLayerVideoLayer)(vcState* L, vcLayer* layer);
};
vcLayerMediaService* GetLayerMediaService();

// Shapes.
struct vcShapeLayerSource {
    // Frees what a shape placement owns beside its pictures (a polygon's
    // vertices); nothing for other object types.
    void (*freePlacementData)(int32_t objectType, void* placement);
    // The border picture of a shape layer drawn as the shape, and where the
    // shape lies inside it.
    vcErrorCode (*renderBorder)(vcLayer* layer, const vcShapePlacement* shape, uint32_t color, int32_t size, int32_t* x,
                                int32_t* y, int32_t* width, int32_t* height, vcBitMap** image, vcBitMap** mask,
                                vcBitMap** alpha);
};
vcShapeLayerSource* GetShapeLayerSource();

// The sprites of on-screen entries.
struct vcSpriteSource {
    // The pictures (borrowed) of the 0-based frame, null where it has none.
    void (*frame)(const void* sprite, int32_t frame, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha);
};
vcSpriteSource* GetSpriteSource();
