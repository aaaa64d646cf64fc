// The display record and the program-wide display list. Only the main
// thread reads or changes display records; other threads write single
// input words and wake the main loop, append video frames under the
// display's lock, and remove their callback nodes under displayListLock.
#pragma once

#include <cstdint>

#include "core/applet/applet.h"
#include "core/applet/gradient.h"
#include "core/errors/error_codes.h"
#include "core/host/mutex.h"
#include "core/host/time.h"
#include "core/runtime/object_registry.h"
#include "surface/event_types.h"

struct vcPluginInfo;
struct vcBitMap;
struct vcBGPic;
struct vcMenu;
struct vcPointer;
struct vcDisplayCallback;
struct vcPendingVideoFrame;
struct vcRectList;
struct vcState;

constexpr int DISPLAY_SERVERNAME_SIZE = 256;
constexpr int DISPLAY_TITLE_SIZE = 256;
constexpr int DISPLAY_MAX_REGIONS = 64;

// Special coordinate values of displays.
constexpr int32_t DISPLAY_CENTER = -100000;
constexpr int32_t DISPLAY_KEEPPOSITION = 100000;
constexpr int32_t DISPLAY_NATIVE = -110000;
constexpr int32_t DISPLAY_NOTGIVEN = 200000;

// Display states.
enum : uint32_t { DISPSTATE_CLOSED = 0, DISPSTATE_OPEN = 1, DISPSTATE_MINIMIZED = 2 };

// Option flags of a display (its flag word).
enum : uint32_t {
    DISPFLAG_BORDERLESS = 0x1,
    DISPFLAG_SIZEABLE = 0x2,
    DISPFLAG_FIXED = 0x4,
    DISPFLAG_NOMODESWITCH = 0x8,  // Alt+Return does not toggle full screen
    DISPFLAG_HIDEPOINTER = 0x10,
    DISPFLAG_NOHIDE = 0x20,
    DISPFLAG_AUTOSCALE = 0x40,
    DISPFLAG_SMOOTHSCALE = 0x80,
    DISPFLAG_LAYERSCALE = 0x100,
    DISPFLAG_ACTIVE = 0x400,
    DISPFLAG_HIDDEN = 0x800,
    DISPFLAG_LAYERS = 0x1000,
    DISPFLAG_USEQUARTZ = 0x2000,
    DISPFLAG_NOCLOSE = 0x4000,
    DISPFLAG_KEEPPROPORTIONS = 0x8000,
    DISPFLAG_FITSCALE = 0x10000,
    DISPFLAG_NOLIVERESIZE = 0x20000,
    DISPFLAG_KEEPSCREENON = 0x40000,
    DISPFLAG_HIDEFROMTASKBAR = 0x80000,
    DISPFLAG_HIDEOPTIONSMENU = 0x100000,
    DISPFLAG_NOHARDWARESCALE = 0x200000,
    DISPFLAG_ALWAYSONTOP = 0x400000,
    DISPFLAG_SINGLEMENU = 0x800000,
    DISPFLAG_DISABLEBLANKER = 0x1000000,
    DISPFLAG_REMEMBERPOSITION = 0x8000000,
    DISPFLAG_MAXIMIZED = 0x10000000,
    DISPFLAG_TRAPRMB = 0x20000000,
    DISPFLAG_NOSCALEENGINE = 0x40000000,
    DISPFLAG_NATIVEUNITS = 0x80000000,
};
// The second flag word.
enum : uint32_t { DISPFLAG2_NOCYCLERMENU = 0x1 };

// Where a display's drawing goes (its output kind).
enum : uint32_t {
    OUTPUTKIND_BGPIC = 1,   // a background picture or layer
    OUTPUTKIND_BRUSH = 3,   // a brush or anim frame
    OUTPUTKIND_DISPLAY = 21,
    OUTPUTKIND_MASK = 28,
    OUTPUTKIND_ALPHA = 30,
};

// Fill styles of a display's own picture.
enum : uint32_t { DISPFILL_COLOR = 1, DISPFILL_GRADIENT = 2, DISPFILL_TEXTURE = 3 };

// Drag and size regions of a borderless display: where pressing the left
// button moves or resizes the window.
constexpr int32_t REGION_BOX = 14;  // the draw library's BOX: the type of display and clip regions

struct vcDisplayRegion {
    int32_t type;
    int32_t x, y, width, height;  // window coordinates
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
    uint32_t layersOn;
    vcBitMap* outputBitMap;  // colour
    vcBitMap* outputMask;
    vcBitMap* outputAlpha;
    uint32_t outputKind;     // OUTPUTKIND_*
    vcBGPic* bgpic;          // the shown picture
    uint32_t ownBGPic;       // the display made it and deletes it
    uint32_t doubleBufferActive;
    uint32_t hardwareDoubleBuffer;
    uint32_t refreshInProgress;
    uint32_t softwareBackBuffer;
    uint32_t secondHardwareBuffer;
    uint32_t isBackfill;         // only paints the screen around a full-screen display
    uint32_t isResourceMonitor;
    // Geometry: position and size of the window's client area.
    int32_t x, y;
    int32_t width, height;
    uint32_t state;  // DISPSTATE_*
    // The display's own picture when no bgpic is given.
    uint32_t fillStyle;  // DISPFILL_*
    uint32_t fillColor;
    vcGradient gradient;
    vcObjectId textureBrush;
    int32_t textureX, textureY;
    uint32_t flags;  // DISPFLAG_*
    uint32_t flags2;
    char title[DISPLAY_TITLE_SIZE];
    // The window manager's frame: left, top, left + right, top + bottom.
    int32_t frameLeft, frameTop, frameHorizontal, frameVertical;
    // Regions as used (scaled) and as the script gave them.
    vcDisplayRegion dragRegions[DISPLAY_MAX_REGIONS];
    vcDisplayRegion dragRegionsGiven[DISPLAY_MAX_REGIONS];
    vcDisplayRegion sizeRegions[DISPLAY_MAX_REGIONS];
    vcDisplayRegion sizeRegionsGiven[DISPLAY_MAX_REGIONS];
    int32_t dragRegionCount, sizeRegionCount;
    uint32_t hasDragRegions, hasSizeRegions;
    // Work bitmaps: the picture as drawn (1), the composite (2), the last
    // shown frame of the double buffer, and the back buffer.
    vcBitMap* backgroundBuffer;
    vcBitMap* compositionBuffer;
    vcBitMap* presentBitMap;
    vcBitMap* backBuffer;
    // Scaling.
    uint32_t autoScale, layerScale;
    // Bands around a scaled picture; left and top are the picture's offset
    // inside the window.
    int32_t borderLeft, borderTop, borderRight, borderBottom;
    int32_t scaleWidth, scaleHeight;  // 0: no scaled size; negative: percent while parsing
    uint32_t smoothScale;
    // Picture to scaled size, 1.0 unscaled; pointer positions are divided
    // by them (0 counts as 1).
    double scaleRatioX, scaleRatioY;
    void* scaleData;
    uint32_t presentCounters[2];  // the double buffer's presentations
    uint32_t orientation;         // ORIENTATION_*
    // Script handlers, one per name of the display handler table.
    vcHandlerSlot handlers[DISPLAY_HANDLER_COUNT];
    // 1 while a CloseWindow handler is installed: closing the window then
    // only posts the event instead of ending the script.
    uint32_t closeRequest;
    // Input state kept by the event intake; other threads write these
    // single words and key bytes (codes below KEYCODE_COUNT only).
    uint32_t leftButton, rightButton, middleButton;  // 1 while pressed
    vcTimeVal adapterInputTime;  // last input an adapter reported
    uint32_t adapterInputTimeValid;
    uint8_t keyStates[KEYCODE_COUNT];     // translated keys, nonzero while down
    uint8_t rawKeyStates[KEYCODE_COUNT];  // raw keys
    // Drawing state.
    uint32_t requesterOpen;
    vcTimeVal lastFrameTime;
    vcBGPic* selectionBGPic;     // pseudo-bgpic of an off-screen selection
    vcBGPic* doubleBufferBGPic;
    // Double buffering (brush library): hardwareDoubleBuffer above is the
    // adapter's own double buffer; doubleBufferHardware lets hardware
    // brushes be drawn into the buffer. A selection made while double
    // buffering suspends it and keeps the adapter flag meanwhile.
    uint32_t doubleBufferHardware;
    uint32_t doubleBufferSuspended;
    uint32_t savedHardwareDoubleBuffer;
    uint32_t outputIsVideo;  // the output bitmap is an adapter video bitmap
    // Changed areas: the double buffer's between two flips, or the pending
    // ones of a bgpic selected for its layers; made on first use. The
    // flag stands for "everything changed".
    vcRectList* pendingRects;
    uint32_t fullRefreshPending;
    int32_t drawLimits[4];       // cursor x, y, left and right margin
    int32_t tabStops[32];        // text tab stops, ascending x positions
    int32_t tabStopCount;
    vcPointer* pointer;
    uint32_t pointerHidden;
    vcBitMap* shapeMask;
    vcBitMap* shapeAlpha;
    uint32_t drawStateSaved;
    int32_t savedDrawLimits[4];
    uint32_t savedLayersOn;
    // Hooks.
    vcDisplayCallback* callbacks;
    int32_t mouseX, mouseY;           // as an adapter last reported them
    uint32_t qualifiers;
    vcMutex* displayLock;
    vcPendingVideoFrame* pendingFrames;
    int32_t dpiX, dpiY;
    // Screen mode.
    uint32_t fullscreenActive;
    uint32_t realFullscreen;
    uint32_t fakeFullscreen;
    int32_t monitor;                // 0-based
    int32_t previousMonitor;        // + 1; 0 none
    int32_t savedWindowX, savedWindowY;
    uint32_t savedWindowFlags, windowPlacementSaved;
    vcMenu* menu;
    uint32_t displayMode;           // DISPMODE_*
    int32_t screenWidth, screenHeight, screenDepth;
    int32_t desktop;
    vcBackfillOptions backfill;
    // Trailer.
    uint32_t fullscreenScale;
    uint32_t monitorRelativeX, monitorRelativeY;  // cleared once used
    uint32_t hasShape;
    uint32_t frameSizesKnown;
    uint8_t* placement;  // "__placement" bytes
    int32_t placementLength;
    int32_t restoreWidth, restoreHeight;
    uint32_t adapterTransitionFlag, adapterRefreshFlag;
    // Window coordinates of the script are multiplied by scaleFactor when
    // coordScaling is set.
    uint32_t coordScaling;
    double scaleFactor;
    double baseScaleFactor;
    vcObjectId backfillDisplayId;   // the backfill display a full-screen display made
    vcObjectId backfillBGPicId;
    vcObjectId backfillBrushId;
    uint32_t requestedMode;           // 1 window, 2 full screen (reopen request)
    int32_t requestedWidth, requestedHeight;
    uint32_t processedThisPass;  // the event pass saw the display at its start
};

// A plugin's watch on a display's output. Called as
// function(node, message, data, userData).
using vcDisplayCallbackFn = int32_t (*)(vcDisplayCallback* node, int32_t message, void* data, void* userData);
struct vcDisplayCallback {
    vcDisplayCallback* next;
    vcDisplayCallbackFn function;
    void* userData;
    uint32_t foreign;
    uint32_t called;           // set while a walk has called it
    uint32_t wantsVBlank;
    vcDisplay* display;
    uint32_t needsRefreshMode;
    uint32_t wantsUnscaled;
    // A walk is calling it (the list lock is not held meanwhile); a removal
    // then only marks it, and the walk frees it after the call.
    uint32_t inUse;
    uint32_t removed;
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

// displayListLock, when the display library made it.
void LockDisplayList();
void UnlockDisplayList();

// 1 when a display adapter is installed.
int HasDisplayAdapter();
// The display of the list with that id, or null.
vcDisplay* FindListedDisplay(const vcObjectId& id);
// 0, ERR_FINDARRAY (automatic id) or ERR_FINDDISPLAY (the number as the
// message argument).
vcErrorCode FindDisplayById(vcObjectId id, vcDisplay** out);
// The display whose back-end window handle is `handle`, or null (a null
// handle never matches). Any thread: the walk holds displayListLock.
vcDisplay* FindDisplayByWindow(const void* handle);
// With an adapter that keeps bitmaps per display: the display of the id
// (the current one for {0, null}), which must have a window
// (ERR_HWBMCLOSEDISP). Otherwise null and 0.
vcErrorCode GetDisplayForBitMaps(vcObjectId id, vcDisplay** out);
// The display whose shown bgpic has a layer showing the video, or null.
vcDisplay* FindDisplayOfVideo(const void* video);

// With coordinate scaling on, each given coordinate above 0 that is
// neither KEEPPOSITION nor "not given" is multiplied by the scale factor,
// truncated toward zero and saturated.
void ScaleDisplayCoords(const vcDisplay* display, int32_t* x, int32_t* y);
// The drawing limits of a fresh picture of the width: the cursor at the
// top left, the margins at its two sides.
void ResetDrawLimits(int32_t limits[4], int32_t width);
// Saves the layers-on flag and the drawing limits (once), switches layers
// off unless keepLayers is 1 and sets the limits for a target of width.
void SaveDisplayDrawState(vcDisplay* display, int keepLayers, int32_t width);
void RestoreDisplayDrawState(vcDisplay* display);
// Zeroes both key-state arrays, the three mouse-button words and the
// moved flag (requesters, ResetKeyStates, opening and closing); without a
// display adapter also the window's input words.
void ResetDisplayInputState(vcDisplay* display);
// What resetting the input state also lets go of above the display record:
// the held buttons of its picture. The button code sets it when it is
// linked in; without that code no picture has buttons.
struct vcDisplayInputHooks {
    void (*releaseButtons)(vcDisplay* display);
    // The window system's own record of held keys and buttons (set by the
    // X11 back end).
    void (*resetWindowInput)(vcDisplay* display);
};
vcDisplayInputHooks* GetDisplayInputHooks();
// Every handler slot of a new record: none.
void InitDisplayHandlerSlots(vcDisplay* display);
// Keeps n regions inside the display's size.
void ClampDisplayRegions(const vcDisplay* display, vcDisplayRegion* regions, int n);
