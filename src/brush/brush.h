// Brushes: off-screen images (object type BRUSH) that scripts create,
// change and draw. One list of all brushes; FindBrushById with its access
// flags is the only way commands reach one. A brush freed while layers
// show it (or fill with it) lives on under its automatic id until its last
// layer goes.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "scene/bgpic.h"

struct vcBitMap;
struct vcDisplay;
struct vcImageSource;
struct vcState;

enum : int32_t { BRUSHKIND_BITMAP = 0, BRUSHKIND_VECTOR = 1 };
// The key colour a mask made by brush creation carries (no real key).
constexpr uint32_t BRUSHKEY_CREATED = 0xAFC0DE;
// hardwareExtras bits.
enum : uint32_t { BRUSHHW_MASK = 1, BRUSHHW_ALPHA = 2 };

struct vcBrush : vcObjectHeader {
    vcImageSource* source;  // kept pixels (pending bitmaps, vector brushes) or null
    vcBitMap* bitmap;       // null while the bitmaps are pending
    vcBitMap* mask;
    vcBitMap* alpha;
    int32_t width, height;
    int32_t sourceModulo;   // pixels a row of the kept source pixels
    uint32_t lockCount;     // asynchronous users drawing it
    uint32_t deferredDelete;
    uint32_t textureKept;   // deferred for shapes, paths or vector brushes filled with it
    uint32_t keyColor;      // 0xFFFFFFFF none; BRUSHKEY_CREATED for a made mask
    uint32_t transformed;   // vector brushes: scaled at load time
    int32_t kind;           // BRUSHKIND_*
    int32_t pendingRect[4];
    uint32_t hardware;      // the bitmap is (to be) an adapter video bitmap
    uint32_t smoothScale;
    uint32_t hardwareExtras;  // BRUSHHW_*
    vcObjectId displayId;
    vcDisplay* display;     // display whose adapter holds the hardware bitmap
    uint32_t* savedPixels;  // ARGB copy of a hardware brush while its window is closed
    void* loader;
    void* vectorParts;
};

struct vcBrushState {
    vcObjectList brushList;
    uint32_t texturesKept;  // brushes with textureKept
};
vcBrushState* GetBrushState();

// Access flags of FindBrushById (1, 2 and 4 are those of every find
// function: FIND_MODIFY, FIND_DEFERRED, FIND_NODETACH).
constexpr uint32_t FIND_NOVECTOR = 8;
constexpr uint32_t FIND_HARDWARE = 16;

// Appends a new brush that takes over the bitmaps. An id with a pointer
// word becomes {0, record} and is written back. 0 or ERR_MEM (nothing
// linked, the caller keeps the bitmaps).
vcErrorCode AddBrush(vcObjectId* id, int32_t kind, int32_t width, int32_t height, int32_t sourceModulo,
                     uint32_t transformed, vcImageSource* source, vcBitMap* bitmap, uint32_t keyColor,
                     vcBitMap* mask, vcBitMap* alpha, const vcObjectId* displayId, vcBrush** out);
// *out = the brush of the id. ERR_BRUSHTYPE (FIND_NOVECTOR, vector), ERR_HWBRUSH
// (hardware without FIND_HARDWARE), ERR_LOCKEDOBJ (FIND_MODIFY, locked),
// a detach error, ERR_FINDARRAY (automatic id) or ERR_FINDBRUSH (number).
// FIND_MODIFY without FIND_NODETACH first gives the layers that show the
// brush a private copy.
vcErrorCode FindBrushById(vcState* L, vcObjectId id, vcBrush** out, uint32_t flags);
// Unlinks and frees the brush of the id; the lookup's error when missing.
vcErrorCode RemoveBrush(vcState* L, vcObjectId id);
// FreeBrush and every command that replaces a brush id: ERR_MODIFYABR for
// the current output device; a brush layers show stays for them (deferred,
// automatic id). Not strict: only ERR_LOCKEDOBJ of the lookup is returned.
vcErrorCode DeleteBrush(vcState* L, vcObjectId id, int strict);
void FreeBrushContents(vcState* L, vcBrush* brush);
// Shutdown: every brush.
void FreeAllBrushes(vcState* L);
// Brushes freed by the script that no layer shows any more.
void FreeDeferredBrushes(vcState* L);
// After a copy or transform replaced a hardware brush's image by a software one.
void ClearBrushHardwareIfSoftware(vcBrush* brush, const vcBitMap* newBitMap);
// A new brush of one colour (0xRRGGBB): a mask (key BRUSHKEY_CREATED) or
// an alpha channel when wanted, fully visible unless clear, the colour
// left out with noFill. Hardware asks the adapter for a video bitmap.
// 0, ERR_BITMAP, ERR_ALLOCMASK, ERR_ALLOCALPHA or ERR_MEM.
vcErrorCode CreateBrushBitMaps(vcObjectId* id, int32_t width, int32_t height, uint32_t color, int wantMask,
                               int wantAlpha, int clear, int noFill, int hardware, int smoothScale,
                               vcDisplay* display, vcBrush** out);
// 1 when the current display draws into this brush (its colour, mask or
// alpha channel is the output device).
int IsBrushOutputDevice(vcObjectId id);
