/*
 * Lets the pointer move and resize a borderless window without a window manager. A press stores
 * the starting geometry and the kind of drag in the window record, motion computes the new place
 * from those stored values and the current pointer, and the release clears the drag. Without a
 * drag, motion shows the cursor for the region under the pointer. Cursor and press look up regions
 * in the same order, size before move, and take the edge from GetScreenEdgeHit, so the cursor
 * announces the drag that a press would start.
 */
#include "display/x11/x11_drag.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <algorithm>

#include "display/x11/x11_connection.h"
#include "display/x11/x11_window.h"
#include "platform/x11/lib_slots_x11.h"
#include "platform/x11/runtime_libs.h"
#include "surface/display.h"

namespace {

// A resized shaped window shows everything until the display reshapes it.
constexpr unsigned short UNSHAPED_SIDE = 16000;

// The far sides are exclusive: x 10 with width 5 covers 10 to 14.
bool Contains(const vcDisplayRegion& r, int32_t x, int32_t y) {
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

// Where regions overlap, the first in the list wins. The count is clamped before it bounds the
// loop, and a negative one finds nothing.
const vcDisplayRegion* FindRegion(const vcDisplayRegion* regions, int32_t count, int32_t x, int32_t y) {
    count = std::clamp(count, 0, DISPLAY_MAX_REGIONS);
    for (int32_t i = 0; i < count; ++i)
        if (Contains(regions[i], x, y)) return &regions[i];
    return nullptr;
}

// A corner belongs to two of these four tests, so one edge code can move a horizontal and a
// vertical side together.
bool LeftSide(int32_t edge) { return edge == EDGE_TOPLEFT || edge == EDGE_BOTTOMLEFT || edge == EDGE_LEFT; }
bool RightSide(int32_t edge) { return edge == EDGE_TOPRIGHT || edge == EDGE_BOTTOMRIGHT || edge == EDGE_RIGHT; }
bool TopSide(int32_t edge) { return edge == EDGE_TOPLEFT || edge == EDGE_TOPRIGHT || edge == EDGE_TOP; }
bool BottomSide(int32_t edge) { return edge == EDGE_BOTTOMLEFT || edge == EDGE_BOTTOMRIGHT || edge == EDGE_BOTTOM; }

// Without this a growing window would stay cut to its old outline. The input shape is replaced
// along with the bounding shape, or presses outside the old outline would go to the window
// beneath.
void Unshape(vcX11Window* w) {
    if (!w->shapeRegion || !IsRuntimeLibraryBound(VCLIB_XFIXES)) return;
    vcXFixesFuncs* f = GetXFixesFuncs();
    XRectangle all = {0, 0, UNSHAPED_SIDE, UNSHAPED_SIDE};
    XserverRegion region = f->XFixesCreateRegion(w->display, &all, 1);
    f->XFixesSetWindowShapeRegion(w->display, w->window, ShapeBounding, 0, 0, region);
    f->XFixesSetWindowShapeRegion(w->display, w->window, ShapeInput, 0, 0, region);
    // The server has copied the region into both shapes, so the handle can go.
    f->XFixesDestroyRegion(w->display, region);
}

void RootPointer(Display* dpy, int32_t* x, int32_t* y) {
    Window root, child;
    int rootX = 0, rootY = 0, winX, winY;
    unsigned int mask;
    // Asks the server for the present position, which is newer than that of a queued event.
    XQueryPointer(dpy, RootWindow(dpy, DefaultScreen(dpy)), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    *x = rootX;
    *y = rootY;
}

// One window move or resize for all the motion queued so far.
void FollowDrag(vcX11Window* w) {
    Display* dpy = w->display;
    XEvent skipped;
    // Takes queued motion for any window of this connection. Handling it one by one would send a
    // request for each step and leave the window trailing behind the pointer.
    while (XCheckTypedEvent(dpy, MotionNotify, &skipped)) {
    }
    int32_t rootX, rootY;
    RootPointer(dpy, &rootX, &rootY);
    if (w->moveDragActive) {
        // Start position plus pointer travel: a window at 100, pressed at root 150 and now at 170,
        // goes to 120.
        XMoveWindow(dpy, w->window, rootX + w->dragWindowX - w->dragPointerX, rootY + w->dragWindowY - w->dragPointerY);
    } else {
        // The sides start from the rectangle at the press, not from the last result, so rounds of
        // motion add up no error and sides the edge does not move stay put. Right and bottom are
        // inclusive.
        int32_t left = w->sizeRect[0], top = w->sizeRect[1], right = w->sizeRect[2], bottom = w->sizeRect[3];
        const int32_t edge = w->edgeCode;
        if (LeftSide(edge)) left = rootX - w->grabOffsetX;
        if (RightSide(edge)) right = rootX + w->grabOffsetX;
        if (TopSide(edge)) top = rootY - w->grabOffsetY;
        if (BottomSide(edge)) bottom = rootY + w->grabOffsetY;
        // A side dragged past its opposite swaps roles with it: left at 119 and right at 99 give x
        // 99 and width 119 + 1 - 99 = 21.
        const int32_t x = std::min(left, right), y = std::min(top, bottom);
        const int32_t width = std::max(1, std::max(left, right) + 1 - x);
        const int32_t height = std::max(1, std::max(top, bottom) + 1 - y);
        XMoveResizeWindow(dpy, w->window, x, y, unsigned(width), unsigned(height));
        // The release may come before the window's notice of this size.
        w->pendingWidth = width;
        w->pendingHeight = height;
    }
    XFlush(dpy);
}

void ShowRegionCursor(vcDisplay* d, vcX11Window* w, int32_t x, int32_t y) {
    vcX11Connection* c = w->connection;
    const uint32_t wasChanged = c->cursorChanged;
    // Cleared first and set again when a region cursor is shown. Outside the regions the script's
    // pointer is thus restored once, not on each motion.
    c->cursorChanged = 0;
    if (d->flags & DISPFLAG_SIZEABLE) {
        if (const vcDisplayRegion* r = FindRegion(d->sizeRegions, d->sizeRegionCount, x, y)) {
            int32_t ox = 0, oy = 0;
            // The edge code is the index into resizeCursors; the offsets matter to a drag alone
            // and are dropped here.
            XDefineCursor(w->display, w->window,
                          X11FontCursor(c, &c->resizeCursors[GetScreenEdgeHit(d, x, y, r, &ox, &oy)]));
            c->cursorChanged = 1;
            return;
        }
    }
    if (!(d->flags & DISPFLAG_FIXED) && FindRegion(d->dragRegions, d->dragRegionCount, x, y)) {
        XDefineCursor(w->display, w->window, X11FontCursor(c, &c->moveCursor));
        c->cursorChanged = 1;
        return;
    }
    // Back to the pointer the script chose (None: the parent's).
    if (wasChanged) XDefineCursor(w->display, w->window, w->currentPointer);
}

}  // namespace

int32_t GetScreenEdgeHit(const vcDisplay* display, int32_t pointerX, int32_t pointerY, const vcDisplayRegion* region,
                         int32_t* offsetX, int32_t* offsetY) {
    // 64-bit sums: regions come from scripts.
    const int64_t x = region->x, y = region->y;
    // Inclusive far sides, to fit the comparisons below.
    const int64_t right = x + region->width - 1, bottom = y + region->height - 1;
    const int64_t W = display->width, H = display->height;
    int32_t edge = EDGE_BOTTOMRIGHT;
    // Corners come before sides, so a region that meets both counts as the corner. A strip across
    // the whole top starts at x 0 and is top-left; to be EDGE_TOP it must keep clear of the outer
    // 10 columns on both sides. On a 640 by 480 display, x 632, y 200, width 8, height 50 ends at
    // 639 and 249 and gives EDGE_RIGHT.
    if (bottom >= 0 && y <= 9 && right >= 0 && x <= 9) edge = EDGE_TOPLEFT;
    else if (bottom >= H - 10 && y < H && right >= 0 && x <= 10) edge = EDGE_BOTTOMLEFT;
    else if (bottom >= 0 && y <= 9 && right >= W - 10 && x < W) edge = EDGE_TOPRIGHT;
    else if (bottom >= H - 10 && y < H && right >= W - 10 && x < W) edge = EDGE_BOTTOMRIGHT;
    else if (bottom >= 0 && y < H && right >= 0 && x <= 9) edge = EDGE_LEFT;
    else if (bottom >= 0 && y < H && right >= W - 10 && x < W) edge = EDGE_RIGHT;
    else if (bottom >= 0 && y <= 9 && right >= 0 && x < W) edge = EDGE_TOP;
    else if (bottom >= H - 10 && y < H && right >= 0 && x < W) edge = EDGE_BOTTOM;
    // Offsets of sides that do not move are left unwritten. FollowDrag tests the same sides, so it
    // does not read a stale one.
    if (LeftSide(edge)) *offsetX = pointerX;
    if (RightSide(edge)) *offsetX = int32_t(right - pointerX);
    if (TopSide(edge)) *offsetY = pointerY;
    if (BottomSide(edge)) *offsetY = int32_t(bottom - pointerY);
    return edge;
}

int X11StartRegionDrag(vcDisplay* d, vcX11Window* w, int32_t x, int32_t y, int32_t rootX, int32_t rootY) {
    w->dragPointerX = rootX;
    w->dragPointerY = rootY;
    if (d->flags & DISPFLAG_SIZEABLE) {
        if (const vcDisplayRegion* r = FindRegion(d->sizeRegions, d->sizeRegionCount, x, y)) {
            w->edgeCode = GetScreenEdgeHit(d, x, y, r, &w->grabOffsetX, &w->grabOffsetY);
            w->sizeDragActive = 1;
            // Stored with inclusive far sides: x 100 and width 300 give 399.
            w->sizeRect[0] = d->x;
            w->sizeRect[1] = d->y;
            w->sizeRect[2] = d->x + d->width - 1;
            w->sizeRect[3] = d->y + d->height - 1;
            // A press without motion brings no new size: the current one
            // is applied.
            if (!w->sizeChangePending) {
                w->pendingWidth = d->width;
                w->pendingHeight = d->height;
            }
            w->sizeChangePending = 1;
            Unshape(w);
            return 1;
        }
    }
    // Reached when no size region was hit, so a size region lying over a drag region resizes.
    if (!(d->flags & DISPFLAG_FIXED) && FindRegion(d->dragRegions, d->dragRegionCount, x, y)) {
        w->moveDragActive = 1;
        w->dragWindowX = d->x;
        w->dragWindowY = d->y;
        return 1;
    }
    return 0;
}

int X11EndRegionDrag(vcX11Window* w) {
    if (w->moveDragActive) {
        w->moveDragActive = 0;
        // DrawableWindow refuses drawing during a drag, so the content may be out of date by now.
        w->redrawNeeded = 1;
        return 1;
    }
    if (w->sizeDragActive) {
        // sizeChangePending stays set, so the size that FollowDrag stored is still there to be
        // applied after the release.
        w->sizeDragActive = 0;
        return 1;
    }
    return 0;
}

void X11TrackRegionPointer(vcDisplay* d, vcX11Window* w, int32_t x, int32_t y) {
    if (w->moveDragActive || w->sizeDragActive) FollowDrag(w);
    else if (d->flags & DISPFLAG_BORDERLESS) ShowRegionCursor(d, w, x, y);
}
