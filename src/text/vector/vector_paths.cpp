/*
 * Owns the list of vector paths and edits their packed item buffers. An item is a u32 type
 * followed by its values, and a u32 end marker lies at writeOffset, just after the last item.
 * AddPathItem and AppendVectorPath first reserve room, then write over the old marker and set a
 * new one. Before an engine is asked for extents or the current point, PrepareTextHandles gives
 * the text items that engine's font handles. New paths get a style of their own, cloned from the
 * current one or from the source path.
 */
#include "text/vector/vector_paths.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/memory.h"
#include "core/runtime/object_data.h"
#include "text/vector/path_items.h"
#include "text/vector/vector_fonts.h"

namespace {

vcVectorPathState gPathState;

constexpr size_t kItemRoom = 128;  // every item but Text's string fits
constexpr size_t kGrowth = 1024;
constexpr double kIdentity[4] = {1, 0, 0, 1};

// Serials start at 1 and go up. A record that lands at the address of a freed one still differs
// from it by its serial.
uint64_t NextPathSerial() {
    static uint64_t serial = 0;
    return ++serial;
}

// The path must already be out of the list, or must not have been added yet, because nothing here
// unlinks it.
void FreePathRecord(vcState* L, vcVectorPath* path) {
    FreeObjectDataEntries(L, path->dataList);
    FreeHostMem(path->items);
    FreePathStyle(path->style);
    FreeHostMem(path);
}

// Takes over the style even on failure. A null style, from a failed clone, gives null as well, so
// callers need one check for both allocations. The new record is not in the list yet.
vcVectorPath* NewPathRecord(int32_t number, int automatic, vcPathStyle* style) {
    if (!style) return nullptr;
    auto* path = static_cast<vcVectorPath*>(AllocHostMem(sizeof(vcVectorPath), 1));
    if (!path) {
        FreePathStyle(style);
        return nullptr;
    }
    SetObjectHeaderId(path, OBJTYPE_VECTORPATH, number, automatic);
    path->style = style;
    path->serial = NextPathSerial();
    return path;
}

// A script-chosen number frees the path it names.
void FreeNumberedPath(vcState* L, int32_t number, int automatic) {
    // The result is dropped because a number that names no path yet is the normal case.
    if (!automatic) DeleteVectorPath(L, {number, nullptr});
}

// The marker is not counted in writeOffset, so 4 bytes must be free there.
void WriteEndMarker(vcVectorPath* path) { WritePathU32(path->items + path->writeOffset, PATHITEM_END); }

}  // namespace

vcVectorPathState* GetVectorPathState() { return &gPathState; }

vcErrorCode FindVectorPathById(vcObjectId id, vcVectorPath** out) {
    auto* path = static_cast<vcVectorPath*>(FindObjectInList(&gPathState.vectorPathList, id));
    if (!path) return ObjectNotFound(id, ERR_FINDPATH);
    *out = path;
    return 0;
}

vcErrorCode ReservePathSpace(vcVectorPath* path, size_t bytes) {
    size_t free = path->items ? path->capacity - path->writeOffset : 0;
    if (path->items && free >= bytes) return 0;
    size_t capacity;
    // Room is added to the old capacity, not to the used part: with capacity 1024, offset 900 and
    // 128 bytes wanted, 124 are free, so the new capacity is 2048. The checked addition turns an
    // overflow into ERR_MEM.
    if (!CheckedAddSize(path->items ? path->capacity : 0, std::max(bytes, kGrowth), &capacity)) return ERR_MEM;
    auto* items = static_cast<uint8_t*>(AllocHostMem(capacity, 0));
    if (!items) return ERR_MEM;
    // The extra 4 bytes carry the end marker along. The old buffer is freed only after the copy,
    // so a failed allocation leaves the path intact.
    if (path->items) std::memcpy(items, path->items, path->writeOffset + 4);
    else path->writeOffset = 0;
    FreeHostMem(path->items);
    path->items = items;
    path->capacity = capacity;
    return 0;
}

// Room for the whole item is reserved before the first byte is written, so an error cannot leave
// half an item behind.
vcErrorCode AddPathItem(vcObjectId id, uint32_t type, const vcPathValue* values, int count) {
    vcVectorPath* path = nullptr;
    if (vcErrorCode err = FindVectorPathById(id, &path)) return err;
    // This room covers the type, the fixed-size values and the end marker. An arc takes 4 + 6 * 8
    // + 4 bytes and the marker 4, together 60. Strings are added on top at their padded size.
    size_t need = kItemRoom;
    for (int i = 0; i < count; ++i)
        if (values[i].kind == PATHVALUE_STRING && !CheckedAddSize(need, PaddedPathTextSize(std::strlen(values[i].s)), &need))
            return ERR_MEM;
    if (vcErrorCode err = ReservePathSpace(path, need)) return err;
    uint8_t* at = path->items + path->writeOffset;
    WritePathU32(at, type);
    at += 4;
    for (int i = 0; i < count; ++i) {
        const vcPathValue& v = values[i];
        switch (v.kind) {
        case PATHVALUE_F64: WritePathF64(at, v.f); at += 8; break;
        case PATHVALUE_POINTER: WritePathPointer(at, v.p); at += sizeof(void*); break;
        case PATHVALUE_STRING: {
            size_t length = std::strlen(v.s), padded = PaddedPathTextSize(length);
            std::memcpy(at, v.s, length);
            // The buffer comes uncleared from the allocator, so the padding is zeroed explicitly.
            std::memset(at + length, 0, padded - length);
            at += padded;
            break;
        }
        default: WritePathU32(at, v.u); at += 4; break;
        }
    }
    path->writeOffset = static_cast<size_t>(at - path->items);
    WriteEndMarker(path);
    return 0;
}

vcErrorCode StartVectorPath(vcState* L, int32_t number, int automatic, vcVectorPath** out) {
    // An older path of this number goes first, so it is gone even when the allocation below fails.
    FreeNumberedPath(L, number, automatic);
    vcVectorPath* path = NewPathRecord(number, automatic, CloneCurrentPathStyle());
    if (!path) return ERR_MEM;
    AppendObjectToList(&gPathState.vectorPathList, path);
    *out = path;
    return 0;
}

vcErrorCode CopyVectorPath(vcState* L, vcObjectId sourceId, int32_t number, int automatic, vcVectorPath** out) {
    // Without this check the source would be freed as the old holder of the destination number
    // before it could be copied.
    if (!automatic && !sourceId.pointer && sourceId.number == number) return ERR_WRONGUSAGE;
    vcVectorPath* source = nullptr;
    // The source is looked up before the destination number is freed, so a missing source costs
    // the script no path.
    if (vcErrorCode err = FindVectorPathById(sourceId, &source)) return err;
    FreeNumberedPath(L, number, automatic);
    vcVectorPath* path = NewPathRecord(number, automatic, ClonePathStyle(source->style));
    if (!path) return ERR_MEM;
    if (source->items) {
        path->items = static_cast<uint8_t*>(AllocHostMem(source->capacity, 0));
        if (!path->items) {
            FreePathRecord(L, path);
            return ERR_MEM;
        }
        // Copying the full capacity takes the end marker along and gives the copy the same spare
        // room. An empty source skips this and the copy stays without a buffer.
        std::memcpy(path->items, source->items, source->capacity);
        path->capacity = source->capacity;
        path->writeOffset = source->writeOffset;
    }
    AppendObjectToList(&gPathState.vectorPathList, path);
    *out = path;
    return 0;
}

vcErrorCode AppendVectorPath(vcObjectId destinationId, vcObjectId sourceId) {
    vcVectorPath *destination = nullptr, *source = nullptr;
    if (vcErrorCode err = FindVectorPathById(destinationId, &destination)) return err;
    if (vcErrorCode err = FindVectorPathById(sourceId, &source)) return err;
    if (destination == source) return ERR_WRONGUSAGE;
    if (!source->items) return 0;
    // This may replace the destination's buffer, so the write address is computed afterwards. The
    // 4 extra bytes are for the marker: 24 bytes appended at offset 40 put it at offset 64.
    if (vcErrorCode err = ReservePathSpace(destination, source->writeOffset + 4)) return err;
    std::memcpy(destination->items + destination->writeOffset, source->items, source->writeOffset);
    destination->writeOffset += source->writeOffset;
    WriteEndMarker(destination);
    return 0;
}

// The id, style and attached data stay. The new serial tells iterators that the items they began
// on are gone.
void ClearVectorPath(vcVectorPath* path) {
    FreeHostMem(path->items);
    path->items = nullptr;
    path->capacity = 0;
    path->writeOffset = 0;
    path->serial = NextPathSerial();
}

vcErrorCode DeleteVectorPath(vcState* L, vcObjectId id) {
    vcVectorPath* path = nullptr;
    if (vcErrorCode err = FindVectorPathById(id, &path)) return err;
    UnlinkObjectFromList(&gPathState.vectorPathList, path);
    FreePathRecord(L, path);
    return 0;
}

// Paths go before the font lists, so no text item is left holding a freed handle. The font entries
// remember their own engines, so resetting the current engine first does not affect their release.
void FreeAllVectorPaths(vcState* L) {
    while (vcObjectHeader* h = TakeFirstObject(&gPathState.vectorPathList))
        FreePathRecord(L, static_cast<vcVectorPath*>(h));
    ResetVectorSettings();
    FreeVectorFontLists();
}

// Handles are replaced in place, so item sizes and writeOffset stay the same. If an error stops
// the walk, the items already changed remain usable for a later call, because the font is found
// through the handle of whichever engine is stored.
vcErrorCode PrepareTextHandles(vcVectorPath* path, vcPluginInfo* engine) {
    if (!path->items) return 0;
    uint8_t* end = path->items + path->writeOffset;
    for (uint8_t* p = path->items; p < end;) {
        size_t size = PathItemSize(p, static_cast<size_t>(end - p));
        // A size of 0 would keep p where it is and loop forever.
        if (!size) break;
        if (ReadPathU32(p) == PATHITEM_TEXT) {
            void* stored = ReadPathPointer(p + PATH_TEXT_HANDLE_OFFSET);
            void* handle = nullptr;
            if (vcFont* font = FindFontForVectorFont(stored))
                if (vcErrorCode err = GetVectorFontHandle(font, engine, &handle)) return err;
            WritePathPointer(p + PATH_TEXT_HANDLE_OFFSET, handle);
        }
        p += size;
    }
    return 0;
}

vcErrorCode GetVectorPathExtents(vcVectorPath* path, int noStroke, int32_t lineWidth, double box[4]) {
    box[0] = box[1] = box[2] = box[3] = 0;
    if (!path->items) return 0;
    vcPluginInfo* engine = GetVectorState()->currentVectorEngine;
    // The engine reads the handles inside the items, so they must be its own before the job runs.
    if (vcErrorCode err = PrepareTextHandles(path, engine)) return err;
    // The style comes from the current settings, not from the path's stored style, and borrows the
    // settings' dash array for the duration of the call.
    vcVectorStyle style = MakeVectorStyle(&GetVectorState()->settings, 0);
    vcPathExtentsJob job{};
    job.items = path->items;
    job.style = &style;
    job.noStroke = noStroke;
    job.lineWidth = lineWidth;
    job.matrix = kIdentity;
    // The result is not checked: the job starts zeroed, so an engine that fills in nothing yields
    // a box of zeros.
    RunPathExtentsJob(engine, &job);
    box[0] = job.x1;
    box[1] = job.y1;
    box[2] = job.x2;
    box[3] = job.y2;
    return 0;
}

vcErrorCode GetVectorPathCurrentPoint(vcVectorPath* path, double* x, double* y) {
    *x = *y = 0;
    if (!path->items) return 0;
    vcPluginInfo* engine = GetVectorState()->currentVectorEngine;
    if (vcErrorCode err = PrepareTextHandles(path, engine)) return err;
    vcVectorStyle style = MakeVectorStyle(&GetVectorState()->settings, 0);
    RunCurrentPointJob(engine, path->items, &style, x, y);
    return 0;
}

void TranslateVectorPath(vcVectorPath* path, double dx, double dy) {
    // A zero shift or a path without a buffer returns without calling the engine.
    if ((dx == 0 && dy == 0) || !path->items) return;
    vcPathTranslateJob job{path->items, dx, dy};
    RunTranslatePathJob(GetVectorState()->currentVectorEngine, &job);
}
