/*
 * Stands in for three X extension libraries by filling their function tables with local functions
 * that answer from the test's own data. Install points a file-wide pointer at the fake and then
 * hands over the table; after that, calls through the table read the fake's vectors and log what
 * was asked of them. RandR replies are built as fresh heap blocks and counted until the matching
 * free function releases them. Destroying the installed fake clears the pointer and loads the real
 * libraries again.
 */
#include "support/fake_x11_extensions.h"

#include <cstdlib>
#include <cstring>

#include "platform/x11/lib_slots_x11.h"
#include "platform/x11/runtime_libs.h"

namespace vctest {

namespace {

// The X function signatures carry no user pointer, so the functions below find their fake here.
// Null means none is installed, and they do not check for that.
FakeRandR* randr = nullptr;
FakeVidMode* vidmode = nullptr;
FakeScreenSaver* screenSaver = nullptr;

// Totals that make dot clock / (htotal x vtotal) the mode's rate.
constexpr unsigned H_TOTAL = 2000, V_TOTAL = 1000;

// The extra element keeps the request above zero bytes, so an empty list still asks for a real
// block that can be freed like the others.
template <typename T>
T* CopyOut(const std::vector<T>& items) {
    T* block = static_cast<T*>(std::calloc(items.size() + 1, sizeof(T)));
    if (!items.empty()) std::memcpy(block, items.data(), items.size() * sizeof(T));
    return block;
}

// Resources own their arrays; every record is one calloc block plus arrays.
XRRScreenResources* GetScreenResources(Display*, Window) {
    auto* r = static_cast<XRRScreenResources*>(std::calloc(1, sizeof(XRRScreenResources)));
    std::vector<RRCrtc> crtcs;
    for (size_t i = 0; i < randr->crtcs.size(); ++i) crtcs.push_back(FakeRandR::CrtcId(int(i)));
    std::vector<RROutput> outputs;
    for (size_t i = 0; i < randr->outputs.size(); ++i) outputs.push_back(FakeRandR::OutputId(int(i)));
    std::vector<XRRModeInfo> modes;
    for (size_t i = 0; i < randr->modes.size(); ++i) {
        XRRModeInfo m = {};
        m.id = FakeRandR::ModeId(int(i));
        m.width = randr->modes[i].width;
        m.height = randr->modes[i].height;
        // A rate of 0 leaves totals and dot clock at zero, so whoever computes a rate from them
        // has to handle a zero divisor.
        m.hTotal = randr->modes[i].rate ? H_TOTAL : 0;
        m.vTotal = randr->modes[i].rate ? V_TOTAL : 0;
        // At rate 60 the clock is 60 x 2000 x 1000 = 120000000, and dividing by the 2000000 total
        // gives 60 back exactly.
        m.dotClock = (unsigned long)randr->modes[i].rate * H_TOTAL * V_TOTAL;
        modes.push_back(m);
    }
    r->ncrtc = int(crtcs.size());
    r->crtcs = CopyOut(crtcs);
    r->noutput = int(outputs.size());
    r->outputs = CopyOut(outputs);
    r->nmode = int(modes.size());
    r->modes = CopyOut(modes);
    ++randr->recordsOut;
    return r;
}

void FreeScreenResources(XRRScreenResources* r) {
    std::free(r->crtcs);
    std::free(r->outputs);
    std::free(r->modes);
    std::free(r);
    --randr->recordsOut;
}

// Turns an id back into its index, or -1 when it lies outside the range. With base 200 and three
// outputs, 202 gives 2 and 203 gives -1; id 0 (None) also gives -1.
int IndexOf(unsigned long id, unsigned long base, size_t count) {
    return id >= base && id < base + count ? int(id - base) : -1;
}

XRROutputInfo* GetOutputInfo(Display*, XRRScreenResources*, RROutput id) {
    const int index = IndexOf(id, FakeRandR::OutputId(0), randr->outputs.size());
    // An unknown id yields no record, so recordsOut must not move: there is nothing for the caller
    // to free.
    if (index < 0) return nullptr;
    const FakeRandR::Output& o = randr->outputs[size_t(index)];
    auto* info = static_cast<XRROutputInfo*>(std::calloc(1, sizeof(XRROutputInfo)));
    info->connection = o.connected ? RR_Connected : RR_Disconnected;
    info->crtc = o.crtc >= 0 ? FakeRandR::CrtcId(o.crtc) : 0;
    std::vector<RRMode> modes;
    for (int m : o.modes) modes.push_back(FakeRandR::ModeId(m));
    info->nmode = int(modes.size());
    info->modes = CopyOut(modes);
    ++randr->recordsOut;
    return info;
}

void FreeOutputInfo(XRROutputInfo* info) {
    std::free(info->modes);
    std::free(info);
    --randr->recordsOut;
}

XRRCrtcInfo* GetCrtcInfo(Display*, XRRScreenResources*, RRCrtc id) {
    const int index = IndexOf(id, FakeRandR::CrtcId(0), randr->crtcs.size());
    if (index < 0) return nullptr;
    const FakeRandR::Crtc& c = randr->crtcs[size_t(index)];
    auto* info = static_cast<XRRCrtcInfo*>(std::calloc(1, sizeof(XRRCrtcInfo)));
    info->x = c.x;
    info->y = c.y;
    // A CRTC without a mode keeps the zeros from calloc in mode, width and height, which is how it
    // reads as switched off.
    if (c.mode >= 0) {
        info->mode = FakeRandR::ModeId(c.mode);
        info->width = randr->modes[size_t(c.mode)].width;
        info->height = randr->modes[size_t(c.mode)].height;
    }
    info->rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
    for (int o : c.outputs) outputs.push_back(FakeRandR::OutputId(o));
    info->noutput = int(outputs.size());
    info->outputs = CopyOut(outputs);
    ++randr->recordsOut;
    return info;
}

void FreeCrtcInfo(XRRCrtcInfo* info) {
    std::free(info->outputs);
    std::free(info);
    --randr->recordsOut;
}

// Logs the call before checking it, so a request for an unknown CRTC still shows up, with index
// -1. Mode None or an unknown mode id turns into -1, which switches the CRTC off. Position,
// rotation and outputs are ignored, and the answer is success in every case.
Status SetCrtcConfig(Display*, XRRScreenResources*, RRCrtc id, Time, int, int, RRMode mode, Rotation, RROutput*, int) {
    const int index = IndexOf(id, FakeRandR::CrtcId(0), randr->crtcs.size());
    randr->sets.push_back({index, mode});
    if (index >= 0) randr->crtcs[size_t(index)].mode = IndexOf(mode, FakeRandR::ModeId(0), randr->modes.size());
    return RRSetConfigSuccess;
}

Bool RandRQueryExtension(Display*, int* event, int* error) {
    *event = *error = 0;
    return True;
}

Status RandRQueryVersion(Display*, int* major, int* minor) {
    *major = randr->major;
    *minor = randr->minor;
    return 1;
}

Bool VidModeQueryExtension(Display*, int* event, int* error) {
    *event = *error = 0;
    return vidmode->present;
}

// One block as libXxf86vm hands it out: pointers, then the lines (XFree).
Bool GetAllModeLines(Display*, int, int* count, XF86VidModeModeInfo*** lines) {
    const size_t n = vidmode->lines.size();
    // Holds n pointers followed by n records, so a single XFree releases both. For two lines with
    // 8-byte pointers the records start at byte 16. The added byte keeps the size above zero when
    // there are no lines.
    void* block = std::calloc(1, n * (sizeof(XF86VidModeModeInfo*) + sizeof(XF86VidModeModeInfo)) + 1);
    auto* pointers = static_cast<XF86VidModeModeInfo**>(block);
    auto* infos = reinterpret_cast<XF86VidModeModeInfo*>(pointers + n);
    for (size_t i = 0; i < n; ++i) {
        infos[i].hdisplay = vidmode->lines[i].width;
        infos[i].vdisplay = vidmode->lines[i].height;
        pointers[i] = &infos[i];
    }
    *count = int(n);
    *lines = pointers;
    return True;
}

// Only logs the size; the order of `lines` stays as it was, so the first entry is still reported
// as current after a switch.
Bool SwitchToMode(Display*, int, XF86VidModeModeInfo* line) {
    vidmode->switches.push_back({line->hdisplay, line->vdisplay});
    return True;
}

Bool SetViewPort(Display*, int, int, int) {
    ++vidmode->viewPorts;
    return True;
}

Bool SaverQueryExtension(Display*, int* event, int* error) {
    *event = *error = 0;
    return True;
}

Status SaverQueryVersion(Display*, int* major, int* minor) {
    *major = screenSaver->major;
    *minor = screenSaver->minor;
    return 1;
}

void SaverSuspend(Display*, Bool suspend) { screenSaver->suspends.push_back(suspend != False); }

}  // namespace

void ReloadRuntimeLibraries() {
    UnloadRuntimeLibraries();
    LoadRuntimeLibraries();
}

FakeRandR::~FakeRandR() {
    // A fake that was never installed, or was replaced by a later one, must leave the slots alone,
    // or it would pull the functions out from under the current fake.
    if (randr != this) return;
    randr = nullptr;
    ReloadRuntimeLibraries();
}

void FakeRandR::Install() {
    // Set before the table goes in, because the functions dereference it without a check. Slots
    // not assigned below stay null.
    randr = this;
    vcXRandRFuncs f{};
    f.XRRGetScreenResourcesCurrent = GetScreenResources;
    f.XRRGetScreenResources = GetScreenResources;
    f.XRRFreeScreenResources = FreeScreenResources;
    f.XRRGetOutputInfo = GetOutputInfo;
    f.XRRFreeOutputInfo = FreeOutputInfo;
    f.XRRGetCrtcInfo = GetCrtcInfo;
    f.XRRFreeCrtcInfo = FreeCrtcInfo;
    f.XRRSetCrtcConfig = SetCrtcConfig;
    f.XRRQueryExtension = RandRQueryExtension;
    f.XRRQueryVersion = RandRQueryVersion;
    InstallSlotGroup(VCLIB_XRANDR, &f, sizeof f);
}

FakeVidMode::~FakeVidMode() {
    if (vidmode != this) return;
    vidmode = nullptr;
    ReloadRuntimeLibraries();
}

void FakeVidMode::Install() {
    vidmode = this;
    vcXVidModeFuncs f{};
    f.XF86VidModeQueryExtension = VidModeQueryExtension;
    f.XF86VidModeGetAllModeLines = GetAllModeLines;
    f.XF86VidModeSwitchToMode = SwitchToMode;
    f.XF86VidModeSetViewPort = SetViewPort;
    InstallSlotGroup(VCLIB_XVIDMODE, &f, sizeof f);
}

FakeScreenSaver::~FakeScreenSaver() {
    if (screenSaver != this) return;
    screenSaver = nullptr;
    ReloadRuntimeLibraries();
}

void FakeScreenSaver::Install() {
    screenSaver = this;
    // As with the other two fakes, the value-initialised table leaves a null in each slot this
    // fake does not fill.
    vcXssFuncs f{};
    f.XScreenSaverQueryExtension = SaverQueryExtension;
    f.XScreenSaverQueryVersion = SaverQueryVersion;
    f.XScreenSaverSuspend = SaverSuspend;
    InstallSlotGroup(VCLIB_XSS, &f, sizeof f);
}

}  // namespace vctest
