// The display record and the program-wide display list. Only the main
// thread reads or changes display records; other threads write single
// input words and wake the main loop.
#pragma once

#include <cstdint>

#include "core/runtime/object_registry.h"
#include "display/events/event_types.h"
#include "platform/mutex.h"
#include "platform/time.h"

struct vcPluginInfo;
struct vcBitMap;

constexpr int DISPLAY_SERVERNAME_SIZE = 256;
constexpr int DISPLAY_TITLE_SIZE = 256;

// Display states.
enum : uint32_t { DISPSTATE_CLOSED = 0, DISPSTATE_OPEN = 1, DISPSTATE_MINIMIZED = 2 };

// Option flags of a display (its flag word).
enum : uint32_t {
    DISPFLAG_BORDERLESS = 0x1,
    DISPFLAG_SIZEABLE = 0x2,
    DISPFLAG_FIXED = 0x4,
    DISPFLAG_NOMODESWITCH = 0x8,  // Alt+Return does not toggle full screen
    DISPFLAG_NOHIDE = 0x20,
    DISPFLAG_NOCLOSE = 0x4000,
    DISPFLAG_ALWAYSONTOP = 0x400000,
    DISPFLAG_DISABLEBLANKER = 0x1000000,
};

// Where a display's drawing goes (its output kind).
enum : uint32_t {
    OUTPUTKIND_BGPIC = 1,   // a background picture or layer
    OUTPUTKIND_BRUSH = 3,   // a brush or anim frame
    OUTPUTKIND_DISPLAY = 21,
    OUTPUTKIND_MASK = 28,
    OUTPUTKIND_ALPHA = 30,
};

// Drag and size regions of a borderless display: where pressing the left
// button moves or resizes the window.
constexpr int DISPLAY_MAX_REGIONS = 64;
struct vcDisplayRegion {
    int32_t type;
    int32_t x, y, width, height;  // window coordinates
};

// One script-visible display (object type DISPLAY), in the display list.
struct vcDisplay : vcObjectHeader {
    uint32_t active;        // the window has the input focus
    uint32_t pointerMoved;  // set at every pointer movement, cleared by the dispatcher
    vcTimeVal motionTime;   // when the pointer last moved
    // Input state kept by the event intake; other threads write these
    // single words and key bytes (codes below KEYCODE_COUNT only).
    uint32_t leftButton, rightButton, middleButton;  // 1 while pressed
    uint8_t keyStates[KEYCODE_COUNT];     // translated keys, nonzero while down
    uint8_t rawKeyStates[KEYCODE_COUNT];  // raw keys
    // Pointer and qualifiers as last reported for the window by an adapter.
    int32_t mouseX, mouseY;
    uint32_t qualifiers;
    uint32_t requesterOpen;    // a system requester of the display is up
    // Script handlers, one per name of the display handler table.
    vcHandlerSlot handlers[DISPLAY_HANDLER_COUNT];
    // 1 while a CloseWindow handler is installed: closing the window then
    // only posts the event instead of ending the script.
    uint32_t closeRequest;
    // Coordinate scaling: window coordinates of the script are multiplied
    // by scaleFactor when coordScaling is set; pointer positions are
    // divided by the picture's scale ratios (0 counts as 1).
    uint32_t coordScaling;
    double scaleFactor;
    double scaleRatioX, scaleRatioY;
    uint32_t requestedMode;           // 1 window, 2 full screen (reopen request)
    int32_t requestedWidth, requestedHeight;
    uint32_t processedThisPass;  // the event pass saw the display at its start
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
    uint32_t isBackfill;         // only paints the screen around a full-screen display
    uint32_t isResourceMonitor;
    // Geometry: position and size of the window's client area.
    int32_t x, y;
    int32_t width, height;
    uint32_t state;  // DISPSTATE_*
    uint32_t flags;  // DISPFLAG_*
    uint32_t flags2;
    char title[DISPLAY_TITLE_SIZE];
    // The window manager's frame: left, top, left + right, top + bottom.
    int32_t frameLeft, frameTop, frameHorizontal, frameVertical;
    // Bands around a scaled picture; left and top are the picture's offset
    // inside the window.
    int32_t borderLeft, borderTop, borderRight, borderBottom;
    uint32_t smoothScale;  // the scale value a new window size is applied with
    vcDisplayRegion dragRegions[DISPLAY_MAX_REGIONS];
    vcDisplayRegion sizeRegions[DISPLAY_MAX_REGIONS];
    int32_t dragRegionCount, sizeRegionCount;
    uint32_t fullscreenActive;
    int32_t monitor;                // 0-based
    vcObjectId backfillDisplayId;   // the backfill display a full-screen display made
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
// The display of the list with that id, or null.
vcDisplay* FindListedDisplay(const vcObjectId& id);

// displayListLock, when the display library made it.
void LockDisplayList();
void UnlockDisplayList();
// The display whose back-end window handle is `handle`, or null (a null
// handle never matches). Any thread: the walk holds displayListLock.
vcDisplay* FindDisplayByWindow(const void* handle);
// Zeroes both key-state arrays, the three mouse-button words and the
// moved flag (requesters, ResetKeyStates, opening and closing); without a
// display adapter also the window's input words.
void ResetDisplayInputState(vcDisplay* display);
// Every handler slot of a new record: none.
void InitDisplayHandlerSlots(vcDisplay* display);
