/*
 * Wraps the C library's environment calls, turning their results into host-memory copies and error
 * codes.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

#include "core/runtime/memory.h"

char* GetEnvVar(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return nullptr;
    // The copy stays valid after later setenv calls, which may overwrite getenv's result.
    return CopyHostText(value, std::strlen(value));
}

vcErrorCode SetEnvVar(const char* name, const char* value) {
    return setenv(name, value, 1) == 0 ? ERR_NONE : ERR_SETENV;
}

vcErrorCode UnsetEnvVar(const char* name) { return unsetenv(name) == 0 ? ERR_NONE : ERR_UNSETENV; }
