// A program for the GTK requester test: opens a full-screen display on the
// X server named by its first argument (a display that holds the pointer
// and keyboard grab), shows one system requester as a GTK dialog and
// reports what it answered. Its own process, as GTK can start only once.
// Usage: vc_requester_probe DISPLAY WIDTH HEIGHT [latin1]
// Output: "window <id> grabbed <0|1>", then "xerror <code>" (after an X
// error it provokes) and "answer <n> grabbed <0|1>";
// after a line on standard input it closes everything and prints
// "thread <0|1>" (whether the dialog thread still runs).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/player_settings.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "display/x11/x11_init.h"
#include "display/x11/x11_window.h"
#include "platform/requesters/dialog_thread.h"
#include "platform/requesters/requesters.h"
#include "surface/display.h"

// GTK's font set-up keeps a few blocks of fontconfig's until the process
// ends; they are not the player's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    setenv("DISPLAY", argv[1], 1);
    const bool latin1 = argc > 4 && std::strcmp(argv[4], "latin1") == 0;
    PlayerSettings()->noPointerWatch = 1;
    if (X11Init() != 0) return 3;
    if (latin1) SetUtf8Mode(0);

    vcDisplay display{};
    display.type = 21;
    display.width = std::atoi(argv[2]);
    display.height = std::atoi(argv[3]);
    display.flags = DISPFLAG_BORDERLESS;
    display.fullscreenActive = 1;
    CopyStringBounded(display.title, sizeof display.title, "Vellacort");
    if (X11AllocWindowRecord(nullptr, &display) || X11OpenWindow(&display, 1, nullptr, nullptr)) return 4;
    display.state = DISPSTATE_OPEN;
    GetDisplayListState()->displayList = &display;
    vcX11Window* window = X11WindowOf(&display);
    std::printf("window %lu grabbed %u\n", static_cast<unsigned long>(window->window), window->grabbed);
    std::fflush(stdout);

    int32_t answer = -99;
    const char* title = latin1 ? "Probe \xE9" : "Probe \xC3\xA9";
    SystemRequestX(nullptr, nullptr, title, "Do you want to go on?", "OK|Cancel", REQICON_QUESTION, 0, &answer);
    // An X error on the display's connection after GTK started is recorded,
    // not the end of the program.
    XMapWindow(window->display, window->window + 0x7777);
    XSync(window->display, False);
    std::printf("xerror %d\n", GetX11InitState()->lastXError);
    std::printf("answer %d grabbed %u\n", answer, window->grabbed);
    std::fflush(stdout);

    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return 5;
    X11CloseWindow(&display);
    X11FreeWindowRecord(&display);
    GetDisplayListState()->displayList = nullptr;
    X11Shutdown();
    std::printf("thread %d\n", IsDialogThreadRunning());
    std::fflush(stdout);
    return 0;
}
