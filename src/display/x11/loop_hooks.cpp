#include "display/x11/loop_hooks.h"

#include "display/events/event_pump.h"
#include "display/events/intervals.h"
#include "display/x11/main_loop.h"
#include "display/x11/x11_connection.h"
#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "platform/event_loop_hooks.h"
#include "platform/requesters/dialog_host.h"
#include "surface/display.h"

namespace {

int AnyConnection() { return GetX11ConnectionState()->x11Connections != nullptr; }

// The first shown display's window while no adapter is installed.
int FindParentWindow(vcDialogParent* parent) {
    if (HasDisplayAdapter()) return 0;
    for (vcDisplay* d = FirstDisplay(); d; d = NextDisplay(d)) {
        if (d->state != DISPSTATE_OPEN) continue;
        vcX11Window* w = X11WindowOf(d);
        if (!w || !w->display || !w->window) continue;
        *parent = {w->display, w->window, w->grabbed != 0};
        return 1;
    }
    return 0;
}

// Before the main loop nobody reads the connections: what arrives is
// dropped so they do not fill up.
void DropPendingEvents() {
    for (vcX11Connection* c = GetX11ConnectionState()->x11Connections; c; c = c->next) {
        if (!c->display) continue;
        XEvent event;
        while (XPending(c->display)) XNextEvent(c->display, &event);
    }
}

void ServeDuringDialog() {
    if (vcState* L = GetMainLoopState()->mainLoopState) {
        // Events are queued; no script handler runs until the answer.
        vcErrorCode ignored = 0;
        PumpEvents(L, PUMP_WAIT, nullptr, &ignored);
    } else {
        DropPendingEvents();
    }
}

const vcEventLoopHooks kLoopHooks = {
    .pump = PumpEvents,
    .wait = WaitForEvent,
    .addInterval = AddInterval,
    .removeInterval = RemoveInterval,
};

const vcDialogHost kDialogHost = {
    .connected = AnyConnection,
    .parent = FindParentWindow,
    .serve = ServeDuringDialog,
    .restoreErrorHandler = RestoreX11ErrorHandler,
};

}  // namespace

void InstallLoopHooks() {
    SetEventLoopHooks(&kLoopHooks);
    SetDialogHost(&kDialogHost);
}
