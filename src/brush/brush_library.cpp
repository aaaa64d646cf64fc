#include "brush/brush_library.h"

#include "brush/bgpic.h"
#include "brush/bgpic_commands.h"
#include "brush/bgpic_show.h"
#include "brush/brush.h"
#include "brush/brush_area_commands.h"
#include "brush/brush_commands.h"
#include "brush/brush_create.h"
#include "brush/brush_effect_commands.h"
#include "brush/brush_load.h"
#include "brush/brush_make.h"
#include "brush/brush_pixel_commands.h"
#include "brush/brush_plane_commands.h"
#include "brush/brush_transform_commands.h"
#include "brush/convert_brush.h"
#include "brush/display_object.h"
#include "brush/gradient_commands.h"
#include "brush/output_commands.h"
#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "layers/layer_lookup.h"

namespace {

// The commands in the library's table order (a library listing shows it).
const vcCommandEntry kBrushCommands[] = {
    {"CreateBrush", CmdCreateBrush},
    {"DisplayBrush", CmdDisplayBrush},
    {"DisplayBrushPart", CmdDisplayBrushPart},
    {"ScaleBrush", CmdScaleBrush},
    {"FreeBrush", CmdFreeBrush},
    {"TintBrush", CmdTintBrush},
    {"ReplaceColors", CmdReplaceColors},
    {"InvertBrush", CmdInvertBrush},
    {"FlipBrush", CmdFlipBrush},
    {"MixBrush", CmdMixBrush},
    {"BrushToGray", CmdBrushToGray},
    {"RotateBrush", CmdRotateBrush},
    {"GetBrushLink", CmdGetBrushLink},
    {"SelectBrush", CmdSelectBrush},
    {"CopyBrush", CmdCopyBrush},
    {"SetBrushTransparency", CmdSetBrushTransparency},
    {"LoadBrush", CmdLoadBrush},
    {"SelectMask", CmdSelectMask},
    {"SetMaskMode", CmdSetMaskMode},
    {"SaveBrush", CmdSaveBrush},
    {"SelectAlphaChannel", CmdSelectAlphaChannel},
    {"SetAlphaIntensity", CmdSetAlphaIntensity},
    {"DeleteAlphaChannel", CmdDeleteAlphaChannel},
    {"CropBrush", CmdCropBrush},
    {"InvertMask", CmdInvertMask},
    {"InvertAlphaChannel", CmdInvertAlphaChannel},
    {"FloodFill", CmdFloodFill},
    {"DeleteMask", CmdDeleteMask},
    {"BeginDoubleBuffer", CmdBeginDoubleBuffer},
    {"EndDoubleBuffer", CmdEndDoubleBuffer},
    {"Flip", CmdFlip},
    {"ConvertToBrush", CmdConvertToBrush},
    {"GrabDesktop", CmdGrabDesktop},
    {"TransformBrush", CmdTransformBrush},
    {"TrimBrush", CmdTrimBrush},
    {"RasterizeBrush", CmdRasterizeBrush},
    {"BlurBrush", CmdBlurBrush},
    {"EmbossBrush", CmdEmbossBrush},
    {"EdgeBrush", CmdEdgeBrush},
    {"SharpenBrush", CmdSharpenBrush},
    {"SolarizeBrush", CmdSolarizeBrush},
    {"GammaBrush", CmdGammaBrush},
    {"ContrastBrush", CmdContrastBrush},
    {"ModulateBrush", CmdModulateBrush},
    {"SepiaToneBrush", CmdSepiaToneBrush},
    {"CharcoalBrush", CmdCharcoalBrush},
    {"SwirlBrush", CmdSwirlBrush},
    {"PixelateBrush", CmdPixelateBrush},
    {"BrushToMonochrome", CmdBrushToMonochrome},
    {"ChangeBrushTransparency", CmdChangeBrushTransparency},
    {"CreateShadowBrush", CmdCreateShadowBrush},
    {"CreateBorderBrush", CmdCreateBorderBrush},
    {"WaterRippleBrush", CmdWaterRippleBrush},
    {"OilPaintBrush", CmdOilPaintBrush},
    {"BrushToRGBArray", CmdBrushToRGBArray},
    {"RGBArrayToBrush", CmdRGBArrayToBrush},
    {"PerspectiveDistortBrush", CmdPerspectiveDistortBrush},
    {"ArcDistortBrush", CmdArcDistortBrush},
    {"PolarDistortBrush", CmdPolarDistortBrush},
    {"BarrelDistortBrush", CmdBarrelDistortBrush},
    {"CreateGradientBrush", CmdCreateGradientBrush},
    {"CreateTexturedBrush", CmdCreateTexturedBrush},
    {"ReadBrushPixel", CmdReadBrushPixel},
    {"WriteBrushPixel", CmdWriteBrushPixel},
    {"QuantizeBrush", CmdQuantizeBrush},
    {"ReduceAlphaChannel", CmdReduceAlphaChannel},
    {"IsBrushEmpty", CmdIsBrushEmpty},
    {nullptr, nullptr},
};

const vcConstantEntry kBrushConstants[] = {
    {"MASKVISIBLE", nullptr, 0},
    {"MASKINVISIBLE", nullptr, 1},
    {"MASKVANILLACOPY", nullptr, 2},
    {"MASKXOR", nullptr, 3},
    {"MASKAND", nullptr, 4},
    {"MASKOR", nullptr, 5},
    {"VANILLACOPY", nullptr, -1},
    {"SELMODE_NORMAL", nullptr, 0},
    {"SELMODE_COMBO", nullptr, 1},
    {"SELMODE_LAYERS", nullptr, 2},
    {nullptr, nullptr, 0},
};

const vcCommandEntry kBGPicCommands[] = {
    {"DisplayBGPic", CmdDisplayBGPic},
    {"DisplayBGPicPart", CmdDisplayBGPicPart},
    {"ScaleBGPic", CmdScaleBGPic},
    {"CreateGradientBGPic", CmdCreateGradientBGPic},
    {"CreateRainbowBGPic", CmdCreateGradientBGPic},
    {"CreateTexturedBGPic", CmdCreateTexturedBGPic},
    {"BrushToBGPic", CmdBrushToBGPic},
    {"BGPicToBrush", CmdBGPicToBrush},
    {"CreateBGPic", CmdCreateBGPic},
    {"FreeBGPic", CmdFreeBGPic},
    {"LoadBGPic", CmdLoadBGPic},
    {"SelectBGPic", CmdSelectBGPic},
    {"EndSelect", CmdEndSelect},
    {"CopyBGPic", CmdCopyBGPic},
    {nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenBrushLibrary(vcState* L) {
    RegisterLibrary(L, "brush", kBrushCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kBrushCommands, "brush")) return err;
    RegisterConstants(L, kBrushConstants, 0);
    InstallLayerNameLookup();
    return RegisterObjectList(&GetBrushState()->brushList);
}

vcErrorCode OpenBGPicLibrary(vcState* L) {
    RegisterLibrary(L, "bgpic", kBGPicCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kBGPicCommands, "bgpic")) return err;
    return RegisterObjectList(&GetBGPicState()->bgpicList);
}
