// The GTK dialog thread: GTK runs on a thread of its own so the main thread,
// which owns the VM and the displays' X connections, keeps its windows alive
// while a modal dialog is open. The main thread writes a request into the
// one request block and waits; the thread builds, runs and destroys the
// dialog, writes the outputs and clears the kind word.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>

#include "core/host/threads.h"

struct vcFontChoice;

enum : uint32_t {
    DIALOG_NONE = 0,
    DIALOG_SYSTEM = 1,
    DIALOG_FILE = 2,
    DIALOG_PATH = 3,
    DIALOG_STRING = 4,
    DIALOG_LIST = 5,
    DIALOG_FONT = 6,
    DIALOG_COLOR = 7,
};

// in: written by the main thread before it posts; out: written by the
// dialog thread before it clears the kind word. Texts in the program's
// encoding.
struct vcDialogRequest {
    // 0 idle; a nonzero kind posts the request, the dialog thread sets it
    // back to 0 when it has answered (release on both sides, so the other
    // side sees every field written before).
    std::atomic<uint32_t> kind{0};
    int32_t answer = 0;             // out: per kind; -1 when the dialog could not be made
    const char* title = nullptr;
    const char* body = nullptr;     // system, string, list
    const char* buttons = nullptr;  // system: custom texts separated by "|"
    uint32_t buttonSet = 0;         // system: button set 0-4; string: input kind
    uint32_t spare = 0;
    uint32_t icon = 0;                        // system: REQICON_*
    const char* initialDirectory = nullptr;   // file, path; may be null
    const char* initialFile = nullptr;        // file; may be null
    const char* extensions = nullptr;         // file: separated by "|", or null
    uint32_t saveFlag = 0;                    // file: save dialog; path: may create
    uint32_t multipleFlag = 0;                // file
    char* chosenDirectory = nullptr;          // out, file and path: AllocHostMem block
    char* chosenNames = nullptr;              // out, file: names each followed by a zero byte
    uint32_t chosenCount = 0;                 // out, file
    const char* initialText = nullptr;        // string; may be null
    char** resultSlot = nullptr;              // string: receives the entry (AllocHostMem) or null
    uint32_t spare2 = 0;
    int32_t maxLength = 0;                    // string: 0 or less, no limit
    uint32_t hidden = 0;                      // string
    int32_t initialColor = -1;                // colour: 0xRRGGBB or -1
    uint32_t chosenColor = 0;                 // out, colour
    const char* entries = nullptr;            // list: zero-separated, ended by an empty entry
    int32_t initialSelection = -1;            // list
    int32_t selectedIndex = -1;               // out, list
    const char* fontName = nullptr;           // font; may be empty
    int32_t fontSize = 0;
    vcFontChoice* fontResult = nullptr;       // font: filled on success
};

struct vcDialogThreadState {
    vcDialogRequest request;
    vcThreadId dialogThread = 0;          // 0 until started
    std::atomic<uint32_t> dialogThreadQuit{0};
    // The display window dialogs are made transient for, 0 and null when
    // none (written before a request is posted).
    Window dialogParentWindow = 0;
    Display* dialogParentDisplay = nullptr;
    void* mainLoop = nullptr;  // the thread's GMainLoop, never run
    // Set by the waiting main thread when a termination signal came: the
    // open dialog closes as if its window were closed.
    std::atomic<uint32_t> cancelDialog{0};
};
vcDialogThreadState* GetDialogThreadState();
// The request block, cleared for a new request (the kind word stays 0).
vcDialogRequest* ClearDialogRequest();

// 1 when GTK dialogs can be used (the thread runs), else 0: needs GTK,
// GLib and GObject and a reachable X server; starts GTK and the thread on
// the first success. A failed start is tried again at the next requester.
int EnsureDialogThread();
// Posts the request whose inputs are written and returns when it has been
// answered. Meanwhile the main thread pumps its events (in the main loop,
// without script handlers) or drops them (before it), and a display that
// holds the pointer and keyboard grab lets it go. A termination signal
// closes the dialog as if its window were closed (answers as cancelled).
void WaitDialogAnswer(uint32_t kind);
// X11 shutdown: stops and joins the thread when it runs.
void StopDialogThread();
// 1 while the dialog thread runs.
int IsDialogThreadRunning();
