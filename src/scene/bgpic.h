// Background pictures: the picture a display shows behind everything else
// and the owner of what stands on it (layers, on-screen entries, buttons,
// its clip region). One list of all bgpics, and the current render target
// that drawing commands draw into.
#pragma once

#include <cstdint>

#include "core/applet/gradient.h"
#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "scene/layer_list.h"

struct vcBitMap;
struct vcBGPicButton;
struct vcClipRegion;
struct vcImageSource;
struct vcScreenEntry;
struct vcState;

enum : uint32_t { FILLNONE = 0, FILLCOLOR = 1, FILLGRADIENT = 2, FILLTEXTURE = 3 };
enum : uint32_t { BGPICKIND_RASTER = 0, BGPICKIND_VECTOR = 1 };

// The background under a transparent picture, and what fill-made pictures
// are rendered from.
struct vcBGPicFill {
    uint32_t type;   // FILL*
    uint32_t color;  // 0xRRGGBB
    vcGradient gradient;
    vcObjectId textureBrush;
    vcBitMap* textureBitMap;  // private copy of the brush's colour bitmap
    int32_t textureX, textureY;
    int32_t textureWidth, textureHeight;
    uint32_t pureFill;  // the picture is nothing but this fill
};


struct vcBGPic : vcObjectHeader {
    vcImageSource* source;
    // The picture as the display uses it now, as scaled by the script, and
    // as loaded or created; triples may share bitmaps.
    vcBitMap* bitmap;
    vcBitMap* mask;
    vcBitMap* alpha;
    vcBitMap* scaledBitMap;
    vcBitMap* scaledMask;
    vcBitMap* scaledAlpha;
    vcBitMap* baseBitMap;
    vcBitMap* baseMask;
    vcBitMap* baseAlpha;
    int32_t width, height;
    int32_t scaledWidth, scaledHeight;
    int32_t baseWidth, baseHeight;
    int32_t rowLength;
    uint32_t keyColor;  // 0xRRGGBB made transparent, 0xFFFFFFFF none
    uint32_t* palette;
    vcLayerList layers;  // back to front
    vcScreenEntry* screenEntries;
    uint32_t lockCount;  // asynchronous users; nonzero refuses changes
    uint32_t deferredDelete;
    vcBGPicButton* buttons;
    // Only in the pseudo-bgpic of an off-screen selection.
    uint32_t selectedType;
    uint32_t selectedFrame;
    void* selectedObject;
    uint32_t selectionModified;
    vcClipRegion* clipRegion;
    vcBGPicFill fill;
    uint32_t kind;  // BGPICKIND_*
    void* loader;
    uint32_t layersChanged;  // set whenever a layer is added or the order changes
};

// The picture's own size, which the script draws in and reads: a picture
// that layer scaling shows fitted to its window keeps it as its scaled size.
inline int32_t PictureWidthOf(const vcBGPic* b) { return b->scaledWidth > 0 ? b->scaledWidth : b->width; }
inline int32_t PictureHeightOf(const vcBGPic* b) { return b->scaledHeight > 0 ? b->scaledHeight : b->height; }

struct vcBGPicState {
    vcObjectList bgpicList;
    vcBGPic* currentTarget = nullptr;  // where drawing commands draw
};
vcBGPicState* GetBGPicState();

// Flags of FindBGPicById.
enum : uint32_t { FIND_MODIFY = 1, FIND_DEFERRED = 2, FIND_NODETACH = 4 };

// Clears the record (with its empty layer list) when clear is set; type 1,
// the id when given, (bitmap, mask, alpha) as all three triples and
// (width, height) as all three sizes, and the selection fields.
void InitBGPicRecord(vcBGPic* record, uint32_t selectedType, void* selectedObject, uint32_t frame,
                     const vcObjectId* id, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width,
                     int32_t height, int clear);
// Appends a new record that takes over the bitmaps, palette and source. An
// id with a pointer word becomes the record's automatic id. 0 or ERR_MEM
// (nothing taken over).
vcErrorCode AddBGPic(vcObjectId id, uint32_t kind, int32_t width, int32_t height, int32_t rowLength,
                     vcImageSource* source, vcBitMap* bitmap, uint32_t* palette, uint32_t keyColor,
                     vcBitMap* mask, vcBitMap* alpha, const vcBGPicFill* fill, vcBGPic** out);
// 0, ERR_FINDBGPIC (number as message argument), ERR_FINDARRAY or
// ERR_LOCKEDOBJ (FIND_MODIFY on a locked record).
vcErrorCode FindBGPicById(vcState* L, vcObjectId id, vcBGPic** out, uint32_t flags);
// Frees the bgpic of the id, or marks it for deferred deletion while a
// display shows it. Not strict: a missing bgpic is no error.
vcErrorCode DeleteBGPic(vcState* L, vcObjectId id, int strict);
// Removes the records freed by scripts that no display shows and no layer
// uses any more.
void FreeDeferredBGPics(vcState* L);
// Shutdown: every record and its bitmaps; clears the current target.
void FreeAllBGPics(vcState* L);
// A deep copy under *newId (an automatic id is written back) that keeps
// the source's sharing between its triples. 0, ERR_MEM or a copy error.
vcErrorCode DuplicateBGPic(vcState* L, const vcBGPic* source, vcObjectId* newId, vcBGPic** out);
// 1 when a display shows the bgpic.
bool ShownByAnyDisplay(const vcBGPic* bgpic);
// The current display draws into this bgpic off screen (a brush, mask or
// alpha selection of it, or a bgpic selection carrying its id).
bool IsBGPicOutputDevice(vcObjectId id);
// Frees the scaled and current triples where they are not the base one;
// the pointers are cleared.
void FreeBGPicWorkBitMaps(vcBGPic* bgpic);
// A current clip region that no longer fits the bgpic's current size (the
// picture was resized or scaled) stops being current, as if the script had
// ended it: drawing is no longer restricted, and no draw is clipped to a
// rectangle beyond the picture. The region itself stays for the script.
void DropClipRegionBeyond(vcBGPic* bgpic);
// The layers of every bgpic.
int CountAllLayers();
// A region that goes is let go by every holder that only points at it for
// the next drawing: every bgpic (shown or not), the selection and
// double-buffer pictures of every display, and the on-screen entries of
// every bgpic, whose area is redrawn on each display showing it. Layers
// keep their regions alive themselves. Without redraw (shutdown) the
// entries only let go.
void ReleaseClipRegion(vcState* L, const vcClipRegion* region, int redraw);
