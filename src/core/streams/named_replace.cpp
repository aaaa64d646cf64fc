#include "core/streams/named_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/created_files.h"
#include "core/host/host_encoding.h"
#include "core/host/host_replace.h"
#include "core/runtime/memory.h"
#include "core/streams/adapters.h"
#include "core/text/strings_bounded.h"

namespace {

// Names whose writes go elsewhere than to a plain host file of that name.
bool WrittenInPlace(const char* name) {
    if (std::strncmp(name, ":::", 3) == 0 || std::strncmp(name, "PROGDIR:", 8) == 0) return true;
    return *GetLoaderList(PLUGINCAPS_FILEADAPTER) != nullptr;
}

// A temporary file of this run is written as the file that was made; a
// FIFO or device must not be opened here (the writer opens it).
bool KeptInPlace(const char* systemName) {
    const int ours = OpenCreatedFile(systemName, O_RDONLY);
    if (ours != CREATEDFILE_NOTOURS) {
        if (ours >= 0) close(ours);
        return true;
    }
    struct stat st;
    return stat(systemName, &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

vcErrorCode BeginNamedReplace(const char* name, vcNamedReplace* r) {
    r->host = nullptr;
    if (!CopyStringBounded(r->name, sizeof r->name, name) || !CopyStringBounded(r->given, sizeof r->given, name)) {
        SetErrorString(name);
        return ERR_WRITEFILE;
    }
    char host[VC_HOST_NAME_SIZE];
    if (WrittenInPlace(name) || !ConvertPathToHost(name, host, sizeof host, 0)) return 0;
    char* system = ConvertPathToSystem(host, 0);
    const char* path = system ? system : host;
    if (KeptInPlace(path)) {
        FreeHostMem(system);
        return 0;
    }
    auto* replace = static_cast<vcHostReplace*>(AllocHostMem(sizeof(vcHostReplace), 0));
    // The writer opens the file by name: it needs one from the start.
    const int fd = replace ? OpenHostReplace(path, replace, false) : -1;
    FreeHostMem(system);
    if (fd < 0) {
        FreeHostMem(replace);
        SetErrorString(name);
        return ERR_WRITEFILE;
    }
    close(fd);
    if (!replace->temp[0] && replace->backup >= 0) {
        // Written in place, its old content kept to put back on failure.
        r->host = replace;
        return 0;
    }
    // The writer opens the new file by its name in the program's encoding.
    char* back = replace->temp[0] && HostNamesNeedConversion() ? NameFromSystem(replace->temp) : nullptr;
    const bool named = back || !HostNamesNeedConversion();
    if (replace->temp[0] && named && CopyStringBounded(r->name, sizeof r->name, back ? back : replace->temp)) {
        r->host = replace;
    } else {
        // Written in place after all (or its new name has no form here).
        DropHostReplace(replace);
        FreeHostMem(replace);
        CopyStringBounded(r->name, sizeof r->name, name);
    }
    FreeHostMem(back);
    return 0;
}

vcErrorCode FinishNamedReplace(vcNamedReplace* r, vcErrorCode err) {
    if (!r->host) return err;
    if (err) {
        DropHostReplace(r->host);
    } else if (!CommitHostReplace(r->host)) {
        SetErrorString(r->given);
        err = ERR_WRITEFILE;
    }
    FreeHostMem(r->host);
    r->host = nullptr;
    return err;
}
