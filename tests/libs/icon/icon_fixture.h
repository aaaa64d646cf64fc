// The brush fixture with the icon library open: brushes made from ARGB
// pictures, entry tables built from a few fields, and icons read back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "brush/brush_fixture.h"
#include "libs/icon/icon.h"
#include "libs/icon/icon_images.h"
#include "libs/icon/icon_library.h"
#include "surface/argb_bitmap.h"

namespace icontest {

using vctest::Arg;
using vctest::Kept;
using vctest::Nil;

// A picture as a function of the position.
using Painter = std::function<uint32_t(int32_t x, int32_t y)>;

// A recognisable opaque picture for a size.
inline Painter Opaque(uint32_t seed) {
    return [seed](int32_t x, int32_t y) { return 0xFF000000u | ((seed * 0x10101u + uint32_t(x) * 7 + uint32_t(y) * 131) & 0xFFFFFF); };
}

// One field of an entry table: a number or a string.
struct EntryField {
    const char* name;
    Arg value;
};

class IconTest : public brushtest::BrushTest {
protected:
    void SetUp() override {
        BrushTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenIconLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        FreeAllIcons(L);
        BrushTest::TearDown();
    }

public:
    std::vector<uint32_t> Paint(int32_t w, int32_t h, const Painter& paint) {
        std::vector<uint32_t> argb(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) argb[size_t(y) * size_t(w) + size_t(x)] = paint(x, y);
        return argb;
    }
    // Brush `number` of the picture; with alpha an alpha channel of its
    // alpha bytes, else opaque.
    void MakeBrush(int32_t number, int32_t w, int32_t h, const Painter& paint, bool alpha = false) {
        std::vector<uint32_t> argb = Paint(w, h, paint);
        vcBitMap *bitmap = nullptr, *alphaPlane = nullptr;
        ASSERT_EQ(CreateBitMapsFromARGB(argb.data(), NOTRANSPARENCY, w, h, w, 0, alpha ? 8u : 0u, nullptr, &bitmap,
                                        nullptr, alpha ? &alphaPlane : nullptr),
                  0);
        vcObjectId id{number, nullptr};
        vcBrush* b = nullptr;
        ASSERT_EQ(AddBrush(&id, BRUSHKIND_BITMAP, w, h, w, 0, nullptr, bitmap, NOTRANSPARENCY, nullptr, alphaPlane,
                           nullptr, &b),
                  0);
    }
    // An entry table of the fields.
    void PushEntry(const std::vector<EntryField>& fields) {
        NewTable(L);
        for (const EntryField& f : fields) {
            PushString(L, f.name);
            PushArg(f.value);
            SetTableRaw(L, -3);
        }
    }
    Kept Entry(const std::vector<EntryField>& fields) {
        PushEntry(fields);
        return Keep();
    }
    // A list table [0], [1], ... of entry tables.
    Kept Entries(const std::vector<std::vector<EntryField>>& entries) {
        NewTable(L);
        for (size_t i = 0; i < entries.size(); ++i) {
            PushEntry(entries[i]);
            SetTableIndexRaw(L, -2, int(i));
        }
        return Keep();
    }
    vcIcon* Icon(int32_t number) {
        vcIcon* icon = nullptr;
        FindIconById({number, nullptr}, &icon);
        return icon;
    }
    // {width, height} of each entry in list order.
    std::vector<std::pair<int32_t, int32_t>> Sizes(int32_t number) {
        std::vector<std::pair<int32_t, int32_t>> sizes;
        if (vcIcon* icon = Icon(number))
            for (const vcIconEntry* e = icon->entries; e; e = e->next) sizes.push_back({e->width, e->height});
        return sizes;
    }
    std::vector<uint32_t> Pixels(const uint32_t* p, int32_t w, int32_t h) {
        return p ? std::vector<uint32_t>(p, p + size_t(w) * size_t(h)) : std::vector<uint32_t>{};
    }
};

}  // namespace icontest
