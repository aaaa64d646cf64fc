// Operations that exist for other platforms and do nothing on this one; the
// layers above call them unconditionally.
#pragma once

#include <cstdint>

// Calls into a plugin built for another processor (info kind word 2): nothing
// is called here and the result is 0.
intptr_t CallForeignPlugin(void* entryPoint, int argumentCount, ...);
