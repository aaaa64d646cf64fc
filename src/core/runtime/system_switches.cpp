/*
 * Holds the system library's single shared record, created at the first call.
 */
#include "core/runtime/system_switches.h"

vcSystemLibState* GetSystemLibState() {
    static vcSystemLibState state = {0, 1, 0, nullptr, "", ""};
    return &state;
}
