// Layers: with layers on, every object a script draws on a display becomes
// a layer of the shown bgpic, a record that remembers what is shown, where
// and how, so the picture can be composed again at any time. Each bgpic
// holds one list, back (head) to front (tail); positions are 1-based from
// the back. This is the part the display routine needs: image layers
// (brushes, brush and bgpic parts, anim frames, video frames), their
// lookups, removal and freeing.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "core/runtime/record_index.h"
#include "scene/display_options.h"
#include "scene/layer_area.h"
#include "scene/layer_lookup.h"
#include "scene/layer_redraw.h"
#include "scene/rect_list.h"

struct vcBGPic;
struct vcBGPicButton;
struct vcBitMap;
struct vcClipRegion;
struct vcDisplay;
struct vcState;

// A layer being removed: skipped by every redraw.
constexpr int32_t LAYERTYPE_REMOVING = 7;

// AddLayer flags (the display routine passes its own on unchanged).
enum : uint32_t {
    LAYERADD_HIDDEN = 0x1,
    LAYERADD_SCALECOPY = 0x2,
    LAYERADD_QUIET = 0x4,
    LAYERADD_REPLACE = 0x8,
    LAYERADD_KEEPPOSITION = 0x100,
    LAYERADD_KEEPFILTERS = 0x200,
};

// Geometry and cached pictures of a layer; every placement kind begins
// with it.
struct vcLayerPlacement {
    vcBitMap *image, *imageMask, *imageAlpha;  // own picture, or all null: read from the object
    vcBitMap *transitionImage, *transitionMask, *transitionAlpha;
    vcBitMap *filteredImage, *filteredMask, *filteredAlpha;
    vcBitMap *borderImage, *borderMask, *borderAlpha;
    vcBitMap* shadowAlpha;
    vcClipRegion* clipRegion;
    int32_t x, y;            // as asked for (the anchor point)
    int32_t width, height;   // untransformed size (of the part)
    int32_t screenX, screenY;
    int32_t originX, originY;
    int32_t screenWidth, screenHeight;
    int32_t borderOffsetX, borderOffsetY, borderWidth, borderHeight;
};

// Brushes, parts, anim and video frames.
struct vcImagePlacement : vcLayerPlacement {
    int32_t sourceX, sourceY;  // the part inside its object
    int32_t frame;             // anim layers: 0-based
    int32_t playback[2];       // anim playback words
};

constexpr int LAYERGROUPNAME_SIZE = 32;

// What the indexes of a layer list (layer_index.h) keep in each layer of it.
struct vcLayerIndexing {
    vcBGPic* owner;                   // the picture whose list holds the layer
    vcLayer *left, *right, *parent;   // the position tree (layer_order.h)
    uint32_t size, priority;
    uint64_t order;                   // grows from the back to the front
    vcLayer *nextSameObject, *prevSameObject;  // the layers showing the same object
    int32_t cells[4];                 // the grid cells it is filed in (layer_grid.h)
    int32_t gridState;
    uint32_t gridSlot;
    uint32_t stamp;
    vcBGPicButton* button;            // its layer button, if it has one
};

struct vcLayer {
    vcLayer* next;  // toward the front
    vcLayer* prev;  // toward the back
    int32_t objectType;
    vcObjectId objectId;  // re-pointed to private copies and deferred objects
    vcObjectId shownId;
    int32_t hidden;
    int32_t pendingSelect;
    int32_t transparency;
    char* name;
    char groupName[LAYERGROUPNAME_SIZE];
    int32_t scrollTransition;  // changed through SetLayerScrollTransition
    int32_t noClipTransform;
    vcDisplayTransform transform;
    double anchorX, anchorY;
    vcShadowOptions shadow;
    int32_t shadowFade;
    vcBorderOptions border;
    int32_t borderFade;
    vcLayerFilter filters[LAYERFILTER_COUNT];
    int32_t realtime;
    vcObjectDataEntry* dataList;
    vcLayerPlacement* basePlacement;
    vcLayerPlacement* renderedPlacement;
    vcLayerPlacement* displayPlacement;
    vcLayerIndexing indexing;
};

// Brush and bgpic parts and video frames: shown from an offset inside
// their object.
inline bool IsPartKind(int32_t type) {
    return type == OBJTYPE_BRUSHPART || type == OBJTYPE_BGPICPART || type == OBJTYPE_VIDEO;
}

// Whether a part layer's image is read at the part's source offsets: its
// filtered copy and transition image start at the part itself.
inline bool ReadsAtPartOffsets(const vcLayer* layer, const vcLayerPlacement* p, const vcBitMap* image) {
    return IsPartKind(layer->objectType) && image != p->filteredImage && image != p->transitionImage;
}

struct vcLayerGrid;

// The layer list head inside a bgpic, with the indexes kept beside it so
// that finding a layer by position or name, and the layers over a
// rectangle, does not walk the list (layer_index.h).
struct vcLayerList {
    vcLayer* head;
    vcLayer* tail;
    vcLayer* root;        // of the position tree
    int32_t count;
    int32_t groupCount;   // layers with a group name
    int32_t scrollCount;  // layers with scrollTransition set
    vcRect scrollDeferred;  // what SetLayerStyle left undrawn while one scrolled
    int32_t nameMode;     // the encoding mode the name keys were made in
    vcRecordIndex byName;
    vcLayerGrid* grid;    // made when the list grows long
    // The layer last found by position, and that position, until a layer
    // joins or leaves: commands name layers one number after another.
    mutable vcLayer* rankedLayer;
    mutable int32_t rankedPosition;
};

// Calls f for each distinct placement of the layer once: the base one, the
// rendered one when it differs, the display one when it differs from both.
template <typename F>
void ForEachPlacement(vcLayer* layer, F&& f) {
    vcLayerPlacement* base = layer->basePlacement;
    vcLayerPlacement* rendered = layer->renderedPlacement;
    vcLayerPlacement* shown = layer->displayPlacement;
    if (base) f(base);
    if (rendered && rendered != base) f(rendered);
    if (shown && shown != base && shown != rendered) f(shown);
}

// Frees a colour bitmap, mask and alpha channel (each may be null) and
// clears the three words.
void FreePictureTriple(vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha);
// A zero-filled image placement with the part and geometry filled in;
// null without memory.
vcImagePlacement* NewImagePlacement(int32_t sourceX, int32_t sourceY, int32_t x, int32_t y, int32_t width,
                                    int32_t height);
// Makes a layer of the placement (consumed: freed with its pictures on any
// failure) on the current target's list: position -1 or beyond the end
// appends, 1 is the back, n goes before the layer at n. 0, ERR_MEM,
// ERR_NAMETOOLONG, ERR_LAYERNAME or an error of rendering the transform.
vcErrorCode AddLayer(vcState* L, int32_t objectType, const vcObjectId* id, int32_t x, int32_t y, int32_t width,
                     int32_t height, const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* image,
                     vcBitMap* mask, vcBitMap* alpha, vcLayerPlacement* placement, int32_t insertPos,
                     uint32_t flags, vcLayer** out);
// A layer's object changed size, position or picture: area {x, y, width,
// height, noRefresh} (width -1: the new screen rectangle).
void UpdateLayer(vcState* L, vcLayer* layer, int32_t area[5], int32_t x, int32_t y, int32_t width, int32_t height,
                 vcBitMap* image, vcBitMap* mask, vcBitMap* alpha, uint32_t flags);
// Removes the layer from its list: its area (with shadow and border) goes
// to the area words when given; unless noRefresh the area is added to
// rectList (when given) or redrawn at once without the layer; with
// stopVideo a video layer's playback stops. Its buttons go, and objects
// that waited for it are freed.
void RemoveLayerCore(vcState* L, vcLayer* layer, int noRefresh, int32_t* areaX = nullptr, int32_t* areaY = nullptr,
                     int32_t* areaW = nullptr, int32_t* areaH = nullptr, vcRectList* rectList = nullptr,
                     int stopVideo = 0);
// Every layer of the bgpic; with freeDeferred also the deferred objects no
// layer shows any more.
void FreeDisplayLayers(vcState* L, vcBGPic* bgpic, int freeDeferred, int deleteButtons);
void FreeLayerContents(vcState* L, vcLayer* layer);
void FreePlacement(vcState* L, int32_t objectType, vcLayerPlacement* placement);
void FreePlacementContents(vcState* L, vcLayerPlacement* placement);

// The layers at the two positions of the current target change places and
// the area of those that reach into the picture is refreshed. 0 or
// ERR_LAYERRANGE.
vcErrorCode SwapLayerPositions(vcState* L, int32_t posA, int32_t posB);

// Moves the layer within the current target's list so that it ends at the
// position: 1 the back, 0 (or beyond the end) the front; the layers between
// shift by one. 1 when it moved, 0 when it was there already.
int MoveLayerToPosition(vcLayer* layer, int32_t position);

int CountLayers(const vcBGPic* bgpic);
// 1-based position in the current target's list, or -1.
int GetLayerPosition(const vcLayer* layer);
// Position of the first layer named so (case-insensitive), or 0.
int FindLayerByName(const vcBGPic* bgpic, const char* name);
// Gives the layer a copy of the name: 0, ERR_NAMETOOLONG (above 255
// bytes), ERR_NAMEUSED (another layer of the current target has it as its
// name or group name, in any case) or ERR_MEM.
vcErrorCode AssignLayerName(vcLayer* layer, const char* name);

// The picture a layer shows: its filtered copy, its own picture or its
// object's bitmaps (borrowed). extra: the brush's image source. 0,
// ERR_WRONGUSAGE or the object lookup's error.
vcErrorCode GetLayerImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int useFilters,
                          int useTransition, int32_t frame, vcBitMap** image, vcBitMap** mask, vcBitMap** alpha,
                          int32_t* width, int32_t* height, void** extra);
// What a draw shows of the layer now, as GetLayerImage(..., 1, 1, -1, ...,
// nullptr) gives it, in one record: the short way of a refresh asks every
// time, and the record stays in its caller's registers.
struct vcShownImage {
    vcBitMap *image = nullptr, *mask = nullptr, *alpha = nullptr;
    int32_t width = 0, height = 0;
};
vcErrorCode GetShownLayerImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, vcShownImage* out);
// The filtered copy of the layer's picture, made once: in line, as every
// draw asks and most layers have no filters.
vcErrorCode MakeFilteredImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int useTransition);
inline vcErrorCode PrepareFilteredImage(vcState* L, vcLayer* layer, vcLayerPlacement* placement, int useTransition) {
    if (!HasLayerFilters(layer->filters) || placement->filteredImage) return 0;
    return MakeFilteredImage(L, layer, placement, useTransition);
}
// 1 when no visible layer in front of this one overlaps its screen
// rectangle; the front layer is answered in line.
inline int IsLayerUncovered(const vcBGPic*, const vcLayer* layer) {
    return !layer->next || !IsLayerCoveredFromFront(layer);
}

// Modes of RenderLayerTransform.
enum : int32_t {
    LAYERRENDER_DISPLAY = 1,     // the display-scaled copy (displayPlacement)
    LAYERRENDER_KEEPSIZE = 2,    // no refresh of the changed area
    LAYERRENDER_NOPREVIOUS = 4,  // with DISPLAY: nothing was shown before
};

// 1 when the display shows the target with layers at a scale other than 1.
int DisplayScalesLayers(const vcDisplay* display, const vcBGPic* target);

// A coordinate that means "stay" (and, for both, "refresh where it is").
constexpr int32_t LAYERPOS_KEEP = 100000;
// 95001..104999 stand for offsets from the current position.
inline bool IsRelativeLayerCoordinate(int32_t v) { return v >= 95001 && v <= 104999; }
