/*
 * Polls the pointer's root position on a separate thread and writes EVPIPE_POINTER with the
 * connection's address when it changed. The start function clears the stop flag, the loop tests it
 * around each poll, and the stop function sets it and joins. The connection record must outlive
 * the thread, which keeps using it.
 */
#include "platform/x11/pointer_watch.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include "platform/x11/event_pipe.h"
#include "platform/x11/x11_connection.h"

namespace {

constexpr useconds_t POLL_INTERVAL_US = 20000;

}  // namespace

void* PointerWatchThreadMain(void* argument) {
    auto* connection = static_cast<vcX11Connection*>(argument);
    vcPointerWatchState& watch = connection->pointerWatch;
    Display* display = XOpenDisplay(connection->serverName[0] ? connection->serverName : nullptr);
    if (!display) return nullptr;
    Window root = RootWindow(display, DefaultScreen(display));
    while (!watch.stop.load()) {
        Window rootReturn, child;
        int rootX = 0, rootY = 0, winX, winY;
        unsigned int mask;
        // False means the pointer is on another screen; the position is then not compared.
        if (XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask) &&
            (rootX != watch.lastRootX || rootY != watch.lastRootY)) {
            watch.lastRootX = rootX;
            watch.lastRootY = rootY;
            WriteEventPipe(EVPIPE_POINTER, reinterpret_cast<uintptr_t>(connection));
        }
        // Skipping the sleep after a stop spares the join another interval.
        if (!watch.stop.load()) usleep(POLL_INTERVAL_US);
    }
    XCloseDisplay(display);
    return nullptr;
}

int StartPointerWatcher(vcX11Connection* connection) {
    // A 1 left by an earlier stop would end the new loop at once.
    connection->pointerWatch.stop.store(0);
    connection->pointerWatcher = StartThread(PointerWatchThreadMain, connection, 0);
    return connection->pointerWatcher != 0;
}

void StopPointerWatcher(vcX11Connection* connection) {
    if (!connection->pointerWatcher) return;
    connection->pointerWatch.stop.store(1);
    pthread_join(connection->pointerWatcher, nullptr);
    connection->pointerWatcher = 0;
}
