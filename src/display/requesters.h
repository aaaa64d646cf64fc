// Requester routing: a requester adapter plugin that announces the kind
// gets the request, else the built-in requesters (GTK dialogs or console
// prompts); a failing adapter is never retried through the built-in ones.
// The start-up applet chooser and the final error report reach these
// through their seams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"
#include "platform/requesters/requesters.h"

struct vcDisplay;
struct vcPluginInfo;
struct vcState;

// Flag bits of the requester adapter: which kinds it takes.
enum : uint32_t {
    REQADAPTER_FIXED = 0x1,  // may not be replaced
    REQADAPTER_SYSTEM = 0x2,
    REQADAPTER_FILE = 0x4,
    REQADAPTER_PATH = 0x8,
    REQADAPTER_STRING = 0x10,
    REQADAPTER_LIST = 0x20,
    REQADAPTER_FONT = 0x40,
    REQADAPTER_COLOR = 0x80,
};

// Entries of the adapter, in its record's order.
enum : int {
    REQENTRY_SYSTEM = 0,
    REQENTRY_FILE,
    REQENTRY_PATH,
    REQENTRY_STRING,
    REQENTRY_LIST,
    REQENTRY_FONT,
    REQENTRY_COLOR,
    REQENTRY_FREE,
};
// What FreeRequest gives back.
enum : int32_t { REQFREE_FILE = 0, REQFREE_PATH = 1, REQFREE_STRING = 2, REQFREE_FONT = 3 };

using vcSystemRequestFn = int32_t (*)(void* parent, const char* title, const char* body, uint32_t flags,
                                      int32_t* choice, const vcTagItem* tags, void* reserved);
using vcFileRequestFn = int32_t (*)(void* parent, const char* title, int32_t mode, char** result,
                                    const vcTagItem* tags);
using vcPathRequestFn = int32_t (*)(void* parent, const char* title, int32_t save, char** result,
                                    const vcTagItem* tags);
using vcStringRequestFn = int32_t (*)(void* parent, const char* title, const char* body, uint32_t flags,
                                      char** result, const vcTagItem* tags, void* reserved);
using vcListRequestFn = int32_t (*)(void* parent, const char* title, const char* body, const char* choices,
                                    void* reserved, int32_t* choice, const vcTagItem* tags);
using vcFontRequestFn = int32_t (*)(void* parent, const char* title, void* reserved, char** result,
                                    uint32_t* style, const vcTagItem* tags);
using vcColorRequestFn = int32_t (*)(void* parent, const char* title, void* reserved, int32_t* color,
                                     const vcTagItem* tags);
using vcFreeRequestFn = void (*)(int32_t kind, void* data);

struct vcRequesterAdapterState {
    vcPluginInfo* adapter = nullptr;
    uint32_t flags = 0;
};
vcRequesterAdapterState* GetRequesterAdapterState();

// During the start-up preload only. 0, ERR_OLDAPPLET, ERR_WRONGUSAGE (no
// requester-adapter capability) or ERR_SETADAPTER.
vcErrorCode SetRequesterAdapter(vcPluginInfo* plugin, uint32_t flags);

// *choice (may be null): the chosen button, the last one 0. buttons: texts
// separated by "|", or null for one OK button. 0 or an error code.
vcErrorCode ShowSystemRequester(vcState* L, vcDisplay* display, const char* title, const char* body,
                                const char* buttons, int32_t icon, intptr_t context, int32_t* choice);
// One file to open (or several, or one to save, by mode); the result's
// texts belong to the caller when its ok flag is 1. 0 or an error code.
vcErrorCode ShowFileRequester(vcState* L, vcDisplay* display, const char* title, const char* pattern,
                              int32_t mode, const char* initialDirectory, const char* initialFile, intptr_t extra,
                              intptr_t context, vcFileChoice* result);
// *path: a new text (FreeHostMem) or null when cancelled.
vcErrorCode ShowPathRequester(vcState* L, vcDisplay* display, const char* title, int32_t mode,
                              const char* initialPath, intptr_t context, char** path);
// *text: a new text (FreeHostMem) or null when cancelled.
vcErrorCode ShowStringRequester(vcState* L, vcDisplay* display, const char* title, const char* body,
                                const char* initialText, uint32_t inputKind, int32_t maxLength, uint32_t password,
                                intptr_t context, char** text);
// choices: texts each followed by a zero byte, ended by an empty one;
// preselected -1 none; a cancel answers -1.
vcErrorCode ShowListRequester(vcState* L, vcDisplay* display, const char* title, const char* body,
                              const char* choices, int32_t preselected, intptr_t context, int32_t* choice);
vcErrorCode ShowFontRequester(vcState* L, vcDisplay* display, const char* title, const char* initialName,
                              int32_t initialSize, intptr_t context, vcFontChoice* font);
// initialColor -1: none.
vcErrorCode ShowColorRequester(vcState* L, vcDisplay* display, const char* title, int32_t initialColor,
                               intptr_t context, int32_t* color);

// Installs the front end as the system requester of error reports.
void InstallRequesterFrontEnds();
// The applet chooser of start-up: one ".vca" file from the current folder;
// ERR_USERABORT when the user cancels.
vcErrorCode RequestAppletFile(const char* title, char* path, size_t size);
