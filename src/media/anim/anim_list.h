// Anims (object type ANIM): sequences of equally sized frames. A memory
// anim keeps every frame as bitmaps; a disk anim decodes frames from its
// file when asked. This is what the display routine and the layers need:
// the record and list, finding an anim, a frame's pictures and delay, and
// anim frames shown as layers. Loading, the commands and deferred freeing
// by scripts come with the anim library.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerOptions;
struct vcState;

struct vcAnim : vcObjectHeader {
    int32_t width, height;  // as shown and reported
    int32_t frameCount;
    int32_t fromDisk;
    int32_t storedWidth, storedHeight;
    int32_t smoothScale;
    int32_t playCount;      // running plays; nonzero locks the anim
    int32_t deferredFree;   // freed by the script, still shown by a layer
    uint32_t transparentColour;  // 0xFFFFFFFF none
    int32_t loadAlpha;
    void* decoder;
    vcBitMap** bitmaps;     // memory anims: frameCount entries each
    vcBitMap** masks;
    vcBitMap** alphas;
    uint32_t** pendingFrames;
    char* fileName;
    int32_t* delays;        // milliseconds, -1: ask the decoder
    int32_t deinterlace;
    uintptr_t loaderKind;
    char adapter[256];
    int32_t loadTransparency;
};

struct vcAnimState {
    vcObjectHeader* animList = nullptr;
};
vcAnimState* GetAnimState();

// Appends a new anim that takes over the frame arrays. An id with a
// pointer word becomes {0, record} and is written back. 0 or ERR_MEM
// (nothing taken over).
vcErrorCode AllocAnim(vcObjectId* id, int32_t width, int32_t height, uint32_t** pendingFrames, vcBitMap** bitmaps,
                      vcBitMap** masks, vcBitMap** alphas, int32_t frameCount, uint32_t transparentColour,
                      int32_t loadAlpha, int32_t fromDisk, int32_t deinterlace, vcAnim** out);
// *out = the anim of the id; FIND_DEFERRED also finds anims kept for
// layers, FIND_MODIFY refuses a playing anim (ERR_LOCKEDOBJ) and, unless
// FIND_NODETACH, gives layers that show it a private copy. ERR_FINDARRAY
// (automatic id) or ERR_FINDANIM (number as message argument).
vcErrorCode FindAnimById(vcState* L, vcObjectId id, vcAnim** out, uint32_t flags);
// The pictures of frame (0-based). A memory anim lends its own unless copy
// is set (then the caller owns copies). Decoding disk frames comes with
// the anim decoders: ERR_LOADFRAME.
vcErrorCode GetAnimFrameBitmaps(vcAnim* anim, int32_t frame, int copy, int noScale, vcBitMap** bitmap,
                                vcBitMap** mask, vcBitMap** alpha);
// Milliseconds; 0 when the frame has no delay of its own.
int32_t GetAnimFrameDelay(const vcAnim* anim, int32_t frame);
// An anim frame as a layer: the layer owns the given pictures (the frame's
// decoded copies) or, without them, reads the frame from the anim. On any
// failure the pictures are freed. 0, ERR_MEM or AddLayer's error.
vcErrorCode AddAnimLayer(vcState* L, const vcObjectId* id, int32_t x, int32_t y, int32_t width, int32_t height,
                         const vcDisplayTransform* transform, vcLayerOptions* options, vcBitMap* bitmap,
                         vcBitMap* mask, vcBitMap* alpha, int32_t frame, int32_t frameCount, int32_t delay,
                         int32_t insertPos, uint32_t flags, vcLayer** out);
void FreeAnimContents(vcState* L, vcAnim* anim);
// Anims kept only for layers that no layer shows any more.
void PurgeDeferredAnims(vcState* L);
// Shutdown: every anim.
void FreeAllAnims(vcState* L);
