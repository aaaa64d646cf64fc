/*
 * Turns a script's list of vector paths into parts with their own path data and style, and renders
 * those parts into one picture whenever the image source is asked for a frame. A composition
 * without a wanted size also lays the brush out: it stores placed sizes, final positions and the
 * total size in the parts. A composition with a wanted size only reads that layout, so one without
 * must have come before it. Bitmaps held by the parts live just for the length of one composition.
 */
#include "brush/vector_brush.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "brush/draw/draw_style.h"
#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/value.h"
#include "media/codecs/image_source.h"
#include "scene/special_coords.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/bitmap_blit.h"
#include "surface/plane_blit.h"
#include "text/vector/transform_points.h"
#include "text/vector/vector_paths.h"
#include "text/vector/vector_settings.h"

namespace {

// The symbolic positions and their offsets.
bool IsSpecialCoord(int32_t v) { return v >= SPECIAL_CENTER - 4999 && v <= SPECIAL_BOTTOMOUT + 4999; }

// Clearing both pointers lets this run again on the same part, as happens when an error path
// sweeps parts that were already released or not yet rendered.
void FreeRendering(vcVectorBrushPart* part) {
    if (part->bitmap) FreeColorBitMap(part->bitmap);
    if (part->alpha) FreeAlphaChannel(part->alpha);
    part->bitmap = part->alpha = nullptr;
}

void FreeRenderings(vcVectorBrushPart* parts) {
    for (vcVectorBrushPart* p = parts; p; p = p->next) FreeRendering(p);
}

// A transparent colour thins the coverage by its alpha byte.
void ThinCoverage(vcBitMap* alpha, int32_t width, int32_t height, uint32_t transparency) {
    auto* plane = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
    const int64_t row = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
    if (!plane) return;
    // The alpha byte counts transparency, not opacity: 0x80 keeps 127 of 255, so a coverage of 200
    // becomes 200 * 127 / 255 = 99, rounded down; 0xFF leaves nothing.
    const uint32_t keep = 255 - transparency;
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) plane[y * row + x] = uint8_t(plane[y * row + x] * keep / 255);
}

// Where the part's rectangle lands under the matrix: the smallest of its
// transformed corners, rounded to nearest.
void PlacePart(const vcVectorBrushPart* p, const double m[4], int32_t* x, int32_t* y) {
    // The far corners are the last pixels, hence the - 1. With the matrix 0, 1, -1, 0 a part of 10
    // x 4 at 0, 0 has corners up to 9, 3; they map to x' = -y and y' = x, so the part lands at -3,
    // 0.
    const double xs[2] = {double(p->x), double(p->x) + p->placedWidth - 1};
    const double ys[2] = {double(p->y), double(p->y) + p->placedHeight - 1};
    double minX = 1e300, minY = 1e300;
    for (double cx : xs)
        for (double cy : ys) {
            minX = std::min(minX, m[0] * cx + m[2] * cy);
            minY = std::min(minY, m[1] * cx + m[3] * cy);
        }
    *x = ToInt32Saturated(std::lround(minX));
    *y = ToInt32Saturated(std::lround(minY));
}

// The frame function of a vector brush's image source.
vcErrorCode DrawVectorBrushFrame(vcState* L, vcImageSource* source, const vcImageFrameRequest* request,
                                 vcImageFrameResult* result) {
    auto* parts = static_cast<vcVectorBrushPart*>(source->image);
    int32_t width = request->width, height = request->height;
    vcBitMap *bitmap = nullptr, *alpha = nullptr;
    if (vcErrorCode err = ComposeVectorBrushParts(L, parts, request->matrix, &bitmap, &alpha, &width, &height))
        return err;
    result->width = width;
    result->height = height;
    result->rowLength = width;
    if (!request->wantPixels) {
        result->bitmap = bitmap;
        result->alpha = alpha;
        return 0;
    }
    // Pixels stay the source's until the next frame or its release.
    uint32_t* pixels = ReadBitMapARGB(bitmap, 0, 0, width, height, nullptr, alpha, NOTRANSPARENCY, 0, 0);
    // Both bitmaps go before the check, so a failed read leaks neither. The source's earlier
    // pixels are replaced only once new ones exist.
    FreeColorBitMap(bitmap);
    FreeAlphaChannel(alpha);
    if (!pixels) return ERR_MEM;
    FreeHostMem(source->convertedPixels);
    source->convertedPixels = pixels;
    result->pixels = pixels;
    return 0;
}

void FreePartsHandle(void* parts) { FreeVectorBrushParts(static_cast<vcVectorBrushPart*>(parts)); }

// The parts read so far; freed unless handed on (a raised table error
// unwinds through here too).
struct PartList {
    // tail points at head or at the last part's next, so the list must not be copied, and nothing
    // may be appended after Release.
    vcVectorBrushPart* head = nullptr;
    vcVectorBrushPart** tail = &head;
    ~PartList() { FreeVectorBrushParts(head); }
    vcVectorBrushPart* Release() {
        vcVectorBrushPart* p = head;
        head = nullptr;
        return p;
    }
};

vcErrorCode NewPart(vcState* L, const vcVectorPath* path, int32_t x, int32_t y, uint32_t colour,
                    vcVectorBrushPart** out) {
    // Fields not set below, such as next, bitmap and alpha, are later read as null when unused, so
    // the block has to come zeroed.
    auto* part = static_cast<vcVectorBrushPart*>(AllocHostMem(sizeof(vcVectorBrushPart), 1));
    if (!part) return ERR_MEM;
    part->state = L;
    part->x = x;
    part->y = y;
    part->colour = colour;
    part->engine = GetVectorState()->currentVectorEngine;
    *out = part;
    // A path without items still makes a part, with null data and size 0. Otherwise two 24-byte
    // items give a write offset of 48 and a copy of 52 bytes, the last four being the end marker.
    if (path->items) {
        // The items and their end marker.
        const size_t size = path->writeOffset + 4;
        part->pathData = static_cast<uint8_t*>(AllocHostMem(size, 0));
        if (!part->pathData) return ERR_MEM;
        std::memcpy(part->pathData, path->items, size);
        part->pathSize = uint32_t(size);
    }
    // A path without a style of its own takes a copy of the current one now, so later changes to
    // the current style do not reach the brush.
    part->style = path->style ? ClonePathStyle(path->style) : CloneCurrentPathStyle();
    return part->style ? 0 : ERR_MEM;
}

}  // namespace

void FreeVectorBrushParts(vcVectorBrushPart* parts) {
    while (parts) {
        // The link is read first because the part holding it is freed below.
        vcVectorBrushPart* next = parts->next;
        FreeRendering(parts);
        FreeHostMem(parts->pathData);
        if (parts->style) FreePathStyle(parts->style);
        FreeHostMem(parts);
        parts = next;
    }
}

vcErrorCode ReadVectorBrushParts(vcState* L, int t, vcVectorBrushPart** out) {
    CheckTable(L, t);
    PartList list;
    for (int i = 0;; ++i) {
        GetTableIndexRaw(L, t, i);
        const int type = GetValueType(L, -1);
        if (type == VMT_NIL || type == VMT_NONE) {
            SetStackTop(L, -2);
            break;
        }
        if (type != VMT_TABLE) {
            SetStackTop(L, -2);
            return ERR_TABEXPECTED3;
        }
        // The entry's absolute index stays right while the field readers use the stack; the entry
        // is popped only after the last field is read.
        const int entry = GetStackTop(L);
        int32_t x = 0, y = 0;
        uint32_t colour = 0;
        vcObjectId id{};
        int hasId = 0;
        GetTableFieldInt(L, entry, "x", &x, nullptr);
        GetTableFieldInt(L, entry, "y", &y, nullptr);
        GetTableFieldUInt(L, entry, "color", &colour, nullptr);
        GetTableFieldObjectId(L, entry, "id", &id, &hasId);
        SetStackTop(L, -2);
        if (!hasId) {
            SetErrorString("id");
            return ERR_MISSINGFIELD;
        }
        vcVectorPath* path = nullptr;
        if (vcErrorCode err = FindVectorPathById(id, &path)) return err;
        vcVectorBrushPart* part = nullptr;
        const vcErrorCode err = NewPart(L, path, x, y, colour, &part);
        // NewPart hands out the part even when a later allocation fails. Linking it before looking
        // at the error lets the list free the half-built part.
        if (part) {
            *list.tail = part;
            list.tail = &part->next;
        }
        if (err) return err;
    }
    // Reading starts at index 0, so a list whose first entry sits at 1 counts as empty.
    if (!list.head) return ERR_EMPTYTABLE;
    *out = list.Release();
    return 0;
}

vcErrorCode ComposeVectorBrushParts(vcState* L, vcVectorBrushPart* parts, const double matrix[4],
                                    vcBitMap** bitmap, vcBitMap** alpha, int32_t* width, int32_t* height) {
    if (!parts) return ERR_WRONGUSAGE;
    // Both sides must be nonzero; with one of them 0 the size is worked out and the other is
    // ignored.
    const bool requested = *width != 0 && *height != 0;
    int32_t totalW = 0, totalH = 0;
    for (vcVectorBrushPart* p = parts; p; p = p->next) {
        vcPathStyle style = *p->style;
        // Only the copy loses shadow and edge; the part's own style keeps its flags.
        style.drawStyle.formStyle &= ~uint32_t(FORMSTYLE_SHADOW | FORMSTYLE_EDGE);
        vcVectorPartRendering r{};
        if (vcErrorCode err = RenderVectorPartWithEngine(L, p, &style, matrix, &r)) {
            // Parts before this one already hold new bitmaps, so the whole list is swept.
            FreeRenderings(parts);
            return err;
        }
        FreeRendering(p);
        p->bitmap = r.bitmap;
        p->alpha = r.alpha;
        p->width = r.width;
        p->height = r.height;
        p->offsetX = r.offsetX;
        p->offsetY = r.offsetY;
        if (const uint32_t transparency = p->colour >> 24) ThinCoverage(p->alpha, p->width, p->height, transparency);
        if (!requested) {
            p->placedWidth = p->width;
            p->placedHeight = p->height;
            // Symbolic positions depend on the total size, so they count as 0 here. A part at 20
            // of width 100 reaches 120 and a centred one of width 200 reaches 200, giving a total
            // of 200. The 64-bit sum cannot overflow before it is clamped.
            const int64_t right = int64_t(IsSpecialCoord(p->x) ? 0 : p->x) + p->width;
            const int64_t bottom = int64_t(IsSpecialCoord(p->y) ? 0 : p->y) + p->height;
            totalW = int32_t(std::clamp<int64_t>(std::max<int64_t>(totalW, right), 0, INT32_MAX));
            totalH = int32_t(std::clamp<int64_t>(std::max<int64_t>(totalH, bottom), 0, INT32_MAX));
        }
    }
    if (!requested) {
        for (vcVectorBrushPart* p = parts; p; p = p->next) {
            // Runs after the loop because the totals must be final. The result replaces the
            // symbolic position in the part.
            p->x = ResolveSpecialX(p->x, p->placedWidth, totalW, 0);
            p->y = ResolveSpecialY(p->y, p->placedHeight, totalH, 0);
        }
        parts->totalWidth = totalW;
        parts->totalHeight = totalH;
    }
    const int32_t outW = requested ? *width : totalW, outH = requested ? *height : totalH;
    // The brush turned about its origin: what lies left of or above it moves in.
    int32_t shiftX = 0, shiftY = 0;
    GetTransformedRectBounds(matrix, &shiftX, &shiftY, nullptr, nullptr, 0, 0, parts->totalWidth,
                             parts->totalHeight, 0, 0);
    // An empty brush takes the same way out as a failed allocation, with ERR_BITMAP.
    vcBitMap* b = outW > 0 && outH > 0 ? AllocColorBitMap(outW, outH, 0, nullptr) : nullptr;
    if (!b) {
        FreeRenderings(parts);
        return ERR_BITMAP;
    }
    vcBitMap* a = AllocAlphaChannel(outW, outH, 1, nullptr, 0);
    if (!a) {
        FreeColorBitMap(b);
        FreeRenderings(parts);
        return ERR_ALLOCALPHA;
    }
    for (vcVectorBrushPart* p = parts; p; p = p->next) {
        int32_t x = 0, y = 0;
        PlacePart(p, matrix, &x, &y);
        // The shift is subtracted, so with a left bound of -3 a part landing at -3 starts at
        // column 0.
        vcBlitRect rect{0, 0, x - shiftX, y - shiftY, p->width, p->height};
        if (ClipBlitRect(&rect, p->width, p->height, outW, outH)) {
            // Colour is blended while the shared alpha channel still holds the earlier parts'
            // coverage alone; this part's coverage is merged afterwards. List order is thus
            // drawing order.
            BlendBitMapSoft(p->bitmap, rect.srcX, rect.srcY, b, rect.dstX, rect.dstY, rect.width, rect.height,
                            p->alpha, a, 2);
            BltAlphaChannelClipped(p->alpha, rect.srcX, rect.srcY, a, rect.dstX, rect.dstY, rect.width,
                                   rect.height, p->width, p->height, outW, outH, 9, 0);
        }
        FreeRendering(p);
    }
    *bitmap = b;
    *alpha = a;
    *width = outW;
    *height = outH;
    return 0;
}

vcImageSource* CreateVectorBrushSource(vcVectorBrushPart* parts, int32_t width, int32_t height) {
    vcImageSource* source =
        CreatePluginImageSource(parts, nullptr, nullptr, nullptr, DrawVectorBrushFrame, width, height, 0);
    // Without a source no release function is set, so the parts are not freed here.
    if (source) source->releaseFrameHandle = FreePartsHandle;
    return source;
}
