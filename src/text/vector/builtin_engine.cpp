#include "text/vector/builtin_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include FT_BBOX_H
#include FT_SIZES_H

#include "pixel/kernels/blend_row.h"
#include "pixel/kernels/pixel_work.h"
#include "scene/display_options.h"
#include "text/fonts/truetype_font.h"
#include "text/vector/path_items.h"

namespace {

struct vcPoint {
    double x, y;
};

vcPoint ItemPoint(const uint8_t* p, bool relative, vcPoint current, double dx, double dy) {
    double x = ReadPathF64(p), y = ReadPathF64(p + 8);
    return relative ? vcPoint{x + current.x, y + current.y} : vcPoint{x + dx, y + dy};
}

// Decodes one UTF-8 character; 0 at the NUL or at a sequence that is not
// UTF-8, which ends the text (continuation bytes are never NUL, so the walk
// never passes it).
uint32_t NextCharacter(const uint8_t** text) {
    const uint8_t* p = *text;
    uint32_t lead = p[0];
    if (lead < 0x80) {
        if (lead) ++*text;
        return lead;
    }
    int extra = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || lead >= 0xF5) return 0;
    uint32_t code = lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    *text = p + extra + 1;
    return code;
}

// Borrows the face through a size of its own and the identity transform,
// and leaves the font's size and transform as they were.
class BorrowedFace {
public:
    BorrowedFace(FT_Face face, uint32_t size) : face_(face) {
        saved_ = face->size;
        FT_Get_Transform(face, &matrix_, &delta_);
        if (FT_New_Size(face, &own_)) {
            own_ = nullptr;
            return;
        }
        FT_Activate_Size(own_);
        FT_Set_Transform(face, nullptr, nullptr);
        ready_ = size <= 0x7FFFFF && !FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 72, 72);
    }
    ~BorrowedFace() {
        if (!own_) return;
        FT_Set_Transform(face_, &matrix_, &delta_);
        FT_Activate_Size(saved_);
        FT_Done_Size(own_);
    }
    BorrowedFace(const BorrowedFace&) = delete;
    BorrowedFace& operator=(const BorrowedFace&) = delete;
    bool ready() const { return ready_; }

private:
    FT_Face face_;
    FT_Size saved_ = nullptr, own_ = nullptr;
    FT_Matrix matrix_{};
    FT_Vector delta_{};
    bool ready_ = false;
};

// Glyphs of the text from the current point along its baseline; the pen
// moves by each advance. A character without a glyph ends the text.
void AddText(vcOutlineBuilder* b, FT_Face face, uint32_t size, const uint8_t* text, vcPoint* current) {
    EndOutlineSubPath(b, false);
    if (!face) return;
    BorrowedFace borrowed(face, size);
    if (!borrowed.ready()) return;
    while (uint32_t code = NextCharacter(&text)) {
        FT_UInt index = FT_Get_Char_Index(face, code);
        if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP)) break;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) break;
        AddGlyphOutline(b, &face->glyph->outline, current->x, current->y);
        current->x += face->glyph->advance.x / 64.0;
    }
}

FT_Stroker_LineCap StrokeCap(int32_t cap) {
    switch (cap) {
    case 1: return FT_STROKER_LINECAP_ROUND;
    case 2: return FT_STROKER_LINECAP_SQUARE;
    default: return FT_STROKER_LINECAP_BUTT;
    }
}

FT_Stroker_LineJoin StrokeJoin(int32_t join) {
    switch (join) {
    case 1: return FT_STROKER_LINEJOIN_ROUND;
    case 2: return FT_STROKER_LINEJOIN_BEVEL;
    default: return FT_STROKER_LINEJOIN_MITER_FIXED;
    }
}

void TranslatePoints(uint8_t* p, int count, double dx, double dy) {
    for (int i = 0; i < count; ++i, p += 16) {
        WritePathF64(p, ReadPathF64(p) + dx);
        WritePathF64(p + 8, ReadPathF64(p + 8) + dy);
    }
}

vcPluginInfo MakeBuiltinRecord() {
    vcPluginInfo info;
    std::memset(&info, 0, sizeof info);
    info.capabilities = PLUGINCAPS_VECTOR;
    info.extensions[5] = VECTOREXT_TRANSFORMS;  // bit 5 is PLUGINCAPS_VECTOR
    info.vectorEntries[VECTORSLOT_GETPATHEXTENTS] = reinterpret_cast<void*>(BuiltinGetPathExtents);
    info.vectorEntries[VECTORSLOT_DRAWPATH] = reinterpret_cast<void*>(BuiltinDrawPath);
    info.vectorEntries[VECTORSLOT_TRANSLATEPATH] = reinterpret_cast<void*>(BuiltinTranslatePath);
    info.vectorEntries[VECTORSLOT_GETCURRENTPOINT] = reinterpret_cast<void*>(BuiltinGetCurrentPoint);
    info.vectorEntries[VECTORSLOT_CREATEVECTORFONT] = reinterpret_cast<void*>(BuiltinCreateVectorFont);
    info.vectorEntries[VECTORSLOT_FREEVECTORFONT] = reinterpret_cast<void*>(BuiltinFreeVectorFont);
    info.vectorEntries[VECTORSLOT_OPENFONT] = reinterpret_cast<void*>(BuiltinOpenFont);
    info.vectorEntries[VECTORSLOT_CLOSEFONT] = reinterpret_cast<void*>(BuiltinCloseFont);
    return info;
}

}  // namespace

vcPluginInfo* GetBuiltinVectorEngine() {
    static vcPluginInfo record = MakeBuiltinRecord();
    return &record;
}

bool WalkPathItems(const uint8_t* items, double dx, double dy, vcOutlineBuilder* b, double* x, double* y) {
    vcPoint current{0, 0};
    const uint8_t* p = items;
    for (uint32_t type; items && (type = ReadPathU32(p)) != PATHITEM_END;
         p += type == PATHITEM_LINETO ? PATH_POINT_ITEM_SIZE : PathItemSize(p, SIZE_MAX)) {
        bool relative = type <= PATHITEM_CURVETO && ReadPathU32(p + 4) != 0;
        switch (type) {
        case PATHITEM_MOVETO: {
            vcPoint to = ItemPoint(p + 8, relative, current, dx, dy);
            EndOutlineSubPath(b, false);
            current = to;
            b->startX = to.x;
            b->startY = to.y;
            // Text places itself at the point; a subpath there would be a lone point.
            if (ReadPathU32(p + PATH_POINT_ITEM_SIZE) != PATHITEM_TEXT) BeginOutlineSubPath(b, to.x, to.y);
            break;
        }
        case PATHITEM_LINETO:
            current = ItemPoint(p + 8, relative, current, dx, dy);
            OutlineLineTo(b, current.x, current.y);
            // Runs of lines are most of a path: stay here while they last.
            while (ReadPathU32(p + PATH_POINT_ITEM_SIZE) == PATHITEM_LINETO && !b->failed) {
                p += PATH_POINT_ITEM_SIZE;
                current = ItemPoint(p + 8, ReadPathU32(p + 4) != 0, current, dx, dy);
                AddOutlinePoint(b, current.x, current.y, FT_CURVE_TAG_ON, true);
            }
            break;
        case PATHITEM_CURVETO: {
            vcPoint c1 = ItemPoint(p + 8, relative, current, dx, dy);
            vcPoint c2 = ItemPoint(p + 24, relative, current, dx, dy);
            vcPoint to = ItemPoint(p + 40, relative, current, dx, dy);
            OutlineCubicTo(b, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
            current = to;
            break;
        }
        case PATHITEM_CLOSEPATH:
            if (b->subpathOpen) {
                EndOutlineSubPath(b, true);
                current = {b->startX, b->startY};
            }
            break;
        case PATHITEM_ARC:
            AddEllipseArc(b, false, ReadPathU32(p + 52) != 0, ReadPathF64(p + 4) + dx, ReadPathF64(p + 12) + dy,
                          ReadPathF64(p + 20), ReadPathF64(p + 28), ReadPathF64(p + 36), ReadPathF64(p + 44),
                          &current.x, &current.y);
            break;
        case PATHITEM_BOX: {
            int32_t corners[4];
            for (int i = 0; i < 4; ++i) corners[i] = static_cast<int32_t>(ReadPathU32(p + 36 + 4 * i));
            double bx = ReadPathF64(p + 4) + dx, by = ReadPathF64(p + 12) + dy;
            EndOutlineSubPath(b, false);
            AddRoundedBox(b, corners, bx, by, bx + ReadPathF64(p + 20), by + ReadPathF64(p + 28), &current.x,
                          &current.y);
            break;
        }
        case PATHITEM_TEXT:
            AddText(b, static_cast<FT_Face>(ReadPathPointer(p + PATH_TEXT_HANDLE_OFFSET)),
                    ReadPathU32(p + PATH_TEXT_SIZE_OFFSET), p + PATH_TEXT_HEAD_SIZE, &current);
            break;
        default: break;  // NewSubPath and unknown types
        }
        if (b->failed) break;
    }
    EndOutlineSubPath(b, false);
    *x = current.x;
    *y = current.y;
    return !b->failed;
}

namespace {

// The items walked into the one scratch builder (main thread only): its
// buffers keep their room, so a path is not collected through repeated
// growth. Null when a number does not fit FreeType.
vcOutlineBuilder gScratch;
// The scratch holds the last walk untouched (no matrix applied to it).
bool gScratchUntouched = false;

vcOutlineBuilder* WalkIntoScratch(const uint8_t* items, double dx, double dy, double* outX, double* outY,
                                  const double* matrix = nullptr) {
    vcOutlineBuilder& b = gScratch;
    ResetOutlineBuilder(&b);
    b.stretch = MatrixStretch(matrix);
    double x, y;
    bool built = WalkPathItems(items, dx, dy, &b, &x, &y);
    gScratchUntouched = built;
    if (outX) *outX = built ? x : 0;
    if (outY) *outY = built ? y : 0;
    return built ? &b : nullptr;
}

// The stroke of the style: radius half the line width (26.6), cap, join
// and miter limit; false when the limit does not fit FreeType.
struct StrokeSettings {
    FT_Fixed radius, miter = 0x10000 * 10;
    FT_Stroker_LineCap cap;
    FT_Stroker_LineJoin join;
};
bool GetStrokeSettings(const vcVectorStyle* style, int32_t lineWidth, StrokeSettings* s) {
    s->radius = static_cast<FT_Fixed>(lineWidth) * 32;
    s->cap = StrokeCap(style ? style->lineCap : 0);
    s->join = StrokeJoin(style ? style->lineJoin : 0);
    return !style || MiterLimitToFixed16(style->miterLimit, &s->miter);
}

FT_Outline* StrokeScratch(const vcOutlineBuilder* b, const vcVectorStyle* style, int32_t lineWidth) {
    StrokeSettings s;
    if (!GetStrokeSettings(style, lineWidth, &s)) return nullptr;
    return ExportStrokedOutline(b, GetFreeTypeLibrary(), s.radius, s.cap, s.join, s.miter);
}

}  // namespace

FT_Outline* BuildPathOutline(const uint8_t* items, const vcVectorStyle* style, int32_t lineWidth, int noStroke,
                             double dx, double dy, double* outX, double* outY) {
    if (!GetFreeTypeLibrary()) return nullptr;
    vcOutlineBuilder* b = WalkIntoScratch(items, dx, dy, outX, outY);
    if (!b) return nullptr;
    if (noStroke) return ExportFilledOutline(b, GetFreeTypeLibrary(), style && style->fillRule == 1);
    return StrokeScratch(b, style, lineWidth);
}

int32_t BuiltinGetPathExtents(vcPathExtentsJob* job) {
    job->x1 = job->y1 = job->x2 = job->y2 = 0;
    if (!GetFreeTypeLibrary()) return 0;
    const double* matrix = job->matrix && !IsIdentityMatrix(job->matrix) ? job->matrix : nullptr;
    vcOutlineBuilder* b = WalkIntoScratch(job->items, job->xOffset, job->yOffset, nullptr, nullptr, matrix);
    if (!b) return 0;
    FT_BBox box{};
    bool ok;
    if (job->noStroke) {
        // The box of the filled outline needs no outline of its own.
        if (matrix) gScratchUntouched = false;
        ok = GetFilledOutlineBox(b, matrix, &box);
    } else {
        StrokeSettings s;
        ok = GetStrokeSettings(job->style, job->lineWidth, &s) &&
             GetStrokedOutlineBox(b, GetFreeTypeLibrary(), s.radius, s.cap, s.join, s.miter, matrix, &box);
    }
    if (!ok) return 0;
    job->x1 = box.xMin / 64.0;
    job->y1 = box.yMin / 64.0;
    job->x2 = box.xMax / 64.0;
    job->y2 = box.yMax / 64.0;
    return 1;
}

namespace {

// Straight into the job's channel, 256 levels.
bool RasteriseGrey(FT_Library library, FT_Outline* outline, const vcPathDrawJob* job) {
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(job->height);
    bitmap.width = unsigned(job->width);
    bitmap.pitch = -job->alphaBytesPerRow;  // row 0 is the top of the path
    bitmap.buffer = job->alphaPixels;
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    return !FT_Outline_Get_Bitmap(library, outline, &bitmap);
}

// FreeType's 1-bit rasteriser gives up when one band crosses more edges
// than its fixed pool holds (a line of stroked text); the grey one splits
// its work and does not. Its coverage, cut at half, stands in for it.
bool RasteriseThresholded(FT_Library library, FT_Outline* outline, const vcPathDrawJob* job) {
    if (!RasteriseGrey(library, outline, job)) return false;
    for (int64_t y = 0; y < job->height; ++y) {
        uint8_t* row = job->alphaPixels + y * job->alphaBytesPerRow;
        for (int32_t x = 0; x < job->width; ++x) row[x] = row[x] >= 128 ? 255 : 0;
    }
    return true;
}

// The coverage of a monochrome rendering: a cleared 1-bit buffer, each
// set bit 255 in the channel.
bool RasteriseMono(FT_Library library, FT_Outline* outline, const vcPathDrawJob* job) {
    const int64_t rowBytes = ((int64_t(job->width) + 15) / 8) & ~int64_t(1);
    std::vector<uint8_t> bits;
    try {
        bits.assign(size_t(rowBytes) * size_t(job->height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    FT_Bitmap bitmap{};
    bitmap.rows = unsigned(job->height);
    bitmap.width = unsigned(job->width);
    bitmap.pitch = -int(rowBytes);
    bitmap.buffer = bits.data();
    bitmap.num_grays = 2;
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    if (FT_Outline_Get_Bitmap(library, outline, &bitmap)) return RasteriseThresholded(library, outline, job);
    for (int64_t y = 0; y < job->height; ++y) {
        const uint8_t* in = bits.data() + y * rowBytes;
        uint8_t* out = job->alphaPixels + y * job->alphaBytesPerRow;
        for (int32_t x = 0; x < job->width; ++x) out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    }
    return true;
}

}  // namespace

namespace {

// The job's outline, filled or stroked, through its matrix, moved so that
// its box starts at the whole pixel (0, 0): in *filled (FT_Outline_Done)
// or made by the stroker (FreeOutline). Null when it cannot be built.
// corner: the picture's whole-pixel corner when the caller knows it.
FT_Outline* PlacedOutline(FT_Library library, const vcPathDrawJob* job, FT_Outline* filled, bool reuseWalk = false,
                          const FT_Vector* corner = nullptr) {
    const double* matrix = job->matrix && !IsIdentityMatrix(job->matrix) ? job->matrix : nullptr;
    vcOutlineBuilder* b = reuseWalk && !matrix && gScratchUntouched
                              ? &gScratch
                              : WalkIntoScratch(job->items, -job->place[2], -job->place[3], nullptr, nullptr, matrix);
    if (!b) return nullptr;
    FT_Outline* outline = nullptr;
    if (job->noStroke) {
        if (ExportFilledOutlineTo(b, library, job->style && job->style->fillRule == 1, filled)) outline = filled;
    } else {
        outline = StrokeScratch(b, job->style, job->lineWidth);
    }
    if (!outline) return nullptr;
    FT_BBox box{};
    if ((matrix && !TransformOutline(outline, matrix)) || (!corner && FT_Outline_Get_BBox(outline, &box))) {
        if (outline == filled) FT_Outline_Done(library, filled);
        else FreeOutline(library, outline);
        return nullptr;
    }
    // Whole pixels: the picture's left and top are the floors of the box.
    if (corner) FT_Outline_Translate(outline, -corner->x * 64, -corner->y * 64);
    else FT_Outline_Translate(outline, -(box.xMin & ~FT_Pos(63)), -(box.yMin & ~FT_Pos(63)));
    return outline;
}

void DoneOutline(FT_Library library, FT_Outline* outline, FT_Outline* filled) {
    if (outline == filled) FT_Outline_Done(library, filled);
    else FreeOutline(library, outline);
}

// Spans of coverage blended in one colour into the pixels.
static_assert(sizeof(wchar_t) == sizeof(uint32_t));

struct SpanTarget {
    uint32_t* pixels;
    int64_t rowLength;
    int32_t x, y;
    uint32_t colour;
};

void BlendSpans(int y, int count, const FT_Span* spans, void* user) {
    const auto* t = static_cast<const SpanTarget*>(user);
    uint32_t* row = t->pixels + (int64_t(t->y) + y) * t->rowLength + t->x;
    const uint32_t colour = t->colour;
    for (int i = 0; i < count; ++i) {
        uint32_t* d = row + spans[i].x;
        const unsigned a = spans[i].coverage;
        const int len = spans[i].len;
        // An edge is single-pixel spans: one step whatever their level.
        if (len == 1) {
            *d = pixel_work::BlendPacked32(*d, colour, a);
        } else if (a == 255) {
            // wchar_t is 32 bits here; the C library fills runs with wide stores.
            std::wmemset(reinterpret_cast<wchar_t*>(d), wchar_t(colour), size_t(len));
        } else if (a) {
            MixRowNative32(d, nullptr, colour, d, int32_t(a), len);
        }
    }
}

}  // namespace

int32_t BuiltinDrawPath(vcPathDrawJob* job) {
    FT_Library library = GetFreeTypeLibrary();
    if (!library || !job->alphaPixels || job->width < 1 || job->height < 1) return 0;
    FT_Outline filled{};
    FT_Outline* outline = PlacedOutline(library, job, &filled);
    if (!outline) return 0;
    bool ok;
    if (job->style && job->style->antiAlias) {
        ok = RasteriseGrey(library, outline, job);
    } else {
        ok = RasteriseMono(library, outline, job);
    }
    DoneOutline(library, outline, &filled);
    return ok ? 1 : 0;
}

int32_t BuiltinBlendPath(const vcPathDrawJob* job, uint32_t* pixels, int64_t rowLength, int32_t x, int32_t y,
                         const int32_t clip[4], uint32_t colour, int reuseWalk, int32_t cornerX, int32_t cornerY) {
    FT_Library library = GetFreeTypeLibrary();
    if (!library || job->width < 1 || job->height < 1) return 0;
    // The part of the picture inside the clip rectangle.
    const int64_t left = std::max<int64_t>(0, int64_t(clip[0]) - x);
    const int64_t top = std::max<int64_t>(0, int64_t(clip[1]) - y);
    const int64_t right = std::min<int64_t>(job->width, int64_t(clip[0]) + clip[2] - x);
    const int64_t bottom = std::min<int64_t>(job->height, int64_t(clip[1]) + clip[3] - y);
    if (left >= right || top >= bottom) return 1;
    FT_Outline filled{};
    const FT_Vector corner{cornerX, cornerY};
    FT_Outline* outline =
        PlacedOutline(library, job, &filled, reuseWalk && job->place[2] == 0 && job->place[3] == 0, &corner);
    if (!outline) return 0;
    SpanTarget target{pixels, rowLength, x, y, colour & 0xFFFFFF};
    // (The clip box keeps the spans inside the picture.)
    FT_Raster_Params params{};
    params.source = outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = BlendSpans;
    params.user = &target;
    params.clip_box = {FT_Pos(left), FT_Pos(top), FT_Pos(right), FT_Pos(bottom)};
    const bool ok = !FT_Outline_Render(library, outline, &params);
    DoneOutline(library, outline, &filled);
    return ok ? 1 : 0;
}

int32_t BuiltinTranslatePath(vcPathTranslateJob* job) {
    for (uint8_t* p = job->items; p && ReadPathU32(p) != PATHITEM_END; p += PathItemSize(p, SIZE_MAX)) {
        switch (ReadPathU32(p)) {
        case PATHITEM_MOVETO:
        case PATHITEM_LINETO:
            if (!ReadPathU32(p + 4)) TranslatePoints(p + 8, 1, job->dx, job->dy);
            break;
        case PATHITEM_CURVETO:
            if (!ReadPathU32(p + 4)) TranslatePoints(p + 8, 3, job->dx, job->dy);
            break;
        case PATHITEM_ARC:
        case PATHITEM_BOX: TranslatePoints(p + 4, 1, job->dx, job->dy); break;
        default: break;
        }
    }
    return 1;
}

int32_t BuiltinGetCurrentPoint(const uint8_t* items, const vcVectorStyle*, double* x, double* y) {
    // The walk alone finds the point; no outline is needed for it.
    *x = *y = 0;
    if (!GetFreeTypeLibrary()) return 0;
    return WalkIntoScratch(items, 0, 0, x, y) ? 1 : 0;
}

void* BuiltinCreateVectorFont(void* face) { return face; }

void BuiltinFreeVectorFont(void*) {}

void* BuiltinOpenFont(const void* data, int32_t size) {
    FT_Face face = nullptr;
    FT_Library library = GetFreeTypeLibrary();
    if (!library || size < 0 ||
        FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), size, 0, &face))
        return nullptr;
    return face;
}

void BuiltinCloseFont(void* face) {
    if (face) FT_Done_Face(static_cast<FT_Face>(face));
}
