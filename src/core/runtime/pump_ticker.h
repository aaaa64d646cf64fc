// The pace of the event pump while a script runs. The line hook pumps at
// line events; behind the VM's line-event gate only the first line event
// after a request reaches it, and a ticker thread requests one each
// millisecond. A line event then costs the script nothing most of the time,
// and events still arrive within about a millisecond however slow or fast
// the lines are. While no script line runs, the ticker sleeps.
#pragma once

struct vcState;

// Turns the gate on and starts the ticker.
void StartPumpTicker(vcState* L);
// Ends the ticker and turns the gate off.
void StopPumpTicker(vcState* L);
