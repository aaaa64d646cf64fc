#include "platform/requesters/dialog_thread.h"

#include <unistd.h>

#include "core/runtime/run_state.h"
#include "core/runtime/termination.h"
#include "platform/requesters/dialog_host.h"
#include "platform/requesters/gtk_dialogs.h"
#include "platform/x11/lib_slots_gtk.h"
#include "platform/x11/runtime_libs.h"

namespace {

// Both sides poll at this interval: the main thread while it waits, the
// dialog thread while it is idle.
constexpr useconds_t POLL_INTERVAL_US = 20000;
constexpr long GRAB_EVENT_MASK = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask;

vcDialogThreadState& State() {
    static vcDialogThreadState state;
    return state;
}

std::atomic<const vcDialogHost*> dialogHost{nullptr};

const vcDialogHost* Host() { return dialogHost.load(std::memory_order_acquire); }

// GTK removes its own options from main's arguments; without them (tests)
// it gets none.
bool InitGtk() {
    // GLib ends the process when it cannot make its wake-up descriptors;
    // out of descriptors, the dialog takes its console form instead.
    int probe[2];
    if (pipe(probe) != 0) return false;
    close(probe[0]);
    close(probe[1]);
    vcGtkFuncs* gtk = GetGtkFuncs();
    gtk->gtk_disable_setlocale();
    const vcRunState* run = GetRunState();
    const bool started = gtk->gtk_init_check(run->argcPointer, run->argvPointer) != FALSE;
    // GTK's handler would end the player at any X error on its displays;
    // GTK's own error traps install theirs for their time.
    if (const vcDialogHost* host = Host()) host->restoreErrorHandler();
    return started;
}

void* DialogThreadMain(void*) {
    vcDialogThreadState& s = State();
    // Made once, never run; kept for a later start of the thread.
    if (!s.mainLoop) s.mainLoop = GetGLibFuncs()->g_main_loop_new(nullptr, FALSE);
    while (!s.dialogThreadQuit.load()) {
        GetGLibFuncs()->g_main_context_iteration(nullptr, FALSE);
        const uint32_t kind = s.request.kind.load(std::memory_order_acquire);
        if (kind == DIALOG_NONE || kind > DIALOG_COLOR) {
            usleep(POLL_INTERVAL_US);
            continue;
        }
        RunDialogRequest(&s.request, kind);
        s.request.kind.store(DIALOG_NONE, std::memory_order_release);
    }
    return nullptr;
}

}  // namespace

vcDialogThreadState* GetDialogThreadState() { return &State(); }

void SetDialogHost(const vcDialogHost* host) { dialogHost.store(host, std::memory_order_release); }

vcDialogRequest* ClearDialogRequest() {
    vcDialogRequest& r = State().request;
    r.answer = 0;
    r.title = r.body = r.buttons = nullptr;
    r.buttonSet = r.spare = r.icon = 0;
    r.initialDirectory = r.initialFile = r.extensions = nullptr;
    r.saveFlag = r.multipleFlag = 0;
    r.chosenDirectory = r.chosenNames = nullptr;
    r.chosenCount = 0;
    r.initialText = nullptr;
    r.resultSlot = nullptr;
    r.spare2 = 0;
    r.maxLength = 0;
    r.hidden = 0;
    r.initialColor = -1;
    r.chosenColor = 0;
    r.entries = nullptr;
    r.initialSelection = r.selectedIndex = -1;
    r.fontName = nullptr;
    r.fontSize = 0;
    r.fontResult = nullptr;
    return &r;
}

int EnsureDialogThread() {
    vcDialogThreadState& s = State();
    if (!IsGtkAvailable()) return 0;
    const vcDialogHost* host = Host();
    if (!host || !host->connected()) {
        // No display open yet: is there an X server at all?
        Display* probe = XOpenDisplay(nullptr);
        if (!probe) return 0;
        XCloseDisplay(probe);
    }
    if (!s.dialogThread) {
        // A GTK that cannot start (no usable display) leaves the console.
        if (!InitGtk()) return 0;
        s.dialogThreadQuit.store(0);
        s.dialogThread = StartThread(DialogThreadMain, nullptr, 0);
    }
    return s.dialogThread != 0;
}

void WaitDialogAnswer(uint32_t kind) {
    vcDialogThreadState& s = State();
    s.dialogParentWindow = 0;
    s.dialogParentDisplay = nullptr;
    const vcDialogHost* host = Host();
    vcDialogParent parent = {};
    const bool hasParent = host && host->parent(&parent);
    if (hasParent) {
        s.dialogParentWindow = parent.window;
        s.dialogParentDisplay = parent.display;
        // A full-screen display's grab would keep the dialog from input.
        if (parent.grabbed) {
            XUngrabPointer(parent.display, CurrentTime);
            XUngrabKeyboard(parent.display, CurrentTime);
            XFlush(parent.display);
        }
    }
    s.cancelDialog.store(0);
    s.request.kind.store(kind, std::memory_order_release);
    while (s.request.kind.load(std::memory_order_acquire) == kind) {
        if (TerminationSignal()) s.cancelDialog.store(1);
        if (host) host->serve();
        usleep(POLL_INTERVAL_US);
    }
    if (hasParent && host->parent(&parent) && parent.grabbed) {
        XGrabPointer(parent.display, parent.window, True, GRAB_EVENT_MASK, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime);
        XGrabKeyboard(parent.display, parent.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
        XFlush(parent.display);
    }
}

void StopDialogThread() {
    vcDialogThreadState& s = State();
    if (!s.dialogThread) return;
    s.dialogThreadQuit.store(1);
    pthread_join(s.dialogThread, nullptr);
    s.dialogThread = 0;
    s.dialogThreadQuit.store(0);
}

int IsDialogThreadRunning() { return State().dialogThread != 0; }
