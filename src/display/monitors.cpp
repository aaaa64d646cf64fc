/*
 * Answers questions about monitors, screen modes and screen contents, from the display adapter
 * when its flags offer the service and from X11 otherwise. What the adapter returns is copied and
 * handed back to it at once, so callers free results the same way whichever source answered.
 * Counting, geometry and the search by rectangle each fetch a fresh list, use positions in it as
 * monitor numbers and free it before they return.
 */
#include "display/monitors.h"

#include <utility>

#include "core/runtime/memory.h"
#include "core/text/strings_bounded.h"
#include "display/x11/display_modes.h"
#include "display/x11/x11_drawing.h"
#include "surface/argb_bitmap.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {

using GetMonitorInfoFn = int32_t (*)(int32_t kind, int32_t monitor, void** list, void* reserved);
using FreeMonitorInfoFn = void (*)(int32_t kind, void* list);
using GrabScreenPixelsFn = uint32_t* (*)(void* h, int32_t x, int32_t y, int32_t w, int32_t hh, void* r1, void* r2);
using FreeGrabScreenPixelsFn = void (*)(uint32_t* pixels);

bool AdapterHas(uint32_t flag) { return HasDisplayAdapter() && (DisplayAdapterFlags() & flag); }

int32_t MonitorIndex(const vcDisplay* display) { return display ? display->monitor : 0; }

// The adapter's list of kind: 0 with the list, or its error.
int32_t AdapterInfo(int32_t kind, const vcDisplay* display, void** list) {
    *list = nullptr;
    return CallDisplayAdapter<GetMonitorInfoFn>(DISPLAYENTRY_GETMONITORINFO, kind, MonitorIndex(display), list,
                                                static_cast<void*>(nullptr));
}

void AdapterFreeInfo(int32_t kind, void* list) {
    CallDisplayAdapter<FreeMonitorInfoFn>(DISPLAYENTRY_FREEMONITORINFO, kind, list);
}

vcMonitorRect* AdapterMonitors(const vcDisplay* display) {
    void* raw;
    if (AdapterInfo(MONITORINFO_MONITORS, display, &raw) || !raw) return nullptr;
    const auto* entries = static_cast<const int32_t*>(raw);
    vcMonitorRect* head = nullptr;
    vcMonitorRect** tail = &head;
    // Each entry is four numbers: {0, 0, 1920, 1080, 1920, 0, 1280, 1024, 0, 0, 0, 0} gives two
    // nodes, the second at x 1920. A zero width or height ends the list; a zero position does not.
    for (const int32_t* e = entries; e[2] != 0 && e[3] != 0; e += 4) {
        auto* node = static_cast<vcMonitorRect*>(AllocHostMem(sizeof(vcMonitorRect), 1));
        if (!node) {
            // A shortened list would pass for fewer monitors, so a failed allocation gives none at
            // all; the adapter's list is still freed below.
            FreeMonitorList(head);
            head = nullptr;
            break;
        }
        *node = {nullptr, e[0], e[1], e[2], e[3]};
        *tail = node;
        tail = &node->next;
    }
    AdapterFreeInfo(MONITORINFO_MONITORS, raw);
    return head;
}

vcErrorCode AdapterModes(const vcDisplay* display, vcDisplayMode** modes, int32_t* count) {
    void* raw;
    if (int32_t err = AdapterInfo(MONITORINFO_MODES, display, &raw)) return err;
    if (!raw) return ERR_NODISPMODES;
    const auto* entries = static_cast<const int32_t*>(raw);
    int32_t n = 0;
    while (entries[3 * n] != 0 && entries[3 * n + 1] != 0) ++n;
    // array stays null both without entries and without memory, and both end as ERR_NODISPMODES
    // once the adapter has its list back.
    auto* array = n ? static_cast<vcDisplayMode*>(AllocHostMem(sizeof(vcDisplayMode) * size_t(n), 1)) : nullptr;
    for (int32_t i = 0; array && i < n; ++i) array[i] = {entries[3 * i], entries[3 * i + 1], entries[3 * i + 2], {}};
    AdapterFreeInfo(MONITORINFO_MODES, raw);
    if (!array) return ERR_NODISPMODES;
    *modes = array;
    *count = n;
    return 0;
}

vcErrorCode BackEndModes(vcDisplay* display, vcDisplayMode** modes, int32_t* count) {
    // The call without an array gives the size for both allocations; the second call fills the
    // entries, and its result is the count that holds.
    const int32_t bound = X11GetDisplayModes(display, nullptr);
    if (bound <= 0) return ERR_NODISPMODES;
    auto* entries = static_cast<vcDisplayModeEntry*>(AllocHostMem(sizeof(vcDisplayModeEntry) * size_t(bound), 1));
    auto* array = static_cast<vcDisplayMode*>(AllocHostMem(sizeof(vcDisplayMode) * size_t(bound), 1));
    if (!entries || !array) {
        FreeHostMem(entries);
        FreeHostMem(array);
        return ERR_MEM;
    }
    const int32_t n = X11GetDisplayModes(display, entries);
    // Modes from the back end get depth 0; the adapter's entries bring their own.
    for (int32_t i = 0; i < n; ++i) array[i] = {entries[i].width, entries[i].height, 0, {}};
    FreeHostMem(entries);
    if (n <= 0) {
        FreeHostMem(array);
        return ERR_NODISPMODES;
    }
    *modes = array;
    *count = n;
    return 0;
}

// Length shared by two spans, 0 when they only touch. The parameters are 64 bits wide so that
// position plus size cannot overflow for 32-bit inputs.
int64_t Overlap(int64_t a1, int64_t aSize, int64_t b1, int64_t bSize) {
    const int64_t lo = a1 > b1 ? a1 : b1;
    const int64_t hi = (a1 + aSize < b1 + bSize) ? a1 + aSize : b1 + bSize;
    return hi > lo ? hi - lo : 0;
}

}  // namespace

vcMonitorRect* GetMonitorList(vcDisplay* display) {
    if (AdapterHas(DISPLAYADAPTER_MONITORINFO)) return AdapterMonitors(display);
    return X11GetMonitors(display);
}

int32_t CountMonitors(vcDisplay* display) {
    vcMonitorRect* list = GetMonitorList(display);
    int32_t n = 0;
    for (const vcMonitorRect* m = list; m; m = m->next) ++n;
    FreeMonitorList(list);
    return n;
}

vcErrorCode GetMonitorGeometry(vcDisplay* display, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    for (int32_t* out : {x, y, width, height})
        if (out) *out = 0;
    vcMonitorRect* list = GetMonitorList(display);
    const vcMonitorRect* m = list;
    // A negative monitor number takes no step and would stand at the first monitor, hence the test
    // below; a number past the end runs m to null.
    for (int32_t i = 0; m && i < MonitorIndex(display); ++i) m = m->next;
    vcErrorCode err = ERR_GETMONITORINFO;
    if (m && MonitorIndex(display) >= 0) {
        if (x) *x = m->x;
        if (y) *y = m->y;
        if (width) *width = m->width;
        if (height) *height = m->height;
        err = 0;
    }
    FreeMonitorList(list);
    return err;
}

vcErrorCode GetMonitorSize(int32_t monitor, const char* xServer, int32_t* width, int32_t* height) {
    // A bare record says which server and monitor, as the display will.
    auto* probe = static_cast<vcDisplay*>(AllocHostMem(sizeof(vcDisplay), 1));
    if (!probe) return ERR_MEM;
    probe->monitor = monitor;
    CopyStringBounded(probe->xServer, sizeof probe->xServer, xServer ? xServer : "");
    vcErrorCode err = 0;
    // Monitor 0 skips the count. When the list cannot be had, it therefore gives
    // ERR_GETMONITORINFO, while monitor 1 gives ERR_MONITORRANGE, as 1 >= 0.
    if (monitor < 0 || (monitor > 0 && monitor >= CountMonitors(probe))) err = ERR_MONITORRANGE;
    if (!err) err = GetMonitorGeometry(probe, nullptr, nullptr, width, height);
    FreeHostMem(probe);
    return err;
}

int32_t FindMonitorOfRect(vcDisplay* display) {
    vcMonitorRect* list = GetMonitorList(display);
    int64_t best = 0;
    int32_t found = 0, index = 0;
    for (const vcMonitorRect* m = list; m; m = m->next, ++index) {
        const int64_t area = Overlap(display->x, display->width, m->x, m->width) *
                             Overlap(display->y, display->height, m->y, m->height);
        // Strictly greater, so equal areas keep the lower number. A 400 x 300 display at x 1800,
        // on two 1920 wide monitors side by side, covers 120 x 300 = 36000 of the first and 280 x
        // 300 = 84000 of the second: the result is 1.
        if (area > best) {
            best = area;
            found = index;
        }
    }
    FreeMonitorList(list);
    return found;
}

vcErrorCode GetDisplayModeList(vcDisplay* display, vcDisplayMode** modes, int32_t* count) {
    *modes = nullptr;
    *count = 0;
    vcErrorCode err = AdapterHas(DISPLAYADAPTER_MONITORINFO) ? AdapterModes(display, modes, count)
                                                             : BackEndModes(display, modes, count);
    if (err) return err;
    vcDisplayMode* a = *modes;
    // Bubble sort: each pass moves the largest remaining mode to end. 1024x768, 800x600, 800x480
    // become 800x600, 800x480, 1024x768 after the first pass and are in order after the second.
    // Modes that differ only in depth keep the order they came in.
    for (int32_t end = *count - 1; end > 0; --end)
        for (int32_t i = 0; i < end; ++i)
            if (a[i].width > a[i + 1].width || (a[i].width == a[i + 1].width && a[i].height > a[i + 1].height))
                std::swap(a[i], a[i + 1]);
    return 0;
}

vcErrorCode GrabScreenRect(vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height,
                           vcBitMap** bitmap) {
    *bitmap = nullptr;
    if (!AdapterHas(DISPLAYADAPTER_GRABSCREEN)) {
        *bitmap = X11GrabScreen(display, x, y, width, height);
        return *bitmap ? 0 : ERR_GRABSCREEN;
    }
    uint32_t* pixels = CallDisplayAdapter<GrabScreenPixelsFn>(
        DISPLAYENTRY_GRABSCREENPIXELS, display ? display->windowHandle : nullptr, x, y, width, height,
        static_cast<void*>(nullptr), static_cast<void*>(nullptr));
    if (!pixels) return ERR_GRABSCREEN;
    const vcErrorCode err = CreateBitMapsFromARGB(pixels, NOTRANSPARENCY, width, height, width, 0, 0, display,
                                                  bitmap, nullptr, nullptr);
    // Needed whether or not the bitmap was made, as the adapter releases its own pixels.
    CallDisplayAdapter<FreeGrabScreenPixelsFn>(DISPLAYENTRY_FREEGRABSCREENPIXELS, pixels);
    return err;
}
