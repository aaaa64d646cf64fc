// The transition engine: a command fills a vcTransition and hands it to
// RunTransition, which prepares the new (and, where the effect reads it, the
// old) picture, picks the effect's step function from the registry and runs
// one step per frame until the effect reports done. Layer sources draw into
// the layer's transition images instead of onto the output.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcBitMap;
struct vcLayer;
struct vcState;
struct vcTransition;

// Effect ids the engine itself names.
enum : int32_t {
    FX_HSTRIPES = 0,
    FX_REVEALLEFT = 30,
    FX_RECTCENTER = 38,
    FX_SCROLLLEFT = 47,
    FX_SCROLLNORTHWEST = 54,
    FX_DIAGONAL = 83,
    FX_RECTBACKCENTER = 88,
    FX_UNNAMED = 113,
    FX_COUNT = 140,      // ids the player has always had; the registry may hold more
    RANDOMEFFECT = 140,  // a script constant: no family may take it
    RANDOMPARAMETER = -1,
};

// What a transition shows (sourceKind).
enum : int32_t {
    FXSOURCE_BGPIC = 1,
    FXSOURCE_BRUSH = 3,
    FXSOURCE_TEXTOBJECT = 8,
    FXSOURCE_BGPICPART = 13,
    FXSOURCE_SHOWLAYER = 22,
    FXSOURCE_HIDELAYER = 25,
    FXSOURCE_REMOVELAYER = 26,
};

// Flags of DrawTransitionArea (and PresentLayerArea's flag word).
enum : uint32_t {
    FXDRAW_MASKOR = 1,      // the source mask is ORed in, alpha only where nonzero
    FXDRAW_THROUGH = 2,     // the colour goes through the source mask or alpha
    FXDRAW_HIDE = 4,        // clear the coverage instead of drawing
    FXDRAW_NOPRESENT = 8,
    FXDRAW_NOASYNC = 16,    // leave the async coverage alone
    FXDRAW_NOREGION = 32,   // PresentLayerArea: present even on a scaled display
    FXDRAW_VISIBLE = 64,    // with FXDRAW_HIDE: make everything visible instead
};

// A step function: done is null for the set-up call, else the word set to
// 1 after the last step. 0 or an error.
using vcTransitionStepFn = vcErrorCode (*)(vcTransition* ctx, int* done);
// Releases what a step function keeps besides `state`.
using vcTransitionCleanupFn = void (*)(vcTransition* ctx, int completed);

struct vcTransition {
    vcState* vm;
    vcLayer* layer;
    vcBitMap* destBitMap;  // null: the current output
    vcTransitionStepFn step;
    vcTransitionCleanupFn cleanup;
    int32_t sourceKind;  // FXSOURCE_*
    int32_t effect;
    vcObjectId objectId;  // layer kinds: {1-based position, null}
    int32_t x, y;
    int32_t speed;
    int32_t speedGiven;
    int32_t parameter;
    int32_t width, height;
    int32_t targetWidth, targetHeight;
    int32_t undoKind;
    int32_t undoLevel;
    vcBitMap* newImage;
    vcBitMap* oldImage;
    vcBitMap* previousPicture;
    vcBitMap* newMask;
    vcBitMap* newAlpha;
    int32_t layerImagesMade;
    int32_t layerHomeX, layerHomeY;
    vcBGPic* previousTarget;
    int32_t ownsNewImage, ownsNewMask, ownsNewAlpha;
    int32_t sourceX, sourceY;
    int32_t layers;
    int32_t reverse;
    uint32_t bltFlags;
    int32_t scaledOutput;
    // A piece went into the scaled output's composition buffer and is not
    // on the window yet.
    int32_t scaledPending;
    int32_t async;
    int32_t restart;
    int32_t interrupted;
    int32_t layerMode;
    int32_t forceRealtimeLayers;
    int32_t relocateAtFree, removeAtFree;
    uint32_t* lockCount;
    int32_t pictureX, pictureY;
    int32_t bgpicEmu;
    vcBGPic* emuBGPic;
    void* state;
    vcBitMap *asyncMask, *asyncAlpha;
    int32_t phase;  // 0 set-up, 1 draw one step, 2 seek
    int32_t stepIndex;
    int32_t stepCount;
    int32_t replaying;
    int32_t relinking;
    int32_t finished;
    int32_t layerRedrawNeeded;
    int32_t layerAlpha;
    int32_t noBorderFade;
    int32_t backBuffer;
    int32_t forcedAsync;
    int32_t scrollOnLayer;
    int32_t videoDumpOn;
    int32_t emuWidth, emuHeight;
    // The two layer words the "bgpicemu" cases set.
    int32_t bgpicEmuFullPicture, bgpicEmuScroll;
    int32_t createdLayer;  // the engine made the layer (brush, text, part)
    // The script showed or hid the layer the other way: the transition let
    // go of it; its draw object only waits to be finished or freed.
    int32_t ended;
};

// Called after every frame of a synchronous run (tests read the output or
// post a quit or resize from it).
using vcTransitionFrameHook = void (*)(vcTransition* ctx, void* user);

struct vcTransitionState {
    int32_t bgpicTransitionRunning = 0;
    vcTransitionFrameHook frameHook = nullptr;
    void* frameHookUser = nullptr;
};
vcTransitionState* GetTransitionState();

// Sets effect 140, speed -1, parameter -1 and undolevel 1, then reads the
// keys of the options table at index that are present. Raises 1189 for a
// value that is no number; a speed of NaN is refused with ERR_WRONGUSAGE
// (it would run at the slowest step).
vcErrorCode ReadTransitionOptions(vcState* L, int index, vcTransition* ctx);
// Runs the transition on a copy of ctx; only `restart` is written back.
// An error code, 0 (ran to its end) or 1 (an async object was pushed).
int32_t RunTransition(vcTransition* ctx);
// Runs it again while it asks for a restart.
int32_t RunTransitionLoop(vcTransition* ctx);

// -1, -2, -3: the extent by the family's divisor; any speed becomes a step
// of at least 1 and at most a length longer than any picture's travel.
int32_t StepSizeForSpeed(int32_t speed, int32_t extent, int32_t normalDivisor, int32_t fastDivisor,
                         int32_t slowDivisor);
int32_t CountSteps(int32_t distance, int32_t stepSize, int32_t noFinalStep);
// A random effect id; with partial never one that needs the whole picture.
int32_t PickRandomEffect(int32_t partial);

// The end of a transition (Finish) and the freeing of its context (Free).
void FinishTransition(vcTransition* ctx, int completed);
void FreeTransition(vcTransition* ctx, int completed);
// The script showed a layer being hidden, or hid one being shown: the
// transition lets go of the layer at once as a cancel would (a show leaves
// it hidden, a hide shown), and keeps only what its draw object needs until
// the script finishes or frees it.
void AbandonTransition(vcTransition* ctx);
void RestoreLayerAfterTransition(vcTransition* ctx);
void FreeLayerPlacementImages(vcLayer* layer);
// Layer sources (sourceKind 22, 25, 26): looks the layer up, locks the
// object it shows, decides layerMode and prepares the pictures.
vcErrorCode PrepareLayerTransition(vcTransition* ctx);
// Raises the lock counter of the object the transition's layer shows (a
// brush, anim, text object or bgpic), unless a lock is held already; Release
// lowers the held one. A locked object refuses changes (1314).
void LockLayerObject(vcTransition* ctx);
void ReleaseSourceLock(vcTransition* ctx);
vcErrorCode GetLayerTransitionSource(vcTransition* ctx, vcLayer* layer, vcBitMap** image, vcBitMap** mask,
                                     vcBitMap** alpha, int32_t* width, int32_t* height, int32_t* ownsImage,
                                     int32_t* ownsMask, int32_t* ownsAlpha);
// 0, ERR_BITMAP, ERR_ALLOCALPHA or ERR_ALLOCMASK.
vcErrorCode AllocLayerTransitionImages(vcTransition* ctx);
// The asynchronous form: the draw object takes the context (freed here when
// it cannot be made) and its handle is pushed; for a playing video layer the
// engine drives it to its end instead. 0 or an error.
vcErrorCode StartAsyncTransition(vcTransition* ctx);
vcErrorCode StepTransitionAsync(vcTransition* ctx, int* done);
// The draw object machinery's and the layer code's questions (codes of
// async_draw.h; 0 and 1: the layer was replaced or got a new picture).
intptr_t QueryTransition(int32_t code, void* arg, vcTransition* ctx);
// The layer's transition images as they are after n steps.
vcErrorCode SeekTransition(vcTransition* ctx, int32_t n, int fromRelink);
// Before a seek draws a layer's state after n steps: its transition
// images show nothing, or when hiding the whole layer as it is (its
// colours, and its own mask or alpha channel).
void ResetLayerImagesForSeek(vcTransition* ctx);
// Frees the new picture's bitmaps the transition owns; clears all six words.
void FreeOwnedSource(vcTransition* ctx);
// "bgpicemu": bit 1 re-captures the old picture when the current target
// was drawn into, bit 2 re-renders the new one from the emulated bgpic when
// it was; the bits of what happened.
int32_t UpdateBGPicEmulation(vcTransition* ctx, int32_t which);
// A scroll moves the emulated bgpic's picture, which has a size of its own:
// bit 2 of UpdateBGPicEmulation at that size.
void UpdateScrollEmulation(vcTransition* ctx);
void InitAlphaFromMask(vcBitMap* alpha, vcBitMap* mask, vcBitMap* sourceAlpha, int32_t width, int32_t height);
