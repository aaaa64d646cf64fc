/*
 * Reads monitor rectangles and video modes from an X server and switches a display's monitor
 * between modes. Each query finds its connection first, then asks XRandR and turns to a fallback
 * when that yields nothing: the whole screen for monitors, VidMode for modes. A switch collects
 * the modes, picks one by size and sets it, storing the previous mode in the window when asked to.
 * Restoring reads those stored modes back, so it has an effect only after a switch that saved one.
 */
#include "display/x11/display_modes.h"

#include <cstdlib>

#include "core/runtime/memory.h"
#include "display/monitor_list.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_window.h"
#include "platform/x11/lib_slots_x11.h"
#include "platform/x11/runtime_libs.h"
#include "surface/display.h"

namespace {

// Start value for the best size in ChooseMode: it has to exceed real mode sizes, since a mode
// beyond it in width or height is never chosen.
constexpr int32_t NO_SIZE = 100000;
constexpr int32_t PREFERRED_RATE = 60;

// The connection monitors and modes are read from: the window's own while
// no adapter is installed, else the one of the display's server name.
vcX11Connection* ConnectionFor(vcDisplay* display) {
    if (display)
        if (vcX11Window* w = X11WindowOf(display); w && w->connection) return w->connection;
    vcX11Connection* connection = nullptr;
    // A nonzero code means failure here, and callers see it as a null connection.
    if (X11OpenConnection(display ? display->xServer : nullptr, &connection)) return nullptr;
    return connection;
}

int32_t MonitorOf(const vcDisplay* display) { return display ? display->monitor : 0; }

// Appends {x, y, width, height}; false when memory runs out.
bool AppendMonitor(vcMonitorRect*** tail, int32_t x, int32_t y, int32_t width, int32_t height) {
    // tail points to the caller's pointer to the link to fill next. At first that link is the list
    // head, afterwards the next field of the last node, so the order is kept and an empty list
    // needs no special case.
    auto* node = static_cast<vcMonitorRect*>(AllocHostMem(sizeof(vcMonitorRect), 1));
    if (!node) return false;
    *node = {nullptr, x, y, width, height};
    **tail = node;
    *tail = &node->next;
    return true;
}

// The monitors XRandR reports; false when memory ran out (list freed).
bool ReadRandRMonitors(vcX11Connection* c, vcMonitorRect** list) {
    vcXRandRFuncs* f = GetXRandRFuncs();
    // This call returns the configuration the server already holds without probing the hardware.
    // It came with XRandR 1.3, which is why X11HasRandR turns down older versions.
    XRRScreenResources* resources = f->XRRGetScreenResourcesCurrent(c->display, c->root);
    // No resources is not a memory failure: the list stays empty and X11GetMonitors answers with
    // the whole screen.
    if (!resources) return true;
    vcMonitorRect** tail = list;
    bool ok = true;
    for (int i = 0; ok && i < resources->noutput; ++i) {
        XRROutputInfo* output = f->XRRGetOutputInfo(c->display, resources, resources->outputs[i]);
        if (!output) continue;
        // An output without a CRTC shows no picture and has no position. One whose connection
        // state is unknown still counts.
        if (output->connection != RR_Disconnected && output->crtc) {
            if (XRRCrtcInfo* crtc = f->XRRGetCrtcInfo(c->display, resources, output->crtc)) {
                // A failed append ends the loop only at its next test, so the CRTC and output
                // records of this round are still freed.
                ok = AppendMonitor(&tail, crtc->x, crtc->y, int32_t(crtc->width), int32_t(crtc->height));
                f->XRRFreeCrtcInfo(crtc);
            }
        }
        f->XRRFreeOutputInfo(output);
    }
    f->XRRFreeScreenResources(resources);
    if (!ok) {
        FreeMonitorList(*list);
        *list = nullptr;
    }
    return ok;
}

int32_t RefreshRate(const XRRModeInfo& mode) {
    // Pixels per frame, blanking included. A dot clock of 148500000 with totals of 2200 x 1125
    // gives 148500000 / 2475000 = 60; the division cuts off, so 59.94 Hz becomes 59.
    const uint64_t total = uint64_t(mode.hTotal) * mode.vTotal;
    return total ? int32_t(mode.dotClock / total) : 0;
}

const XRRModeInfo* FindMode(const XRRScreenResources* resources, RRMode id) {
    for (int i = 0; i < resources->nmode; ++i)
        if (resources->modes[i].id == id) return &resources->modes[i];
    return nullptr;
}

// The modes of the output the display's CRTC drives first; 0 when there is
// none.
int32_t ReadRandRModes(vcX11Connection* c, int32_t monitor, vcDisplayModeEntry* modes) {
    vcXRandRFuncs* f = GetXRandRFuncs();
    XRRScreenResources* resources = f->XRRGetScreenResources(c->display, c->root);
    if (!resources) return 0;
    int32_t count = 0;
    // The monitor number is an index into the CRTC table. Out of range it leaves crtc and output
    // null, the count stays 0 and X11GetDisplayModes goes on to VidMode.
    XRRCrtcInfo* crtc = monitor >= 0 && monitor < resources->ncrtc
                            ? f->XRRGetCrtcInfo(c->display, resources, resources->crtcs[monitor])
                            : nullptr;
    XRROutputInfo* output =
        crtc && crtc->noutput > 0 ? f->XRRGetOutputInfo(c->display, resources, crtc->outputs[0]) : nullptr;
    // Counts the modes before sizes are merged, so an array of this length holds whatever the
    // filling call stores.
    if (output && !modes) count = output->nmode;
    for (int i = 0; output && modes && i < output->nmode; ++i) {
        const XRRModeInfo* mode = FindMode(resources, output->modes[i]);
        if (!mode) continue;
        const vcDisplayModeEntry entry = {int32_t(mode->width), int32_t(mode->height), RefreshRate(*mode),
                                          mode->id == crtc->mode ? 1u : 0u, mode->id};
        // Looks for an entry of the same size. With rates 75, 60 and 59 for one size, 75 is
        // stored, 60 replaces it (distance 0 against 15) and 59 is dropped (1 against 0).
        int32_t same = 0;
        while (same < count && (modes[same].width != entry.width || modes[same].height != entry.height)) ++same;
        if (same == count)
            modes[count++] = entry;
        else if (std::abs(PREFERRED_RATE - entry.rate) < std::abs(PREFERRED_RATE - modes[same].rate))
            modes[same] = entry;  // of one size the rate nearest 60 Hz, the earlier on a tie
    }
    if (output) f->XRRFreeOutputInfo(output);
    if (crtc) f->XRRFreeCrtcInfo(crtc);
    f->XRRFreeScreenResources(resources);
    return count;
}

// VidMode present (cached in the connection after the first yes).
bool HasVidMode(vcX11Connection* c) {
    if (!IsRuntimeLibraryBound(VCLIB_XVIDMODE)) return false;
    if (c->vidmodePresent) return true;
    int eventBase = 0, errorBase = 0;
    if (!GetXVidModeFuncs()->XF86VidModeQueryExtension(c->display, &eventBase, &errorBase)) return false;
    c->vidmodePresent = 1;
    return true;
}

// The mode lines of the connection's screen (XFree them); false when none
// could be read.
bool ReadModeLines(vcX11Connection* c, int* count, XF86VidModeModeInfo*** lines) {
    *count = 0;
    *lines = nullptr;
    return GetXVidModeFuncs()->XF86VidModeGetAllModeLines(c->display, c->screen, count, lines);
}

int32_t ReadVidModeModes(vcX11Connection* c, vcDisplayModeEntry* modes) {
    if (!HasVidMode(c)) return 0;
    int lineCount = 0;
    XF86VidModeModeInfo** lines = nullptr;
    if (!ReadModeLines(c, &lineCount, &lines)) return 0;
    // Without an array the answer is the number of mode lines, again before sizes are merged.
    int32_t count = modes ? 0 : lineCount;
    for (int i = 0; modes && i < lineCount; ++i) {
        const int32_t width = lines[i]->hdisplay, height = lines[i]->vdisplay;
        int32_t same = 0;
        while (same < count && (modes[same].width != width || modes[same].height != height)) ++same;
        // The first line of a size stays and later ones are skipped. Only width and height are
        // written to the entry.
        if (same == count) {
            modes[count].width = width;
            modes[count].height = height;
            ++count;
        }
    }
    if (lines) XFree(lines);
    return count;
}

// The smallest size at least as large as the request: an entry is taken
// when it fits the request, fits inside the best so far and differs from
// it, so the first of equal sizes stays. -1 when none fits.
template <typename Size>
int ChooseMode(int count, int32_t width, int32_t height, Size size) {
    // For a request of 1000 x 700 and the modes 1920 x 1080, 1280 x 1024 and 1024 x 768, each is
    // taken in turn and the last wins. A mode must not exceed the best in either direction: for
    // 1200 x 800, 1280 x 1024 stays chosen when 1600 x 900 follows, because 1600 is wider.
    int chosen = -1;
    int32_t bestWidth = NO_SIZE, bestHeight = NO_SIZE;
    for (int i = 0; i < count; ++i) {
        const auto [w, h] = size(i);
        if (w >= width && h >= height && w <= bestWidth && h <= bestHeight && !(w == bestWidth && h == bestHeight)) {
            chosen = i;
            bestWidth = w;
            bestHeight = h;
        }
    }
    return chosen;
}

struct vcSizePair {
    int32_t width, height;
};

// 0 when the mode was set, else ERR_MEM, ERR_NODISPMODES, ERR_SCREEN or -1
// (the CRTC could not be set: VidMode is tried).
vcErrorCode SwitchWithRandR(vcDisplay* display, int32_t width, int32_t height, int save) {
    // The first call only sizes the array. The second may return fewer entries, as it merges equal
    // sizes, so the choice runs over its count.
    const int32_t bound = X11GetDisplayModes(display, nullptr);
    if (bound <= 0) return ERR_NODISPMODES;
    auto* modes = static_cast<vcDisplayModeEntry*>(AllocHostMem(sizeof(vcDisplayModeEntry) * size_t(bound), 1));
    if (!modes) return ERR_MEM;
    const int32_t count = X11GetDisplayModes(display, modes);
    const int chosen = count < 1 ? -1 : ChooseMode(count, width, height, [&](int i) {
        return vcSizePair{modes[i].width, modes[i].height};
    });
    // The id is copied out before the array it comes from is freed.
    const RRMode mode = chosen >= 0 ? modes[chosen].modeId : None;
    FreeHostMem(modes);
    if (chosen < 0) return ERR_SCREEN;
    return X11SetCrtcMode(display, mode, save) ? 0 : -1;
}

vcErrorCode SwitchWithVidMode(vcX11Window* w, int32_t width, int32_t height, int save) {
    vcX11Connection* c = w->connection;
    if (!HasVidMode(c)) return ERR_XF86VIDMODEEXT;
    int count = 0;
    XF86VidModeModeInfo** lines = nullptr;
    ReadModeLines(c, &count, &lines);
    const int chosen = count < 1 ? -1 : ChooseMode(count, width, height, [&](int i) {
        return vcSizePair{lines[i]->hdisplay, lines[i]->vdisplay};
    });
    if (chosen < 0) {
        if (lines) XFree(lines);
        return ERR_SCREEN;
    }
    // The first line is the mode the screen is in now.
    if (save) w->savedVideoMode = *lines[0];
    vcXVidModeFuncs* f = GetXVidModeFuncs();
    f->XF86VidModeSwitchToMode(c->display, c->screen, lines[chosen]);
    // VidMode changes what the monitor shows, not the size of the X screen, so the visible part is
    // moved to the screen's top left corner.
    f->XF86VidModeSetViewPort(c->display, c->screen, 0, 0);
    // Xlib buffers requests; without the flush the switch could wait until something else sends
    // the buffer.
    XFlush(c->display);
    XFree(lines);
    return 0;
}

}  // namespace

int X11HasRandR(vcX11Connection* c) {
    if (!IsXRandRAvailable()) return 0;
    if (c->randrPresent) return 1;
    vcXRandRFuncs* f = GetXRandRFuncs();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!f->XRRQueryExtension(c->display, &eventBase, &errorBase) || !f->XRRQueryVersion(c->display, &major, &minor))
        return 0;
    // 1.2 is refused, 1.3 and 2.0 pass. A refusal is not cached, so the next call asks the server
    // again.
    if (major < 1 || (major == 1 && minor < 3)) return 0;
    c->randrPresent = 1;
    return 1;
}

vcMonitorRect* X11GetMonitors(vcDisplay* display) {
    vcX11Connection* c = ConnectionFor(display);
    if (!c) return nullptr;
    vcMonitorRect* list = nullptr;
    // When memory ran out the partial list is already freed, and null is returned instead of the
    // whole-screen fallback.
    if (X11HasRandR(c) && !ReadRandRMonitors(c, &list)) return nullptr;
    if (list) return list;
    vcMonitorRect** tail = &list;
    AppendMonitor(&tail, 0, 0, DisplayWidth(c->display, c->screen), DisplayHeight(c->display, c->screen));
    return list;
}

int32_t X11GetDisplayModes(vcDisplay* display, vcDisplayModeEntry* modes) {
    vcX11Connection* c = ConnectionFor(display);
    if (!c) return 0;
    // A count of 0 from XRandR is not final: VidMode is asked next, both for the bound and for the
    // entries.
    if (X11HasRandR(c))
        if (const int32_t count = ReadRandRModes(c, MonitorOf(display), modes)) return count;
    return ReadVidModeModes(c, modes);
}

vcErrorCode X11SwitchDisplayMode(vcDisplay* display, int32_t width, int32_t height) {
    vcX11Window* w = X11WindowOf(display);
    if (!w) return ERR_WRONGUSAGE;
    // The connection is stored in the window, where ConnectionFor finds it for the mode queries
    // and SwitchWithVidMode reads it directly.
    if (vcErrorCode err = X11OpenConnection(display->xServer, &w->connection)) return err;
    // The desktop mode is remembered only when leaving the desktop.
    const int save = !display->fullscreenActive;
    if (X11HasRandR(w->connection)) {
        const vcErrorCode err = SwitchWithRandR(display, width, height, save);
        if (err >= 0) return err;
    }
    return SwitchWithVidMode(w, width, height, save);
}

int X11SetCrtcMode(vcDisplay* display, RRMode mode, int save) {
    vcX11Window* w = X11WindowOf(display);
    vcX11Connection* c = ConnectionFor(display);
    // Mode None would switch the monitor off.
    if (!w || !c || mode == None) return 0;
    vcXRandRFuncs* f = GetXRandRFuncs();
    XRRScreenResources* resources = f->XRRGetScreenResources(c->display, c->root);
    if (!resources) return 0;
    int set = 0;
    const int32_t monitor = display->monitor;
    if (monitor >= 0 && monitor < resources->ncrtc) {
        const RRCrtc id = resources->crtcs[monitor];
        if (XRRCrtcInfo* crtc = f->XRRGetCrtcInfo(c->display, resources, id)) {
            // A CRTC that drives no output is left alone and the answer stays 0, which sends the
            // callers on to VidMode.
            if (crtc->noutput > 0) {
                if (save) w->savedRandrMode = crtc->mode;
                // Position, rotation and outputs go back as they were read, so only the mode
                // changes.
                f->XRRSetCrtcConfig(c->display, resources, id, CurrentTime, crtc->x, crtc->y, mode, crtc->rotation,
                                    crtc->outputs, crtc->noutput);
                set = 1;
            }
            f->XRRFreeCrtcInfo(crtc);
        }
    }
    f->XRRFreeScreenResources(resources);
    return set;
}

vcErrorCode X11RestoreDisplayMode(vcDisplay* display) {
    vcX11Window* w = X11WindowOf(display);
    vcX11Connection* c = ConnectionFor(display);
    if (!w || !c) return 0;
    // Passing 0 for save keeps the full-screen mode from overwriting the remembered one. If no
    // XRandR mode was remembered, X11SetCrtcMode gets None and returns 0, and the VidMode line is
    // looked at next.
    if (X11HasRandR(c) && X11SetCrtcMode(display, w->savedRandrMode, 0)) return 0;
    // A mode line is only there after a VidMode switch.
    if (!w->savedVideoMode.hdisplay || !HasVidMode(c)) return 0;
    vcXVidModeFuncs* f = GetXVidModeFuncs();
    f->XF86VidModeSwitchToMode(c->display, c->screen, &w->savedVideoMode);
    f->XF86VidModeSetViewPort(c->display, c->screen, 0, 0);
    XFlush(c->display);
    return 0;
}
