/*
 * Releases monitor lists through the general list routine for host memory.
 */
#include "display/monitor_list.h"

#include "core/runtime/memory.h"

void FreeMonitorList(vcMonitorRect* list) { FreeHostList(list); }
