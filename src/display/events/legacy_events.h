// The legacy event list: before handler functions, scripts declared a
// rectangle or a key with an id, and a click or key press made the next
// WaitEvent call the script's label named after the event and the id
// ("ONBUTTONCLICK12") as a subroutine. It still works beside the handlers:
// the dispatcher scans the queue against the list before its normal
// dispatch, and tests the pointer against hover entries after it.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// Kinds of entries (the event library's constants).
enum : uint32_t {
    LEGACY_ONBUTTONOVER = 1,
    LEGACY_ONBUTTONCLICK = 2,
    LEGACY_ONKEYDOWN = 3,
    LEGACY_ONBUTTONRIGHTCLICK = 5,
    LEGACY_MOVEWINDOW = 6,
    LEGACY_SIZEWINDOW = 7,
    LEGACY_INACTIVEWINDOW = 8,
    LEGACY_ACTIVEWINDOW = 9,
    LEGACY_CLOSEWINDOW = 10,
    LEGACY_ONBUTTONCLICKALL = 11,
    LEGACY_ONBUTTONRIGHTCLICKALL = 12,
    LEGACY_ONBUTTONOVERALL = 13,
    LEGACY_ONKEYDOWNALL = 14,
};

// One entry, in list order (appended at the tail).
struct vcLegacyEvent {
    vcLegacyEvent* next;
    uint32_t kind;
    int32_t id;
    int32_t x1, y1, x2, y2;  // display pixels, bounds included
    char* text;              // the key name of a key entry (owned), or null
    uint32_t enabled;
};

struct vcLegacyEventState {
    vcLegacyEvent* legacyEventList = nullptr;
    vcLegacyEvent* hoverLegacyEvent = nullptr;  // the button of the last ONBUTTONOVER jump
    uint32_t lastLegacyKey = 0;                 // the key of the last ONKEYDOWN jump
    uint32_t legacyAllFlags[4] = {};            // kinds 11..14 jump to one shared label
    int32_t lastEventCode = 0;                  // the id behind the last shared-label jump
};
vcLegacyEventState* GetLegacyEventState();

// 0 or ERR_MEM.
vcErrorCode AddLegacyEvent(uint32_t kind, int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const char* text);
// New rectangle (and key name unless text is null) of the entry of that
// kind and id; nothing when there is none. 0 or ERR_MEM.
vcErrorCode ModifyLegacyEvent(uint32_t kind, int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              const char* text);
void RemoveLegacyEvent(uint32_t kind, int32_t id);
// Adds an entry of id 0 for a name of the window and shared-label kinds
// ("CLOSEWINDOW", "ONBUTTONCLICKALL", ...; any case) after setting its
// flag. 0, ERR_MEM, or ERR_WRONGUSAGE for another name.
vcErrorCode AddLegacyEventByName(const char* name);
// Frees the whole list (ClearEvents and shutdown); the shared-label flags
// stay.
void FreeLegacyEvents();
// The list freed and every word back to its start (the library's open).
void ResetLegacyEventState();

// The dispatcher's queue scan (the queue lock held): with a matching entry
// whose label exists, the queue is dropped up to that event, the VM's
// jump is prepared and 1 is returned; else 0.
int ScanQueueForLegacyJump(vcState* L);
// The hover test with the current display's pointer: 1 with the jump
// prepared, else 0.
int TestLegacyHover(vcState* L);
// 1 while the current display's pointer lies on the entry.
int IsPointerOnLegacyEvent(const vcLegacyEvent* entry);

int CmdCreateButton(vcState* L);
int CmdModifyButton(vcState* L);
int CmdRemoveButton(vcState* L);
int CmdCreateKeyDown(vcState* L);
int CmdModifyKeyDown(vcState* L);
int CmdRemoveKeyDown(vcState* L);
int CmdEnableEvent(vcState* L);
int CmdDisableEvent(vcState* L);
int CmdClearEvents(vcState* L);
int CmdGetEventCode(vcState* L);
