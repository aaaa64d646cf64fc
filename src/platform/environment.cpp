#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

char* GetEnvVar(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return nullptr;
    size_t len = std::strlen(value);
    char* copy = static_cast<char*>(AllocHostMem(len + 1, 0));
    if (copy) std::memcpy(copy, value, len + 1);
    return copy;
}

vcErrorCode SetEnvVar(const char* name, const char* value) {
    return setenv(name, value, 1) == 0 ? ERR_NONE : ERR_SETENV;
}

vcErrorCode UnsetEnvVar(const char* name) { return unsetenv(name) == 0 ? ERR_NONE : ERR_UNSETENV; }
