#include "display/x11/pointer_watch.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>

#include "core/host/poll_wait.h"
#include "display/x11/x11_connection.h"
#include "platform/x11/event_pipe.h"
#include "platform/x11/lib_slots_x11.h"
#include "platform/x11/runtime_libs.h"

namespace {

// Without XInput 2 the watcher looks this often; with it, never more often
// while the pointer keeps moving.
constexpr int LOOK_INTERVAL_MS = 20;

struct vcWatch {
    vcX11Connection* connection;
    Display* display;
    Window root;
};

// Tells the main thread when the pointer stands elsewhere than last time.
void Look(vcWatch* w) {
    vcPointerWatchState& watch = w->connection->pointerWatch;
    Window rootReturn, child;
    int rootX = 0, rootY = 0, winX, winY;
    unsigned int mask;
    if (XQueryPointer(w->display, w->root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask) &&
        (rootX != watch.lastRootX || rootY != watch.lastRootY)) {
        watch.lastRootX = rootX;
        watch.lastRootY = rootY;
        WriteEventPipe(EVPIPE_POINTER, reinterpret_cast<uintptr_t>(w->connection));
    }
}

// Sleeps until the X connection has something to read, the time is up
// (-1: never) or the watcher is told to stop; false when it must stop.
bool Wait(vcWatch* w, bool withX, int milliseconds) {
    vcPointerWatchState& watch = w->connection->pointerWatch;
    pollfd fds[2] = {{watch.wakeFd, POLLIN, 0}, {ConnectionNumber(w->display), POLLIN, 0}};
    while (poll(fds, withX ? 2 : 1, milliseconds) < 0 && errno == EINTR) {
    }
    watch.wakeUps.fetch_add(1, std::memory_order_relaxed);
    return !watch.stop.load();
}

// Raw motion on the root reaches every client that asks, whatever window
// the pointer is over, and selecting it takes no events from others. A
// warp moves no device, so it makes no raw motion: the root's own motion
// and crossings catch one that lands where no other client takes motion.
bool FollowMotion(Display* display, Window root) {
    if (!IsRuntimeLibraryBound(VCLIB_XINPUT)) return false;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return false;
    vcXInputFuncs* xi = GetXInputFuncs();
    // 2.1 and later deliver raw events during other clients' grabs too.
    int major = 2, minor = 1;
    if (xi->XIQueryVersion(display, &major, &minor) != Success || major < 2) return false;
    unsigned char bits[XIMaskLen(XI_RawMotion)] = {};  // the highest of the four
    for (int type : {XI_RawMotion, XI_Motion, XI_Enter, XI_Leave}) XISetMask(bits, type);
    XIEventMask mask = {XIAllMasterDevices, int(sizeof bits), bits};
    return xi->XISelectEvents(display, root, &mask, 1) == Success;
}

// Drops what arrived; true when anything did.
bool DrainEvents(Display* display) {
    bool any = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        any = true;
    }
    return any;
}

int64_t NowMs() { return MonotonicMicros() / 1000; }

// Asleep while the pointer stands still; on motion one look, then at most
// one per interval while it goes on.
void WatchEvents(vcWatch* w) {
    int64_t lastLook = NowMs();
    for (;;) {
        // Events Xlib read while it waited for a reply leave nothing to poll for.
        if (!XEventsQueued(w->display, QueuedAlready) && !Wait(w, true, -1)) return;
        if (w->connection->pointerWatch.stop.load()) return;
        if (!DrainEvents(w->display)) continue;
        const int64_t since = NowMs() - lastLook;
        if (since < LOOK_INTERVAL_MS && !Wait(w, false, int(LOOK_INTERVAL_MS - since))) return;
        DrainEvents(w->display);
        Look(w);
        lastLook = NowMs();
    }
}

void WatchByLooking(vcWatch* w) {
    while (Wait(w, false, LOOK_INTERVAL_MS)) Look(w);
}

}  // namespace

void* PointerWatchThreadMain(void* argument) {
    auto* connection = static_cast<vcX11Connection*>(argument);
    Display* display = XOpenDisplay(connection->serverName[0] ? connection->serverName : nullptr);
    if (!display) return nullptr;
    vcWatch w{connection, display, RootWindow(display, DefaultScreen(display))};
    const bool events = FollowMotion(display, w.root);
    XSync(display, False);
    // The first look counts as a move unless the pointer stands at the origin.
    Look(&w);
    if (events) WatchEvents(&w);
    else WatchByLooking(&w);
    XCloseDisplay(display);
    return nullptr;
}

int StartPointerWatcher(vcX11Connection* connection) {
    vcPointerWatchState& watch = connection->pointerWatch;
    watch.stop.store(0);
    watch.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watch.wakeFd < 0) return 0;
    // Bound here, on the main thread, before the watcher asks for it.
    IsRuntimeLibraryBound(VCLIB_XINPUT);
    connection->pointerWatcher = StartThread(PointerWatchThreadMain, connection, 0);
    if (connection->pointerWatcher) return 1;
    close(watch.wakeFd);
    watch.wakeFd = -1;
    return 0;
}

void StopPointerWatcher(vcX11Connection* connection) {
    if (!connection->pointerWatcher) return;
    vcPointerWatchState& watch = connection->pointerWatch;
    watch.stop.store(1);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(watch.wakeFd, &one, sizeof one);
    pthread_join(connection->pointerWatcher, nullptr);
    connection->pointerWatcher = 0;
    close(watch.wakeFd);
    watch.wakeFd = -1;
}
