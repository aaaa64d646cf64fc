/*
 * Turns names in the program's encoding into names the system accepts, and brings resolved paths
 * back. ConvertPathToHost fills a caller's buffer, while ConvertPathToSystem allocates only when
 * conversion is needed; realpath and fopen here take the latter's result or else the name itself.
 * GetFullPath combines both: it converts into a buffer, resolves that raw, and falls back to
 * joining text when the name does not resolve.
 */
#include "core/host/host_path.h"

#include <cstdlib>
#include <cstring>

#include "core/host/host_encoding.h"
#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"

namespace {

// A prefix test over the 8 characters, so whatever follows them does not matter.
bool IsLinkedName(const char* name) { return std::strncmp(name, ":::chunk", 8) == 0; }

}  // namespace

char* ConvertPathToHost(const char* name, char* buffer, size_t size, int convert) {
    // Returning here keeps backslashes inside a linked name as they are.
    if (IsLinkedName(name)) return CopyStringBounded(buffer, size, name) ? buffer : nullptr;
    int fitted;
    if (convert && HostNamesNeedConversion()) {
        char* converted = NameToSystem(name);
        if (!converted) {
            if (size) buffer[0] = '\0';
            return nullptr;
        }
        fitted = CopyStringBounded(buffer, size, converted);
        FreeHostMem(converted);
    } else {
        fitted = CopyStringBounded(buffer, size, name);
    }
    if (!fitted) {
        if (size) buffer[0] = '\0';
        return nullptr;
    }
    // Safe byte by byte in UTF-8, where the bytes of a multibyte character are never equal to a
    // backslash.
    for (char* p = buffer; *p; ++p)
        if (*p == '\\') *p = '/';
    return buffer;
}

char* ConvertPathToSystem(const char* name, int raw) {
    if (raw || !HostNamesNeedConversion()) return nullptr;
    return NameToSystem(name);
}

char* ResolveHostPath(const char* name, char* out, int raw) {
    char* system = ConvertPathToSystem(name, raw);
    char* resolved = realpath(system ? system : name, out);
    FreeHostMem(system);
    if (!resolved) return nullptr;
    // realpath answered in the system's encoding; a raw caller wants exactly that.
    if (!raw && HostNamesNeedConversion()) {
        char* back = NameFromSystem(out);
        if (!back) return nullptr;
        // ISO 8859-1 is never longer than its UTF-8 form.
        CopyStringBounded(out, VC_HOST_PATH_SIZE, back);
        FreeHostMem(back);
    }
    return out;
}

int GetFullPath(const char* name, char* out, size_t size) {
    char host[VC_HOST_NAME_SIZE];
    char resolved[VC_HOST_PATH_SIZE];
    // Emptied first, so the early failure returns leave no stale path.
    if (size) out[0] = '\0';
    if (!ConvertPathToHost(name, host, sizeof host, 1)) return 0;
    // The host form is UTF-8 already: resolve it raw, then bring the result
    // back to the program's encoding.
    if (ResolveHostPath(host, resolved, 1)) {
        if (HostNamesNeedConversion()) {
            char* back = NameFromSystem(resolved);
            if (!back) return 0;
            CopyStringBounded(resolved, sizeof resolved, back);
            FreeHostMem(back);
        }
    } else if (IsAbsolutePath(name)) {
        CopyStringBounded(resolved, sizeof resolved, name);
    } else {
        // The name does not resolve, perhaps because it does not exist yet, so only the current
        // directory is resolved.
        if (!ResolveHostPath(".", resolved, 0)) return 0;
        // Room for the '/' and the whole name, so the join never cuts.
        if (std::strlen(resolved) + 1 + std::strlen(name) >= sizeof resolved) return 0;
        JoinPath(resolved, name, sizeof resolved);
    }
    if (!CopyStringBounded(out, size, resolved)) {
        if (size) out[0] = '\0';
        return 0;
    }
    return 1;
}

FILE* OpenStdioFile(const char* name, const char* mode, int raw) {
    char modeText[8];
    // "e": close-on-exec, so programs started later never inherit the file.
    if (!CopyStringBounded(modeText, sizeof modeText - 1, mode)) return nullptr;
    std::strcat(modeText, "e");
    char* system = ConvertPathToSystem(name, raw);
    FILE* stream = std::fopen(system ? system : name, modeText);
    FreeHostMem(system);
    return stream;
}
