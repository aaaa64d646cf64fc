// The display record and the program-wide display list. Only the main
// thread reads or changes display records; other threads write single
// input words and wake the main loop.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"
#include "platform/mutex.h"
#include "platform/time.h"

struct vcPluginInfo;
struct vcBitMap;

constexpr int DISPLAY_SERVERNAME_SIZE = 256;

// Where a display's drawing goes (its output kind).
enum : uint32_t {
    OUTPUTKIND_BGPIC = 1,   // a background picture or layer
    OUTPUTKIND_BRUSH = 3,   // a brush or anim frame
    OUTPUTKIND_DISPLAY = 21,
    OUTPUTKIND_MASK = 28,
    OUTPUTKIND_ALPHA = 30,
};

// One script-visible display (object type DISPLAY), in the display list.
struct vcDisplay : vcObjectHeader {
    uint32_t active;        // the window has the input focus
    uint32_t pointerMoved;  // set at every pointer movement, cleared by the dispatcher
    vcTimeVal motionTime;   // when the pointer last moved
    char xServer[DISPLAY_SERVERNAME_SIZE];  // empty: the default X server
    // The back end's window record (vcX11Window) or the display adapter's
    // handle; null while there is none.
    void* windowHandle;
    // Output state, switched by the output selection of the brush library.
    vcBitMap* outputBitMap;  // colour
    vcBitMap* outputMask;
    vcBitMap* outputAlpha;
    uint32_t outputKind;     // OUTPUTKIND_*
    uint32_t doubleBufferActive;
};

struct vcDisplayListState {
    vcObjectHeader* displayList = nullptr;  // creation order, new records at the tail
    vcDisplay* currentDisplay = nullptr;
    vcMutex* displayListLock = nullptr;
    vcPluginInfo* displayAdapter = nullptr;  // the installed display adapter, or null
};
vcDisplayListState* GetDisplayListState();

inline vcDisplay* FirstDisplay() { return static_cast<vcDisplay*>(GetDisplayListState()->displayList); }
inline vcDisplay* NextDisplay(const vcDisplay* display) { return static_cast<vcDisplay*>(display->next); }

// 1 when a display adapter is installed.
int HasDisplayAdapter();
