// Anims (object type ANIM): sequences of equally sized frames. A memory
// anim keeps every frame as bitmaps; a disk anim decodes frames from its
// file when asked. The record and list, finding and freeing anims (kept
// while layers still show them), a frame's pictures and delay, anim frames
// shown as layers, and frames loaded before any display existed.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcAnimDecoder;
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
    vcAnimDecoder* decoder;  // disk anims; preloaded ones until RealizeAnimFrames
    vcBitMap** bitmaps;     // memory anims: frameCount entries each
    vcBitMap** masks;
    vcBitMap** alphas;
    uint32_t** pendingFrames;  // ARGB frames loaded before a display existed
    char* fileName;
    int32_t* delays;        // milliseconds, -1: ask the decoder
    int32_t deinterlace;
    uintptr_t loaderKind;
    char adapter[256];
    int32_t loadTransparency;
};

struct vcAnimState {
    vcObjectList animList;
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
// Frees the anim of the id, or while layers show it gives it its own
// address as id and keeps it for them. The anim selected as output:
// ERR_MODIFYAANIM. Without report a missing id is silent (0); a locked
// anim is ERR_LOCKEDOBJ either way.
vcErrorCode DeleteAnim(vcState* L, vcObjectId id, int report);
// Unlinks the record with that id and frees it: 0, ERR_FINDARRAY or
// ERR_FINDANIM.
vcErrorCode UnlinkAndFreeAnim(vcState* L, vcObjectId id, vcAnim* record);
// Every non-null element of the arrays and the arrays; pending frames go
// back to the decoder when one is given.
void FreeAnimFrameArrays(vcAnimDecoder* decoder, vcBitMap** bitmaps, vcBitMap** masks, vcBitMap** alphas,
                         uint32_t** pendingFrames, int32_t count);
// The pictures of frame (0-based). A memory anim lends its own unless copy
// is set (then the caller owns copies). A disk anim decodes the frame
// (scaled to the anim's size unless noScale); the caller owns the result.
// ERR_LOADFRAME, ERR_NOTRANSPARENCY (file name in the message buffer) or
// an allocation error.
vcErrorCode GetAnimFrameBitmaps(vcAnim* anim, int32_t frame, int copy, int noScale, vcBitMap** bitmap,
                                vcBitMap** mask, vcBitMap** alpha);
// Milliseconds: the frame's own delay, else the decoder's for a disk
// anim, else 0.
int32_t GetAnimFrameDelay(const vcAnim* anim, int32_t frame);
void FreeAnimContents(vcState* L, vcAnim* anim);
// Anims kept only for layers that no layer shows any more.
void PurgeDeferredAnims(vcState* L);
// Shutdown: every anim.
void FreeAllAnims(vcState* L);
// When the first display opens: the frames loaded during the preload
// become bitmaps, and the decoders that held them are closed. 0 or the
// first error.
vcErrorCode RealizeAnimFrames();
