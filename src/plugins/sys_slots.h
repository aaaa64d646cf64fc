// vcSysBase: the runtime's services as a plugin reaches them. Adapters
// supply what a plugin cannot name (the main VM state, the foreign-call
// flag) and read or set the runtime words behind slot 0's tags.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcHook;
struct vcTimeFields;
struct vcObjectHeader;

// Slot 0: the number of tags it handled (unknown tags are skipped).
int32_t SysHandleTags(vcTagItem* tags);
void* SysAllocHostMem(size_t size, uint32_t flags);
vcHook* SysAddHook(uint32_t kind, void (*function)(), void* userData);
uint32_t SysRegisterCustomEvent(const char* name, void* const* functions);
int32_t SysRegisterObjectType(vcObjectHeader** listHead, const char* name, int (*handler)(vcState*, int, void*));
void SysFreeObjectDataEntries(vcObjectHeader* object);
// Slot 20: flag 1 waits and dispatches, flag 2 refreshes first.
vcErrorCode SysRunEventLoop(uint32_t flags);
vcErrorCode SysPumpEvents(vcState* L, uint32_t flags, int32_t* out);
vcErrorCode SysWaitForEvent(uint32_t flags, int32_t pass, int32_t* out);
uint32_t SysRegisterCustomEventKind(const char* name, uint32_t kind, void* const* record);
void SysPrintConsole(const char* format, ...);
int32_t SysGetCurrentDate(vcTimeFields* fields);
void SysFreeConverted(char* text);
int32_t SysGetScriptPosition(vcPluginScriptPosition* position);
int32_t SysIsUtf8Mode();
int32_t SysHandleErrorCode(vcErrorCode code);
int32_t SysCompareCollated(const char* a, const char* b, int32_t flags);
int32_t SysObjectExists(uint32_t type, const vcPluginObjectId* id);
