// The effect families of the transition engine, one record each with its
// ids, functions and properties, defined in the family's own file; the
// registry lists them.
#pragma once

#include "layers/transition/transition_registry.h"

// Gives the transition engine one linkable record per effect family, so a registry can refer to an
// effect without knowing its code. As fades.cpp and flows.cpp show, a record names its first and
// last id, a step function, a cleanup function, trait flags and an old-picture rule. The file that
// defines a record must include this header: a namespace-scope const has internal linkage in C++
// unless an extern declaration comes first, and the linker would not find it. The trailing numbers
// are the effect ids; the ranges do not overlap, 113 is in none of them, and the list is not in id
// order.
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
// Both ids run through one step function, which tells 116 from 117 by ctx->effect, so a change to
// either has to be checked against the other.
extern const vcEffectFamily kFadeFamily;          // 116-117
extern const vcEffectFamily kHBlindsFamily;      // 14-18
extern const vcEffectFamily kVBlindsFamily;      // 19-23
extern const vcEffectFamily kVOpenCurtainFamily;   // 24
extern const vcEffectFamily kVCloseCurtainFamily;  // 25
extern const vcEffectFamily kHOpenCurtainFamily;   // 26
extern const vcEffectFamily kHCloseCurtainFamily;  // 27
extern const vcEffectFamily kBarsFamily;         // 28
extern const vcEffectFamily kQuartersFamily;     // 29
extern const vcEffectFamily kLinesFamily;        // 34-37
extern const vcEffectFamily kPuzzleFamily;       // 82
extern const vcEffectFamily kSpiralFamily;       // 105
extern const vcEffectFamily kSwissFamily;        // 106
extern const vcEffectFamily kQuadRectFamily;     // 107
extern const vcEffectFamily kSplitFamily;        // 108-109
extern const vcEffectFamily kUpNDownFamily;      // 110
extern const vcEffectFamily kStretchZoomFamily;  // 55-69
extern const vcEffectFamily kZoomInFamily;     // 118
extern const vcEffectFamily kZoomOutFamily;    // 119
extern const vcEffectFamily kTurnDownFamily;   // 128-131
extern const vcEffectFamily kCrushFamily;      // 120-123
extern const vcEffectFamily kFlipCoinFamily;   // 124-127
// The four flow records have one id each but share a single implementation, which derives the axis
// and the starting edge from ctx->effect.
extern const vcEffectFamily kHFlowTopFamily;     // 70
extern const vcEffectFamily kHFlowBottomFamily;  // 71
extern const vcEffectFamily kVFlowLeftFamily;    // 72
extern const vcEffectFamily kVFlowRightFamily;   // 73
extern const vcEffectFamily kHOpenGateFamily;    // 74
extern const vcEffectFamily kHCloseGateFamily;   // 75
extern const vcEffectFamily kVOpenGateFamily;    // 76
extern const vcEffectFamily kVCloseGateFamily;   // 77
extern const vcEffectFamily kStrangePushFamily;  // 99-100
extern const vcEffectFamily kSlideFamily;        // 101-104
extern const vcEffectFamily kCardFamily;         // 111-112
extern const vcEffectFamily kScrollFamily;     // 47-54
extern const vcEffectFamily kPushFamily;       // 78-81
extern const vcEffectFamily kRollFamily;       // 84-87
extern const vcEffectFamily kClockWipeFamily;  // 97
extern const vcEffectFamily kStarFamily;       // 98
extern const vcEffectFamily kSunFamily;        // 114
extern const vcEffectFamily kPixelZoom1Family;  // 132
extern const vcEffectFamily kPixelZoom2Family;  // 133
extern const vcEffectFamily kWaterFamily;      // 134-137
extern const vcEffectFamily kStrudelFamily;    // 138
extern const vcEffectFamily kDissolveFamily;   // 139
