// Off-screen output selection: while one is active, a display's drawing
// goes into a brush, a bgpic, an anim frame or a layer picture (their
// colour, mask or alpha channel), or into a bgpic's layer list, until
// EndSelect. Double buffering (double_buffer.h) uses the same fields.
//
// Where drawing goes (read by every drawing path: blits, shapes, text):
//   display  = GetDisplayListState()->currentDisplay
//   kind     = display->outputKind:
//     OUTPUTKIND_DISPLAY (21) the display itself: draw into its picture
//       (display->backgroundBuffer) and present (SafeBlt with a null
//       destination does both);
//     OUTPUTKIND_BGPIC (1) the layers of GetBGPicState()->currentTarget:
//       new layers go into its list and their areas are queued
//       (AddPendingRect), nothing is drawn until the selection ends;
//     OUTPUTKIND_BRUSH (3) display->outputBitMap, a colour picture (a
//       selected brush, anim frame, layer picture or bgpic, or the back
//       buffer of double buffering; null on the adapter's double buffer,
//       where SafeBlt with SAFEBLT_WINDOW draws into the window). In
//       SELMODE_COMBO outputMask / outputAlpha are drawn too;
//     OUTPUTKIND_MASK (28) display->outputMask;
//     OUTPUTKIND_ALPHA (30) display->outputAlpha.
//   size and clip region = those of GetBGPicState()->currentTarget.
// Before its first drawing into kinds 3, 28 and 30 a drawing path calls
// PrepareOutputForDrawing: it detaches the object from the layers that
// show it and makes the mask or alpha channel that is drawn into. After
// drawing into the double buffer a path reports the changed rectangle
// with AddDoubleBufferRect (double_buffer.h).
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcBitMap;
struct vcDisplay;
struct vcState;

// What a selection draws into: the selected object's record, its pictures
// and size, and whether its picture is a video bitmap.
struct vcSelectedImage {
    void* object = nullptr;
    vcBitMap* bitmap = nullptr;
    vcBitMap* mask = nullptr;
    vcBitMap* alpha = nullptr;
    int32_t width = 0, height = 0;
    uint32_t video = 0;
};

// The words where the selected object keeps its mask and alpha channel, and
// its picture and size.
struct vcPlaneSlots {
    vcBitMap** mask = nullptr;
    vcBitMap** alpha = nullptr;
    vcBitMap* bitmap = nullptr;
    int32_t width = 0, height = 0;
};

// Output sources: what selecting a brush, an anim frame or a layer as the
// output asks of the code that owns it. One table per kind, filled by that
// code with a registration of its own at start-up; an entry is null only
// where that code is not linked in, and then no such object exists.
struct vcOutputSource {
    // The pictures a selection of the object draws into (outputKind: 3, 28
    // or 30; frame 1-based for anims and anim layers, 0 none). A layer is
    // named by its 1-based position in the current target.
    vcErrorCode (*select)(vcState* L, vcObjectId id, uint32_t outputKind, int32_t frame, vcSelectedImage* out);
    // The slots of the selected object of the target (a pseudo-bgpic),
    // found the way a modification finds it.
    vcErrorCode (*planeSlots)(vcState* L, vcDisplay* display, vcBGPic* target, vcPlaneSlots* out);
    // After drawing into the object (frame as selected); null: nothing to do.
    vcErrorCode (*commit)(vcState* L, vcDisplay* display, void* object, int32_t frame, int planeDrawn);
};
vcOutputSource* GetBrushOutputSource();
vcOutputSource* GetAnimOutputSource();
vcOutputSource* GetLayerOutputSource();

// Selection modes (brush library constants).
enum : int32_t { SELMODE_NORMAL = 0, SELMODE_COMBO = 1, SELMODE_LAYERS = 2 };

// 1 when the current display draws into the object itself: the selected
// object of a colour, mask or alpha selection has this type (OBJTYPE_BRUSH,
// OBJTYPE_BGPIC, OBJTYPE_ANIM) and id. Commands that change an object
// refuse it then (brushes: ERR_MODIFYABR, IsBrushOutputDevice).
int IsSelectedOutputObject(uint32_t objectType, vcObjectId id);

// Makes the object's picture (outputKind 3), mask (28) or alpha channel
// (30) the current display's output. objectKind: OBJTYPE_BRUSH, OBJTYPE_BGPIC,
// OBJTYPE_ANIM (1-based frame) or OBJTYPE_LAYER (id number = 1-based
// position in the current target; frame 1-based for anim layers, 0 none).
// A previous selection is ended first unless double buffering is on,
// which is suspended until the selection ends.
vcErrorCode SelectOutputTarget(vcState* L, uint32_t objectKind, vcObjectId id, uint32_t outputKind, int32_t frame,
                               int32_t mode, int32_t combo);
// SelectBGPic in SELMODE_LAYERS: new layers go into the bgpic (null: the
// current display's) and are drawn, merged, when the selection ends.
vcErrorCode SelectBGPicLayers(vcState* L, vcBGPic* bgpic);
// Readies the selected object for drawing (see above); marks the target
// modified. Also answers 0 for the double buffer.
vcErrorCode PrepareOutputTarget(vcState* L);
// PrepareOutputTarget when the output is kind 3, 28 or 30 and the target
// is not prepared yet; else 0.
vcErrorCode PrepareOutputForDrawing(vcState* L);
// Ends the display's selection and commits what was drawn (rebuilds a
// bgpic's scaled pictures, refreshes a layer, draws the pending areas of a
// layer selection unless noRedraw). A selection that interrupted double
// buffering returns to it.
vcErrorCode EndOutputSelection(vcState* L, vcDisplay* display, int noRedraw);

// The display's five output fields, kept around a redraw that must draw
// into the display itself.
struct vcSavedOutput {
    vcBitMap* bitmap;
    vcBitMap* mask;
    vcBitMap* alpha;
    uint32_t kind;
    uint32_t video;
};
// Saves them into `saved` (when given) and points the output at the display.
void SaveOutputTarget(vcDisplay* display, vcSavedOutput* saved);
void RestoreOutputTarget(vcDisplay* display, const vcSavedOutput* saved);

// Frees the display's selection and double-buffer records and its
// rectangle list (freeing a display); the current target lets go of them.
void FreeDisplayOutputRecords(vcDisplay* display);

// Queues an area for the end of a layer selection (kind 1): the display's
// pending list grows as needed; without memory the whole target is marked.
void AddPendingRect(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height);
// The display's rectangle list, made for 1024 entries when missing; emptied
// (with the full flag) when `empty` is set. 0 or ERR_MEM.
vcErrorCode EnsureDisplayRectList(vcDisplay* display, int empty);
