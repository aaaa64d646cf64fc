// The effect families of the transition engine, one record each, defined
// in the family's own file; the registry lists them.
#pragma once

#include "layers/transition/transition_registry.h"

extern const vcEffectFamily kHStripesFamily;      // 0-6
extern const vcEffectFamily kVStripesFamily;      // 7-13
extern const vcEffectFamily kRevealLeftFamily;    // 30
extern const vcEffectFamily kRevealRightFamily;   // 31
extern const vcEffectFamily kRevealTopFamily;     // 32
extern const vcEffectFamily kRevealBottomFamily;  // 33
extern const vcEffectFamily kRectGrowFamily;      // 38-46
extern const vcEffectFamily kDiagonalFamily;      // 83
extern const vcEffectFamily kRectShrinkFamily;    // 88-96
extern const vcEffectFamily kCrossFadeFamily;     // 115
extern const vcEffectFamily kFadeFamily;          // 116-117
