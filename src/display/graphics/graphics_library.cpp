/*
 * Ties the graphics library to the runtime: it holds the command and constant tables, the
 * library's global state, and the code that opens and frees it. Opening creates the pseudo
 * display, resets the settings, then registers commands, constants, object lists and tag handlers.
 * The tag handlers let other code read and set the mask mode and alpha intensity by number. A
 * static initializer gives the scene a function that looks up the pseudo display on each call, so
 * it sees one created later and gets null after FreeGraphicsObjects.
 */
#include "display/graphics/graphics_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/memory.h"
#include "core/runtime/runtime_attrs.h"
#include "display/graphics/async_draw_commands.h"
#include "display/graphics/attributes.h"
#include "display/graphics/clip_regions.h"
#include "display/graphics/color_commands.h"
#include "display/graphics/draw_tags_default.h"
#include "display/graphics/picture_cache.h"
#include "display/graphics/pointers.h"
#include "display/graphics/refresh_commands.h"
#include "display/graphics/snapshot.h"
#include "display/present/present.h"
#include "media/codecs/picture_kinds.h"
#include "scene/async_draw.h"
#include "scene/display_options.h"
#include "scene/scene_services.h"
#include "surface/clip_region.h"
#include "surface/display.h"

namespace {

// The library's only state record. It holds the pseudo display, the mask mode, the alpha intensity
// and the heads of the clip region and pointer lists, so it must outlive every object in those
// lists; as a static it does.
vcGraphicsLibState graphicsLibState;

// Each row gives the script name, the function, its arguments, its results, the error numbers it
// may raise and the keys of its options table. The texts only describe: the functions check their
// own arguments, so a changed argument list has to be changed in both places. The row of nulls
// marks the end, so new commands go above it.
const vcCommandRow kGraphicsCommands[] = {
    {"RGB", CmdRGB, "r, g, b", "the colour $RRGGBB", "", nullptr},
    {"ARGB", CmdARGB, "alpha, colour", "the colour $AARRGGBB", "", nullptr},
    {"Red", CmdRed, "colour", "its red part (0 to 255)", "", nullptr},
    {"Green", CmdGreen, "colour", "its green part", "", nullptr},
    {"Blue", CmdBlue, "colour", "its blue part", "", nullptr},
    {"MixRGB", CmdMixRGB, "colour1, colour2, ratio (0 to 255 or a percentage)", "the mixed colour", "1055", nullptr},
    {"GetRealColor", CmdGetRealColor, "colour", "the colour as the display can show it", "", nullptr},
    {"GetRandomColor", CmdGetRandomColor, "", "one of 246 fixed colours, at random", "", nullptr},
    {"GetPen", CmdGetPen, "index", "the palette colour, or 4294967295 without a palette", "", nullptr},
    {"Intersection", CmdIntersection, "x1, y1, w1, h1, x2, y2, w2, h2", "x, y, width, height of the overlap (all 0 for none)", "", nullptr},
    {"SetFPSLimit", CmdSetFPSLimit, "fps (0: 60)", "", "", nullptr},
    {"GetFPSLimit", CmdGetFPSLimit, "", "fps", "", nullptr},
    {"DumpVideoTime", CmdDumpVideoTime, "", "-1", "", nullptr},
    {"IsPicture", CmdIsPicture, "file[, options]", "1 or 0, and a table {format, width, height, alpha, vector, transparency}", "", "loader, adapter"},
    {"CreatePointer", CmdCreatePointer, "id, #SPRITE, sprite[, frame, hot x, hot y]", "automatic id when id is Nil", "1094, 1219", nullptr},
    {"SetPointer", CmdSetPointer, "id", "", "1320", nullptr},
    {"MovePointer", CmdMovePointer, "x, y", "", "", nullptr},
    {"ShowPointer", CmdShowPointer, "", "", "", nullptr},
    {"HidePointer", CmdHidePointer, "", "", "", nullptr},
    {"FreePointer", CmdFreePointer, "id", "", "1320", nullptr},
    {"CreateClipRegion", CmdCreateClipRegion, "id, #BOX, x, y, width, height", "automatic id when id is Nil", "", nullptr},
    {"SetClipRegion", CmdSetClipRegion, "id or #NONE", "", "1215", nullptr},
    {"FreeClipRegion", CmdFreeClipRegion, "id", "", "1215", nullptr},
    {"SaveSnapshot", CmdSaveSnapshot, "file[, mode = #SNAPWINDOW[, format = #IMGFMT_BMP[, options]]]", "", "1052, 1055, 1347", "quality, colors, dither"},
    {"SetDrawTagsDefault", CmdSetDrawTagsDefault, "table", "", "", "display options"},
    {"BeginRefresh", CmdBeginRefresh, "[force]", "", "", nullptr},
    {"EndRefresh", CmdEndRefresh, "", "", "", nullptr},
    {"VWait", CmdVWait, "", "", "", nullptr},
    {"AsyncDrawFrame", CmdAsyncDrawFrame, "handle[, frame]", "1 when the draw has finished, else 0", "1326", nullptr},
    {"FinishAsyncDraw", CmdFinishAsyncDraw, "handle", "", "1326", nullptr},
    {"CancelAsyncDraw", CmdCancelAsyncDraw, "handle", "", "1326", nullptr},
    {"GetAttribute", CmdGetAttribute, "type, id, attribute[, parameter]", "the value of the attribute (#ATTR...)", "1080", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Script constants as name and number. Scripts pass these numbers back to commands, so they must
// match the values the C++ code compares with, such as the object types and the ATTR numbers that
// GetAttribute switches on. Row order carries no meaning: ATTRHOSTSCALE is 100 yet stands second
// among its group. Some names share a number on purpose of use, such as MASK and SHAPE with 28.
// Values run from -110001 to 4294967295, more than a 32-bit integer can hold. The IMGFMT rows are
// generated from VC_PICTURE_KINDS, so a kind added there appears here by itself.
const vcConstantEntry kGraphicsConstants[] = {
    {"BRUSH", nullptr, 3},
    {"TEXTOBJECT", nullptr, 8},
    {"DISPLAY", nullptr, 21},
    {"BGPIC", nullptr, 1},
    {"ANIM", nullptr, 4},
    {"BRUSHPART", nullptr, 12},
    {"BGPICPART", nullptr, 13},
    {"PRINT", nullptr, 11},
    {"TEXTOUT", nullptr, 9},
    {"LAYER", nullptr, 22},
    {"SPRITE", nullptr, 32},
    {"CLIPREGION", nullptr, 35},
    {"POINTER", nullptr, 36},
    {"ASYNCDRAW", nullptr, 37},
    {"DOUBLEBUFFER", nullptr, 38},
    {"MASK", nullptr, 28},
    {"ALPHACHANNEL", nullptr, 30},
    {"MEMORY", nullptr, 39},
    {"EVENTHANDLER", nullptr, 40},
    {"INTERVAL", nullptr, 41},
    {"TIMEOUT", nullptr, 42},
    {"FONT", nullptr, 43},
    {"FILE", nullptr, 44},
    {"DIRECTORY", nullptr, 45},
    {"VECTORPATH", nullptr, 49},
    {"VIDEO", nullptr, 50},
    {"MOVELIST", nullptr, 51},
    {"ANIMSTREAM", nullptr, 52},
    {"TIMER", nullptr, 53},
    {"CLIENT", nullptr, 54},
    {"SERVER", nullptr, 55},
    {"UDPOBJECT", nullptr, 56},
    {"MENU", nullptr, 57},
    {"ICON", nullptr, 59},
    {"SERIAL", nullptr, 60},
    {"SHAPE", nullptr, 28},
    {"CENTER", nullptr, -100000},
    {"LEFT", nullptr, -90000},
    {"RIGHT", nullptr, -80000},
    {"TOP", nullptr, -70000},
    {"BOTTOM", nullptr, -60000},
    {"LEFTOUT", nullptr, -50000},
    {"RIGHTOUT", nullptr, -40000},
    {"TOPOUT", nullptr, -30000},
    {"BOTTOMOUT", nullptr, -20000},
    {"KEEPASPRAT", nullptr, 100000},
    {"USELAYERPOSITION", nullptr, 100000},
    {"NATIVE", nullptr, -110000},
    {"JUSTIFIED", nullptr, -110001},
    {"NOTRANSPARENCY", nullptr, 4294967295},
    {"NOCOLOR", nullptr, 4294967295},
    {"NONE", nullptr, -1},
    {"SNAPWINDOW", nullptr, 0},
    {"SNAPDISPLAY", nullptr, 1},
    {"SNAPDESKTOP", nullptr, 2},
    {"STDPTR_SYSTEM", nullptr, 0},
    {"STDPTR_BUSY", nullptr, 1},
    {"STDPTR_CUSTOM", nullptr, 2},
    {"ADF_FX", nullptr, 0},
    {"ADF_MOVEOBJECT", nullptr, 1},
    {"ADF_ANIM", nullptr, 2},
#define VC_IMGFMT_ROW(name, number) {"IMGFMT_" #name, nullptr, number},
    VC_PICTURE_KINDS(VC_IMGFMT_ROW)
#undef VC_IMGFMT_ROW
    {"IMAGETYPE_RASTER", nullptr, 0},
    {"IMAGETYPE_VECTOR", nullptr, 1},
    {"LINEAR", nullptr, 2},
    {"RADIAL", nullptr, 3},
    {"CONICAL", nullptr, 4},
    {"NORMALSPEED", nullptr, -1},
    {"FASTSPEED", nullptr, -2},
    {"SLOWSPEED", nullptr, -3},
    {"DEFAULTSPEED", nullptr, -4},
    {"HIDEBRUSH", nullptr, 23},
    {"INSERTBRUSH", nullptr, 24},
    {"HIDELAYER", nullptr, 25},
    {"REMOVELAYER", nullptr, 26},
    {"UNDO", nullptr, 10},
    {"NEXTFRAME", nullptr, 29},
    {"NEXTFRAME2", nullptr, 34},
    {"BRUSH_VS_BOX", nullptr, 46},
    {"LAYER_VS_BOX", nullptr, 47},
    {"SPRITE_VS_BOX", nullptr, 48},
    {"SPRITE_VS_BRUSH", nullptr, 58},
    {"ANMFMT_GIF", nullptr, 0},
    {"ANMFMT_MJPEG", nullptr, 1},
    {"VIDDRV_OS", nullptr, 0},
    {"VIDDRV_VELLACORT", nullptr, 1},
    {"ATTRWIDTH", nullptr, 0},
    {"ATTRHOSTSCALE", nullptr, 100},
    {"ATTRHEIGHT", nullptr, 1},
    {"ATTRMAXWIDTH", nullptr, 2},
    {"ATTRMAXHEIGHT", nullptr, 3},
    {"ATTRBGPIC", nullptr, 4},
    {"ATTRTRANSPARENTCOLOR", nullptr, 5},
    {"ATTRLAYERS", nullptr, 6},
    {"ATTRXPOS", nullptr, 7},
    {"ATTRYPOS", nullptr, 8},
    {"ATTRTYPE", nullptr, 9},
    {"ATTRVISIBLE", nullptr, 10},
    {"ATTRNUMFRAMES", nullptr, 11},
    {"ATTRCURFRAME", nullptr, 12},
    {"ATTRLAYERID", nullptr, 13},
    {"ATTRDURATION", nullptr, 14},
    {"ATTRPITCH", nullptr, 15},
    {"ATTRHASMASK", nullptr, 16},
    {"ATTRHASALPHA", nullptr, 17},
    {"ATTRPOSITION", nullptr, 18},
    {"ATTRFORMAT", nullptr, 19},
    {"ATTRBITRATE", nullptr, 20},
    {"ATTRCURSORX", nullptr, 21},
    {"ATTRCURSORY", nullptr, 22},
    {"ATTRONSCREEN", nullptr, 23},
    {"ATTRBORDERLEFT", nullptr, 24},
    {"ATTRBORDERTOP", nullptr, 25},
    {"ATTRBORDERRIGHT", nullptr, 26},
    {"ATTRBORDERBOTTOM", nullptr, 27},
    {"ATTRHOSTWIDTH", nullptr, 28},
    {"ATTRHOSTHEIGHT", nullptr, 29},
    {"ATTRFONTASCENDER", nullptr, 30},
    {"ATTRFONTDESCENDER", nullptr, 31},
    {"ATTRFONTNAME", nullptr, 32},
    {"ATTRFONTSIZE", nullptr, 33},
    {"ATTRFONTSCALABLE", nullptr, 34},
    {"ATTRFONTAA", nullptr, 35},
    {"ATTRTEXT", nullptr, 36},
    {"ATTRFRAMEDELAY", nullptr, 37},
    {"ATTRPOINTER", nullptr, 38},
    {"ATTRCLIPREGION", nullptr, 39},
    {"ATTRSTATE", nullptr, 40},
    {"ATTRACTIVE", nullptr, 41},
    {"ATTRMODE", nullptr, 42},
    {"ATTRSCALEMODE", nullptr, 43},
    {"ATTRSCALEWIDTH", nullptr, 44},
    {"ATTRSCALEHEIGHT", nullptr, 45},
    {"ATTRBORDERLESS", nullptr, 46},
    {"ATTRFIXED", nullptr, 47},
    {"ATTRSIZEABLE", nullptr, 48},
    {"ATTRNOHIDE", nullptr, 49},
    {"ATTRNOMODESWITCH", nullptr, 50},
    {"ATTRTITLE", nullptr, 51},
    {"ATTRMARGINLEFT", nullptr, 52},
    {"ATTRMARGINRIGHT", nullptr, 53},
    {"ATTROUTPUTDEVICE", nullptr, 54},
    {"ATTRDOUBLEBUFFER", nullptr, 55},
    {"ATTRHOSTDEPTH", nullptr, 56},
    {"ATTRSIZE", nullptr, 57},
    {"ATTRFUNCTION", nullptr, 58},
    {"ATTRUSERDATA", nullptr, 59},
    {"ATTRCOUNT", nullptr, 60},
    {"ATTRNOCLOSE", nullptr, 61},
    {"ATTRGROUP", nullptr, 62},
    {"ATTRMASKMODE", nullptr, 63},
    {"ATTRALPHAINTENSITY", nullptr, 64},
    {"ATTRRAWXPOS", nullptr, 65},
    {"ATTRRAWYPOS", nullptr, 66},
    {"ATTRRAWWIDTH", nullptr, 67},
    {"ATTRRAWHEIGHT", nullptr, 68},
    {"ATTRLAYERSON", nullptr, 69},
    {"ATTRORIENTATION", nullptr, 70},
    {"ATTRKEYBOARD", nullptr, 71},
    {"ATTRCANSEEK", nullptr, 72},
    {"ATTRHARDWARE", nullptr, 73},
    {"ATTRZPOS", nullptr, 74},
    {"ATTRDRIVER", nullptr, 75},
    {"ATTRPUBSCREEN", nullptr, 76},
    {"ATTRDENSITY", nullptr, 77},
    {"ATTRXDPI", nullptr, 78},
    {"ATTRYDPI", nullptr, 79},
    {"ATTRNUMSUBSONGS", nullptr, 80},
    {"ATTRCURSUBSONG", nullptr, 81},
    {"ATTRID", nullptr, 82},
    {"ATTRPLAYING", nullptr, 83},
    {"ATTRPAUSED", nullptr, 84},
    {"ATTRDISPLAY", nullptr, 85},
    {"ATTRMONITOR", nullptr, 86},
    {"ATTRADAPTER", nullptr, 87},
    {"ATTRMENU", nullptr, 88},
    {"ATTRHOSTMONITORS", nullptr, 89},
    {"ATTRXSERVER", nullptr, 90},
    {"ATTRLOADER", nullptr, 91},
    {"ATTRMAXIMIZED", nullptr, 92},
    {"ATTRHOSTTITLEBARHEIGHT", nullptr, 93},
    {"ATTRHOSTTASKBAR", nullptr, 94},
    {"ATTRSPRITES", nullptr, 95},
    {"ATTRHOSTSCALEX", nullptr, 96},
    {"ATTRHOSTSCALEY", nullptr, 97},
    {"ATTRNUMENTRIES", nullptr, 98},
    {"ATTRSTANDARD", nullptr, 99},
    {nullptr, nullptr, 0},
};

}  // namespace

// Returns the same static record each time, so callers may keep the pointer. The fields inside can
// still change: pseudoDisplay is null before opening and after freeing, and should be read afresh.
vcGraphicsLibState* GetGraphicsLibState() { return &graphicsLibState; }

// Answers a tag query: 1 with the value stored, or 0 with value untouched when the tag is not one
// of the two handled here. The 0 lets the caller tell a foreign tag from a setting that happens to
// be 0.
int GetGraphicsTag(void*, uint32_t tag, uint32_t* value) {
    if (tag == GRAPHICSTAG_MASKMODE) *value = uint32_t(graphicsLibState.maskMode);
    else if (tag == GRAPHICSTAG_ALPHAINTENSITY) *value = uint32_t(graphicsLibState.alphaIntensity);
    else return 0;
    return 1;
}

// Counterpart of GetGraphicsTag with the same return rule. The value is stored as it comes,
// without a range check. Both handlers convert between signed and unsigned, so a negative setting
// survives a set followed by a get.
int SetGraphicsTag(void*, uint32_t tag, uint32_t value) {
    if (tag == GRAPHICSTAG_MASKMODE) graphicsLibState.maskMode = int32_t(value);
    else if (tag == GRAPHICSTAG_ALPHAINTENSITY) graphicsLibState.alphaIntensity = int32_t(value);
    else return 0;
    return 1;
}

// Stops at the first step that fails and returns its error. Steps already done are not undone
// here; in particular the pseudo display stays allocated until FreeGraphicsObjects. The settings
// are reset before the commands are registered, so no script command can run against old values.
vcErrorCode OpenGraphicsLibrary(vcState* L) {
    vcGraphicsLibState* s = &graphicsLibState;
    // Kept if it already exists, so opening again neither leaks the record nor invalidates
    // pointers to it. The settings below are reset in either case.
    if (!s->pseudoDisplay) {
        s->pseudoDisplay = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
        if (!s->pseudoDisplay) return ERR_MEM;
        // Marks the record as drawing to a brush, since it has no window of its own that output
        // could go to.
        s->pseudoDisplay->outputKind = OUTPUTKIND_BRUSH;
    }
    s->maskMode = 0;
    s->alphaIntensity = 128;
    // Undoes what SetDrawTagsDefault may have changed, so drawing commands start from the built-in
    // option defaults again.
    ResetDisplayOptionTemplates();
    // The limit lives in the present state, not in this library's record, but SetFPSLimit belongs
    // to this library, so its default is set here.
    GetPresentState()->fpsLimit = DEFAULT_FPS_LIMIT;
    if (vcErrorCode err = OpenCommandTable(L, "graphics", kGraphicsCommands)) return err;
    RegisterConstants(L, kGraphicsConstants, 0);
    // The callback tells the registry which entries are deferred: regions already freed by the
    // script that a layer still uses. They stay in the list but no longer have a name. The cast
    // holds because this list contains nothing but vcClipRegion records, whose header is their
    // base.
    if (vcErrorCode err = RegisterObjectList(&s->clipRegionList, [](const vcObjectHeader* h) {
            return static_cast<const vcClipRegion*>(h)->deferred != 0;
        }))
        return err;
    // The same arrangement for pointers, each with its own deferred mark.
    if (vcErrorCode err = RegisterObjectList(&s->pointerList, [](const vcObjectHeader* h) {
            return static_cast<const vcPointer*>(h)->deferred != 0;
        }))
        return err;
    // Registered without a callback, so no entry of this list is reported as deferred. The list
    // itself belongs to the async draw state.
    if (vcErrorCode err = RegisterObjectList(&GetAsyncDrawState()->asyncDrawList)) return err;
    // The handlers come last, when the settings they expose already hold their defaults.
    if (vcErrorCode err = AddTagGetHandler(GetGraphicsTag)) return err;
    return AddTagSetHandler(SetGraphicsTag);
}

// Shutdown counterpart of OpenGraphicsLibrary. It frees the objects and buffers but does not take
// back the registered commands, constants, lists or tag handlers.
void FreeGraphicsObjects(vcState* L) {
    vcGraphicsLibState* s = &graphicsLibState;
    FreePictureCache();
    // Takes every region, deferred ones included, so no layer may draw through a region after this
    // call.
    FreeAllClipRegions(L);
    FreeAllPointers(L);
    // The buffer is made on demand by shaped regions, so it goes after them.
    FreeShapeMergeBuffer();
    FreeHostMem(s->pseudoDisplay);
    // Cleared so that the scene's lookup returns null instead of a freed record, and so that a
    // later OpenGraphicsLibrary allocates a new one.
    s->pseudoDisplay = nullptr;
}

namespace {
// The scene asks whether SafeBlt has a display to draw for.
[[maybe_unused]] const bool kSceneServices =
    (GetSceneServices()->pseudoDisplay = [] { return GetGraphicsLibState()->pseudoDisplay; }, true);
}  // namespace
