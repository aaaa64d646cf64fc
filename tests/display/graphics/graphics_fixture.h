// The display session with the graphics library opened too, a scratch
// directory for saved files, and nothing left behind.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "brush/brush.h"
#include "brush/object_images.h"
#include "core/runtime/runtime_attrs.h"
#include "display/display_fixture.h"
#include "display/graphics/graphics_library.h"
#include "surface/bitmap_fixtures.h"
#include "surface/effects/copy_bitmap.h"

namespace graphicstest {

using bitmap_test::BitMapPtr;
using displaytest::Arg;
using displaytest::Kept;
using displaytest::Nil;

// Script constants as the tests pass them.
enum { BOX = 14, SHAPE = 28, BRUSH = 3, SPRITE = 32, POINTER = 36, NONE = -1 };

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Opens the graphics library into the session's VM and makes a scratch
// directory: false when either fails.
inline bool OpenGraphicsSession(vcState* L, std::string* dir) {
    PushValue(L, VM_GLOBALSINDEX);
    const vcErrorCode err = OpenGraphicsLibrary(L);
    SetStackTop(L, 0);
    char pattern[] = "/tmp/vc_graphics_XXXXXX";
    if (err || !mkdtemp(pattern)) return false;
    *dir = pattern;
    return true;
}
// A brush of the number holding copies of the bitmaps (mask may be null).
inline void AddTestBrush(int32_t number, const vcBitMap* colour, const vcBitMap* mask) {
    vcBitMap *b = nullptr, *m = nullptr;
    ASSERT_EQ(CopyBitMapArea(colour, mask, nullptr, 0, 0, colour->width, colour->height, 0, 0, nullptr, nullptr, &b,
                             &m, nullptr),
              0);
    vcObjectId id{number, nullptr};
    ASSERT_EQ(AddBrush(&id, BRUSHKIND_BITMAP, b->width, b->height, b->width, 0, nullptr, b, 0xFFFFFFFF, m, nullptr,
                       nullptr, nullptr),
              0);
}

// What the tests leave: the library's objects, brushes, stand-ins, tags and
// files.
inline void CloseGraphicsSession(vcState* L, const std::string& dir) {
    FreeGraphicsObjects(L);
    FreeAllBrushes(L);
    ResetObjectImageStandIns();
    ResetRuntimeAttrs();
    std::filesystem::remove_all(dir);
}

class GraphicsTest : public displaytest::DisplayLibraryTest {
protected:
    void SetUp() override {
        DisplayLibraryTest::SetUp();
        ASSERT_TRUE(OpenGraphicsSession(L, &dir));
    }
    void TearDown() override {
        CloseGraphicsSession(L, dir);
        DisplayLibraryTest::TearDown();
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    // The files in the scratch directory, hidden ones too.
    int FileCount() const {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
        return n;
    }

    std::string dir;
};

}  // namespace graphicstest
