#include "layers/transition/transition_registry.h"

#include <initializer_list>

#include "layers/transition/effects/effect_families.h"

namespace {

// The families built so far; a new family file adds its line here.
const vcEffectFamily* const kFamilies[] = {
    &kHStripesFamily, &kVStripesFamily, &kRevealLeftFamily,  &kRevealRightFamily, &kRevealTopFamily,
    &kRevealBottomFamily, &kDiagonalFamily, &kRectGrowFamily, &kRectShrinkFamily,
    &kCrossFadeFamily, &kFadeFamily,
    &kHBlindsFamily, &kVBlindsFamily, &kCurtainsFamily, &kBarsFamily, &kQuartersFamily, &kLinesFamily,
    &kPuzzleFamily, &kSpiralFamily, &kSwissFamily, &kQuadRectFamily, &kSplitFamily, &kUpNDownFamily,
    &kStretchZoomFamily, &kZoomInOutFamily, &kTurnDownFamily, &kCrushFamily, &kFlipCoinFamily,
    &kHFlowTopFamily, &kHFlowBottomFamily, &kVFlowLeftFamily, &kVFlowRightFamily,
    &kHOpenGateFamily, &kHCloseGateFamily, &kVOpenGateFamily, &kVCloseGateFamily,
    &kStrangePushFamily, &kSlideFamily, &kCardFamily,
    &kScrollFamily, &kPushFamily,
    &kRollFamily, &kClockWipeFamily, &kStarFamily, &kSunFamily,
    &kPixelZoomFamily, &kWaterFamily, &kStrudelFamily, &kDissolveFamily,
};

struct Range {
    int32_t first, last;
};

void Mark(vcEffectInfo* rows, std::initializer_list<Range> ranges, uint8_t vcEffectInfo::* field, uint8_t value) {
    for (const Range& r : ranges)
        for (int32_t id = r.first; id <= r.last; ++id) rows[id].*field = value;
}

struct Registry {
    vcEffectInfo rows[FX_COUNT] = {};
    Registry() {
        for (int32_t id = 0; id < FX_COUNT; ++id) rows[id].reversePartner = int16_t(id);
        Mark(rows, {{74, 81}, {101, 104}, {111, 112}, {118, 131}, {133, 133}}, &vcEffectInfo::fullPicture, 1);
        Mark(rows, {{115, 117}, {134, 138}}, &vcEffectInfo::alphaFamily, 1);
        Mark(rows, {{47, 73}, {84, 87}, {99, 100}, {116, 117}, {132, 133}}, &vcEffectInfo::selfCompositing, 1);
        Mark(rows, {{55, 81}, {84, 87}, {97, 104}, {111, 112}, {114, 139}}, &vcEffectInfo::seekable, 1);
        Mark(rows, {{101, 104}, {118, 118}, {124, 127}}, &vcEffectInfo::videoDump, 1);
        Mark(rows, {{55, 73}, {84, 87}, {97, 100}, {114, 114}, {116, 117}, {132, 132}, {134, 139}},
             &vcEffectInfo::oldPicture, OLDPIC_NOLAYERMODE);
        Mark(rows, {{74, 74}, {76, 76}, {78, 81}, {101, 104}, {111, 112}, {115, 115}, {118, 131}, {133, 133}},
             &vcEffectInfo::oldPicture, OLDPIC_ALWAYS);
        Mark(rows, {{75, 75}, {77, 77}}, &vcEffectInfo::oldPicture, OLDPIC_LAYERMODE);
        const Range pairs[] = {{24, 25}, {26, 27}, {30, 31}, {32, 33}};
        for (const Range& p : pairs) {
            rows[p.first].reversePartner = int16_t(p.last);
            rows[p.last].reversePartner = int16_t(p.first);
        }
        for (int32_t i = 0; i < 9; ++i) {
            rows[FX_RECTCENTER + i].reversePartner = int16_t(FX_RECTBACKCENTER + i);
            rows[FX_RECTBACKCENTER + i].reversePartner = int16_t(FX_RECTCENTER + i);
        }
        for (const vcEffectFamily* f : kFamilies)
            for (int32_t id = f->firstId; id <= f->lastId; ++id) {
                rows[id].step = f->step;
                rows[id].cleanup = f->cleanup;
            }
        // 113 has no name and no effect.
        rows[FX_UNNAMED].step = nullptr;
        rows[FX_UNNAMED].cleanup = nullptr;
    }
};

const Registry& TheRegistry() {
    static const Registry registry;
    return registry;
}

}  // namespace

const vcEffectInfo* GetEffectInfo(int32_t id) {
    if (id < 0 || id >= FX_COUNT) return nullptr;
    return &TheRegistry().rows[id];
}

bool IsFullPictureEffect(int32_t id) {
    const vcEffectInfo* info = GetEffectInfo(id);
    return info && info->fullPicture;
}

bool IsAlphaFamilyEffect(int32_t id) {
    const vcEffectInfo* info = GetEffectInfo(id);
    return info && info->alphaFamily;
}
