// The text fixture with the vectorgraphics library opened, and helpers to
// read path items and extents.
#pragma once

#include <array>
#include <string>

#include "brush/draw/draw_style.h"
#include "core/runtime/plugin_list.h"
#include "plugins/plugin_loader.h"
#include "text/text_fixture.h"
#include "text/vector/vector_library.h"
#include "text/vector/vector_paths.h"

namespace vectortest {

using vctest::Arg;
using vctest::Nil;

// Extents of a path: x1, y1, x2, y2.
using Box = std::array<double, 4>;

// Text whose glyph outlines, at 10 pixels, have more points than one
// FreeType outline holds.
inline std::string LongText() {
    std::string text;
    while (text.size() < 2400) text += "Quick brown foxes jump over lazy dogs. ";
    return text;
}

class VectorTest : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenVectorLibrary(L), 0);
        SetStackTop(L, 0);
        InitDrawStyle(GetDrawStyle());
    }
    void TearDown() override {
        FreeAllVectorPaths(L);
        InitDrawStyle(GetDrawStyle());
        UnloadAllPlugins();
        TextTest::TearDown();
    }

public:
    Box Extents(const Arg& id) {
        Ok("getpathextents", {id});
        return {Num(1), Num(2), Num(3), Num(4)};
    }
    vcVectorPath* Path(int32_t number) {
        vcVectorPath* path = nullptr;
        EXPECT_EQ(FindVectorPathById({number, nullptr}, &path), 0);
        return path;
    }
    // Path 1 holding one segment (10, 10)-(50, 10).
    void Segment() {
        Ok("startpath", {1});
        Ok("moveto", {1, 10, 10});
        Ok("lineto", {1, 50, 10});
    }
};

}  // namespace vectortest
