// The display adapter: a plugin that replaces the X11 back end for
// windows, drawing and input. Its entries sit in vcPluginInfo's display
// slots in this order; every call goes through the helpers here, which
// route a plugin built for another processor to CallForeignPlugin.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"
#include "core/host/foreign.h"
#include "pixel/pixel_format.h"

struct vcPluginInfo;
struct vcState;

// A transform the adapter applies to the output: the 2x2 matrix
// {xx, yx, xy, yy} (null: none), a word (the global opacity 0..255, -1
// none) and the anchor point.
struct vcHardwareBlitInfo {
    const double* matrix;
    int32_t alpha;
    double anchorX, anchorY;
};

// Bits of the adapter's flag word (given at installation).
enum : uint32_t {
    DISPLAYADAPTER_FIXED = 0x1,            // may not be replaced
    DISPLAYADAPTER_SOFTVIDEOFALLBACK = 0x4,  // a video bitmap it cannot make may be a software one
    DISPLAYADAPTER_SCALES = 0x8,           // scales in BltBitMap
    DISPLAYADAPTER_VIDEOBITMAPS = 0x10,    // handles (video) bitmaps
    DISPLAYADAPTER_DOUBLEBUFFER = 0x40,    // double-buffers displays itself
    DISPLAYADAPTER_OWNSBITMAPS = 0x20,     // owns every bitmap of every kind
    DISPLAYADAPTER_INVERTEDALPHA = 0x80,   // colours carry 255 - alpha (0 stays opaque)
    DISPLAYADAPTER_SLEEP = 0x100,
    DISPLAYADAPTER_VWAIT = 0x200,
    DISPLAYADAPTER_MONITORINFO = 0x400,
    DISPLAYADAPTER_GRABSCREEN = 0x800,
    DISPLAYADAPTER_DRAWCLOSED = 0x1000,    // draws into windows that are not open
};

// Bits of the adapter's drawing capability word: what it draws into
// ordinary bitmaps itself.
enum : uint32_t {
    ADAPTERDRAW_BLIT = 1,
    ADAPTERDRAW_BLITMASKED = 2,
    ADAPTERDRAW_BLITALPHA = 4,
    ADAPTERDRAW_RECTFILL = 8,
    ADAPTERDRAW_WRITEPIXEL = 16,
    ADAPTERDRAW_LINE = 32,
    ADAPTERDRAW_TRANSFORM = 0x200,  // blits hardware brushes through a transform
    ADAPTERDRAW_ALPHA = 0x400,      // blits hardware brushes with a global opacity
};

enum vcDisplayAdapterEntry : int {
    DISPLAYENTRY_HANDLEEVENTS = 0,
    DISPLAYENTRY_WAITEVENTS,
    DISPLAYENTRY_FORCEEVENTLOOPITERATION,
    DISPLAYENTRY_SLEEP,
    DISPLAYENTRY_VWAIT,
    DISPLAYENTRY_DETERMINEBORDERSIZES,
    DISPLAYENTRY_OPENDISPLAY,
    DISPLAYENTRY_CLOSEDISPLAY,
    DISPLAYENTRY_CHANGEBUFFERSIZE,
    DISPLAYENTRY_SHOWHIDEDISPLAY,
    DISPLAYENTRY_SIZEMOVEDISPLAY,
    DISPLAYENTRY_SETDISPLAYTITLE,
    DISPLAYENTRY_ACTIVATEDISPLAY,
    DISPLAYENTRY_SETDISPLAYATTRIBUTES,
    DISPLAYENTRY_CREATEPOINTER,
    DISPLAYENTRY_FREEPOINTER,
    DISPLAYENTRY_SETPOINTER,
    DISPLAYENTRY_SHOWHIDEPOINTER,
    DISPLAYENTRY_MOVEPOINTER,
    DISPLAYENTRY_GETMOUSEPOS,
    DISPLAYENTRY_GETQUALIFIERS,
    DISPLAYENTRY_BLTBITMAP,
    DISPLAYENTRY_RECTFILL,
    DISPLAYENTRY_WRITEPIXEL,
    DISPLAYENTRY_LINE,
    DISPLAYENTRY_GETMONITORINFO,
    DISPLAYENTRY_FREEMONITORINFO,
    DISPLAYENTRY_GRABSCREENPIXELS,
    DISPLAYENTRY_FREEGRABSCREENPIXELS,
    DISPLAYENTRY_ADAPTERMAINLOOP,  // only with extension bit 1
    DISPLAYENTRY_BEGINDOUBLEBUFFER,
    DISPLAYENTRY_ENDDOUBLEBUFFER,
    DISPLAYENTRY_FLIP,
    DISPLAYENTRY_CLS,
    DISPLAYENTRY_ALLOCVIDEOBITMAP,
    DISPLAYENTRY_FREEVIDEOBITMAP,
    DISPLAYENTRY_READVIDEOPIXELS,
    DISPLAYENTRY_FREEVIDEOPIXELS,
    DISPLAYENTRY_DOVIDEOBITMAPMETHOD,
    DISPLAYENTRY_ALLOCBITMAP,
    DISPLAYENTRY_FREEBITMAP,
    DISPLAYENTRY_LOCKBITMAP,
    DISPLAYENTRY_UNLOCKBITMAP,
    DISPLAYENTRY_GETBITMAPATTR,
    DISPLAYENTRY_COUNT,
};

// Entry signatures.
using vcAdapterHandleEventsFn = int32_t (*)(vcState* L, uint32_t flags, void* reserved);
using vcAdapterWaitEventsFn = int32_t (*)(vcState* L, uint32_t flags, vcTagItem* tags);
using vcAdapterForceEventLoopIterationFn = int32_t (*)(void* reserved);
// The adapter's main loop calls back into the player to run the script.
using vcMainChunkFn = int32_t (*)(vcState* L);
using vcAdapterMainLoopFn = int32_t (*)(vcState* L, vcMainChunkFn runMainChunk, vcState* user,
                                        void* reserved1, void* reserved2);

// The installed adapter's entry, or null (no adapter, or no such entry).
void* GetDisplayAdapterEntry(int entry);

// Words of the installed adapter's record; 0 without an adapter (the pixel
// format then is ARGB32, the adapters' default).
uint32_t DisplayAdapterFlags();
uint32_t DisplayAdapterDrawCaps();
vcPixelFormat DisplayAdapterPixelFormat();
// 1 when the adapter is built for another processor (its entries are only
// reached through CallForeignPlugin, which answers 0).
int IsForeignDisplayAdapter();

// Calls entry `entry` of type Fn with the arguments: a missing entry
// answers a zero result, a foreign adapter's entry goes to the bridge.
template <typename Fn, typename... Args>
auto CallDisplayAdapter(int entry, Args... args) {
    using Result = std::invoke_result_t<Fn, Args...>;
    void* e = GetDisplayAdapterEntry(entry);
    if constexpr (std::is_void_v<Result>) {
        if (!e) return;
        if (IsForeignDisplayAdapter()) CallForeignPlugin(e, int(sizeof...(args)), args...);
        else reinterpret_cast<Fn>(e)(args...);
    } else {
        if (!e) return Result{};
        if (IsForeignDisplayAdapter())
            return (Result)(CallForeignPlugin(e, int(sizeof...(args)), args...));
        return reinterpret_cast<Fn>(e)(args...);
    }
}

// Adapter calls; each expects an installed adapter.
int32_t AdapterHandleEvents(vcState* L, uint32_t flags);
int32_t AdapterWaitEvents(vcState* L, uint32_t flags);

// 1 after the adapter's ForceEventLoopIteration; 0 without an adapter.
int WakeEventLoop();
