// The display adapter's bitmap and drawing entries: the records they take
// and one call helper each (missing entries and foreign adapters answer 0).
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "surface/display_adapter.h"

// What BltBitMap copies; zero-filled, then filled by the caller.
struct vcAdapterBltRequest {
    int32_t srcX, srcY;
    int32_t dstX, dstY;
    int32_t width, height;
    int32_t scaledWidth, scaledHeight;  // 0: no scaling
    uint32_t smooth;                    // smooth-scale flag of the display
    void* maskHandle;                   // handle of the mask bitmap, or null
    void* alphaHandle;                  // handle of the alpha-channel bitmap, or null
    const double* matrix;               // copy of the transform's 2x2 matrix, or null
    double transform[2];
    int32_t transformWord;              // window output: -1 without a transform
    uint32_t reserved;
};

// Mode word of BltBitMap.
enum : uint32_t {
    ADAPTERBLT_VIDEOSOURCE = 1,     // the source is a video bitmap
    ADAPTERBLT_SOFTDEST = 2,        // ordinary destination: the adapter announced the capability
    ADAPTERBLT_VIDEODEST = 4,       // the destination is a video bitmap
    ADAPTERBLT_OPAQUE = 8,          // see the blitter for when it is set
    ADAPTERBLT_OUTPUTPLANE = 16,    // the destination is the output of a mask or alpha selection
    ADAPTERBLT_SCALEDHERE = 0x20,   // window output: the source was scaled by the player
};

// Mode word of WritePixel, RectFill and Line.
enum : uint32_t {
    ADAPTERDRAWMODE_BITMAP = 1,       // ordinary bitmap, the adapter announced the capability
    ADAPTERDRAWMODE_VIDEO = 2,        // the bitmap is a video bitmap
    ADAPTERDRAWMODE_OUTPUTPLANE = 4,  // added to 2: it is the output of a mask or alpha selection
};

// AllocBitMap: types, and tags of its list.
enum : int32_t { ADAPTERBITMAP_COLOR = 0, ADAPTERBITMAP_ALPHA = 1, ADAPTERBITMAP_MASK = 2 };
enum : uint32_t { ADAPTERBMTAG_FRIEND = 1, ADAPTERBMTAG_PIXELS = 2, ADAPTERBMTAG_BYTESPERROW = 3 };
// AllocVideoBitMap tags.
enum : uint32_t {
    VIDEOBMTAG_SOURCE = 1,   // source video handle (flag 0x2) or ARGB pixels
    VIDEOBMTAG_WIDTH = 2,    // of the source, when scaling or transforming
    VIDEOBMTAG_HEIGHT = 3,
    VIDEOBMTAG_SMOOTH = 4,
    VIDEOBMTAG_MATRIX = 5,   // four doubles
    VIDEOBMTAG_DISPLAY = 6,  // the adapter's window handle
};
// AllocVideoBitMap flags.
enum : uint32_t {
    VIDEOBM_TRANSPARENT = 0x1,  // the source pixels carry transparency
    VIDEOBM_VIDEOSOURCE = 0x2,  // the source tag is a video bitmap handle
    VIDEOBM_VIDEO = 0x8,        // the allocation flag that asks for a video bitmap
    VIDEOBM_SMOOTH = 0x10,
};

// Words of LockBitMap's information block.
enum : int {
    ADAPTERLOCK_PIXELS = 0,
    ADAPTERLOCK_ROWLENGTH = 1,
    ADAPTERLOCK_WIDTH = 4,
    ADAPTERLOCK_HEIGHT = 5,
    ADAPTERLOCK_WORDS = 8,
};
// ReadVideoPixels tags: where the adapter answers (pointers to uint32_t).
enum : uint32_t { READVIDEOTAG_HASALPHA = 1, READVIDEOTAG_FORMAT = 2 };
// GetBitMapAttr attributes.
enum : int32_t { ADAPTERBMATTR_WIDTH = 0, ADAPTERBMATTR_HEIGHT = 1, ADAPTERBMATTR_BYTESPERROW = 2 };

using vcAdapterAllocBitMapFn = void* (*)(int32_t type, int32_t width, int32_t height, int32_t clear, vcTagItem* tags);
using vcAdapterFreeBitMapFn = void (*)(void* handle);
using vcAdapterLockBitMapFn = intptr_t (*)(void* handle, int32_t readOnly, intptr_t* info, void* reserved);
using vcAdapterUnLockBitMapFn = void (*)(intptr_t lock);
using vcAdapterGetBitMapAttrFn = intptr_t (*)(void* handle, int32_t attr, void* reserved);
using vcAdapterAllocVideoBitMapFn = void* (*)(int32_t width, int32_t height, uint32_t flags, vcTagItem* tags);
using vcAdapterFreeVideoBitMapFn = void (*)(void* handle);
using vcAdapterDoVideoBitMapMethodFn = int32_t (*)(void* handle, int32_t method, intptr_t argument);
using vcAdapterReadVideoPixelsFn = void* (*)(void* handle, vcTagItem* tags);
using vcAdapterFreeVideoPixelsFn = void (*)(void* pixels);
using vcAdapterBltBitMapFn = int32_t (*)(void* src, void* dst, vcAdapterBltRequest* request, uint32_t mode,
                                         void* reserved);
using vcAdapterRectFillFn = int32_t (*)(void* handle, int32_t x, int32_t y, int32_t width, int32_t height,
                                        uint32_t color, uint32_t mode, void* reserved);
using vcAdapterWritePixelFn = int32_t (*)(void* handle, int32_t x, int32_t y, uint32_t color, uint32_t mode,
                                          void* reserved);
using vcAdapterLineFn = int32_t (*)(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color,
                                    uint32_t mode, void* reserved);

inline void* AdapterAllocBitMap(int32_t type, int32_t width, int32_t height, int32_t clear, vcTagItem* tags) {
    return CallDisplayAdapter<vcAdapterAllocBitMapFn>(DISPLAYENTRY_ALLOCBITMAP, type, width, height, clear, tags);
}
inline void AdapterFreeBitMap(void* handle) {
    CallDisplayAdapter<vcAdapterFreeBitMapFn>(DISPLAYENTRY_FREEBITMAP, handle);
}
// info: ADAPTERLOCK_WORDS words. The lock handle, 0 on failure.
inline intptr_t AdapterLockBitMap(void* handle, int32_t readOnly, intptr_t* info) {
    return CallDisplayAdapter<vcAdapterLockBitMapFn>(DISPLAYENTRY_LOCKBITMAP, handle, readOnly, info,
                                                     static_cast<void*>(nullptr));
}
inline void AdapterUnLockBitMap(intptr_t lock) {
    CallDisplayAdapter<vcAdapterUnLockBitMapFn>(DISPLAYENTRY_UNLOCKBITMAP, lock);
}
inline intptr_t AdapterGetBitMapAttr(void* handle, int32_t attr) {
    return CallDisplayAdapter<vcAdapterGetBitMapAttrFn>(DISPLAYENTRY_GETBITMAPATTR, handle, attr,
                                                        static_cast<void*>(nullptr));
}
inline void* AdapterAllocVideoBitMap(int32_t width, int32_t height, uint32_t flags, vcTagItem* tags) {
    return CallDisplayAdapter<vcAdapterAllocVideoBitMapFn>(DISPLAYENTRY_ALLOCVIDEOBITMAP, width, height, flags,
                                                           tags);
}
inline void AdapterFreeVideoBitMap(void* handle) {
    CallDisplayAdapter<vcAdapterFreeVideoBitMapFn>(DISPLAYENTRY_FREEVIDEOBITMAP, handle);
}
inline int32_t AdapterDoVideoBitMapMethod(void* handle, int32_t method, intptr_t argument) {
    return CallDisplayAdapter<vcAdapterDoVideoBitMapMethodFn>(DISPLAYENTRY_DOVIDEOBITMAPMETHOD, handle, method,
                                                              argument);
}
// The video bitmap's pixels (width x height, rows without gaps) in the
// format the tags receive; null on failure. Given back with
// AdapterFreeVideoPixels.
inline void* AdapterReadVideoPixels(void* handle, vcTagItem* tags) {
    return CallDisplayAdapter<vcAdapterReadVideoPixelsFn>(DISPLAYENTRY_READVIDEOPIXELS, handle, tags);
}
inline void AdapterFreeVideoPixels(void* pixels) {
    CallDisplayAdapter<vcAdapterFreeVideoPixelsFn>(DISPLAYENTRY_FREEVIDEOPIXELS, pixels);
}
inline int32_t AdapterBltBitMap(void* src, void* dst, vcAdapterBltRequest* request, uint32_t mode) {
    return CallDisplayAdapter<vcAdapterBltBitMapFn>(DISPLAYENTRY_BLTBITMAP, src, dst, request, mode,
                                                    static_cast<void*>(nullptr));
}
inline int32_t AdapterRectFill(void* handle, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color,
                               uint32_t mode) {
    return CallDisplayAdapter<vcAdapterRectFillFn>(DISPLAYENTRY_RECTFILL, handle, x, y, width, height, color, mode,
                                                   static_cast<void*>(nullptr));
}
inline int32_t AdapterWritePixel(void* handle, int32_t x, int32_t y, uint32_t color, uint32_t mode) {
    return CallDisplayAdapter<vcAdapterWritePixelFn>(DISPLAYENTRY_WRITEPIXEL, handle, x, y, color, mode,
                                                     static_cast<void*>(nullptr));
}
inline int32_t AdapterLine(void* handle, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color,
                           uint32_t mode) {
    return CallDisplayAdapter<vcAdapterLineFn>(DISPLAYENTRY_LINE, handle, x1, y1, x2, y2, color, mode,
                                               static_cast<void*>(nullptr));
}
