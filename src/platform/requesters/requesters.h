// The seven built-in requesters: a system message with buttons, file and
// folder choosers, a text entry, a list, a font and a colour chooser. Each
// is a GTK 2 dialog on the dialog thread when GTK and an X server can be
// used (dialog_thread.h), else a prompt on the console. Main thread only;
// every call returns when the dialog or prompt has ended. The state and
// display arguments are accepted for the front ends and not used: the
// dialog's parent window is found by the wait.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcDisplay;
struct vcState;

// Icons of the system requester and of notifications.
enum : int32_t {
    REQICON_NONE = 0,
    REQICON_INFORMATION = 1,
    REQICON_ERROR = 2,
    REQICON_WARNING = 3,
    REQICON_QUESTION = 4,
};

// Modes of the file and path requesters.
enum : int32_t {
    REQ_NORMAL = 0,
    REQ_MULTISELECT = 1,  // several files
    REQ_SAVEMODE = 2,     // save (file), may create a folder (path)
};

// Input kind of the string requester that takes numbers only.
constexpr uint32_t REQSTRING_NUMERICAL = 3;

// The result of a file requester, owned by the caller. Directory and names
// are AllocHostMem blocks, valid only when ok is 1.
struct vcFileChoice {
    char* directory;  // of the chosen file (the first one)
    char* names;      // file names without directory, each followed by a zero byte
    uint32_t count;   // number of names
    uint32_t ok;      // 1 chosen, 0 cancelled or failed
};

// The result of a font requester. Weights are fontconfig's (0 to 215);
// slant 0 roman, 100 italic, 110 oblique.
struct vcFontChoice {
    char name[256];
    int32_t size;
    int32_t weight;
    int32_t slant;
    uint32_t styleFlags[2];  // 0 from the dialog
    uint32_t bold;
    uint32_t italic;
    uint32_t last;           // 0 from the dialog
};

// The chosen button: buttons count from 1 in their order, the last one
// answers 0. buttons: texts separated by "|", or null for one OK button.
vcErrorCode SystemRequestX(vcState* L, vcDisplay* display, const char* title, const char* body,
                           const char* buttons, int32_t icon, intptr_t unused, int32_t* answer);
// extensions separated by "|" or null; mode REQ_*.
vcErrorCode FileRequestX(vcState* L, vcDisplay* display, const char* title, const char* extensions,
                         int32_t mode, const char* initialDirectory, const char* initialFile, intptr_t unused1,
                         intptr_t unused2, vcFileChoice* choice);
// *path: a new text (AllocHostMem) with the chosen folder, or null when
// cancelled. 0, or ERR_MEM on the console.
vcErrorCode PathRequestX(vcState* L, vcDisplay* display, const char* title, int32_t mode,
                         const char* initialFolder, intptr_t unused, char** path);
// *text: a new text (AllocHostMem) with the entry, or null when cancelled.
// maxLength 0 or less: no limit. 0, or ERR_MEM on the console.
vcErrorCode StringRequestX(vcState* L, vcDisplay* display, const char* title, const char* body,
                           const char* initialText, uint32_t inputKind, int32_t maxLength, uint32_t hidden,
                           intptr_t unused, char** text);
// entries: texts each followed by a zero byte, ended by an empty one.
// *index: the chosen entry from 0, -1 when cancelled.
vcErrorCode ListRequestX(vcState* L, vcDisplay* display, const char* title, const char* body,
                         const char* entries, int32_t initialIndex, intptr_t unused, int32_t* index);
// Fills the record when a font was chosen; a cancelled dialog leaves it
// alone, a cancelled console prompt empties its name.
vcErrorCode FontRequestX(vcState* L, vcDisplay* display, const char* title, const char* initialName,
                         int32_t initialSize, intptr_t unused, vcFontChoice* font);
// initialColor 0xRRGGBB or -1; *color: 0xRRGGBB, -1 when cancelled.
vcErrorCode ColorRequestX(vcState* L, vcDisplay* display, const char* title, int32_t initialColor,
                          intptr_t unused, int32_t* color);
