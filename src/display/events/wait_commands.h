// Where a script gives control to the event system: WaitEvent runs the
// next pending handler or sleeps until there is one; CheckEvent and
// CheckEvents do the same without sleeping; the Wait and While commands
// block until a mouse button or key reaches a state, pumping events.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// Runs one handler (with wait, sleeping until one runs): a result count (1
// with the result table, 0 with noTable), an error code, or -1 for a label
// jump. WaitEvent inside a handler is refused with ERR_WRONGUSAGE unless
// nested. *noneRan := 1 when no handler ran.
int WaitEventCore(vcState* L, int wait, int noTable, int nested, int* noneRan);
// CheckEvent (all 0) and CheckEvents (all 1).
int CheckEventsCore(vcState* L, int all);

int CmdWaitEvent(vcState* L);
int CmdCheckEvent(vcState* L);
int CmdCheckEvents(vcState* L);
int CmdWaitLeftMouse(vcState* L);
int CmdWaitRightMouse(vcState* L);
int CmdWaitMidMouse(vcState* L);
int CmdWaitKeyDown(vcState* L);
int CmdWhileMouseDown(vcState* L);
int CmdWhileRightMouseDown(vcState* L);
int CmdWhileKeyDown(vcState* L);
int CmdWhileMouseOn(vcState* L);
int CmdBreakWhileMouseOn(vcState* L);
