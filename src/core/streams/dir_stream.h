// Directory streams: a lock on a path, opened on a directory to list it or
// on a file (also a linked file) to examine it. Served by a directory
// adapter, by a file adapter whose Stat recognises the path, by the host
// layer, or, for ":::chunk" names, by the runtime as a virtual file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/streams/adapter_file_info.h"
#include "core/streams/file_info.h"

struct vcMemoryFile;
struct vcPluginInfo;

// Mode flags of OpenDirStream; the others go to the host layer.
enum : uint32_t {
    DIRSTREAM_READ = 1,
    DIRSTREAM_ADAPTERS = 4,
};

struct vcDirStream {
    // Plugins, not list nodes: an adapter that unregisters leaves open
    // streams readable.
    const vcPluginInfo* dirAdapter;   // serving directory adapter, or null
    const vcPluginInfo* fileAdapter;  // file adapter whose Stat recognised the path, or null
    void* handle;                 // the directory adapter's handle or the vcHostLock
    char name[1024];              // the path as opened (adapter and virtual paths)
    char entryName[1024];         // the last entry read from a directory adapter
    vcAdapterFileInfo adapterRecord;  // filled by the file adapter's Stat
    vcMemoryFile* memoryFile;     // of a ":::chunkS" name, or null
};

// Null when no back end takes the path. Chunk names of containers this run
// did not issue fail like missing files.
vcDirStream* OpenDirStream(const char* path, uint32_t mode, const char* adapterList);
// Nonzero for an entry, 0 at the end (and for streams that are no
// directory). Out arguments may be null; the name lives until the next call.
int NextDirStreamEntry(vcDirStream* stream, int flags, const char** name, uint32_t* isDirectory,
                       vcFileInfo* info);
// 0, ERR_PLUGINSUPPORT (adapter without RewindDir), ERR_REWINDDIR.
vcErrorCode RewindDirStream(vcDirStream* stream, intptr_t argument);
// 0 on success, else the host layer's result.
int ExamineDirStream(vcDirStream* stream, vcFileInfo* info);
// 0 with the native scan state (0 for adapters), or ERR_NOTADIR with the
// path in the message buffer for a file.
vcErrorCode GetDirStreamNative(vcDirStream* stream, int* native);
// 1, or 0 when a virtual name cannot be parsed.
int GetDirStreamPath(vcDirStream* stream, char* buffer, size_t size);
void CloseDirStream(vcDirStream* stream);

// 1 with the information of the path, or 0 when it cannot be examined.
int GetPathInfo(const char* path, vcPathInfo* info, int tryAdapters);
