#include "display/monitor_list.h"

#include "platform/memory.h"

void FreeMonitorList(vcMonitorRect* list) { FreeHostList(list); }
