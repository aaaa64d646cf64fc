/*
 * Copies the module's embedded bytes into an in-memory file, loads it as a shared object and hands
 * out its table of drawing calls. Both public functions share one state, filled by a single load
 * at first use. The outcome, table or error text, then stays.
 */
#include "pixel/coverage/coverage_module.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

// Written at build time: the module's bytes.
extern const unsigned char vcCoverageModuleImage[];
extern const size_t vcCoverageModuleImageSize;

namespace {

struct vcCoverageModuleState {
    std::once_flag once;
    const vcCoverageRaster* raster = nullptr;
    char error[512] = {};
};

vcCoverageModuleState& State() {
    static vcCoverageModuleState state;
    return state;
}

bool WriteAll(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        // May take fewer bytes than asked; the loop continues with the rest.
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

void Fail(vcCoverageModuleState& s, const char* what) {
    std::snprintf(s.error, sizeof s.error, "%s", what ? what : "vellacort-opencv");
}

// From an anonymous file that holds the module's bytes; the mapping keeps
// them once the file is closed.
void Load(vcCoverageModuleState& s) {
    int fd = memfd_create("vellacort-opencv.so", MFD_CLOEXEC);
    if (fd < 0 || !WriteAll(fd, vcCoverageModuleImage, vcCoverageModuleImageSize)) {
        // Must precede close, which can overwrite errno.
        Fail(s, std::strerror(errno));
        if (fd >= 0) close(fd);
        return;
    }
    char path[64];
    // dlopen needs a path: descriptor 5 gives /proc/self/fd/5.
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    close(fd);
    if (!module) return Fail(s, dlerror());
    auto table = reinterpret_cast<const vcCoverageRaster* (*)()>(dlsym(module, VC_COVERAGE_RASTER_SYMBOL));
    if (!table) return Fail(s, dlerror());
    // The module is never unloaded, since the table points into it.
    s.raster = table();
}

}  // namespace

const vcCoverageRaster* GetCoverageRaster() {
    vcCoverageModuleState& s = State();
    // Concurrent first callers wait here; a failed load also counts as done and is not retried.
    std::call_once(s.once, [&s] { Load(s); });
    return s.raster;
}

const char* GetCoverageRasterError() { return GetCoverageRaster() ? nullptr : State().error; }
