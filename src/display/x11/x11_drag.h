// Drag and size regions of borderless windows: with no window-manager
// frame to hold, the left button pressed inside a region the script gave
// moves or resizes the window; the event pass carries the drag out itself
// and posts no button events for it. Main thread only.
#pragma once

#include <cstdint>

struct vcDisplay;
struct vcDisplayRegion;
struct vcX11Window;

// Which edge or corner of the window a size region belongs to.
enum vcEdgeCode : int32_t {
    EDGE_TOPLEFT = 0,
    EDGE_BOTTOMLEFT = 1,
    EDGE_TOPRIGHT = 2,
    EDGE_BOTTOMRIGHT = 3,
    EDGE_LEFT = 4,
    EDGE_RIGHT = 5,
    EDGE_TOP = 6,
    EDGE_BOTTOM = 7,
};

// The edge a size region stands for, judged by its place in the display;
// a region touching no edge counts as the bottom-right corner. Fills the
// grab offsets of the sides the edge moves.
int32_t GetScreenEdgeHit(const vcDisplay* display, int32_t pointerX, int32_t pointerY,
                         const vcDisplayRegion* region, int32_t* offsetX, int32_t* offsetY);

// A button-1 press at window position (x, y), root position (rootX,
// rootY), of a borderless display: 1 when it started a size or move drag.
int X11StartRegionDrag(vcDisplay* display, vcX11Window* window, int32_t x, int32_t y, int32_t rootX,
                       int32_t rootY);
// The button-1 release: 1 when it ended a drag (a move then redraws).
int X11EndRegionDrag(vcX11Window* window);
// Pointer motion at window position (x, y): follows an active drag, else
// shows the region cursors of a borderless display.
void X11TrackRegionPointer(vcDisplay* display, vcX11Window* window, int32_t x, int32_t y);
