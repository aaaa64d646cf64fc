/*
 * Publishes the brush and background picture commands to the script machine. Two static tables
 * pair each command name with its handler and with descriptive strings, and a third lists named
 * constants. Each open function installs its command table first and registers its object list
 * last, passing a predicate that recognises objects already freed but still held. The brush
 * library also registers the constants and installs the layer name lookup in between. The handlers
 * themselves live elsewhere, so this code decides what scripts can call and under which name, not
 * how a command behaves.
 */
#include "brush/brush_library.h"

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
#include "scene/bgpic.h"
#include "scene/layer_lookup.h"

namespace {

// The commands in the library's table order (a library listing shows it).
const vcCommandRow kBrushCommands[] = {
    {"CreateBrush", CmdCreateBrush, "id, width, height[, colour = 0[, options]]", "automatic id when id is Nil", "1218, 1055", "alphachannel, mask, clear, hardware, smoothscale, display"},
    {"DisplayBrush", CmdDisplayBrush, "id, x, y[, options]", "", "1174", "display options"},
    {"DisplayBrushPart", CmdDisplayBrushPart, "id, srcx, srcy, x, y, width, height[, options]", "", "1174", "display options"},
    {"ScaleBrush", CmdScaleBrush, "id, width, height[, smooth = 0]", "", "1174, 1218", nullptr},
    {"FreeBrush", CmdFreeBrush, "id", "", "1174", nullptr},
    {"TintBrush", CmdTintBrush, "id, colour, level", "", "1174", nullptr},
    {"ReplaceColors", CmdReplaceColors, "id, colour table", "", "1174, 1448", nullptr},
    {"InvertBrush", CmdInvertBrush, "id", "", "1174", nullptr},
    {"FlipBrush", CmdFlipBrush, "id, direction", "", "1174", nullptr},
    {"MixBrush", CmdMixBrush, "id, second id, level", "", "1174", nullptr},
    {"BrushToGray", CmdBrushToGray, "id", "", "1174", nullptr},
    {"RotateBrush", CmdRotateBrush, "id, angle[, scalex = 1[, scaley = 1[, smooth = 0]]]", "", "1174", nullptr},
    {"GetBrushLink", CmdGetBrushLink, "dest, type, source[, frame]", "automatic id when dest is Nil", "1055, 1174, 1176", nullptr},
    {"SelectBrush", CmdSelectBrush, "id[, mode = #SELMODE_NORMAL[, combo]]", "", "1174, 1229", nullptr},
    {"CopyBrush", CmdCopyBrush, "source, dest[, options]", "automatic id when dest is Nil", "1174", "hardware, display, smoothscale"},
    {"SetBrushTransparency", CmdSetBrushTransparency, "id, colour", "", "1174, 1000", nullptr},
    {"LoadBrush", CmdLoadBrush, "id, file[, transparent colour or options]", "automatic id when id is Nil", "1045, 1358", "transparency, loadalpha, loadtransparency, globalalpha, x, y, width, height, hardware, scalewidth, scaleheight, smoothscale, display, loader, adapter, cache, cachedload, cachealpha"},
    {"SelectMask", CmdSelectMask, "id[, type[, frame]]", "", "1174, 1147", nullptr},
    {"SetMaskMode", CmdSetMaskMode, "mode", "", "", nullptr},
    {"SaveBrush", CmdSaveBrush, "id, file[, transparent colour = 0[, format = #IMGFMT_BMP[, options]]]", "", "1174, 1052", "quality, colors, dither"},
    {"SelectAlphaChannel", CmdSelectAlphaChannel, "id[, type[, frame]]", "", "1174, 1167", nullptr},
    {"SetAlphaIntensity", CmdSetAlphaIntensity, "level (-1 to 255, or a percentage)", "", "1055", nullptr},
    {"DeleteAlphaChannel", CmdDeleteAlphaChannel, "id", "", "1174", nullptr},
    {"CropBrush", CmdCropBrush, "id, x, y, width, height", "", "1174, 1218, 1154, 1217", nullptr},
    {"InvertMask", CmdInvertMask, "id", "", "1174, 1055", nullptr},
    {"InvertAlphaChannel", CmdInvertAlphaChannel, "id", "", "1174, 1055", nullptr},
    {"FloodFill", CmdFloodFill, "id, x, y, border colour, fill colour", "", "1174, 1154, 1217", nullptr},
    {"DeleteMask", CmdDeleteMask, "id", "", "1174", nullptr},
    {"BeginDoubleBuffer", CmdBeginDoubleBuffer, "[hardware = 0]", "", "1229", nullptr},
    {"EndDoubleBuffer", CmdEndDoubleBuffer, "", "", "", nullptr},
    {"Flip", CmdFlip, "[sync = 1]", "", "", nullptr},
    {"ConvertToBrush", CmdConvertToBrush, "type, source, dest[, frame[, selected]]", "automatic id when dest is Nil", "1055, 1078, 1174, 1175, 1176, 1177", nullptr},
    {"GrabDesktop", CmdGrabDesktop, "id[, options]", "automatic id when id is Nil", "", "x, y, width, height"},
    {"TransformBrush", CmdTransformBrush, "id, sx, rx, ry, sy[, smooth = 0]", "", "1174, 1055", nullptr},
    {"TrimBrush", CmdTrimBrush, "id", "", "1174, 1383", nullptr},
    {"RasterizeBrush", CmdRasterizeBrush, "id", "", "1174, 1055", nullptr},
    {"BlurBrush", CmdBlurBrush, "id[, radius = 0[, sigma = radius / 3]]", "", "1174, 1055", nullptr},
    {"EmbossBrush", CmdEmbossBrush, "id[, radius = 0]", "", "1174, 1055", nullptr},
    {"EdgeBrush", CmdEdgeBrush, "id[, radius = 0]", "", "1174, 1055", nullptr},
    {"SharpenBrush", CmdSharpenBrush, "id[, radius = 0]", "", "1174, 1055", nullptr},
    {"SolarizeBrush", CmdSolarizeBrush, "id, level", "", "1174", nullptr},
    {"GammaBrush", CmdGammaBrush, "id, red, green, blue", "", "1174", nullptr},
    {"ContrastBrush", CmdContrastBrush, "id, raise[, repeat = 1]", "", "1174, 1055", nullptr},
    {"ModulateBrush", CmdModulateBrush, "id, brightness, saturation, hue", "", "1174, 1055", nullptr},
    {"SepiaToneBrush", CmdSepiaToneBrush, "id, level", "", "1174", nullptr},
    {"CharcoalBrush", CmdCharcoalBrush, "id, radius", "", "1174, 1055", nullptr},
    {"SwirlBrush", CmdSwirlBrush, "id, angle", "", "1174", nullptr},
    {"PixelateBrush", CmdPixelateBrush, "id, size", "", "1174, 1055", nullptr},
    {"BrushToMonochrome", CmdBrushToMonochrome, "id[, dither = 1]", "", "1174", nullptr},
    {"ChangeBrushTransparency", CmdChangeBrushTransparency, "id, type", "", "1174, 1055", nullptr},
    {"CreateShadowBrush", CmdCreateShadowBrush, "id, source, colour[, size = 5[, sigma = size / 3]]", "automatic id when id is Nil", "1174, 1055", nullptr},
    {"CreateBorderBrush", CmdCreateBorderBrush, "id, source, colour[, size = 5[, sigma = size / 3]]", "automatic id when id is Nil", "1174, 1055", nullptr},
    {"WaterRippleBrush", CmdWaterRippleBrush, "id[, p1 = 32[, p2 = 1[, p3 = 0[, centre x = 0.5[, centre y = 0.5]]]]]", "", "1174", nullptr},
    {"OilPaintBrush", CmdOilPaintBrush, "id, radius", "", "1174, 1055", nullptr},
    {"BrushToRGBArray", CmdBrushToRGBArray, "id[, invert = 0]", "table of 0xAARRGGBB colours, row by row from 0", "1174, 1152", nullptr},
    {"RGBArrayToBrush", CmdRGBArrayToBrush, "id, table, width, height[, type = -1[, invert = 0]]", "automatic id when id is Nil", "1218, 1448", nullptr},
    {"PerspectiveDistortBrush", CmdPerspectiveDistortBrush, "id, x1, y1, x2, y2, x3, y3, x4, y4[, flag = 0]", "", "1174, 1055", nullptr},
    {"ArcDistortBrush", CmdArcDistortBrush, "id, up to 4 parameters[, flag = 0]", "", "1174, 1055", nullptr},
    {"PolarDistortBrush", CmdPolarDistortBrush, "id[, up to 6 parameters][, flag = 0]", "", "1174, 1055", nullptr},
    {"BarrelDistortBrush", CmdBarrelDistortBrush, "id, up to 10 parameters[, flag = 0]", "", "1174, 1055", nullptr},
    {"CreateGradientBrush", CmdCreateGradientBrush, "id, width, height, style, start colour, end colour[, angle = 0][, options]", "automatic id when id is Nil", "1055, 1218", "the gradient keys: centerx, centery, balance, border, colors"},
    {"CreateTexturedBrush", CmdCreateTexturedBrush, "id, texture brush, width, height[, x offset = 0, y offset = 0]", "automatic id when id is Nil", "1174, 1218", nullptr},
    {"ReadBrushPixel", CmdReadBrushPixel, "id, x, y", "colour[, alpha]; outside the brush 4294967295 (-1) and -1", "1174", nullptr},
    {"WriteBrushPixel", CmdWriteBrushPixel, "id, x, y, colour[, alpha = -1]", "none; nothing happens outside the brush", "1174", nullptr},
    {"QuantizeBrush", CmdQuantizeBrush, "id[, colours = 256[, dither = 1]]", "", "1174, 1055", nullptr},
    {"ReduceAlphaChannel", CmdReduceAlphaChannel, "id, level", "", "1174, 1055", nullptr},
    {"IsBrushEmpty", CmdIsBrushEmpty, "id", "True when every pixel is transparent", "1174", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The entries form separate groups that reuse the same small numbers: MASKVISIBLE and
// SELMODE_NORMAL are both 0, MASKINVISIBLE and SELMODE_COMBO both 1. A value therefore has a
// meaning only together with the command it is passed to. VANILLACOPY is -1, outside the 0 to 5 of
// the mask names, and differs from MASKVANILLACOPY, which is 2. Scripts see these numbers, so
// changing one changes what existing scripts pass. The row with a null name ends the list and has
// to stay last.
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

// Rows have the same layout as in the brush table: name, handler, argument text, a note, a string
// of numbers and the option keys, or null where a command has no keys. CreateRainbowBGPic is a
// second name for the handler of CreateGradientBGPic, so a change to that handler reaches both.
// EndSelect is listed here and not among the brush commands, although SelectBrush is there. The
// all-null row ends the table, and new commands go above it.
const vcCommandRow kBGPicCommands[] = {
    {"DisplayBGPic", CmdDisplayBGPic, "id[, options]", "", "1177", "x, y"},
    {"DisplayBGPicPart", CmdDisplayBGPicPart, "id, x, y, width, height[, destination x = x, destination y = y][, layers flag or options]", "", "1177", "display options"},
    {"ScaleBGPic", CmdScaleBGPic, "id, width, height[, smooth = 0]", "", "1177", nullptr},
    {"CreateGradientBGPic", CmdCreateGradientBGPic, "id, style, start colour, end colour[, width, height[, angle = 0]][, options]", "automatic id when id is Nil", "1055", "the gradient keys: centerx, centery, balance, border, colors"},
    {"CreateRainbowBGPic", CmdCreateGradientBGPic, "id, style, start colour, end colour[, width, height[, angle = 0]][, options]", "automatic id when id is Nil (the same as CreateGradientBGPic)", "1055", "centerx, centery, balance, border, colors"},
    {"CreateTexturedBGPic", CmdCreateTexturedBGPic, "id, brush id[, width, height, x offset = 0, y offset = 0]", "automatic id when id is Nil", "1174", nullptr},
    {"BrushToBGPic", CmdBrushToBGPic, "brush id, bgpic id", "automatic id when bgpic id is Nil", "1174", nullptr},
    {"BGPicToBrush", CmdBGPicToBrush, "bgpic id, brush id", "automatic id when brush id is Nil", "1177, 1392", nullptr},
    {"CreateBGPic", CmdCreateBGPic, "id, width, height[, colour = 0]", "automatic id when id is Nil", "", nullptr},
    {"FreeBGPic", CmdFreeBGPic, "id", "", "1177", nullptr},
    {"LoadBGPic", CmdLoadBGPic, "id, file[, transparent colour or options][, palette table]", "automatic id when id is Nil", "1045, 1358", "transparency, loader, adapter and the LoadBrush keys"},
    {"SelectBGPic", CmdSelectBGPic, "id[, mode = #SELMODE_LAYERS[, combo]]", "", "1078", nullptr},
    {"EndSelect", CmdEndSelect, "", "", "1055", nullptr},
    {"CopyBGPic", CmdCopyBGPic, "source id, destination id", "automatic id when destination is Nil", "1177", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// Sets the library up in one pass and returns the first error from the command table or the object
// list. Steps already done are not undone here when a later one fails: if the list cannot be
// registered, the commands, constants and layer lookup have been installed all the same. A caller
// that gets an error should therefore not assume that nothing has changed.
vcErrorCode OpenBrushLibrary(vcState* L) {
    // The argument texts in the table are plain strings with no tie to the handlers. They repeat
    // defaults that the code sets by itself, such as 256 colours and dither 1 for QuantizeBrush,
    // or a sigma of radius / 3 for BlurBrush. When a default or an argument count changes in a
    // handler, the matching row has to be edited by hand, or the listing describes a call that
    // behaves differently.
    if (vcErrorCode err = OpenCommandTable(L, "brush", kBrushCommands)) return err;
    // Done only once the command table is in, so a failed table leaves no constants behind. The
    // SELMODE names registered here also matter to the bgpic commands: the text for SelectBGPic
    // gives #SELMODE_LAYERS as its default mode, yet the bgpic library registers no constants of
    // its own.
    RegisterConstants(L, kBrushConstants, 0);
    // Installed from the brush library alone; opening the bgpic library does not do it.
    InstallLayerNameLookup();
    // Brushes freed while layers show them stay only for those layers.
    return RegisterObjectList(&GetBrushState()->brushList,
                              [](const vcObjectHeader* h) { return static_cast<const vcBrush*>(h)->deferredDelete != 0; });
}

// Follows the same order as OpenBrushLibrary without the two middle steps, since backgrounds bring
// neither constants nor a lookup of their own. Here too an error from the list registration comes
// after the commands have been installed.
vcErrorCode OpenBGPicLibrary(vcState* L) {
    // A failure here returns before the background list is registered, so the object list is never
    // announced without its commands.
    if (vcErrorCode err = OpenCommandTable(L, "bgpic", kBGPicCommands)) return err;
    // The predicate answers true for a background whose deletion was put off, which lets the
    // registry tell it from a live one. It casts the header straight to vcBGPic, so nothing but
    // vcBGPic objects may be linked into this list. The brush list follows the same rule with
    // vcBrush. The lambda captures nothing and reads the flag at the time of the call, so an
    // object's answer changes as soon as its deferredDelete is set, with no need to register it
    // again.
    return RegisterObjectList(&GetBGPicState()->bgpicList,
                              [](const vcObjectHeader* h) { return static_cast<const vcBGPic*>(h)->deferredDelete != 0; });
}
