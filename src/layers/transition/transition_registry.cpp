#include "layers/transition/transition_registry.h"

#include <iterator>

#include "layers/transition/effects/effect_families.h"

namespace {

// Every effect family; a new family file adds its line here.
const vcEffectFamily* const kFamilies[] = {
    &kHStripesFamily, &kVStripesFamily, &kRevealLeftFamily,  &kRevealRightFamily, &kRevealTopFamily,
    &kRevealBottomFamily, &kDiagonalFamily, &kRectGrowFamily, &kRectShrinkFamily,
    &kCrossFadeFamily, &kFadeFamily,
    &kHBlindsFamily, &kVBlindsFamily, &kVOpenCurtainFamily, &kVCloseCurtainFamily, &kHOpenCurtainFamily,
    &kHCloseCurtainFamily, &kBarsFamily, &kQuartersFamily, &kLinesFamily,
    &kPuzzleFamily, &kSpiralFamily, &kSwissFamily, &kQuadRectFamily, &kSplitFamily, &kUpNDownFamily,
    &kStretchZoomFamily, &kZoomInFamily, &kZoomOutFamily, &kTurnDownFamily, &kCrushFamily, &kFlipCoinFamily,
    &kHFlowTopFamily, &kHFlowBottomFamily, &kVFlowLeftFamily, &kVFlowRightFamily,
    &kHOpenGateFamily, &kHCloseGateFamily, &kVOpenGateFamily, &kVCloseGateFamily,
    &kStrangePushFamily, &kSlideFamily, &kCardFamily,
    &kScrollFamily, &kPushFamily,
    &kRollFamily, &kClockWipeFamily, &kStarFamily, &kSunFamily,
    &kPixelZoom1Family, &kPixelZoom2Family, &kWaterFamily, &kStrudelFamily, &kDissolveFamily,
};

// Spreads each family's record over its ids; ids of no family (113) keep
// an empty row.
struct Registry {
    vcEffectInfo rows[FX_COUNT] = {};
    Registry() {
        for (int32_t id = 0; id < FX_COUNT; ++id) rows[id].reversePartner = int16_t(id);
        for (const vcEffectFamily* f : kFamilies)
            for (int32_t id = f->firstId; id <= f->lastId; ++id) {
                vcEffectInfo& row = rows[id];
                row.step = f->step;
                row.cleanup = f->cleanup;
                row.seekable = (f->traits & FXTRAIT_SEEKABLE) != 0;
                row.fullPicture = (f->traits & FXTRAIT_FULLPICTURE) != 0;
                row.alphaFamily = (f->traits & FXTRAIT_ALPHAFAMILY) != 0;
                row.selfCompositing = (f->traits & FXTRAIT_SELFCOMPOSITING) != 0;
                row.videoDump = (f->traits & FXTRAIT_VIDEODUMP) != 0;
                row.oldPicture = f->oldPicture;
                if (f->reverse) row.reversePartner = int16_t(f->reverse->firstId + (id - f->firstId));
            }
    }
};

const Registry& TheRegistry() {
    static const Registry registry;
    return registry;
}

}  // namespace

const vcEffectInfo* GetEffectInfo(int32_t id) {
    if (id < 0 || id >= GetEffectCount()) return nullptr;
    return &TheRegistry().rows[id];
}

int32_t GetEffectCount() { return int32_t(std::size(TheRegistry().rows)); }

bool IsFullPictureEffect(int32_t id) {
    const vcEffectInfo* info = GetEffectInfo(id);
    return info && info->fullPicture;
}

bool IsAlphaFamilyEffect(int32_t id) {
    const vcEffectInfo* info = GetEffectInfo(id);
    return info && info->alphaFamily;
}
