// The display adapter: a plugin that replaces the X11 back end for
// windows, drawing and input. Its entries sit in vcPluginInfo's display
// slots in this order; every call goes through the helpers here, which
// route a plugin built for another processor to CallForeignPlugin.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/tag_item.h"

struct vcPluginInfo;
struct vcState;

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

// Adapter calls; each expects an installed adapter.
int32_t AdapterHandleEvents(vcState* L, uint32_t flags);
int32_t AdapterWaitEvents(vcState* L, uint32_t flags);

// 1 after the adapter's ForceEventLoopIteration; 0 without an adapter.
int WakeEventLoop();

// Runs the compiled main function on the stack top in protected mode: in
// the adapter's own main loop when it has one, else directly. Its result
// (0, ERR_USERABORT for an ordinary end, or the error that ended it).
vcErrorCode RunAdapterMainLoop(vcState* L);
