#include "display/x11/x11_init.h"

#include <X11/Xlib.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/runtime/event_queue.h"
#include "display/x11/adapter_event_thread.h"
#include "display/x11/event_wait.h"
#include "display/x11/loop_hooks.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_events.h"
#include "display/x11/x11_window.h"
#include "platform/audio_signal.h"
#include "platform/joystick.h"
#include "platform/requesters/dialog_thread.h"
#include "platform/requesters/notifications.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "platform/x11/runtime_libs.h"
#include "platform/x11/window_icon.h"
#include "surface/bitmap.h"
#include "surface/soft_bitmap.h"

namespace {

constexpr double DEFAULT_DPI = 96.0;

vcX11InitState& State() {
    static vcX11InitState state;
    return state;
}

int RecordXError(Display*, XErrorEvent* error) {
    vcX11InitState& s = State();
    s.lastXError = error->error_code;
    s.lastXRequest = error->request_code;
    ++s.xErrorCount;
    return 0;
}

int32_t PointerPosition(void* record, int32_t code) {
    vcX11Window* w = record ? X11WindowOf(static_cast<vcDisplay*>(record)) : nullptr;
    if (!w || !w->display || !w->window) return 0;
    Window root, child;
    int rootX, rootY, x = 0, y = 0;
    unsigned int mask;
    XQueryPointer(w->display, w->window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return code == 6 ? x : y;
}

}  // namespace

vcX11InitState* GetX11InitState() { return &State(); }

void RestoreX11ErrorHandler() { XSetErrorHandler(RecordXError); }

double ScaleFromDpiResource(const char* value) {
    char* end = nullptr;
    double dpi = std::strtod(value, &end);
    // An empty or unreadable value would make every size 0: treat it as
    // missing.
    if (end == value || !std::isfinite(dpi) || dpi <= 0) return 1.0;
    return dpi / DEFAULT_DPI;
}

vcErrorCode X11Init() {
    // Before any other Xlib call: the pointer watchers and the main thread
    // use Xlib at the same time.
    XInitThreads();
    XSetErrorHandler(RecordXError);
    State() = vcX11InitState{};
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (ctype && std::strcmp(ctype, "C") == 0) std::setlocale(LC_CTYPE, "");
    SwapIconWords();
    BindRuntimeLibrariesOnUse();
    if (vcErrorCode err = InstallTimerSignal()) return err;
    if (vcErrorCode err = InstallAudioTimerSignal()) return err;
    // Made here, before anything can start a timer, so no message is lost.
    if (!CreateEventPipe(nullptr, nullptr)) return ERR_PIPE;
    InstallLoopHooks();
    ResetX11EventState();
    // Read from the first connection to the default server, so start-up
    // opens one connection only (closing a lone one resets some servers).
    GetX11ConnectionState()->displayScale = 1.0;
    GetX11ConnectionState()->displayScaleKnown = false;
    return 0;
}

void X11Shutdown() {
    X11ShutdownHook();
    CloseJoysticks();
    ShutdownTimers();
    StopAdapterEventThread();
    X11CloseConnections();
    StopDialogThread();
    ReleaseNotifications();
    UnloadRuntimeLibraries();
}

intptr_t X11GetAttribute(void* record, int32_t code) {
    const vcX11EventState* events = GetX11EventState();
    switch (code) {
    case 5: return 32;
    case 6:
    case 7: return PointerPosition(record, code);
    case X11OPTION_QUITONCTRLC: return static_cast<int32_t>(events->quitOnCtrlC);
    case X11OPTION_QUITONLEFTMOUSE: return static_cast<int32_t>(events->quitOnLeftMouse);
    case X11OPTION_QUITONESCAPE: return static_cast<int32_t>(events->quitOnEscape);
    case 11:
    case 12: return 16;
    case 16: return 1;
    default: return GetSoftBitMapAttr(static_cast<const vcSoftBitMap*>(record), code);
    }
}

// Bitmap queries read a window's attributes here.
[[maybe_unused]] const bool kWindowAttributeReader = (SetWindowAttributeReader(X11GetAttribute), true);
