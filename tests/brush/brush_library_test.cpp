// The brush and bgpic libraries as a library listing shows them: their
// commands in table order, each in its own library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brush/brush_fixture.h"
#include "core/runtime/libraries.h"

namespace brushtest {
namespace {

// Walks the registry's linked list of libraries and gathers command names from the row table of
// each entry whose name equals the given one, case included. Names come out in list order, then
// row order, so the test can compare order as well as content. A library that is not registered
// gives an empty vector.
std::vector<std::string> CommandsOf(const char* library) {
    std::vector<std::string> names;
    for (const vcLibraryEntry* e = GetLibraryRegistry()->libraryList; e; e = e->next) {
        // The walk goes on after a match, so a second entry of the same name would add its
        // commands to the result.
        if (std::strcmp(e->name, library) != 0) continue;
        // The row table carries no count; a row with a null name ends it.
        for (const vcCommandRow* r = e->rows; r->name; ++r) names.push_back(r->name);
    }
    return names;
}

TEST_F(BrushTest, TheLibrariesListTheirCommandsInTableOrder) {
    // Spelled in mixed case as the rows hold them, though scripts may call them in lower case.
    const std::vector<std::string> brush = {
        "CreateBrush", "DisplayBrush", "DisplayBrushPart", "ScaleBrush", "FreeBrush", "TintBrush", "ReplaceColors",
        "InvertBrush", "FlipBrush", "MixBrush", "BrushToGray", "RotateBrush", "GetBrushLink", "SelectBrush",
        "CopyBrush", "SetBrushTransparency", "LoadBrush", "SelectMask", "SetMaskMode", "SaveBrush",
        "SelectAlphaChannel", "SetAlphaIntensity", "DeleteAlphaChannel", "CropBrush", "InvertMask",
        "InvertAlphaChannel", "FloodFill", "DeleteMask", "BeginDoubleBuffer", "EndDoubleBuffer", "Flip",
        "ConvertToBrush", "GrabDesktop", "TransformBrush", "TrimBrush", "RasterizeBrush", "BlurBrush", "EmbossBrush",
        "EdgeBrush", "SharpenBrush", "SolarizeBrush", "GammaBrush", "ContrastBrush", "ModulateBrush",
        "SepiaToneBrush", "CharcoalBrush", "SwirlBrush", "PixelateBrush", "BrushToMonochrome",
        "ChangeBrushTransparency", "CreateShadowBrush", "CreateBorderBrush", "WaterRippleBrush", "OilPaintBrush",
        "BrushToRGBArray", "RGBArrayToBrush", "PerspectiveDistortBrush", "ArcDistortBrush", "PolarDistortBrush",
        "BarrelDistortBrush", "CreateGradientBrush", "CreateTexturedBrush", "ReadBrushPixel", "WriteBrushPixel",
        "QuantizeBrush", "ReduceAlphaChannel", "IsBrushEmpty",
    };
    // EndSelect is listed here only, yet it also closes SelectBrush, SelectMask and
    // SelectAlphaChannel.
    const std::vector<std::string> bgpic = {
        "DisplayBGPic", "DisplayBGPicPart", "ScaleBGPic", "CreateGradientBGPic", "CreateRainbowBGPic",
        "CreateTexturedBGPic", "BrushToBGPic", "BGPicToBrush", "CreateBGPic", "FreeBGPic", "LoadBGPic",
        "SelectBGPic", "EndSelect", "CopyBGPic",
    };
    // Vector equality makes a missing, extra, renamed or moved command fail.
    EXPECT_EQ(CommandsOf("brush"), brush);
    EXPECT_EQ(CommandsOf("bgpic"), bgpic);
}

}  // namespace
}  // namespace brushtest
