/*
 * Answers foreign plugin calls with 0 and ignores all arguments.
 */
#include "core/host/foreign.h"

intptr_t CallForeignPlugin(void* /*entryPoint*/, int /*argumentCount*/, ...) { return 0; }
