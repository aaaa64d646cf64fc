/*
 * Reads the arguments of the script drawing commands and hands the shapes to the core functions,
 * while setting a point, reading a pixel and clearing work here on the buffers of the current
 * display. A shape command turns its arguments into integers, has the option argument parsed into
 * a transform and layer options, and then chooses between a vector path and the core functions
 * with the current draw style. The display and target picture are shared state, and the display's
 * output kind decides which picture, mask or alpha channel is touched. Setting a point and
 * clearing must call PrepareOutputForDrawing before they write.
 */
#include "brush/draw/shape_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "brush/draw/draw_style.h"
#include "brush/draw/shape_cores.h"
#include "brush/draw/shape_geometry.h"
#include "brush/sprite/screen_sprites.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "display/display_routing.h"
#include "display/graphics/graphics_library.h"
#include "display/present/present.h"
#include "display/present/refresh.h"
#include "media/video/video_display.h"
#include "scene/async_draw.h"
#include "scene/bgpic.h"
#include "scene/display_options.h"
#include "scene/double_buffer.h"
#include "scene/layer_list.h"
#include "scene/layer_redraw.h"
#include "scene/output_selection.h"
#include "scene/screen_entry.h"
#include "scene/special_coords.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/bitmap_draw.h"
#include "surface/clip_region.h"
#include "surface/color_convert.h"
#include "surface/display.h"
#include "text/vector/path_shapes.h"
#include "text/vector/vector_settings.h"

namespace {

// Saturates instead of wrapping, so a script number beyond the 32-bit range becomes the nearest
// limit and the size checks that follow still see a huge value.
int32_t IntArg(vcState* L, int index) { return ToInt32Saturated(CheckNumber(L, index)); }
// The default applies only when the stack is too short to hold the argument. The top byte of a
// colour is its transparency, with 0 for opaque, so a default of 0 means opaque black.
uint32_t ColorArg(vcState* L, int index, uint32_t def) {
    return GetStackTop(L) >= index ? ToUInt32Saturated(CheckNumber(L, index)) : def;
}
// The side 2r + 1 of a radius's box as an options table sees it.
int32_t BoxSide(int32_t radius) { return int32_t(std::min<int64_t>(2 * int64_t(radius) + 1, INT32_MAX)); }
// The stack height is tested first, so the type is asked only of a slot that was really passed.
bool IsTableArg(vcState* L, int index) { return GetStackTop(L) >= index && GetValueType(L, index) == VMT_TABLE; }
// ForcePathUse: the shapes below are drawn as vector paths.
bool AsPath() { return GetVectorState()->forcePathUse != 0; }

// The display options at index, or the defaults when the argument there
// is no table.
vcErrorCode ShapeOptions(vcState* L, int index, int32_t w, int32_t h, vcDisplayTransform* t, vcLayerOptions* o,
                         uint32_t flags) {
    // The 1 turns off the plain-number angle at this index: Box, Arc and Line read a number there
    // as corner level, direction or thickness, and take the angle from the argument after it.
    return ParseShapeOptions(L, index, w, h, t, o, 1, flags);
}

// The point inside the clip rectangle of the target, and on a set bit of a
// shaped region.
bool PointInClip(const vcBGPic* target, int32_t x, int32_t y, int32_t width, int32_t height) {
    const vcClipRegion* r = target->clipRegion;
    // Without a region the whole picture is the clip rectangle, with its corner at 0, 0.
    const int32_t cx = r ? r->x : 0, cy = r ? r->y : 0;
    const int32_t cw = r ? r->width : width, ch = r ? r->height : height;
    // The right and bottom edges are exclusive: a region at 10 with width 5 takes x from 10 to 14.
    // The sums are made in 64 bits so that corner plus size cannot wrap.
    if (x < cx || y < cy || int64_t(x) >= int64_t(cx) + cw || int64_t(y) >= int64_t(cy) + ch) return false;
    // The shape is addressed from the region's own corner, so x = 12 in a region at 10 reads
    // column 2. The range test above has to come first to keep that offset inside the region.
    return !r || !r->shape || ReadMaskOrPixel(r->shape, x - cx, y - cy, 1);
}

}  // namespace

int CmdBox(vcState* L) {
    CheckArgCount(L, 4, 7, 0, 0);
    const int32_t w = IntArg(L, 3), h = IntArg(L, 4);
    const uint32_t color = ColorArg(L, 5, 0);
    int32_t corners[4] = {0, 0, 0, 0};
    vcDisplayTransform t;
    vcLayerOptions o;
    if (vcErrorCode err = ShapeOptions(L, 6, w, h, &t, &o, 0)) return err;
    if (IsTableArg(L, 6)) {
        // A table names its corners one by one. A plain number instead rounds the four corners
        // alike and leaves argument 7 for the angle.
        ReadCornerOptions(L, 6, corners);
    } else if (GetStackTop(L) >= 6) {
        const int32_t level = IntArg(L, 6);
        for (int32_t& c : corners) c = level;
        if (vcErrorCode err = LegacyRotation(L, 7, w, h, &t)) return err;
    }
    const int32_t x = IntArg(L, 1), y = IntArg(L, 2);
    if (AsPath()) {
        // The path route bypasses DrawBoxShape, so the size check and the corner clamping it would
        // do are repeated here.
        if (w < 1 || h < 1) return ERR_WRONGUSAGE;
        ClampCornerPercents(corners);
        return DrawShapeAsPath(L, SHAPE_BOX, x, y, color, 6, w, h, 0, 0, 0, corners);
    }
    // The empty layer reference and the flags of 0 mean a new shape rather than an update of an
    // existing layer.
    return DrawBoxShape(L, {}, GetDrawStyle(), x, y, w, h, color, corners, &t, &o, 0);
}

int CmdCircle(vcState* L) {
    CheckArgCount(L, 3, 5, 0, 0);
    const int32_t x = IntArg(L, 1), y = IntArg(L, 2), r = IntArg(L, 3);
    const uint32_t color = ColorArg(L, 4, 0);
    // The radius has not been checked yet. BoxSide saturates, so a huge radius still gives the
    // option parser a usable side, and a radius below 1 is refused later, on either drawing route.
    const int32_t side = BoxSide(r);
    vcDisplayTransform t;
    vcLayerOptions o;
    if (vcErrorCode err = ParseShapeOptions(L, 5, side, side, &t, &o, 0, DISPOPT_NOROTATE)) return err;
    if (AsPath()) return r < 1 ? ERR_WRONGUSAGE : DrawShapeAsPath(L, SHAPE_CIRCLE, x, y, color, 5, r, r, 0, 0, 0, nullptr);
    return DrawEllipseShape(L, {}, GetDrawStyle(), SHAPE_CIRCLE, x, y, r, r, color, &t, &o, 0);
}

int CmdEllipse(vcState* L) {
    CheckArgCount(L, 4, 6, 0, 0);
    const int32_t x = IntArg(L, 1), y = IntArg(L, 2), rx = IntArg(L, 3), ry = IntArg(L, 4);
    const uint32_t color = ColorArg(L, 5, 0);
    vcDisplayTransform t;
    vcLayerOptions o;
    // The options are measured against the box of the ellipse, not its radii: radii 10 and 5 give
    // 21 by 11. The 0 for noLegacyAngle lets a plain number as argument 6 be taken as the angle.
    if (vcErrorCode err = ParseShapeOptions(L, 6, BoxSide(rx), BoxSide(ry), &t, &o, 0, 0))
        return err;
    if (AsPath())
        return rx < 1 || ry < 1 ? ERR_WRONGUSAGE
                                : DrawShapeAsPath(L, SHAPE_ELLIPSE, x, y, color, 6, rx, ry, 0, 0, 0, nullptr);
    return DrawEllipseShape(L, {}, GetDrawStyle(), SHAPE_ELLIPSE, x, y, rx, ry, color, &t, &o, 0);
}

int CmdArc(vcState* L) {
    CheckArgCount(L, 6, 9, 0, 0);
    const int32_t x = IntArg(L, 1), y = IntArg(L, 2), rx = IntArg(L, 3), ry = IntArg(L, 4);
    const int32_t start = IntArg(L, 5), end = IntArg(L, 6);
    const uint32_t color = ColorArg(L, 7, 0);
    const int32_t w = BoxSide(rx), h = BoxSide(ry);
    vcDisplayTransform t;
    vcLayerOptions o;
    if (vcErrorCode err = ShapeOptions(L, 8, w, h, &t, &o, 0)) return err;
    // Clockwise holds when argument 8 is absent. Otherwise that argument is either an options
    // table with a "clockwise" field or the direction itself, with the angle in argument 9.
    int32_t clockwise = 1;
    if (IsTableArg(L, 8)) {
        GetTableFieldInt(L, 8, "clockwise", &clockwise, nullptr);
    } else if (GetStackTop(L) >= 8) {
        clockwise = IntArg(L, 8);
        if (vcErrorCode err = LegacyRotation(L, 9, w, h, &t)) return err;
    }
    if (AsPath()) {
        // Same tests in the same order as in DrawArcShape: a negative angle is an error even when
        // both angles are equal, while equal valid angles draw nothing and succeed.
        if (rx < 1 || ry < 1 || start < 0 || end < 0) return ERR_WRONGUSAGE;
        if (start == end) return 0;
        return DrawShapeAsPath(L, SHAPE_ARC, x, y, color, 8, rx, ry, start, end, clockwise, nullptr);
    }
    return DrawArcShape(L, {}, GetDrawStyle(), x, y, rx, ry, start, end, color, clockwise, &t, &o, 0);
}

int CmdPolygon(vcState* L) {
    CheckArgCount(L, 4, 6, 0, 0);
    const int32_t x = IntArg(L, 1), y = IntArg(L, 2);
    const int32_t count = IntArg(L, 4);
    // At most 999 points, because ReadPolygonVertices may add a closing point and its buffer holds
    // 1000. A count of 0 must not get through either, as that function would take it to mean
    // reading up to the first nil.
    if (count < 2 || count > 999) return ERR_WRONGUSAGE;
    CheckTable(L, 3);
    const uint32_t color = ColorArg(L, 5, 0);
    int32_t n = 0, w = 0, h = 0, minX = 0, minY = 0;
    double* vertices = nullptr;
    // On failure the reader has already freed its buffer, so a plain return is right here. From
    // the next line on this function owns the buffer.
    if (vcErrorCode err = ReadPolygonVertices(L, 3, count, &n, &vertices, &w, &h, &minX, &minY)) return err;
    vcDisplayTransform t;
    vcLayerOptions o;
    // The error is kept instead of returned so that the code still reaches the release of the
    // vertices at the end.
    vcErrorCode err = ParseShapeOptions(L, 6, w, h, &t, &o, 0, 0);
    if (!err && AsPath())
        err = DrawShapeAsPath(L, SHAPE_POLYGON, int32_t(int64_t(x) + minX), int32_t(int64_t(y) + minY), color, 6, n,
                              0, 0, 0, 0, vertices);
    else if (!err)
        err = DrawPolygonShape(L, {}, GetDrawStyle(), int32_t(int64_t(x) + minX), int32_t(int64_t(y) + minY), w, h,
                               vertices, n, color, &t, &o, 0);
    // Freed after success and failure alike, so the drawing calls above may use the pointer only
    // until they return.
    FreeHostMem(vertices);
    return err;
}

int CmdLine(vcState* L) {
    CheckArgCount(L, 4, 7, 0, 0);
    const int32_t x1 = IntArg(L, 1), y1 = IntArg(L, 2), x2 = IntArg(L, 3), y2 = IntArg(L, 4);
    const uint32_t color = ColorArg(L, 5, 0);
    vcDisplayTransform t;
    vcLayerOptions o;
    if (vcErrorCode err = ShapeOptions(L, 6, 0, 0, &t, &o, DISPOPT_NOSIZE)) return err;
    int32_t thickness = 1;
    if (IsTableArg(L, 6)) {
        GetTableFieldInt(L, 6, "thickness", &thickness, nullptr);
    } else if (GetStackTop(L) >= 6) {
        // A plain number is the thickness, and argument 7 may then hold the angle, which needs the
        // box of the line: ends at 10 and 4 give a width of 7.
        thickness = IntArg(L, 6);
        // The ends may lie at both ends of the range.
        const int32_t w = ToInt32Saturated(std::fabs(double(x2) - x1) + 1);
        const int32_t h = ToInt32Saturated(std::fabs(double(y2) - y1) + 1);
        if (vcErrorCode err = LegacyRotation(L, 7, w, h, &t)) return err;
    }
    // The smaller coordinates go along as the position of the line, next to the unchanged end
    // points. ForcePathUse is not consulted for lines.
    return DrawLineShape(L, {}, GetDrawStyle(), std::min(x1, x2), std::min(y1, y2), x1, y1, x2, y2, color, thickness,
                         &t, &o, 0);
}

int CmdPlot(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (display && display->layersOn) return ERR_LAYERSUPPORT2;
    if (vcErrorCode err = PrepareOutputForDrawing(L)) return err;
    const int32_t x = ResolveSpecialX(IntArg(L, 1), 1, 0, 0), y = ResolveSpecialY(IntArg(L, 2), 1, 0, 0);
    const uint32_t color = ColorArg(L, 3, 0);
    // A point outside the clip region counts as success and draws nothing, unlike in CmdReadPixel,
    // where it is an error.
    if (!display || !target || !PointInClip(target, x, y, target->width, target->height)) return 0;
    const int32_t colorAlpha = int32_t(color >> 24);
    const uint32_t rgb = color & 0xFFFFFF;
    if (display->outputKind != OUTPUTKIND_DISPLAY) {
        vcBitMap* bitmap = display->outputBitMap;
        if (bitmap) {
            uint32_t c = rgb;
            // Transparency is blended into the pixel only when there is no alpha channel to hold
            // it. With one, the plain colour is stored and the channel takes 255 minus the top
            // byte, so 0x80FF0000 stores 127.
            if (colorAlpha && !display->outputAlpha)
                c = MixColors(ReadMaskOrPixel(bitmap, x, y, 0), rgb, 255 - colorAlpha);
            WritePixelBitMap(bitmap, x, y, c, 0);
        }
        uint32_t mode = 0, intensity = 0;
        GetGraphicsTag(nullptr, GRAPHICSTAG_MASKMODE, &mode);
        GetGraphicsTag(nullptr, GRAPHICSTAG_ALPHAINTENSITY, &intensity);
        if (display->outputMask) WritePixelBitMap(display->outputMask, x, y, bitmap ? uint32_t(MASKVANILLACOPY) : mode, 1);
        if (display->outputAlpha) {
            int32_t value = 255 - colorAlpha;
            // With no picture selected only the channel itself is being drawn, so the alpha
            // intensity setting replaces the colour's value unless it is set to vanilla copy.
            if (!bitmap && int32_t(intensity) != ALPHAINTENSITY_VANILLACOPY) value = int32_t(intensity);
            FillAlphaRect(display->outputAlpha, x, y, 1, 1, uint32_t(value));
        }
        AddDoubleBufferRect(display, x, y, 1, 1);
        return 0;
    }
    vcBitMap* picture = display->backgroundBuffer;
    if (!picture) return 0;
    uint32_t c = rgb;
    if (colorAlpha) c = MixColors(ReadMaskOrPixel(picture, x, y, 0), rgb, 255 - colorAlpha);
    const bool scaled = display->autoScale && display->scaleWidth && display->scaleHeight;
    // The background buffer is written before anything is shown, so the point is kept even when
    // the steps below leave the screen untouched.
    WritePixelBitMap(picture, x, y, c, 0);
    // Under a sprite the point joins the background only: an opaque sprite
    // pixel keeps hiding it, a translucent one is composed over it again.
    if (const int cover = SpriteCoverAt(target, x, y)) {
        if (cover == 1) RedrawDisplayRect(L, x, y, 1, 1, 0);
        return 0;
    }
    if (scaled) {
        // A scaled display has no single pixel that matches the point, so it goes into the
        // composition buffer, which is then presented as a whole at the scaled size.
        if (display->compositionBuffer) {
            WritePixelBitMap(display->compositionBuffer, x, y, c, 0);
            PresentBitMap(display->compositionBuffer, 0, 0, display, 0, 0, target->width, target->height,
                          PRESENT_SCALE);
        }
    } else if (!display->refreshInProgress && !IsPointOnPlayingVideo(display, x, y)) {
        // Reached only when no refresh is running and no video is playing over the point;
        // otherwise just the background buffer has changed.
        WriteDisplayPixel(display, x, y, c);
    }
    return 0;
}

int CmdReadPixel(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    const int32_t x = ResolveSpecialX(IntArg(L, 1), 1, 0, 0), y = ResolveSpecialY(IntArg(L, 2), 1, 0, 0);
    if (!display || !target) return ERR_PIXELRANGE;
    // Layer scaling shows the picture fitted to the window; the script
    // reads the picture itself, at its own size (layers take what is drawn).
    if (display->outputKind == OUTPUTKIND_DISPLAY && target == display->bgpic && display->layerScale &&
        display->scaleWidth && display->scaleHeight) {
        if (!PointInClip(target, x, y, PictureWidthOf(target), PictureHeightOf(target))) return ERR_PIXELRANGE;
        PushNumber(L, target->scaledBitMap ? ReadMaskOrPixel(target->scaledBitMap, x, y, 0) : 0);
        return 1;
    }
    if (!PointInClip(target, x, y, target->width, target->height)) return ERR_PIXELRANGE;
    uint32_t value = 0;
    // The output kind selects the plane that is read. A missing plane gives a fixed value instead
    // of an error: 0 for colour, 1 for the mask and 255 for alpha. Only the brush kind insists on
    // a picture, and brushes holding video are refused for its colour, mask and alpha.
    switch (display->outputKind) {
    case OUTPUTKIND_BGPIC:
        if (target->scaledBitMap) value = ReadMaskOrPixel(target->scaledBitMap, x, y, 0);
        break;
    case OUTPUTKIND_BRUSH:
        if (!display->outputBitMap || display->outputBitMap->video) return ERR_WRONGUSAGE;
        value = ReadMaskOrPixel(display->outputBitMap, x, y, 0);
        break;
    case OUTPUTKIND_DISPLAY:
        if (display->backgroundBuffer) value = ReadMaskOrPixel(display->backgroundBuffer, x, y, 0);
        break;
    case OUTPUTKIND_MASK:
        if (display->outputBitMap && display->outputBitMap->video) return ERR_WRONGUSAGE;
        value = display->outputMask ? ReadMaskOrPixel(display->outputMask, x, y, 1) : 1;
        break;
    case OUTPUTKIND_ALPHA: {
        if (display->outputBitMap && display->outputBitMap->video) return ERR_WRONGUSAGE;
        value = 255;
        if (display->outputAlpha)
            WithBitMapLock(display->outputAlpha, LOCKBITMAP_READ, [&](const vcBitMapLock& lock) {
                // The selection may be smaller than the picture checked.
                if (x < lock.width && y < lock.height)
                    value = static_cast<const uint8_t*>(lock.pixels)[int64_t(y) * lock.rowLength + x];
            });
        break;
    }
    default: break;
    }
    PushNumber(L, value);
    return 1;
}

int CmdCls(vcState* L) {
    CheckArgCount(L, 0, 1, 0, 0);
    const uint32_t color = ColorArg(L, 1, 0) & 0xFFFFFF;
    vcDisplay* display = GetDisplayListState()->currentDisplay;
    vcBGPic* target = GetBGPicState()->currentTarget;
    if (!display || !target) return 0;
    if (vcErrorCode err = PrepareOutputForDrawing(L)) return err;
    const uint32_t kind = display->outputKind;
    // Three cases: the display, or a background picture with layers on, is cleared as a scene
    // further down; a background picture without layers is left alone; the other kinds have their
    // selected planes filled here.
    if (kind != OUTPUTKIND_DISPLAY && !(kind == OUTPUTKIND_BGPIC && display->layersOn)) {
        if (kind == OUTPUTKIND_BGPIC) return 0;
        vcBitMap* bitmap = display->outputBitMap;
        if (bitmap) RectFillBitMap(bitmap, 0, 0, target->width, target->height, color);
        uint32_t mode = 0, intensity = 0;
        GetGraphicsTag(nullptr, GRAPHICSTAG_MASKMODE, &mode);
        GetGraphicsTag(nullptr, GRAPHICSTAG_ALPHAINTENSITY, &intensity);
        if (display->outputAlpha) {
            uint32_t value = 255;
            if (!bitmap && int32_t(intensity) != ALPHAINTENSITY_VANILLACOPY) value = intensity;
            FillAlphaRect(display->outputAlpha, 0, 0, target->width, target->height, value);
        }
        if (display->outputMask)
            FillMaskRect(display->outputMask, 0, 0, target->width, target->height,
                         bitmap ? MASKVANILLACOPY : int32_t(mode));
        AddDoubleBufferRect(display, 0, 0, target->width, target->height);
        return 0;
    }
    if (display->layersOn) {
        // The whole list is checked before a layer is freed, so a refused command leaves the scene
        // complete.
        for (vcLayer* l = target->layers.head; l; l = l->next)
            if (IsLayerUsedByAsyncDraw(l)) return ERR_REMADLAYER;
        // The areas of the visible layers must be queued before the layers are freed, since they
        // are worked out from the layers themselves.
        if (kind == OUTPUTKIND_BGPIC)
            for (vcLayer* l = target->layers.head; l; l = l->next) {
                if (l->hidden) continue;
                int32_t ax, ay, aw, ah;
                GetLayerArea(L, l, l->displayPlacement, &ax, &ay, &aw, &ah);
                AddPendingRect(display, ax, ay, aw, ah);
            }
        FreeDisplayLayers(L, target, 1, 1);
    } else {
        // Sprites and videos standing on the picture go with it.
        vcScreenEntry* entries = target->screenEntries;
        FreeScreenEntries(target);
        (void)entries;
        // The background picture is copied back over whatever was drawn, so the colour argument
        // has no effect on this route.
        if (target->bitmap && display->backgroundBuffer)
            BltColorBitMap(target->bitmap, 0, 0, display->backgroundBuffer, 0, 0, target->width, target->height);
        // The composition buffer needs the same copy, because CmdPlot presents the scaled display
        // from it and old drawing would show up again.
        if (display->autoScale && display->scaleWidth && display->scaleHeight && target->bitmap &&
            display->compositionBuffer)
            BltColorBitMap(target->bitmap, 0, 0, display->compositionBuffer, 0, 0, target->width, target->height);
    }
    if (kind == OUTPUTKIND_DISPLAY) return RefreshDisplay(L, display, 0);
    return 0;
}
