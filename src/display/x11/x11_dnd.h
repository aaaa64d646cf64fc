// Files dropped on a display window (XDND version 5): the window accepts
// "text/uri-list" drops while the display has an OnDropFile handler and
// posts the dropped names as one OnDropFile event. Main thread only.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

struct vcDisplay;
struct vcX11Window;

// 1 when the client message was one of XdndEnter, XdndPosition, XdndLeave
// or XdndDrop (and was answered as the protocol asks).
int X11HandleXdndMessage(vcDisplay* display, vcX11Window* window, const XClientMessageEvent* message);
// The source answered the drop's conversion: the names are posted and the
// drop finished.
void X11ReceiveDrop(vcDisplay* display, vcX11Window* window, const XSelectionEvent* event);

// Decodes a URI list of `length` bytes into `out` (room for length + 2
// bytes): one name per line, "file://" and an empty or "localhost" host
// taken off, "%" with two hex digits decoded, CR dropped; each name ends
// with a NUL and an empty name ends the list. Empty lines, names of other
// hosts and names that would hold a NUL are left out. In ISO 8859-1 mode
// the names are converted from UTF-8. Returns the bytes written.
size_t DecodeDroppedFileList(const char* data, size_t length, char* out);
// Converts the name that ends at listStart[*index] (its NUL) from UTF-8 to
// ISO 8859-1 in place unless the program runs in UTF-8 mode; *index moves
// to the converted name's NUL. Returns where the next name starts.
char* ConvertDroppedFileName(char* name, char* listStart, size_t* index);
