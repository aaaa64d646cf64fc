// The box of a filled outline against FreeType's box of the outline itself:
// lines only, curves that bulge past their ends and keep their control
// points out, open subpaths, and a matrix applied first.
#include "text/outline_builder.h"

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include FT_BBOX_H

namespace {

// Checks that two ways of measuring one path agree exactly. Each case draws its path into a
// builder once; the builder is exported as a FreeType outline, transformed if the case has a
// matrix, measured and freed, and then the builder itself is measured with the same matrix. A last
// block holds the curve case to fixed limits.
TEST(OutlineBuilder, TheFilledBoxIsFreeTypesBoxOfTheOutline) {
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    using Build = std::function<void(vcOutlineBuilder*)>;
    auto lines = [](std::vector<std::pair<double, double>> points, bool closed) {
        // Captures the points by value because the returned function runs after the parameter is
        // gone. The list must not be empty, since the first point is read unchecked.
        return [points, closed](vcOutlineBuilder* b) {
            auto p = points.begin();
            BeginOutlineSubPath(b, p->first, p->second);
            for (++p; p != points.end(); ++p) OutlineLineTo(b, p->first, p->second);
            EndOutlineSubPath(b, closed);
        };
    };
    // A turn of about 58 degrees, scaled by sqrt(0.25 + 0.64), about 0.94, so other points can
    // become the extremes.
    const double turn[4] = {0.5, -0.8, 0.8, 0.5};
    struct Case {
        const char* name;
        Build build;
        const double* matrix;
    } cases[] = {
        {"a star of lines", lines({{10, 3}, {-7.5, 40}, {33, -12.25}, {0.02, 0.03}, {60, 60}}, true), nullptr},
        {"one line, open", lines({{5, 5}, {-5, 9}}, false), nullptr},
        {"lines turned", lines({{10, 3}, {-7.5, 40}, {33, -12.25}}, true), turn},
        {"a curve bulging out, control points beyond",
         [](vcOutlineBuilder* b) {
             BeginOutlineSubPath(b, 0, 0);
             OutlineCubicTo(b, 0, 100, 50, 100, 50, 0);
             EndOutlineSubPath(b, true);
         },
         nullptr},
        {"lines then a curve",
         [lines](vcOutlineBuilder* b) {
             lines({{0, 0}, {20, 0}, {20, 20}}, false)(b);
             BeginOutlineSubPath(b, 30, 30);
             OutlineCubicTo(b, -40, 30, 30, 90, 30, 60);
             EndOutlineSubPath(b, false);
         },
         turn},
    };
    for (const Case& c : cases) {
        vcOutlineBuilder b;
        c.build(&b);
        FT_Outline* outline = ExportFilledOutline(&b, library, false);
        ASSERT_NE(outline, nullptr) << c.name;
        FT_BBox want{};
        ASSERT_TRUE(!c.matrix || TransformOutline(outline, c.matrix)) << c.name;
        ASSERT_EQ(FT_Outline_Get_BBox(outline, &want), 0) << c.name;
        FreeOutline(library, outline);
        FT_BBox got{};
        ASSERT_TRUE(GetFilledOutlineBox(&b, c.matrix, &got)) << c.name;
        EXPECT_EQ(got.xMin, want.xMin) << c.name;
        EXPECT_EQ(got.yMin, want.yMin) << c.name;
        EXPECT_EQ(got.xMax, want.xMax) << c.name;
        EXPECT_EQ(got.yMax, want.yMax) << c.name;
    }
    // A curve's box lies inside its control points' box.
    vcOutlineBuilder bulge;
    // The index relies on the table's order: entry 3 is the single closed curve, without a matrix.
    cases[3].build(&bulge);
    FT_BBox box{};
    ASSERT_TRUE(GetFilledOutlineBox(&bulge, nullptr, &box));
    // With both control points at y = 100 the curve peaks halfway at 0.75 * 100 = 75, or 4800 in
    // 1/64 units, between 3200 and 6400.
    EXPECT_LT(box.yMax, 100 * 64);
    EXPECT_GT(box.yMax, 50 * 64);
    FT_Done_FreeType(library);
}

}  // namespace
