// CLIPBOARD of the built-in back end: text travels as UTF-8
// ("UTF8_STRING", "text/plain" accepted too), pictures as PNG files
// ("image/png"), large transfers in INCR chunks. Every operation works on
// the first display with an X window and fails with ERR_CLIPOPEN without
// one or while a display adapter is installed. Main thread only.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcState;
struct vcX11Window;

// What is offered or what was read.
struct vcClipboardData {
    // Kind 1. In: the text to offer (program encoding). Out: a new string
    // in the program encoding, freed with FreeHostMem.
    char* text;
    int32_t width, height;  // kind 2
    vcBitMap* bitmap;       // kind 2: the colour bitmap
    vcBitMap* mask;         // kind 2, in only
    vcBitMap* alpha;        // kind 2: made on reading when the PNG has alpha
};

// Clipboard kinds.
enum : int32_t { CLIPKIND_NONE = 0, CLIPKIND_TEXT = 1, CLIPKIND_PICTURE = 2 };

// Takes CLIPBOARD and offers the text or the picture; another kind offers
// nothing. 0, ERR_CLIPOPEN, ERR_MEM, or the PNG writer's and the file
// loader's codes.
vcErrorCode X11SetClipboard(int32_t kind, const vcClipboardData* data);
// Takes CLIPBOARD offering nothing. 0 or ERR_CLIPOPEN.
vcErrorCode X11ClearClipboard();
// Reads the clipboard into the record (null: only learns the kind), running
// the event pump meanwhile without script code. *kind: CLIPKIND_*; 0 when
// nobody owns the clipboard or nothing it offers can be read. 0,
// ERR_CLIPOPEN, ERR_CLIPREAD (no data, or no answer for the wait bound),
// ERR_MEM, ERR_WRITEFILE, ERR_WRITE, ERR_LOADPICTURE2, ERR_ALLOCALPHA, the
// bitmap's code, or the error that stopped the pump.
vcErrorCode X11GetClipboard(vcState* L, vcClipboardData* data, int32_t* kind);
vcErrorCode X11PeekClipboard(vcState* L, int32_t* kind);

// Bytes another client gave for CLIPBOARD in the record's form: text
// (UTF-8 when `utf8`, made ISO 8859-1 unless the program runs in UTF-8
// mode) as a new string, or a PNG picture (CLIPKIND_PICTURE) as new
// bitmaps. 0, ERR_MEM, ERR_WRITEFILE, ERR_WRITE, the loader's and the
// bitmaps' codes.
vcErrorCode ConvertClipboardData(int32_t kind, bool utf8, const unsigned char* bytes, int64_t length,
                                 vcClipboardData* target);

// Event-pass entries for the selection events of a window.
void X11ServeSelectionRequest(vcX11Window* window, const XSelectionRequestEvent* request);
// The owner answered a CLIPBOARD request, or an INCR chunk arrived.
void X11ReceiveSelection(vcX11Window* window);
// The program no longer owns CLIPBOARD.
void X11OnSelectionClear(vcX11Window* window);
// 1 when a PropertyNotify carries the next INCR chunk of the read.
int X11IsIncrChunk(const vcX11Window* window, const XPropertyEvent* event);

// A property of the window: its data (release with XFree) or null when it
// is missing or empty. *length: bytes (format 8), else items. With incr
// given, an INCR-typed property sets *incr := 1 and gives null.
unsigned char* X11GetWindowProperty(vcX11Window* window, Atom property, int64_t* length, int* incr);
