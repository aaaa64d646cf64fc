// Every operation on a display's window goes to the display adapter when
// one is installed, else to the built-in X11 back end: never both, and a
// failing side is never retried through the other. The choice is made in
// one place (the backend table); the functions here add what is common to
// both sides (callbacks, colour conversion, stored state).
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcDisplayCallback;
struct vcPluginInfo;
struct vcState;

// The window operations of one side, each taking the display record.
struct vcDisplayBackend {
    int32_t (*clear)(vcDisplay* display, uint32_t color);
    int32_t (*line)(vcDisplay* display, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
    int32_t (*pixel)(vcDisplay* display, int32_t x, int32_t y, uint32_t color);
    int32_t (*rect)(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color);
    int32_t (*activate)(vcDisplay* display, int32_t flag);
    int32_t (*sizeMove)(vcDisplay* display);
    int32_t (*move)(vcDisplay* display);
    int32_t (*showHide)(vcDisplay* display, int32_t hide);
    int32_t (*setTitle)(vcDisplay* display);
    vcErrorCode (*createPointer)(const uint32_t* argb, int32_t hotX, int32_t hotY, void** pointer,
                                 int32_t* width, int32_t* height);
    void (*freePointer)(void* pointer);
    void (*setPointer)(vcDisplay* display, intptr_t first, intptr_t second);
    void (*showHidePointer)(vcDisplay* display, int32_t show);
    void (*movePointer)(vcDisplay* display, int32_t x, int32_t y);
    vcErrorCode (*frameSizes)(vcDisplay* display);
};
// The adapter's side while one is installed, else the X11 back end's.
const vcDisplayBackend* DisplayBackend();

// OpenDisplay's flag word of the adapter for the display's options.
uint32_t AdapterWindowFlags(const vcDisplay* display);

// Installs a display adapter during the start-up preload. 0,
// ERR_OLDAPPLET, ERR_WRONGUSAGE (no display-adapter capability) or
// ERR_SETADAPTER (outside the preload, a fixed adapter installed, or
// displays opened already). Tags: 1 pixel format, 2 drawing caps, 3 a word.
vcErrorCode SetDisplayAdapter(vcPluginInfo* plugin, uint32_t flags, const vcTagItem* tags);

// Drawing into the window; coordinates relative to the picture. Every
// callback of the display hears of it afterwards.
vcErrorCode ClearDisplayWindow(vcDisplay* display, uint32_t color);
vcErrorCode DrawDisplayLine(vcDisplay* display, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
vcErrorCode WriteDisplayPixel(vcDisplay* display, int32_t x, int32_t y, uint32_t color);
vcErrorCode FillDisplayRect(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height,
                            uint32_t color);
// Colour 0 over the bands around a scaled picture that keeps its proportions.
void FillDisplayBorders(vcDisplay* display);

vcErrorCode ActivateDisplayWindow(vcDisplay* display, int32_t flag);
vcErrorCode SizeMoveDisplayWindow(vcDisplay* display);
vcErrorCode MoveDisplayWindow(vcDisplay* display);
vcErrorCode ShowHideDisplayWindow(vcDisplay* display, int32_t hide);
vcErrorCode SetDisplayWindowTitle(vcDisplay* display);
// ERR_POINTERIMG when the adapter makes none.
vcErrorCode CreateDisplayPointer(const uint32_t* argb, int32_t hotX, int32_t hotY, void** pointer, int32_t* width,
                                 int32_t* height);
void FreeDisplayPointer(void* pointer);
// first: 0 invisible, 1 default arrow, else a pointer.
void SetDisplayPointer(vcDisplay* display, intptr_t first, intptr_t second);
void ShowHideDisplayPointer(vcDisplay* display, int32_t show);
void MoveDisplayPointer(vcDisplay* display, int32_t x, int32_t y);
// The window manager's frame sizes into the display.
vcErrorCode UpdateWindowFrameSizes(vcDisplay* display);
// The adapter's vertical blank (flag 0x200) with the value, then message 5
// to the callbacks that asked for it.
vcErrorCode WaitDisplayVBlank(vcState* L, vcDisplay* display, int32_t value);
// A wait that keeps the event loop running (the adapter's Sleep with flag
// 0x100).
vcErrorCode SleepMillis(vcState* L, int32_t ms);

// Makes the display current (its window activated unless noActivate); an
// off-screen selection of the previous display ends first.
vcErrorCode MakeDisplayCurrent(vcState* L, vcDisplay* display, int noActivate);
// The last monitor overlapping the display's window rectangle; 0 when none.
int32_t FindMonitorOfDisplay(vcDisplay* display);

// Kinds of PostDisplayInput.
enum : int32_t {
    DISPLAYINPUT_TIME = 0,
    DISPLAYINPUT_LEFT = 1,
    DISPLAYINPUT_RIGHT = 2,
    DISPLAYINPUT_MIDDLE = 3,
    DISPLAYINPUT_WHEEL = 4,
    DISPLAYINPUT_KEY = 5,
    DISPLAYINPUT_CUSTOM = 6,
    DISPLAYINPUT_DROP = 7,
    DISPLAYINPUT_RAWKEY = 8,
};
// Input an adapter reports for the display holding the callback node (the
// first display for null). data: {u, v, w}. Any thread; ignored during
// shutdown or without such a display.
void PostDisplayInput(void* node, int32_t kind, const intptr_t* data);

// Services adapters call back into. A refresh of the display that has the
// window (ERR_FINDDISPLAY with 0 when none does).
vcErrorCode RefreshDisplayByWindow(vcState* L, void* handle);
// The adapter's window of the node's display got a new size (tags: 1 and 2
// a new scaled width and height); a SizeWindow event follows.
// ERR_FINDDISPLAY when no display holds the node.
vcErrorCode ResizeDisplayFromAdapter(vcState* L, vcDisplayCallback* node, int32_t width, int32_t height,
                                     const vcTagItem* tags);
