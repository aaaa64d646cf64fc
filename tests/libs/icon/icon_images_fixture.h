// Icons built in memory, entry by entry, for the operations other parts of
// the player call (application icons, plugin slots).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "libs/icon/icon.h"
#include "platform/image_nodes.h"

namespace icontest {

// Words whose value tells the image (seed) and the position.
inline uint32_t Word(uint32_t seed, int32_t x, int32_t y) { return 0xFF000000u | seed << 16 | uint32_t(y) << 8 | uint32_t(x); }

inline uint32_t* Image(uint32_t seed, int32_t w, int32_t h) {
    auto* p = static_cast<uint32_t*>(AllocHostMem(size_t(w) * size_t(h) * 4, 0));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) p[y * w + x] = Word(seed, x, y);
    return p;
}

// An entry of a square seed picture, with a selected one of seed + 1.
inline vcIconEntry* SquareEntry(uint32_t seed, int32_t side, bool standard, bool selected, bool alpha = false) {
    auto* e = static_cast<vcIconEntry*>(AllocHostMem(sizeof(vcIconEntry), 1));
    e->width = e->height = side;
    e->standard = standard;
    e->hasAlpha = alpha;
    e->normal = Image(seed, side, side);
    if (selected) e->selected = Image(seed + 1, side, side);
    return e;
}

// Icon `number` of the entries, linked.
inline vcIcon* MakeIcon(int32_t number, std::vector<vcIconEntry*> entries) {
    vcIcon* icon = NewIcon(number, 0);
    for (vcIconEntry* e : entries) InsertIconEntry(icon, e);
    LinkIcon(icon);
    return icon;
}

// One node of an image list: its square side, the seed of its pixels and
// its flags.
struct ExpectedNode {
    int32_t side;
    uint32_t seed;
    uint32_t flags;
};
inline void ExpectNodes(const vcImageNode* n, const std::vector<ExpectedNode>& expected) {
    for (const ExpectedNode& e : expected) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->width, e.side);
        EXPECT_EQ(n->height, e.side);
        EXPECT_EQ(n->flags, e.flags);
        EXPECT_EQ(n->pixels[e.side * e.side - 1], Word(e.seed, e.side - 1, e.side - 1));
        n = n->next;
    }
    EXPECT_EQ(n, nullptr);
}

}  // namespace icontest
