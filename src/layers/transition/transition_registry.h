// The effect registry: one row per effect id with the properties the
// engine tests (which ids need the whole picture, draw masks themselves,
// read the old picture, ...) and the step and clean-up functions. Each
// family states its ids, functions and properties in one vcEffectFamily in
// its own file under effects/; the registry lists the families and spreads
// each record over its ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "layers/transition/transition.h"

// When the effect gets the old picture.
enum : uint8_t {
    OLDPIC_NEVER = 0,
    OLDPIC_NOLAYERMODE = 1,  // only when drawing onto the output
    OLDPIC_ALWAYS = 2,
    OLDPIC_LAYERMODE = 3,    // only in layer mode
};

struct vcEffectInfo {
    vcTransitionStepFn step;  // null: no effect (113)
    vcTransitionCleanupFn cleanup;
    uint8_t seekable;
    uint8_t fullPicture;
    uint8_t alphaFamily;
    uint8_t selfCompositing;
    uint8_t oldPicture;  // OLDPIC_*
    uint8_t videoDump;
    int16_t reversePartner;  // the id itself when none
};

// Properties of an effect family (vcEffectFamily::traits).
enum : uint8_t {
    FXTRAIT_SEEKABLE = 1,          // any step can be drawn at once (the step function's phase 2)
    FXTRAIT_FULLPICTURE = 2,       // needs the whole output picture, never a part
    FXTRAIT_ALPHAFAMILY = 4,       // in layer mode works on an alpha channel and the layer's opacity
    FXTRAIT_SELFCOMPOSITING = 8,   // draws a masked or alpha source itself: the engine does not flatten it
    FXTRAIT_VIDEODUMP = 16,        // recorded by the video dump
};

// An effect family: ids that share a step function and every property.
struct vcEffectFamily {
    int32_t firstId, lastId;
    vcTransitionStepFn step;
    vcTransitionCleanupFn cleanup;
    uint8_t traits;      // FXTRAIT_*
    uint8_t oldPicture;  // OLDPIC_*
    // The family that runs this one backwards, id for id (its firstId
    // reverses ours); null: reversing changes nothing.
    const vcEffectFamily* reverse;
};

// The rows of the families: one per id from 0 to the highest id a family
// names (at least FX_COUNT); ids of no family (113, RANDOMEFFECT) keep an
// empty row. A family whose ids are no range, overlap another family's,
// take RANDOMEFFECT's or do not match its reverse family's gives no rows
// and says why in *problem. The registry is built once from the program's
// families this way.
std::vector<vcEffectInfo> BuildEffectRows(const vcEffectFamily* const* families, size_t count, std::string* problem);
// The program's families, as the registry reads them.
const vcEffectFamily* const* GetEffectFamilies(size_t* count);

// The row of an id in 0..GetEffectCount() - 1; null outside.
const vcEffectInfo* GetEffectInfo(int32_t id);
// The number of rows: the effect ids run from 0 to one below it.
int32_t GetEffectCount();
bool IsFullPictureEffect(int32_t id);
bool IsAlphaFamilyEffect(int32_t id);
