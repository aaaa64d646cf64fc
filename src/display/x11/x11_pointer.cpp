/*
 * Builds X cursors from ARGB images and puts one of them, the watch or the parent's pointer on a
 * display's window. X11CreatePointer makes only the client-side image; CursorOn loads a cursor
 * from it when a window of some connection first shows it, and appends it to the pointer's list.
 * X11SetPointer records its choice in the window's currentPointer, so hiding can define the blank
 * cursor and showing can bring the choice back. Requests for a display without an open window do
 * nothing.
 */
#include "display/x11/x11_pointer.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/memory.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_window.h"
#include "platform/x11/lib_slots_x11.h"
#include "platform/x11/runtime_libs.h"

namespace {

vcX11Window* ShownWindow(const vcDisplay* display) {
    vcX11Window* w = X11WindowOf(display);
    return w && w->display && w->window ? w : nullptr;
}

// Xlib only buffers the request, so the flush makes the change visible at once. A cursor of None
// lets the parent's pointer show through.
void Define(vcX11Window* w, Cursor cursor) {
    XDefineCursor(w->display, w->window, cursor);
    XFlush(w->display);
}

// The cursor of the pointer on the window's connection, made when there is
// none yet; None when no node could be made.
Cursor CursorOn(vcX11Cursor* pointer, vcX11Connection* connection) {
    // Ends on the tail of the list, where a new node is linked; the first node must stay first
    // because it holds the image.
    vcX11Cursor* last = pointer;
    for (vcX11Cursor* n = pointer; n; last = n, n = n->next)
        if (n->connection == connection) return n->cursor;
    auto* node = static_cast<vcX11Cursor*>(AllocHostMem(sizeof(vcX11Cursor), 1));
    if (!node) return None;
    node->connection = connection;
    node->cursor = GetXcursorFuncs()->XcursorImageLoadCursor(connection->display, pointer->image);
    last->next = node;
    return node->cursor;
}

}  // namespace

vcErrorCode X11CreatePointer(const uint32_t* argb, int32_t hotX, int32_t hotY, vcX11Cursor** pointer,
                             int32_t width, int32_t height) {
    if (!IsRuntimeLibraryBound(VCLIB_XCURSOR)) return ERR_XCURSOR;
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    auto* node = static_cast<vcX11Cursor*>(AllocHostMem(sizeof(vcX11Cursor), 1));
    if (!node) return ERR_MEM;
    XcursorImage* image = GetXcursorFuncs()->XcursorImageCreate(width, height);
    if (!image) {
        FreeHostMem(node);
        return ERR_MEM;
    }
    std::memcpy(image->pixels, argb, size_t(width) * size_t(height) * sizeof(uint32_t));
    // A hot spot outside the image makes the server refuse the cursor.
    image->xhot = XcursorDim(std::clamp(hotX, 0, width - 1));
    // With a height of 32, a hotY of 40 becomes 31 and -5 becomes 0.
    image->yhot = XcursorDim(std::clamp(hotY, 0, height - 1));
    node->image = image;
    *pointer = node;
    return 0;
}

void X11FreePointer(vcX11Cursor* pointer) {
    while (pointer) {
        vcX11Cursor* next = pointer->next;
        if (pointer->image) GetXcursorFuncs()->XcursorImageDestroy(pointer->image);
        // The first node has no connection and the others no image, so each part is freed once.
        // The connections must still be open here.
        if (pointer->connection && pointer->cursor) XFreeCursor(pointer->connection->display, pointer->cursor);
        FreeHostMem(pointer);
        pointer = next;
    }
}

void X11SetPointer(vcDisplay* display, vcX11Cursor* pointer, int32_t kind) {
    vcX11Window* w = ShownWindow(display);
    if (!w) return;
    Cursor cursor = None;
    if (kind == STDPTR_BUSY) {
        cursor = X11FontCursor(w->connection, &w->connection->watchCursor);
    } else if (kind != STDPTR_SYSTEM) {
        if (!pointer || !pointer->image || !IsRuntimeLibraryBound(VCLIB_XCURSOR)) return;
        cursor = CursorOn(pointer, w->connection);
        // Without a node for this connection the window keeps its pointer.
        if (cursor == None) return;
    }
    Define(w, cursor);
    // Remembered only after the early returns above, so a refused pointer leaves the old choice in
    // place.
    w->currentPointer = cursor;
}

void X11HidePointer(vcDisplay* display) {
    if (vcX11Window* w = ShownWindow(display)) Define(w, X11BlankCursor(w->connection));
}

void X11ShowPointer(vcDisplay* display) {
    if (vcX11Window* w = ShownWindow(display)) Define(w, w->currentPointer);
}

void X11MovePointer(vcDisplay* display, int32_t x, int32_t y) {
    vcX11Window* w = ShownWindow(display);
    if (!w) return;
    XWarpPointer(w->display, None, w->window, 0, 0, 0, 0, x, y);
    XFlush(w->display);
}
