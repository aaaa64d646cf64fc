/*
 * Answers the XDND messages that a drag source sends to a window and turns the dropped URI list
 * into one event. X11HandleXdndMessage settles on enter whether the drag offers URIs and keeps the
 * result in acceptedDropType, which position and drop consult together with the handler. A drop
 * stores its source and asks for the selection; the reply arrives later in X11ReceiveDrop, which
 * decodes, posts and reports back to that source. The window record thus carries the state between
 * messages, and an enter must come before the others.
 */
#include "display/x11/x11_dnd.h"

#include <X11/Xatom.h>

#include <cstring>

#include "core/runtime/event_queue.h"
#include "core/runtime/memory.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "display/events/handler_registry.h"
#include "display/x11/x11_clipboard.h"
#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "surface/display.h"

namespace {

// XGetWindowProperty counts its length in 32-bit units, so this asks for up to 512 MiB and the
// type list comes whole in one call.
constexpr long TYPE_LIST_UNITS = 134217728;
constexpr char FILE_SCHEME[] = "file://";
// sizeof counts the closing NUL, so one is taken off: 7 characters.
constexpr size_t FILE_SCHEME_LENGTH = sizeof FILE_SCHEME - 1;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool LocalHost(const char* host, size_t length) {
    return length == 0 || (length == 9 && std::memcmp(host, "localhost", 9) == 0);
}

// Appends the name of one line at out + *pos; a line that gives no usable
// name leaves *pos where it was.
void DecodeLine(const char* line, size_t n, char* out, size_t* pos) {
    // The name is built at p, ahead of *pos, so an early return drops a half-written name without
    // any undoing.
    const size_t start = *pos;
    size_t j = 0;
    if (n >= FILE_SCHEME_LENGTH && std::memcmp(line, FILE_SCHEME, FILE_SCHEME_LENGTH) == 0) {
        j = FILE_SCHEME_LENGTH;
        size_t hostEnd = j;
        while (hostEnd < n && line[hostEnd] != '/') ++hostEnd;
        if (hostEnd == n || !LocalHost(line + j, hostEnd - j)) return;
        j = hostEnd;
    }
    size_t p = start;
    for (; j < n; ++j) {
        char c = line[j];
        if (c == '\r') continue;
        // An escape cut off by the line's end or without two hex digits is kept as plain text.
        // "%41" gives 4 * 16 + 1 = 65, an "A".
        if (c == '%' && j + 2 < n && HexValue(line[j + 1]) >= 0 && HexValue(line[j + 2]) >= 0) {
            c = char(HexValue(line[j + 1]) * 16 + HexValue(line[j + 2]));
            j += 2;
        }
        // A NUL inside would cut the name and end the list early.
        if (c == 0) return;
        out[p++] = c;
    }
    if (p == start) return;
    out[p] = 0;
    // Outside UTF-8 mode this can shorten the name and pull p back, so the next name must start
    // from the updated p.
    ConvertDroppedFileName(out + start, out, &p);
    *pos = p + 1;
}

// The words go to l[1], l[4] and l[2], in that order. With l[2] and l[3] left zero a status
// message carries an empty rectangle, so the source keeps sending positions as the pointer moves.
void SendToSource(vcX11Window* w, Window source, Atom type, long word1, long word4, long word2 = 0) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.display = w->display;
    e.xclient.window = source;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(w->window);
    e.xclient.data.l[1] = word1;
    e.xclient.data.l[2] = word2;
    e.xclient.data.l[4] = word4;
    XSendEvent(w->display, source, False, NoEventMask, &e);
    // The source waits for this answer, so it must not linger in Xlib's output buffer.
    XFlush(w->display);
}

void SendFinished(vcX11Window* w, bool accepted) {
    SendToSource(w, w->dropSource, w->xdnd.finished, accepted ? 1 : 0, 0, accepted ? long(w->xdnd.actionCopy) : 0);
}

bool TypeListHasUris(vcX11Window* w, Window source) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(w->display, source, w->xdnd.typeList, 0, TYPE_LIST_UNITS, False, XA_ATOM, &type, &format,
                           &items, &after, &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        // Format-32 items arrive as longs.
        const long* atoms = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < items && !found; ++i) found = Atom(atoms[i]) == w->selection.uriList;
    }
    // A property of another type or format also comes with data, which has to be freed although it
    // was not searched.
    if (data) XFree(data);
    return found;
}

// Asked again at each position and at the drop, so a handler set or removed during the drag counts
// from the next message on.
bool AcceptsDrop(const vcDisplay* d, const vcX11Window* w) {
    return w->acceptedDropType && IsHandlerSet(d->handlers[HANDLER_ONDROPFILE]);
}

}  // namespace

size_t DecodeDroppedFileList(const char* data, size_t length, char* out) {
    size_t pos = 0;
    for (size_t i = 0; i < length;) {
        size_t end = i;
        while (end < length && data[end] != '\n') ++end;
        DecodeLine(data + i, end - i, out, &pos);
        i = end + 1;
    }
    out[pos++] = 0;
    return pos;
}

char* ConvertDroppedFileName(char* name, char* listStart, size_t* index) {
    if (GetUtf8Mode() || !*name) return listStart + *index + 1;
    const size_t before = std::strlen(name);
    // Converting in place works because Latin-1 needs no more bytes than UTF-8: a name of 6 bytes
    // with one two-byte letter becomes 5, and *index drops by 1.
    const size_t after = Utf8ToLatin1(name, name);
    *index -= before - after;
    return name + after + 1;
}

int X11HandleXdndMessage(vcDisplay* d, vcX11Window* w, const XClientMessageEvent* m) {
    const vcXdndAtoms& x = w->xdnd;
    const Window source = Window(m->data.l[0]);
    if (m->message_type == x.enter) {
        const Atom uris = w->selection.uriList;
        // Forgets the type of an earlier drag; a leave does not clear it.
        w->acceptedDropType = 0;
        // Bit 0 says that the source has more than three types and lists them in a property on its
        // window; otherwise they stand in l[2] to l[4].
        if (m->data.l[1] & 1) {
            if (TypeListHasUris(w, source)) w->acceptedDropType = uris;
        } else if (Atom(m->data.l[2]) == uris || Atom(m->data.l[3]) == uris || Atom(m->data.l[4]) == uris) {
            w->acceptedDropType = uris;
        }
        return 1;
    }
    if (m->message_type == x.position) {
        const bool accept = AcceptsDrop(d, w);
        SendToSource(w, source, x.status, accept ? 1 : 0, accept ? long(x.actionCopy) : 0);
        return 1;
    }
    if (m->message_type == x.leave) return 1;
    if (m->message_type == x.drop) {
        w->dropSource = source;
        // Without a type or a handler there is nothing to convert.
        if (!AcceptsDrop(d, w)) {
            // A refused drop is answered too, since the source waits for the finish message.
            SendFinished(w, false);
            return 1;
        }
        // The atom named primary serves here as the property on our window that receives the data.
        // The timestamp is the drop's own, so the source can match the request to it.
        XConvertSelection(w->display, x.selection, w->acceptedDropType, w->selection.primary, w->window,
                          Time(m->data.l[2]));
        XFlush(w->display);
        return 1;
    }
    return 0;
}

void X11ReceiveDrop(vcDisplay* d, vcX11Window* w, const XSelectionEvent* event) {
    // Replies for another target, or without a drop under way, are left alone and send no finish
    // message.
    if (!w->acceptedDropType || event->target != w->acceptedDropType) return;
    bool posted = false;
    int64_t length = 0;
    unsigned char* data =
        event->property != None ? X11GetWindowProperty(w, event->property, &length, nullptr) : nullptr;
    if (data) {
        auto* list = static_cast<char*>(AllocHostMem(size_t(length) + 2, 0));
        // A result of 1 is the bare end mark: no name survived, and no event is posted.
        if (list && DecodeDroppedFileList(reinterpret_cast<const char*>(data), size_t(length), list) > 1) {
            const uint32_t x = uint32_t(X11GetAttribute(d, 6)), y = uint32_t(X11GetAttribute(d, 7));
            posted = PostEvent(d, EVENTTYPE_DROPFILES, x, y, 0, list) == 1;
        }
        // Once PostEvent has returned 1 the list goes with the event; otherwise it is still ours
        // to free.
        if (!posted) FreeHostMem(list);
        XFree(data);
        XDeleteProperty(w->display, w->window, event->property);
    }
    // Reached after failures as well, with accepted false. Clearing the type afterwards makes a
    // repeated reply fall out at the first check.
    SendFinished(w, posted);
    w->acceptedDropType = 0;
}
