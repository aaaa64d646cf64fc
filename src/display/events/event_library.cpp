#include "display/events/event_library.h"

#include "core/runtime/library_table.h"
#include "core/runtime/object_registry.h"
#include "core/startup/prepare_script.h"
#include "display/events/event_pump.h"
#include "display/events/intervals.h"

vcErrorCode OpenEventLibrary(vcState* L) {
    if (vcErrorCode err = OpenEmptyLibrary(L, "event")) return err;
    vcIntervalState* intervals = GetIntervalState();
    if (vcErrorCode err = RegisterObjectList(&intervals->intervalList)) return err;
    if (vcErrorCode err = RegisterObjectList(&intervals->timeoutList)) return err;
    GetEventPumpState()->lastExpiryTime = PumpClockSeconds();
    SetEventPump(PumpEventsForScript);
    return 0;
}
