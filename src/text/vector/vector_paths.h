// Vector paths (type VECTORPATH): a packed item buffer ending with a u32 0,
// and the style of the settings and drawing style at creation. The list,
// the item writer and the operations the path commands and other
// subsystems use. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"
#include "text/vector/vector_settings.h"

struct vcState;
struct vcFont;

struct vcVectorPath : vcObjectHeader {
    uint8_t* items;      // null for an empty path
    size_t capacity;     // bytes
    size_t writeOffset;  // where the end marker lies: the bytes of the items
    vcPathStyle* style;
    // New for every record and every clear: what iterators over the items
    // check, so that they end when the path they began on is gone.
    uint64_t serial;
};

struct vcVectorPathState {
    vcObjectList vectorPathList;
};
vcVectorPathState* GetVectorPathState();

// 0 with *out; ERR_FINDPATH (the number as %d) or ERR_FINDARRAY.
vcErrorCode FindVectorPathById(vcObjectId id, vcVectorPath** out);

// One value of a new item.
enum vcPathValueKind : int32_t { PATHVALUE_U32 = 0, PATHVALUE_F64 = 1, PATHVALUE_STRING = 2, PATHVALUE_POINTER = 4 };
struct vcPathValue {
    vcPathValueKind kind;
    uint32_t u;
    double f;
    const char* s;
    void* p;
};
inline vcPathValue PathU32(uint32_t v) { return {PATHVALUE_U32, v, 0, nullptr, nullptr}; }
inline vcPathValue PathF64(double v) { return {PATHVALUE_F64, 0, v, nullptr, nullptr}; }
inline vcPathValue PathString(const char* v) { return {PATHVALUE_STRING, 0, 0, v, nullptr}; }
inline vcPathValue PathPointer(void* v) { return {PATHVALUE_POINTER, 0, 0, nullptr, v}; }

// Appends an item of that type with the values. 0, ERR_FINDPATH /
// ERR_FINDARRAY, or ERR_MEM (the path keeps its items).
vcErrorCode AddPathItem(vcObjectId id, uint32_t type, const vcPathValue* values, int count);
// At least `bytes` free after the write offset: the buffer grows by the
// larger of the need and 1024 bytes. 0 or ERR_MEM (nothing changed).
vcErrorCode ReservePathSpace(vcVectorPath* path, size_t bytes);

// A new empty path at the tail with a clone of the current style; an
// existing path of that number is freed first. 0 or ERR_MEM.
vcErrorCode StartVectorPath(vcState* L, int32_t number, int automatic, vcVectorPath** out);
// Items and style of the source in a new path (the destination number
// must differ: ERR_WRONGUSAGE). 0, lookup errors or ERR_MEM.
vcErrorCode CopyVectorPath(vcState* L, vcObjectId source, int32_t number, int automatic, vcVectorPath** out);
// The source's items after the destination's. ERR_WRONGUSAGE for one path.
vcErrorCode AppendVectorPath(vcObjectId destination, vcObjectId source);
void ClearVectorPath(vcVectorPath* path);
vcErrorCode DeleteVectorPath(vcState* L, vcObjectId id);
// Shutdown: every path, the current dash array and every font's handles.
void FreeAllVectorPaths(vcState* L);

// Text items get the handle of their font for the engine: the font that
// owns the stored handle is found and asked for the engine's handle; a
// handle no font knows becomes null. 0 or GetVectorFontHandle's error.
vcErrorCode PrepareTextHandles(vcVectorPath* path, vcPluginInfo* engine);

// Engine queries with the current settings (anti-alias 0): the exact box
// of the items (stroked with lineWidth unless noStroke) and the current
// point. An empty path, or no answer from the engine, gives zeros.
vcErrorCode GetVectorPathExtents(vcVectorPath* path, int noStroke, int32_t lineWidth, double box[4]);
vcErrorCode GetVectorPathCurrentPoint(vcVectorPath* path, double* x, double* y);
void TranslateVectorPath(vcVectorPath* path, double dx, double dy);
