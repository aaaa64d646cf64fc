/*
 * Turns script calls into packed path items and reads paths back as tables, points and extents.
 * The adding commands check their arguments, list the values in the item's byte order and pass
 * them with the path's id to AddPathItem. The other commands look the path up or hand its id on.
 * CmdPathItems returns a closure over NextPathItem, which steps through the buffer by
 * PathItemSize. Result counts and error codes share one int return value, so a failure travels up
 * by a plain return.
 */
#include "text/vector/path_commands.h"

#include <algorithm>
#include <memory>

#include "brush/draw/shape_cores.h"
#include "core/runtime/memory.h"
#include "core/runtime/object_ids.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding_convert.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/state.h"
#include "scene/bgpic.h"
#include "text/font_cache.h"
#include "text/fonts/font_layer.h"
#include "text/vector/path_items.h"
#include "text/vector/vector_fonts.h"
#include "text/vector/vector_paths.h"

namespace {

// The path the argument names; an unknown one is the command's error
// code, as for every command that names a path.
vcErrorCode FindPathArg(vcState* L, int index, vcVectorPath** path) {
    return FindVectorPathById(CheckObjectId(L, index), path);
}

// The packed order is type, relative flag, x, y: 4 + 4 + 8 + 8 = 24 bytes. PathItemSize steps by
// that size and PushItemTable reads at those offsets, so all three must change together.
int AddPointItem(vcState* L, uint32_t type, uint32_t relative) {
    CheckArgCount(L, 3, 3, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    vcPathValue values[] = {PathU32(relative), PathF64(CheckNumber(L, 2)), PathF64(CheckNumber(L, 3))};
    return AddPathItem(id, type, values, 3);
}

// The relative flag takes values[0], so script argument i + 2 lands in values[i + 1]. Two 32-bit
// words and six doubles make the 56 bytes of a curve item.
int AddCurveItem(vcState* L, uint32_t relative) {
    CheckArgCount(L, 7, 7, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    vcPathValue values[7] = {PathU32(relative)};
    for (int i = 0; i < 6; ++i) values[i + 1] = PathF64(CheckNumber(L, i + 2));
    return AddPathItem(id, PATHITEM_CURVETO, values, 7);
}

// A mark is just its 4-byte type, hence the null value list with a count of 0.
int AddMarkItem(vcState* L, uint32_t type) {
    CheckArgCount(L, 1, 1, 0, 0);
    return AddPathItem(CheckObjectId(L, 1), type, nullptr, 0);
}

// The direction flag follows the doubles here, while point and curve items have their flag in
// front. The first double therefore lies at byte 4 and the flag at 4 + 6 * 8 = 52.
int AddArcItem(vcObjectId id, double xc, double yc, double ra, double rb, double start, double end,
               uint32_t clockwise) {
    vcPathValue values[] = {PathF64(xc), PathF64(yc),  PathF64(ra),      PathF64(rb),
                            PathF64(start), PathF64(end), PathU32(clockwise)};
    return AddPathItem(id, PATHITEM_ARC, values, 7);
}

// Clamping comes before the unsigned cast: -5 becomes 0 instead of a huge number, and 130 becomes
// 100.
uint32_t ClampCorner(int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 100)); }

void PushNumbers(vcState* L, std::initializer_list<double> values) {
    for (double v : values) PushNumber(L, v);
}

// The table of the item at p (size bytes, checked by the caller).
void PushItemTable(vcState* L, const uint8_t* p) {
    static const char* const kPointNames[] = {"x1", "y1", "x2", "y2", "x3", "y3"};
    NewTable(L);
    uint32_t type = ReadPathU32(p);
    switch (type) {
    case PATHITEM_MOVETO:
    case PATHITEM_LINETO:
        SetTableFieldString(L, "type", type == PATHITEM_MOVETO ? "MoveTo" : "LineTo");
        SetTableFieldNumber(L, "rel", ReadPathU32(p + 4));
        SetTableFieldNumber(L, "x", ReadPathF64(p + 8));
        SetTableFieldNumber(L, "y", ReadPathF64(p + 16));
        break;
    case PATHITEM_CURVETO:
        SetTableFieldString(L, "type", "CurveTo");
        SetTableFieldNumber(L, "rel", ReadPathU32(p + 4));
        for (int i = 0; i < 6; ++i) SetTableFieldNumber(L, kPointNames[i], ReadPathF64(p + 8 + 8 * i));
        break;
    case PATHITEM_NEWSUBPATH: SetTableFieldString(L, "type", "NewSubPath"); break;
    case PATHITEM_CLOSEPATH: SetTableFieldString(L, "type", "ClosePath"); break;
    case PATHITEM_ARC: {
        static const char* const kNames[] = {"xc", "yc", "ra", "rb", "start", "end"};
        SetTableFieldString(L, "type", "Arc");
        for (int i = 0; i < 6; ++i) SetTableFieldNumber(L, kNames[i], ReadPathF64(p + 4 + 8 * i));
        SetTableFieldNumber(L, "clockwise", ReadPathU32(p + 52));
        break;
    }
    case PATHITEM_BOX: {
        static const char* const kNames[] = {"x", "y", "width", "height"};
        SetTableFieldString(L, "type", "Box");
        for (int i = 0; i < 4; ++i) SetTableFieldNumber(L, kNames[i], ReadPathF64(p + 4 + 8 * i));
        // The key waits on the stack below the new table, so once the four corners are in,
        // SetTable at -3 stores that table in the item's own. The corners are indexed from 0.
        PushString(L, "round");
        NewTable(L);
        for (int i = 0; i < 4; ++i) {
            PushNumber(L, ReadPathU32(p + 36 + 4 * i));
            SetTableIndexRaw(L, -2, i);
        }
        SetTable(L, -3);
        break;
    }
    case PATHITEM_TEXT:
        SetTableFieldString(L, "type", "Text");
        SetTableFieldNumber(L, "size", ReadPathU32(p + PATH_TEXT_SIZE_OFFSET));
        // The text is read in place up to its NUL. That is bounded because NextPathItem gets a
        // size from PathItemSize only when the NUL lies within the written bytes.
        SetTableFieldString(L, "text", reinterpret_cast<const char*>(p + PATH_TEXT_HEAD_SIZE));
        break;
    default: break;  // unknown types: an empty table
    }
}

// The iterator keeps the path's id, its serial and a byte offset, never a
// pointer: the loop body may add items (the buffer moves), free the path,
// clear it or put another path on its id. The last two end the loop too.
int NextPathItem(vcState* L) {
    // The second upvalue is nil for a path without a pointer id, so its type is tested before it
    // is read as a pointer.
    vcObjectId id{static_cast<int32_t>(GetNumber(L, UpValueIndex(1))),
                  GetValueType(L, UpValueIndex(2)) == VMT_LIGHTUSERDATA ? GetUserData(L, UpValueIndex(2)) : nullptr};
    double offset = GetNumber(L, UpValueIndex(3));
    const double serial = GetNumber(L, UpValueIndex(4));
    vcVectorPath* path;
    // The negated comparison also rejects NaN, and it must precede the cast to size_t, which is
    // undefined for NaN and negative values.
    if (FindVectorPathById(id, &path) || static_cast<double>(path->serial) != serial || !path->items ||
        !(offset >= 0) || offset >= static_cast<double>(path->writeOffset))
        return 0;
    const uint8_t* p = path->items + static_cast<size_t>(offset);
    // Only the bytes up to writeOffset are offered, so a cut-off item gives 0 and ends the loop.
    // With a MoveTo and a ClosePath, writeOffset is 28 and the offset goes 0, 24, 28, where the
    // check above stops.
    size_t size = PathItemSize(p, path->writeOffset - static_cast<size_t>(offset));
    if (!size) return 0;
    PushNumber(L, offset + static_cast<double>(size));
    ReplaceValue(L, UpValueIndex(3));
    PushItemTable(L, p);
    return 1;
}

}  // namespace

int CmdStartPath(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const vcIntArg id = CheckNewObjectNumber(L, 1);
    vcVectorPath* path;
    // The absent flag travels beside the value because the number alone cannot show whether the
    // script gave one.
    if (vcErrorCode err = StartVectorPath(L, id.value, id.absent, &path)) return err;
    return PushNewObjectId(L, path);
}

int CmdMoveTo(vcState* L) { return AddPointItem(L, PATHITEM_MOVETO, 0); }
int CmdRelMoveTo(vcState* L) { return AddPointItem(L, PATHITEM_MOVETO, 1); }
int CmdLineTo(vcState* L) { return AddPointItem(L, PATHITEM_LINETO, 0); }
int CmdRelLineTo(vcState* L) { return AddPointItem(L, PATHITEM_LINETO, 1); }
int CmdCurveTo(vcState* L) { return AddCurveItem(L, 0); }
int CmdRelCurveTo(vcState* L) { return AddCurveItem(L, 1); }
int CmdStartSubPath(vcState* L) { return AddMarkItem(L, PATHITEM_NEWSUBPATH); }
int CmdClosePath(vcState* L) { return AddMarkItem(L, PATHITEM_CLOSEPATH); }

int CmdAddArcToPath(vcState* L) {
    CheckArgCount(L, 7, 8, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = CheckNumber(L, i + 2);
    // Without an eighth argument the arc runs clockwise, the direction circles and ellipses use
    // too.
    auto clockwise = static_cast<uint32_t>(OptInteger(L, 8, 1));
    return AddArcItem(id, v[0], v[1], v[2], v[3], v[4], v[5], clockwise);
}

int CmdAddCircleToPath(vcState* L) {
    CheckArgCount(L, 4, 4, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    double x = CheckNumber(L, 2), y = CheckNumber(L, 3), r = CheckNumber(L, 4);
    // A circle is stored as a full arc with equal radii, so CmdPathItems reports it as "Arc".
    return AddArcItem(id, x, y, r, r, 0, 360, 1);
}

int CmdAddEllipseToPath(vcState* L) {
    CheckArgCount(L, 5, 5, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    double x = CheckNumber(L, 2), y = CheckNumber(L, 3), ra = CheckNumber(L, 4), rb = CheckNumber(L, 5);
    return AddArcItem(id, x, y, ra, rb, 0, 360, 1);
}

int CmdAddBoxToPath(vcState* L) {
    CheckArgCount(L, 5, 6, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    double v[4];
    for (int i = 0; i < 4; ++i) v[i] = CheckNumber(L, i + 2);
    int32_t corners[4] = {0, 0, 0, 0};
    // A sixth argument that is not a table is ignored and the corners stay 0.
    if (GetValueType(L, 6) == VMT_TABLE) ReadCornerOptions(L, 6, corners);
    vcPathValue values[8] = {PathF64(v[0]), PathF64(v[1]), PathF64(v[2]), PathF64(v[3])};
    for (int i = 0; i < 4; ++i) values[4 + i] = PathU32(ClampCorner(corners[i]));
    return AddPathItem(id, PATHITEM_BOX, values, 8);
}

int CmdAddTextToPath(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    int32_t encoding = GetTextLibState()->textEncoding;
    // An encoding in the table overrides the library's current one for this call only; values
    // other than 0 and 1 are refused below.
    if (GetValueType(L, 3) == VMT_TABLE) GetTableFieldInt(L, 3, "encoding", &encoding, nullptr);
    if (encoding != 0 && encoding != 1) return ERR_WRONGUSAGE;
    size_t length;
    const char* text = encoding == 1 ? CheckStringArgUTF8(L, 2, &length, 1, nullptr) : CheckLString(L, 2, &length);
    // The converted copy is owned until the function returns, so text stays valid through
    // AddPathItem. For encoding 1 the pointer is null as well, which is why the memory check below
    // asks for the encoding first.
    std::unique_ptr<char, void (*)(void*)> converted(encoding == 0 ? ConvertLatin1ToUtf8(text) : nullptr, FreeHostMem);
    if (encoding == 0) {
        if (!converted) return ERR_MEM;
        text = converted.get();
    }
    vcFont* font = GetCurrentFont();
    if (!font || font->kind != FONTKIND_TRUETYPE) return ERR_VFONTTYPE;
    vcVectorPath* path;
    // The path itself is not used further; the lookup reports an unknown id before the engine is
    // asked for a font handle.
    if (vcErrorCode err = FindVectorPathById(id, &path)) return err;
    void* handle;
    if (vcErrorCode err = GetVectorFontHandle(font, GetVectorState()->currentVectorEngine, &handle)) return err;
    // The item keeps the raw handle obtained for the engine current at this moment, together with
    // the font's size. Choosing another font or engine later does not alter items already added.
    vcPathValue values[] = {PathPointer(handle), PathU32(static_cast<uint32_t>(font->size)), PathString(text)};
    return AddPathItem(id, PATHITEM_TEXT, values, 3);
}

int CmdClearPath(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVectorPath* path;
    if (vcErrorCode err = FindPathArg(L, 1, &path)) return err;
    ClearVectorPath(path);
    return 0;
}

int CmdFreePath(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return DeleteVectorPath(L, CheckObjectId(L, 1));
}

int CmdIsPathEmpty(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVectorPath* path;
    if (vcErrorCode err = FindPathArg(L, 1, &path)) return err;
    // Emptiness means that there is no item buffer, not that nothing would be drawn: a lone
    // sub-path mark already makes the path count as filled.
    PushNumber(L, path->items ? 0 : 1);
    return 1;
}

int CmdCopyPath(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcObjectId source = CheckObjectId(L, 1);
    const vcIntArg dest = CheckNewObjectNumber(L, 2);
    vcVectorPath* path;
    if (vcErrorCode err = CopyVectorPath(L, source, dest.value, dest.absent, &path)) return err;
    return PushNewObjectId(L, path);
}

int CmdAppendPath(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    vcObjectId destination = CheckObjectId(L, 1), source = CheckObjectId(L, 2);
    return AppendVectorPath(destination, source);
}

int CmdPathItems(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVectorPath* path;
    if (vcErrorCode err = FindPathArg(L, 1, &path)) return err;
    // The push order fixes the upvalue numbers NextPathItem reads: id number, id pointer, offset,
    // serial. Nil must hold the second place when there is no pointer, or the offset and serial
    // would move down by one.
    PushNumber(L, path->idNumber);
    if (path->idPointer) PushLightUserData(L, path->idPointer);
    else PushNil(L);
    PushNumber(L, 0);
    PushNumber(L, static_cast<double>(path->serial));
    PushNativeClosure(L, NextPathItem, 4);
    return 1;
}

int CmdGetCurrentPoint(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVectorPath* path;
    if (vcErrorCode err = FindPathArg(L, 1, &path)) return err;
    double x, y;
    if (vcErrorCode err = GetVectorPathCurrentPoint(path, &x, &y)) return err;
    PushNumbers(L, {x, y});
    return 2;
}

int CmdGetPathExtents(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVectorPath* path;
    if (vcErrorCode err = FindPathArg(L, 1, &path)) return err;
    const vcDrawStyle* draw = GetDrawStyle();
    double box[4];
    // The current fill style and line width enter the measurement, so the same path can give
    // another box after the draw style changes.
    if (vcErrorCode err = GetVectorPathExtents(path, draw->fillStyle != FILLNONE, draw->lineWidth, box)) return err;
    PushNumbers(L, {box[0], box[1], box[2], box[3]});
    return 4;
}

int CmdTranslatePath(vcState* L) {
    CheckArgCount(L, 3, 3, 0, 0);
    vcObjectId id = CheckObjectId(L, 1);
    const double dx = CheckNumber(L, 2), dy = CheckNumber(L, 3);
    vcVectorPath* path;
    if (vcErrorCode err = FindVectorPathById(id, &path)) return err;
    TranslateVectorPath(path, dx, dy);
    return 0;
}

int CmdNormalizePath(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcVectorPath* path;
    if (vcErrorCode err = FindPathArg(L, 1, &path)) return err;
    double box[4];
    // Fixed fill and width arguments keep the result independent of the current draw style. A box
    // starting at (10, -5) moves the path by (-10, 5), so it then starts at (0, 0). If measuring
    // fails, the path stays where it was.
    if (vcErrorCode err = GetVectorPathExtents(path, 1, 1, box)) return err;
    TranslateVectorPath(path, -box[0], -box[1]);
    return 0;
}
