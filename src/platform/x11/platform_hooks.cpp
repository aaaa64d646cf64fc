/*
 * Answers small system queries from /proc, the environment and fixed paths. Text goes into the
 * caller's buffer, bounded by the size passed along, so the caller has nothing to free. The hooks
 * for absent features do nothing or return a fixed result.
 */
#include "platform/x11/platform_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"
#include "platform/environment.h"

namespace {

constexpr char MEMFREE_KEY[] = "MemFree:";

// Copies a variable's value (empty when unset).
void CopyEnv(const char* name, char* buffer, size_t size) {
    char* value = GetEnvVar(name);
    CopyStringBounded(buffer, size, value ? value : "");
    FreeHostMem(value);
}

}  // namespace

uint64_t ReadMemFreeKilobytes(const char* path) {
    FILE* file = std::fopen(path, "rbe");
    if (!file) return 0;
    char line[256];
    uint64_t kilobytes = 0;
    while (std::fgets(line, sizeof line, file)) {
        // sizeof counts the terminating zero, so 8 characters are compared, colon included. For
        // "MemFree:   2048 kB" the number parsed is 2048, as strtoull stops at the space.
        if (std::strncmp(line, MEMFREE_KEY, sizeof MEMFREE_KEY - 1) != 0) continue;
        const char* p = line + sizeof MEMFREE_KEY - 1;
        while (*p == ' ' || *p == '\t') ++p;
        kilobytes = std::strtoull(p, nullptr, 10);
        break;
    }
    std::fclose(file);
    return kilobytes;
}

// GetMemoryInfo promises bytes; the kernel counts kilobytes.
uint64_t GetFreeMemory() { return ReadMemFreeKilobytes("/proc/meminfo") * 1024; }

int OSGetSystemDirectory(int32_t code, char* buffer, size_t size) {
    // With size 0 there is no byte to write, not even the terminator.
    if (size) buffer[0] = 0;
    switch (code) {
    case SYSDIR_HOME: CopyEnv("HOME", buffer, size); return 1;
    case SYSDIR_USER: CopyEnv("USER", buffer, size); return 1;
    case SYSDIR_TEMP: CopyStringBounded(buffer, size, "/tmp"); return 1;
    default: return 0;
    }
}

vcErrorCode GetPrefsDir(char* buffer, size_t size) {
    CopyEnv("HOME", buffer, size);
    JoinPath(buffer, ".vellacort-zel", size);
    // The parent must exist before the subdirectory can be made. Its result is dropped because an
    // existing directory also reports an error, the normal case after the first run.
    CreateHostDir(buffer);
    JoinPath(buffer, "preferences", size);
    return CreateHostDir(buffer);
}

void BeepConsole() {
    std::putchar(7);
    // Standard output is buffered, so without the flush the bell could sound much later.
    std::fflush(stdout);
}

void EnableConsoleHook() {}

int AttachDisplayHookB(vcDisplay*) { return 0; }

vcErrorCode CreatePortStub(const char*) { return ERR_CREATEPORT; }

vcErrorCode FindPortStub(const char* name, void*) {
    SetErrorString(name);
    return ERR_FINDPORT;
}

int SendPortMessageStub(void*, void*) { return 0; }
