/*
 * Spreads a list of effect family records over a table with one row per effect id, and answers
 * lookups by id from it. BuildEffectRows does the spreading and stops at the first family that
 * does not fit. The program's own table is built by the first call that reaches TheRegistry and
 * kept for the rest of the run; a failure there ends the process. The two property tests go
 * through GetEffectInfo, so an id outside the table gives false.
 */
#include "layers/transition/transition_registry.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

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

const std::vector<vcEffectInfo>& TheRegistry() {
    // The lambda runs once, at the first call. The vector never changes afterwards, so the row
    // pointers that GetEffectInfo hands out stay valid.
    static const std::vector<vcEffectInfo> rows = [] {
        std::string problem;
        std::vector<vcEffectInfo> built = BuildEffectRows(kFamilies, std::size(kFamilies), &problem);
        if (!problem.empty()) {
            // A family that does not fit the table is a mistake in the
            // program itself: every test stops here.
            std::fprintf(stderr, "effect table: %s\n", problem.c_str());
            std::abort();
        }
        return built;
    }();
    return rows;
}

}  // namespace

std::vector<vcEffectInfo> BuildEffectRows(const vcEffectFamily* const* families, size_t count, std::string* problem) {
    // Sets the message and gives an empty vector, so the caller gets either the whole table or no
    // rows.
    const auto fail = [&](const vcEffectFamily* f, const char* why) {
        *problem = "the family of ids " + std::to_string(f->firstId) + "-" + std::to_string(f->lastId) + " " + why;
        return std::vector<vcEffectInfo>{};
    };
    int32_t last = FX_COUNT - 1;
    // This runs before the families are checked, which is why the size below is limited: a family
    // with lastId 40000 makes a table up to id 32767 and is then refused in the main loop.
    for (size_t i = 0; i < count; ++i) last = std::max(last, families[i]->lastId);
    // A row names its reverse partner in 16 bits.
    std::vector<vcEffectInfo> rows(size_t(std::min<int32_t>(last, INT16_MAX)) + 1);
    // Each row starts as its own reverse partner, so ids of no family and families without a
    // reverse need no further step.
    for (size_t id = 0; id < rows.size(); ++id) rows[id].reversePartner = int16_t(id);
    std::vector<bool> taken(rows.size());
    for (size_t i = 0; i < count; ++i) {
        const vcEffectFamily* f = families[i];
        // Must come before the loop over the ids: it keeps every index into taken and rows inside
        // the table.
        if (f->firstId < 0 || f->lastId < f->firstId || f->lastId > INT16_MAX) return fail(f, "is not a range of ids");
        if (f->firstId <= RANDOMEFFECT && RANDOMEFFECT <= f->lastId) return fail(f, "takes RANDOMEFFECT's id");
        // Partners are paired by their distance from the first id, so both ranges need the same
        // length.
        if (f->reverse && f->reverse->lastId - f->reverse->firstId != f->lastId - f->firstId)
            return fail(f, "has a reverse family of another size");
        for (int32_t id = f->firstId; id <= f->lastId; ++id) {
            if (taken[size_t(id)]) return fail(f, "takes an id of another family");
            taken[size_t(id)] = true;
            vcEffectInfo& row = rows[size_t(id)];
            row.step = f->step;
            row.cleanup = f->cleanup;
            row.seekable = (f->traits & FXTRAIT_SEEKABLE) != 0;
            row.fullPicture = (f->traits & FXTRAIT_FULLPICTURE) != 0;
            row.alphaFamily = (f->traits & FXTRAIT_ALPHAFAMILY) != 0;
            row.selfCompositing = (f->traits & FXTRAIT_SELFCOMPOSITING) != 0;
            row.videoDump = (f->traits & FXTRAIT_VIDEODUMP) != 0;
            row.oldPicture = f->oldPicture;
            // With ids 10-13 and a reverse family of 20-23, id 12 gets 20 + (12 - 10) = 22.
            if (f->reverse) row.reversePartner = int16_t(f->reverse->firstId + (id - f->firstId));
        }
    }
    return rows;
}

const vcEffectFamily* const* GetEffectFamilies(size_t* count) {
    *count = std::size(kFamilies);
    return kFamilies;
}

const vcEffectInfo* GetEffectInfo(int32_t id) {
    if (id < 0 || id >= GetEffectCount()) return nullptr;
    return &TheRegistry()[size_t(id)];
}

int32_t GetEffectCount() { return int32_t(TheRegistry().size()); }

bool IsFullPictureEffect(int32_t id) {
    const vcEffectInfo* info = GetEffectInfo(id);
    return info && info->fullPicture;
}

bool IsAlphaFamilyEffect(int32_t id) {
    const vcEffectInfo* info = GetEffectInfo(id);
    return info && info->alphaFamily;
}
