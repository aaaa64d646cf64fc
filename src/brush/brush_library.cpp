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

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kBrushCommandDocs[] = {
    {"CreateBrush", "id, width, height[, colour = 0[, options]]", "automatic id when id is Nil", "1218, 1055", "alphachannel, mask, clear, hardware, smoothscale, display"},
    {"DisplayBrush", "id, x, y[, options]", "", "1174", "display options"},
    {"DisplayBrushPart", "id, srcx, srcy, x, y, width, height[, options]", "", "1174", "display options"},
    {"ScaleBrush", "id, width, height[, smooth = 0]", "", "1174, 1218", nullptr},
    {"FreeBrush", "id", "", "1174", nullptr},
    {"TintBrush", "id, colour, level", "", "1174", nullptr},
    {"ReplaceColors", "id, colour table", "", "1174, 1448", nullptr},
    {"InvertBrush", "id", "", "1174", nullptr},
    {"FlipBrush", "id, direction", "", "1174", nullptr},
    {"MixBrush", "id, second id, level", "", "1174", nullptr},
    {"BrushToGray", "id", "", "1174", nullptr},
    {"RotateBrush", "id, angle[, scalex = 1[, scaley = 1[, smooth = 0]]]", "", "1174", nullptr},
    {"GetBrushLink", "dest, type, source[, frame]", "automatic id when dest is Nil", "1055, 1174, 1176", nullptr},
    {"SelectBrush", "id[, mode = #SELMODE_NORMAL[, combo]]", "", "1174, 1229", nullptr},
    {"CopyBrush", "source, dest[, options]", "automatic id when dest is Nil", "1174", "hardware, display, smoothscale"},
    {"SetBrushTransparency", "id, colour", "", "1174, 1000", nullptr},
    {"LoadBrush", "id, file[, transparent colour or options]", "automatic id when id is Nil", "1045, 1358", "transparency, loadalpha, loadtransparency, globalalpha, x, y, width, height, hardware, scalewidth, scaleheight, smoothscale, display, loader, adapter, cache, cachedload, cachealpha"},
    {"SelectMask", "id[, type[, frame]]", "", "1174, 1147", nullptr},
    {"SetMaskMode", "mode", "", "", nullptr},
    {"SaveBrush", "id, file[, transparent colour = 0[, format = #IMGFMT_BMP[, options]]]", "", "1174, 1052", "quality, colors, dither"},
    {"SelectAlphaChannel", "id[, type[, frame]]", "", "1174, 1167", nullptr},
    {"SetAlphaIntensity", "level (-1 to 255, or a percentage)", "", "1055", nullptr},
    {"DeleteAlphaChannel", "id", "", "1174", nullptr},
    {"CropBrush", "id, x, y, width, height", "", "1174, 1218, 1154, 1217", nullptr},
    {"InvertMask", "id", "", "1174, 1055", nullptr},
    {"InvertAlphaChannel", "id", "", "1174, 1055", nullptr},
    {"FloodFill", "id, x, y, border colour, fill colour", "", "1174, 1154, 1217", nullptr},
    {"DeleteMask", "id", "", "1174", nullptr},
    {"BeginDoubleBuffer", "[hardware = 0]", "", "1229", nullptr},
    {"EndDoubleBuffer", "", "", "", nullptr},
    {"Flip", "[sync = 1]", "", "", nullptr},
    {"ConvertToBrush", "type, source, dest[, frame[, selected]]", "automatic id when dest is Nil", "1055, 1078, 1174, 1175, 1176, 1177", nullptr},
    {"GrabDesktop", "id[, options]", "automatic id when id is Nil", "", "x, y, width, height"},
    {"TransformBrush", "id, sx, rx, ry, sy[, smooth = 0]", "", "1174, 1055", nullptr},
    {"TrimBrush", "id", "", "1174, 1383", nullptr},
    {"RasterizeBrush", "id", "", "1174, 1055", nullptr},
    {"BlurBrush", "id[, radius = 0[, sigma = radius / 3]]", "", "1174, 1055", nullptr},
    {"EmbossBrush", "id[, radius = 0]", "", "1174, 1055", nullptr},
    {"EdgeBrush", "id[, radius = 0]", "", "1174, 1055", nullptr},
    {"SharpenBrush", "id[, radius = 0]", "", "1174, 1055", nullptr},
    {"SolarizeBrush", "id, level", "", "1174", nullptr},
    {"GammaBrush", "id, red, green, blue", "", "1174", nullptr},
    {"ContrastBrush", "id, raise[, repeat = 1]", "", "1174, 1055", nullptr},
    {"ModulateBrush", "id, brightness, saturation, hue", "", "1174, 1055", nullptr},
    {"SepiaToneBrush", "id, level", "", "1174", nullptr},
    {"CharcoalBrush", "id, radius", "", "1174, 1055", nullptr},
    {"SwirlBrush", "id, angle", "", "1174", nullptr},
    {"PixelateBrush", "id, size", "", "1174, 1055", nullptr},
    {"BrushToMonochrome", "id[, dither = 1]", "", "1174", nullptr},
    {"ChangeBrushTransparency", "id, type", "", "1174, 1055", nullptr},
    {"CreateShadowBrush", "id, source, colour[, size = 5[, sigma = size / 3]]", "automatic id when id is Nil", "1174, 1055", nullptr},
    {"CreateBorderBrush", "id, source, colour[, size = 5[, sigma = size / 3]]", "automatic id when id is Nil", "1174, 1055", nullptr},
    {"WaterRippleBrush", "id[, p1 = 32[, p2 = 1[, p3 = 0[, centre x = 0.5[, centre y = 0.5]]]]]", "", "1174", nullptr},
    {"OilPaintBrush", "id, radius", "", "1174, 1055", nullptr},
    {"BrushToRGBArray", "id[, invert = 0]", "table of 0xAARRGGBB colours, row by row from 0", "1174, 1152", nullptr},
    {"RGBArrayToBrush", "id, table, width, height[, type = -1[, invert = 0]]", "automatic id when id is Nil", "1218, 1448", nullptr},
    {"PerspectiveDistortBrush", "id, x1, y1, x2, y2, x3, y3, x4, y4[, flag = 0]", "", "1174, 1055", nullptr},
    {"ArcDistortBrush", "id, up to 4 parameters[, flag = 0]", "", "1174, 1055", nullptr},
    {"PolarDistortBrush", "id[, up to 6 parameters][, flag = 0]", "", "1174, 1055", nullptr},
    {"BarrelDistortBrush", "id, up to 10 parameters[, flag = 0]", "", "1174, 1055", nullptr},
    {"CreateGradientBrush", "id, width, height, style, start colour, end colour[, angle = 0][, options]", "automatic id when id is Nil", "1055, 1218", "the gradient keys: centerx, centery, balance, border, colors"},
    {"CreateTexturedBrush", "id, texture brush, width, height[, x offset = 0, y offset = 0]", "automatic id when id is Nil", "1174, 1218", nullptr},
    {"ReadBrushPixel", "id, x, y", "colour[, alpha]; outside the brush 4294967295 (-1) and -1", "1174", nullptr},
    {"WriteBrushPixel", "id, x, y, colour[, alpha = -1]", "none; nothing happens outside the brush", "1174", nullptr},
    {"QuantizeBrush", "id[, colours = 256[, dither = 1]]", "", "1174, 1055", nullptr},
    {"ReduceAlphaChannel", "id, level", "", "1174, 1055", nullptr},
    {"IsBrushEmpty", "id", "True when every pixel is transparent", "1174", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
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

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kBGPicCommandDocs[] = {
    {"DisplayBGPic", "id[, options]", "", "1177", "x, y"},
    {"DisplayBGPicPart", "id, x, y, width, height[, destination x = x, destination y = y][, layers flag or options]", "", "1177", "display options"},
    {"ScaleBGPic", "id, width, height[, smooth = 0]", "", "1177", nullptr},
    {"CreateGradientBGPic", "id, style, start colour, end colour[, width, height[, angle = 0]][, options]", "automatic id when id is Nil", "1055", "the gradient keys: centerx, centery, balance, border, colors"},
    {"CreateRainbowBGPic", "id, style, start colour, end colour[, width, height[, angle = 0]][, options]", "automatic id when id is Nil (the same as CreateGradientBGPic)", "1055", "centerx, centery, balance, border, colors"},
    {"CreateTexturedBGPic", "id, brush id[, width, height, x offset = 0, y offset = 0]", "automatic id when id is Nil", "1174", nullptr},
    {"BrushToBGPic", "brush id, bgpic id", "automatic id when bgpic id is Nil", "1174", nullptr},
    {"BGPicToBrush", "bgpic id, brush id", "automatic id when brush id is Nil", "1177, 1392", nullptr},
    {"CreateBGPic", "id, width, height[, colour = 0]", "automatic id when id is Nil", "", nullptr},
    {"FreeBGPic", "id", "", "1177", nullptr},
    {"LoadBGPic", "id, file[, transparent colour or options][, palette table]", "automatic id when id is Nil", "1045, 1358", "transparency, loader, adapter and the LoadBrush keys"},
    {"SelectBGPic", "id[, mode = #SELMODE_LAYERS[, combo]]", "", "1078", nullptr},
    {"EndSelect", "", "", "1055", nullptr},
    {"CopyBGPic", "source id, destination id", "automatic id when destination is Nil", "1177", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

vcErrorCode OpenBrushLibrary(vcState* L) {
    RegisterLibrary(L, "brush", kBrushCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kBrushCommands, "brush", kBrushCommandDocs)) return err;
    RegisterConstants(L, kBrushConstants, 0);
    InstallLayerNameLookup();
    return RegisterObjectList(&GetBrushState()->brushList);
}

vcErrorCode OpenBGPicLibrary(vcState* L) {
    RegisterLibrary(L, "bgpic", kBGPicCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kBGPicCommands, "bgpic", kBGPicCommandDocs)) return err;
    return RegisterObjectList(&GetBGPicState()->bgpicList);
}
