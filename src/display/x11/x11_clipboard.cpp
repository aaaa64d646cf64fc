/*
 * Moves text and pictures between the script and the X CLIPBOARD selection. A read asks the owner
 * for its targets and then pumps events; each answer reaches X11ReceiveSelection, which uses
 * w->read to pick the next step: choosing a format, taking the data whole, or collecting INCR
 * chunks. X11GetClipboard waits until that record says the read has ended, failed or gone quiet
 * for too long. A write prepares the finished bytes in the window's offered fields, from which
 * X11ServeSelectionRequest answers other clients later. Pictures travel as PNG through a temporary
 * file both ways.
 */
#include "display/x11/x11_clipboard.h"

#include <X11/Xatom.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/streams/file_stream.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "display/events/event_pump.h"
#include "display/graphics/image_save.h"
#include "display/x11/event_wait.h"
#include "display/x11/x11_window.h"
#include "media/codecs/image_loader.h"
#include "platform/x11/event_pipe.h"
#include "surface/argb_bitmap.h"
#include "surface/bitmap.h"
#include "surface/display.h"

namespace {

constexpr size_t TEMP_NAME_SIZE = 1024;
// The built-in readers and the host files only: the temporary PNG is ours.
constexpr const char* BUILTIN_ONLY = "inbuilt";

// Monotonic time, so setting the system clock can neither cut short nor stretch the wait for an
// answer.
int64_t NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The window the clipboard works through, or null.
vcX11Window* ClipboardWindow() {
    // With an adapter installed no X window serves the clipboard, and the callers turn the null
    // into ERR_CLIPOPEN.
    if (HasDisplayAdapter()) return nullptr;
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        vcX11Window* w = X11WindowOf(d);
        if (w && w->display && w->window) return w;
    }
    return nullptr;
}

// Resetting the kind along with the pointer makes X11ServeSelectionRequest refuse data requests
// until a new offer is complete.
void FreeOfferedData(vcX11Window* w) {
    FreeHostMem(w->offeredData);
    w->offeredData = nullptr;
    w->offeredLength = 0;
    w->offeredKind = CLIPOFFER_NONE;
}

struct vcProperty {
    unsigned char* data = nullptr;  // released with XFree
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    int64_t bytes = 0;  // as the server counts them
};

// The whole property in two requests: first its type and size, then its
// data. False when it is missing or empty (the type is still filled).
bool ReadProperty(Display* dpy, Window window, Atom property, vcProperty* out) {
    // A request of length zero transfers no data but reports the type and, in after, the number of
    // bytes waiting.
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, window, property, 0, 0, False, AnyPropertyType, &out->type, &out->format, &items,
                           &after, &data) != Success)
        return false;
    // Xlib may hand out a block even for zero items, and it has to be released before the second
    // request.
    if (data) XFree(data);
    if (out->type == None || after == 0) return false;
    // Lengths are asked for in four-byte units, rounded up: 10 bytes give (10 + 3) / 4 = 3 units.
    const long units = long(std::min<unsigned long>((after + 3) / 4, LONG_MAX));
    if (XGetWindowProperty(dpy, window, property, 0, units, False, AnyPropertyType, &out->type, &out->format,
                           &out->items, &after, &out->data) != Success ||
        !out->data) {
        out->data = nullptr;
        return false;
    }
    // Not the size in memory for format 32, where Xlib stores each item as a long: three atoms
    // count 12 bytes here but fill 24 where a long has eight.
    out->bytes = int64_t(out->items) * (out->format / 8);
    return true;
}

// The read ends; its outcome stays in the words for X11GetClipboard.
void EndRead(vcX11Window* w) { w->read.inProgress = 0; }

// 0 or ERR_MEM; the buffer grows by doubling and always ends in a NUL.
vcErrorCode AppendIncoming(vcX11Window* w, const unsigned char* bytes, int64_t length) {
    // The extra byte is for the closing NUL, which incomingLength never counts.
    const int64_t needed = w->incomingLength + length + 1;
    if (needed > w->incomingCapacity) {
        // With capacity 100, length 90 and 20 more bytes, 111 are needed and the buffer grows to
        // 200. A chunk larger than the doubled size gets exactly what it needs.
        int64_t capacity = std::max<int64_t>(needed, w->incomingCapacity * 2);
        void* grown = AllocHostMem(size_t(capacity), 0);
        // The old buffer is still in place here, so after a failure the window keeps a valid block
        // to free.
        if (!grown) return ERR_MEM;
        if (w->incomingLength) std::memcpy(grown, w->incomingData, size_t(w->incomingLength));
        FreeHostMem(w->incomingData);
        w->incomingData = grown;
        w->incomingCapacity = capacity;
    }
    auto* to = static_cast<unsigned char*>(w->incomingData);
    std::memcpy(to + w->incomingLength, bytes, size_t(length));
    w->incomingLength += length;
    to[w->incomingLength] = 0;
    return 0;
}

char* CopyText(const unsigned char* bytes, int64_t length, bool toLatin1) {
    // The size fits both branches: a character that takes one byte in Latin-1 takes one or more in
    // UTF-8, so the conversion does not lengthen the text.
    char* text = static_cast<char*>(AllocHostMem(size_t(length) + 1, 0));
    if (!text) return nullptr;
    if (toLatin1) {
        Utf8ToLatin1N(reinterpret_cast<const char*>(bytes), text, size_t(length));
    } else {
        std::memcpy(text, bytes, size_t(length));
        text[length] = 0;
    }
    return text;
}

// ERR_WRITEFILE names the file, or the directory no file could be made in.
vcErrorCode TempFileFailure(const char* name) {
    const char* dir = GetSysInfoState()->tempDirPath;
    SetErrorString(name[0] ? name : dir[0] ? dir : "/tmp");
    return ERR_WRITEFILE;
}

// The PNG goes through a temporary file to the built-in loader.
vcErrorCode ReceivePicture(const unsigned char* bytes, int64_t length, vcClipboardData* target) {
    char name[TEMP_NAME_SIZE] = "";
    vcFileStream* stream = CreateTempFileStream(name, sizeof name);
    if (!stream) return TempFileFailure(name);
    const bool whole = WriteFileStream(stream, bytes, size_t(length)) == size_t(length);
    // Closed before either result is tested, so that a short write also releases the stream before
    // the file is deleted.
    const bool closed = CloseFileStream(stream) != 0;
    if (!whole || !closed) {
        DeleteHostFile(name);
        return ERR_WRITE;
    }
    vcLoadedImage* image = nullptr;
    int32_t width = 0, height = 0, hasAlpha = 0;
    vcErrorCode err = LoadBuiltinImage(name, BUILTIN_ONLY, BUILTIN_ONLY, nullptr, -1, 0, &image, nullptr, nullptr,
                                       &width, &height, &hasAlpha, nullptr, nullptr);
    DeleteHostFile(name);
    if (err) return err;
    const uint32_t* pixels = GetLoadedImagePixels(image);
    vcBitMap* bitmap = nullptr;
    err = CreateBitMapsFromARGB(pixels, NOTRANSPARENCY, width, height, width, 0, 0, nullptr, &bitmap, nullptr,
                                nullptr);
    vcBitMap* alpha = nullptr;
    if (!err && hasAlpha) {
        alpha = AllocAlphaChannel(width, height, 0, nullptr, 0);
        if (!alpha) {
            // The target has not been given the bitmap yet, so nobody else would free it.
            FreeColorBitMap(bitmap);
            err = ERR_ALLOCALPHA;
        }
    }
    if (alpha) {
        auto* rows = reinterpret_cast<uint8_t*>(QueryBitMapAttr(alpha, BITMAPATTR_ALPHAPIXELS));
        const int64_t rowBytes = QueryBitMapAttr(alpha, BITMAPATTR_ALPHAROWBYTES);
        // The top byte of each pixel is its alpha: 0x80FF0000 gives 0x80. The source rows are
        // width pixels apart, the channel's rows rowBytes apart, so the two need separate offsets.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                rows[y * rowBytes + x] = uint8_t(pixels[int64_t(y) * width + x] >> 24);
    }
    // Released only now because the alpha loop still reads its pixels. From here on the target is
    // filled on success alone, so a failed read leaves the caller's record as it was.
    FreeLoadedImage(image);
    if (err) return err;
    target->width = width;
    target->height = height;
    target->bitmap = bitmap;
    target->mask = nullptr;
    target->alpha = alpha;
    return 0;
}

// Runs only with a target, since a read without one ends in ChooseFormat. Text that came as
// textPlain is copied byte for byte; only utf8String text may be converted.
vcErrorCode ConvertReceived(vcX11Window* w, const unsigned char* bytes, int64_t length) {
    const vcSelectionAtoms& a = w->selection;
    const int32_t kind = w->read.format == a.imagePng ? CLIPKIND_PICTURE : CLIPKIND_TEXT;
    return ConvertClipboardData(kind, w->read.format == a.utf8String, bytes, length, w->read.target);
}

// The owner's list of targets arrived: the best format we read.
void ChooseFormat(vcX11Window* w) {
    Display* dpy = w->display;
    const vcSelectionAtoms& a = w->selection;
    vcProperty p;
    if (!ReadProperty(dpy, w->window, a.xclipOut, &p)) {
        // No list of targets is not an error: the read ends with format 0, and X11GetClipboard
        // reports success with CLIPKIND_NONE.
        EndRead(w);
        return;
    }
    bool utf8 = false, plain = false, png = false;
    if (p.format == 32) {
        // Format-32 items arrive as longs.
        const long* atoms = reinterpret_cast<const long*>(p.data);
        for (unsigned long i = 0; i < p.items; ++i) {
            utf8 = utf8 || Atom(atoms[i]) == a.utf8String;
            plain = plain || Atom(atoms[i]) == a.textPlain;
            png = png || Atom(atoms[i]) == a.imagePng;
        }
    }
    XFree(p.data);
    XDeleteProperty(dpy, w->window, a.xclipOut);
    // Text wins over a picture when the owner offers both, and UTF-8 over plain text. The chosen
    // atom also tells X11ReceiveSelection that the next answer is data, and X11GetClipboard which
    // kind to report.
    w->read.format = utf8 ? a.utf8String : plain ? a.textPlain : png ? a.imagePng : 0;
    // Without a target this is a peek: the format is the whole answer, and no data is requested.
    if (!w->read.target || !w->read.format) {
        EndRead(w);
        return;
    }
    // The data arrives in the same property as the list did, which is why the list had to be
    // deleted first.
    XConvertSelection(dpy, a.clipboard, w->read.format, a.xclipOut, w->window, CurrentTime);
    XFlush(dpy);
}

// The answer without INCR: the data, or the INCR announcement.
void ReceiveData(vcX11Window* w) {
    Display* dpy = w->display;
    const Atom out = w->selection.xclipOut;
    vcProperty p;
    const bool present = ReadProperty(dpy, w->window, out, &p);
    // Tested before present, because ReadProperty fills in the type even when it returns false for
    // an empty property.
    if (p.type == w->selection.incr) {
        if (p.data) XFree(p.data);
        w->read.incr = 1;
        // Under the INCR protocol deleting the announcement tells the owner to send the first
        // chunk; the read stays in progress.
        XDeleteProperty(dpy, w->window, out);
        XFlush(dpy);
        return;
    }
    if (!present || p.format != 8) {
        if (p.data) XFree(p.data);
        w->read.error = ERR_CLIPREAD;
        EndRead(w);
        return;
    }
    w->read.error = ConvertReceived(w, p.data, p.bytes);
    XFree(p.data);
    XDeleteProperty(dpy, w->window, out);
    EndRead(w);
}

// One INCR chunk; an empty one ends the transfer.
void ReceiveChunk(vcX11Window* w) {
    Display* dpy = w->display;
    const Atom out = w->selection.xclipOut;
    vcProperty p;
    const bool present = ReadProperty(dpy, w->window, out, &p);
    // The deletion asks the owner for the next chunk. It can come before the data is used, because
    // p.data is the client's own copy.
    XDeleteProperty(dpy, w->window, out);
    XFlush(dpy);
    if (present) {
        if (p.format != 8) w->read.error = ERR_CLIPREAD;
        else w->read.error = AppendIncoming(w, p.data, p.bytes);
        XFree(p.data);
        // After a good chunk the read stays open and waits for the next one; an error ends it at
        // once.
        if (w->read.error) EndRead(w);
        return;
    }
    // A transfer whose first chunk is already empty has no buffer, so the conversion gets a valid
    // pointer with length 0 and yields an empty text.
    static const unsigned char nothing = 0;
    const auto* bytes = w->incomingData ? static_cast<const unsigned char*>(w->incomingData) : &nothing;
    w->read.error = ConvertReceived(w, bytes, w->incomingLength);
    X11FreeIncomingClip(w);
    w->read.incr = 0;
    EndRead(w);
}

vcErrorCode OfferPicture(vcX11Window* w, const vcClipboardData* data) {
    uint32_t* pixels = ReadBitMapARGB(data->bitmap, 0, 0, data->width, data->height, data->mask, data->alpha,
                                      NOTRANSPARENCY, 1, 0);
    if (!pixels) return ERR_MEM;
    char name[TEMP_NAME_SIZE] = "";
    if (MakeTempFileName(name, sizeof name) != 0) {
        FreeHostMem(pixels);
        return TempFileFailure(name);
    }
    // An alpha channel is written when a mask or an alpha channel came with the bitmap, so
    // transparency from either survives.
    vcErrorCode err = SavePNGFromARGB(name, pixels, data->width, data->height, data->mask || data->alpha);
    FreeHostMem(pixels);
    void* block = nullptr;
    int64_t size = 0;
    if (!err) err = LoadFileIntoMemory(name, BUILTIN_ONLY, nullptr, &block, &size, 0, 0);
    // The file is needed only until its bytes are in memory, and goes whether saving and loading
    // worked or not.
    DeleteHostFile(name);
    if (err) return err;
    // The window owns the block from here on; FreeOfferedData releases it.
    w->offeredData = block;
    w->offeredLength = size;
    w->offeredKind = CLIPOFFER_PICTURE;
    return 0;
}

// Larger offers would not fit into one property change.
int64_t MaxPropertyBytes(Display* dpy) {
    // Zero means the server has no extended requests, so the ordinary limit applies. Both are in
    // four-byte units: 65535 units give 262140 - 64 = 262076 bytes, kept below the full request
    // because its header counts too.
    long units = XExtendedMaxRequestSize(dpy);
    if (units == 0) units = XMaxRequestSize(dpy);
    return int64_t(units) * 4 - 64;
}

}  // namespace

vcErrorCode ConvertClipboardData(int32_t kind, bool utf8, const unsigned char* bytes, int64_t length,
                                 vcClipboardData* target) {
    if (kind == CLIPKIND_PICTURE) return ReceivePicture(bytes, length, target);
    // In UTF-8 mode the script takes the bytes as they are; otherwise UTF-8 is turned into
    // Latin-1.
    target->text = CopyText(bytes, length, utf8 && !GetUtf8Mode());
    return target->text ? 0 : ERR_MEM;
}

// The caller releases the result with XFree. The length is in bytes for format 8 and in items for
// other formats. With incr given, an INCR announcement sets it and returns null; without it the
// announcement comes back like other data.
unsigned char* X11GetWindowProperty(vcX11Window* w, Atom property, int64_t* length, int* incr) {
    vcProperty p;
    const bool present = ReadProperty(w->display, w->window, property, &p);
    if (incr) *incr = p.type == w->selection.incr;
    if (!present || (incr && *incr)) {
        if (p.data) XFree(p.data);
        *length = 0;
        return nullptr;
    }
    *length = p.format == 8 ? p.bytes : int64_t(p.items);
    return p.data;
}

vcErrorCode X11SetClipboard(int32_t kind, const vcClipboardData* data) {
    vcX11Window* w = ClipboardWindow();
    if (!w) return ERR_CLIPOPEN;
    // The former offer goes before the new data is prepared, so a request served after a failure
    // cannot receive outdated contents.
    X11FreeClipboardData(w);
    XSetSelectionOwner(w->display, w->selection.clipboard, w->window, CurrentTime);
    XFlush(w->display);
    // Only finished data is offered: a failure leaves the clipboard empty.
    if (kind == CLIPKIND_TEXT) {
        // A null text is offered as an empty string, which still counts as an offer.
        const char* text = data->text ? data->text : "";
        char* utf8 = GetUtf8Mode() ? CopyText(reinterpret_cast<const unsigned char*>(text), int64_t(std::strlen(text)), false)
                                   : ConvertLatin1ToUtf8(text);
        if (!utf8) return ERR_MEM;
        w->offeredData = utf8;
        // The closing NUL is left out, so other clients receive the characters alone.
        w->offeredLength = int64_t(std::strlen(utf8));
        w->offeredKind = CLIPOFFER_TEXT;
        return 0;
    }
    if (kind == CLIPKIND_PICTURE) return OfferPicture(w, data);
    return 0;
}

vcErrorCode X11ClearClipboard() {
    vcX11Window* w = ClipboardWindow();
    if (!w) return ERR_CLIPOPEN;
    X11FreeClipboardData(w);
    // Taking the ownership without offering anything displaces the previous owner, whose contents
    // would otherwise remain readable.
    XSetSelectionOwner(w->display, w->selection.clipboard, w->window, CurrentTime);
    XFlush(w->display);
    return 0;
}

vcErrorCode X11GetClipboard(vcState* L, vcClipboardData* data, int32_t* kind) {
    *kind = CLIPKIND_NONE;
    vcX11Window* w = ClipboardWindow();
    if (!w) return ERR_CLIPOPEN;
    const vcSelectionAtoms& a = w->selection;
    // An answer left from an earlier read must not pass for this one.
    XDeleteProperty(w->display, w->window, a.xclipOut);
    XConvertSelection(w->display, a.clipboard, a.targets, a.xclipOut, w->window, CurrentTime);
    XFlush(w->display);
    X11FreeIncomingClip(w);
    // Format and incr start at 0, so the first answer is taken as the list of targets; the clock
    // starts now.
    w->read = {1, 0, data, 0, 0, NowMs()};
    vcErrorCode stopped = 0;
    while (w->read.inProgress && !w->read.error) {
        vcErrorCode result = 0;
        if (PumpEvents(L, PUMP_WAIT, nullptr, &result)) {
            stopped = result;
            break;
        }
        // The pump may just have delivered the last answer; sleeping then would wait for an event
        // that need not come.
        if (!w->read.inProgress || w->read.error) break;
        // Counted from the last answer, not from the start, so a long INCR transfer may go on
        // while chunks keep arriving. With a limit of 1000 ms and an answer 300 ms ago, 700 ms are
        // left.
        const int64_t left = int64_t(GetX11WindowState()->clipboardWaitMs) - (NowMs() - w->read.lastProgress);
        if (left <= 0) {
            w->read.error = ERR_CLIPREAD;
            break;
        }
        X11WaitEventsFor(int32_t(left));
    }
    // Whatever ended the loop, later answers find no read and no record.
    const bool finished = !w->read.inProgress;
    // The outcome is copied before the record is cleared, because the record points to the
    // caller's data, which must not be written to after the return.
    const vcClipboardRead read = w->read;
    w->read = {};
    X11FreeIncomingClip(w);
    if (stopped) return stopped;
    if (read.error) return read.error;
    // The pump ended the wait without an error code: success, with the kind still CLIPKIND_NONE.
    if (!finished) return 0;
    if (read.format && (read.format == a.utf8String || read.format == a.textPlain)) *kind = CLIPKIND_TEXT;
    else if (read.format && read.format == a.imagePng) *kind = CLIPKIND_PICTURE;
    return 0;
}

// The null target makes the read stop once the format is chosen.
vcErrorCode X11PeekClipboard(vcState* L, int32_t* kind) { return X11GetClipboard(L, nullptr, kind); }

void X11ReceiveSelection(vcX11Window* w) {
    // An answer that comes after its read was given up finds no record to fill and is dropped.
    if (!w->read.inProgress) return;
    // Each answer, every INCR chunk included, restarts the time limit in X11GetClipboard.
    w->read.lastProgress = NowMs();
    if (!w->read.format) ChooseFormat(w);
    else if (!w->read.incr) ReceiveData(w);
    else ReceiveChunk(w);
}

// Our own deletion of the property raises a notice too; the test for PropertyNewValue keeps it
// from being taken for a chunk.
int X11IsIncrChunk(const vcX11Window* w, const XPropertyEvent* event) {
    return w->read.inProgress && w->read.incr && event->state == PropertyNewValue &&
           event->atom == w->selection.xclipOut && event->window == w->window;
}

void X11OnSelectionClear(vcX11Window* w) {
    // Chunks of a read that is still running stay.
    if (w->read.inProgress) FreeOfferedData(w);
    else X11FreeClipboardData(w);
}

void X11ServeSelectionRequest(vcX11Window* w, const XSelectionRequestEvent* request) {
    Display* dpy = w->display;
    const vcSelectionAtoms& a = w->selection;
    const Atom offeredType = w->offeredKind == CLIPOFFER_TEXT      ? a.utf8String
                             : w->offeredKind == CLIPOFFER_PICTURE ? a.imagePng
                                                                   : None;
    // Old clients name no property: the target stands for it.
    const Atom property = request->property != None ? request->property : request->target;
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.property = property;
    reply.xselection.time = request->time;
    if (request->target == a.targets) {
        // Xlib takes format-32 data as an array of longs, whatever the size of a long.
        long atoms[2] = {long(a.targets), long(offeredType)};
        XChangeProperty(dpy, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms), 2);
    } else if (offeredType != None && w->offeredData && w->offeredLength <= MaxPropertyBytes(dpy)) {
        XChangeProperty(dpy, request->requestor, property, offeredType, 8, PropModeReplace,
                        static_cast<unsigned char*>(w->offeredData), int(w->offeredLength));
    } else {
        // A reply that names no property tells the requestor that the conversion was refused, here
        // because nothing is offered or the data exceeds one request.
        reply.xselection.property = None;
    }
    // Sent after the property is written, since the requestor reads it as soon as the notice
    // arrives.
    XSendEvent(dpy, request->requestor, False, 0, &reply);
    XFlush(dpy);
}
