/*
 * Opens a path through the first back end that takes it and answers later calls by which fields of
 * the stream were set then. With the adapter mode bit, directory adapters are asked first, then
 * the Stat of file adapters; the host layer comes last, and chunk names bypass them all as virtual
 * files. So dirAdapter, fileAdapter and handle together tell the kind of stream, and handle is a
 * host lock only when both adapters are null. GetPathInfo opens, examines and closes in one call.
 * Each opened stream has to end in CloseDirStream.
 */
#include "core/streams/dir_stream.h"

#include <cstring>
#include <ctime>

#include "core/errors/error_state.h"
#include "core/host/host_dir.h"
#include "core/host/host_path.h"
#include "core/host/host_stat.h"
#include "core/runtime/memory.h"
#include "core/streams/adapter_call.h"
#include "core/streams/adapters.h"
#include "core/streams/loader_lists.h"
#include "core/streams/memory_file.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"

namespace {

// OpenDirStream gives back a host stream only with a lock in handle, so three nulls can only mean
// a chunk name.
bool IsVirtual(const vcDirStream* stream) {
    return !stream->dirAdapter && !stream->fileAdapter && !stream->handle;
}

vcHostLock* HostLock(const vcDirStream* stream) {
    if (stream->dirAdapter || stream->fileAdapter) return nullptr;
    return static_cast<vcHostLock*>(stream->handle);
}

// True when the plugin must be passed by: it has no name, the list does not allow it, or it was
// activated by a list and this list does not name it.
bool ListSkips(const vcPluginInfo* info, const char* list) {
    if (!info->moduleName || !IsLoaderAllowed(list, info->moduleName, 1)) return true;
    return info->activatedByList && !IsLoaderListed(list, info->moduleName);
}

bool OpenWithDirAdapter(vcDirStream* stream, const char* path, const char* list) {
    // Comes before the walk, which takes the list head when built and would miss plugins added to
    // a list that was still empty.
    ActivateLoaders(list, PLUGINCAPS_DIRADAPTER);
    for (vcAdapterWalk walk(PLUGINCAPS_DIRADAPTER); const vcPluginInfo* info = walk.Next();) {
        // A plugin with the DIRADAPTER_REQUIRED flag is passed by until its required field is set.
        if (info->disabled || ((info->dirAdapterFlags & DIRADAPTER_REQUIRED) && !info->required)) continue;
        if (ListSkips(info, list) || !info->OpenDir) continue;
        void* handle = CallAdapter(info, info->OpenDir, path, int32_t{0}, static_cast<vcTagItem*>(nullptr));
        if (handle) {
            stream->dirAdapter = info;
            stream->handle = handle;
            return true;
        }
    }
    return false;
}

bool StatWithFileAdapter(vcDirStream* stream, const char* path, const char* list) {
    ActivateLoaders(list, PLUGINCAPS_FILEADAPTER);
    for (vcAdapterWalk walk(PLUGINCAPS_FILEADAPTER); const vcPluginInfo* info = walk.Next();) {
        if (info->disabled || ((info->fileAdapterFlags & FILEADAPTER_REQUIRED) && !info->required)) continue;
        if (ListSkips(info, list) || !info->Stat) continue;
        // Cleared for each plugin, so nothing that a refusing Stat wrote reaches the next one.
        memset(&stream->adapterRecord, 0, sizeof(stream->adapterRecord));
        if (CallAdapter(info, info->Stat, path, int32_t{0}, &stream->adapterRecord,
                        static_cast<vcTagItem*>(nullptr))) {
            stream->fileAdapter = info;
            return true;
        }
    }
    return false;
}

void CopyDate(vcAdapterDate* date, const vcTimeFields& fields) {
    date->fields[0] = fields.seconds;
    date->fields[1] = fields.minutes;
    date->fields[2] = fields.hours;
    date->fields[3] = fields.day;
    date->fields[4] = fields.month;
    date->fields[5] = fields.year;
}

void DateFromTime(vcAdapterDate* date, int64_t value) {
    time_t values[1] = {static_cast<time_t>(value)};
    vcTimeFields fields = {};
    TimeValueToFields(values, &fields, 0);
    CopyDate(date, fields);
}

}  // namespace

vcDirStream* OpenDirStream(const char* path, uint32_t mode, const char* adapterList) {
    if (!path) return nullptr;
    auto* stream = static_cast<vcDirStream*>(AllocHostMem(sizeof(vcDirStream), 1));
    if (!stream) return nullptr;
    const bool chunk = IsChunkFileName(path) != 0;
    // Chunk names are kept from the adapters even when the mode asks for them. Directory adapters
    // go first, so fileAdapter stays null once dirAdapter is set.
    if ((mode & DIRSTREAM_ADAPTERS) && !chunk &&
        (OpenWithDirAdapter(stream, path, adapterList) || StatWithFileAdapter(stream, path, adapterList))) {
        CopyStringBounded(stream->name, sizeof(stream->name), path);
        return stream;
    }
    if (chunk) {
        char container[1024];
        // The name must parse, belong to a memory file or an issued container, and be stored,
        // since later calls parse stream->name again.
        if (ParseChunkFileName(path, nullptr, nullptr, nullptr, 0, container, sizeof(container), nullptr, 0,
                               &stream->memoryFile) &&
            (stream->memoryFile || IsIssuedChunkContainer(container)) &&
            CopyStringBounded(stream->name, sizeof(stream->name), path)) {
            // Taken only on success, so the failure exit below has nothing to release.
            if (stream->memoryFile) HoldMemoryFile(stream->memoryFile);
            return stream;
        }
        FreeHostMem(stream);
        return nullptr;
    }
    if (IsLoaderAllowed(adapterList, "inbuilt", 0)) {
        // The adapter bit is taken out: mode 5 reaches the host layer as 1. name stays empty for
        // host streams, whose path comes from the lock.
        stream->handle = LockHostPath(path, static_cast<int>(mode & ~DIRSTREAM_ADAPTERS));
        if (stream->handle) return stream;
    }
    FreeHostMem(stream);
    return nullptr;
}

int NextDirStreamEntry(vcDirStream* stream, int flags, const char** name, uint32_t* isDirectory,
                       vcFileInfo* info) {
    if (stream->dirAdapter) {
        const vcPluginInfo* plugin = stream->dirAdapter;
        vcAdapterFileInfo record = {};
        if (!plugin->NextDirEntry ||
            !CallAdapter(plugin, plugin->NextDirEntry, stream->handle, &record, static_cast<vcTagItem*>(nullptr)))
            return 0;
        // The converted path is the plugin's own pointer, while *name points at the copy in the
        // stream.
        if (info) {
            memset(info, 0, sizeof(*info));
            ConvertAdapterFileInfo(&record, info);
        }
        CopyStringBounded(stream->entryName, sizeof(stream->entryName), record.name ? record.name : "");
        if (name) *name = stream->entryName;
        if (isDirectory) *isDirectory = record.type == 1 ? 1 : 0;
        return 1;
    }
    vcHostLock* lock = HostLock(stream);
    // Streams of file adapters and virtual files have no lock and so list nothing.
    if (!lock) return 0;
    return ReadDirHandleEntry(lock, flags, name, isDirectory, info);
}

vcErrorCode RewindDirStream(vcDirStream* stream, intptr_t argument) {
    if (stream->dirAdapter) {
        const vcPluginInfo* plugin = stream->dirAdapter;
        if (!plugin->RewindDir) return ERR_PLUGINSUPPORT;
        return CallAdapter(plugin, plugin->RewindDir, stream->handle, argument) ? 0 : ERR_REWINDDIR;
    }
    vcHostLock* lock = HostLock(stream);
    if (!lock || !lock->dir) return ERR_REWINDDIR;
    return RewindDirHandle(lock) ? 0 : ERR_REWINDDIR;
}

int ExamineDirStream(vcDirStream* stream, vcFileInfo* info) {
    // Neither helper below writes every field: the adapter conversion leaves changeTime, the
    // virtual one passThrough.
    memset(info, 0, sizeof(*info));
    if (stream->fileAdapter) {
        // Uses the record kept from opening, so the plugin is not asked again and the strings it
        // points at must still be there.
        ConvertAdapterFileInfo(&stream->adapterRecord, info);
        return 0;
    }
    if (stream->dirAdapter) {
        InitVirtualFileInfo(info, 1, 0);
        info->path = stream->name;
        return 0;
    }
    if (IsVirtual(stream)) {
        uint64_t size = 0;
        if (stream->memoryFile) {
            size = static_cast<uint64_t>(stream->memoryFile->size);
        } else {
            // Without a memory file the size is read from the name itself.
            ParseChunkFileName(stream->name, nullptr, &size, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
        }
        InitVirtualFileInfo(info, 0, static_cast<int64_t>(size));
        info->path = stream->name;
        return 0;
    }
    return StatDirHandle(HostLock(stream), info);
}

vcErrorCode GetDirStreamNative(vcDirStream* stream, int* native) {
    *native = 0;
    if (stream->fileAdapter || IsVirtual(stream)) {
        SetErrorString(stream->name);
        return ERR_NOTADIR;
    }
    if (stream->dirAdapter) return 0;
    return CheckDirHandle(HostLock(stream), native);
}

int GetDirStreamPath(vcDirStream* stream, char* buffer, size_t size) {
    if (stream->dirAdapter || stream->fileAdapter) {
        // With size 0 this still returns 1 and leaves the buffer alone, whereas a virtual name
        // returns 0.
        if (size) CopyStringBounded(buffer, size, stream->name);
        return 1;
    }
    if (!IsVirtual(stream)) return GetDirHandleName(HostLock(stream), buffer, size);
    char stored[1024];
    if (!ParseChunkFileName(stream->name, nullptr, nullptr, stored, sizeof(stored), nullptr, 0, nullptr, 0, nullptr))
        return 0;
    if (size == 0) return 0;
    // Gives JoinPath an empty string to start from when the current directory cannot be found.
    if (!GetFullPath(".", buffer, size)) buffer[0] = 0;
    JoinPath(buffer, GetFileDisplayName(stored), size);
    return 1;
}

void CloseDirStream(vcDirStream* stream) {
    if (!stream) return;
    // A stream of a file adapter takes neither branch: its Stat left no handle to close, and
    // HostLock gives null.
    if (stream->dirAdapter) {
        const vcPluginInfo* plugin = stream->dirAdapter;
        if (plugin->CloseDir) CallAdapter(plugin, plugin->CloseDir, stream->handle);
    } else if (vcHostLock* lock = HostLock(stream)) {
        CloseDirHandle(lock);
    }
    // Pairs with the hold in OpenDirStream and has to come before the stream that carries the
    // pointer is freed.
    if (stream->memoryFile) ReleaseMemoryFile(stream->memoryFile);
    FreeHostMem(stream);
}

int GetPathInfo(const char* path, vcPathInfo* info, int tryAdapters) {
    memset(info, 0, sizeof(*info));
    if (tryAdapters) {
        // Unlike StatWithFileAdapter, this uses no list: loaders are not activated, and each
        // usable plugin with a Stat is asked in turn until one answers.
        for (vcAdapterWalk walk(PLUGINCAPS_FILEADAPTER); const vcPluginInfo* plugin = walk.Next();) {
            if (plugin->disabled || ((plugin->fileAdapterFlags & FILEADAPTER_REQUIRED) && !plugin->required)) continue;
            if (!plugin->Stat) continue;
            vcAdapterFileInfo record = {};
            if (!CallAdapter(plugin, plugin->Stat, path, int32_t{0}, &record, static_cast<vcTagItem*>(nullptr)))
                continue;
            info->type = record.type == 1 ? 1 : 0;
            info->size = static_cast<int64_t>((static_cast<uint64_t>(record.sizeHigh) << 32) | record.sizeLow);
            info->protection = record.protection;
            info->modifyDate = record.modifyDate;
            info->accessDate = record.accessDate;
            info->thirdDate = record.thirdDate;
            CopyStringBounded(info->fullPath, sizeof(info->fullPath), record.name ? record.name : "");
            CopyStringBounded(info->comment, sizeof(info->comment), record.comment ? record.comment : "");
            return 1;
        }
    }
    // DIRSTREAM_READ alone keeps the adapters out of this fallback, so only chunk names and host
    // paths are left.
    vcDirStream* stream = OpenDirStream(path, DIRSTREAM_READ, nullptr);
    if (!stream) return 0;
    vcFileInfo file;
    if (ExamineDirStream(stream, &file) != 0) {
        CloseDirStream(stream);
        return 0;
    }
    info->type = file.isDirectory;
    info->size = file.size;
    info->protection = file.protection;
    GetDirStreamPath(stream, info->fullPath, sizeof(info->fullPath));
    CopyStringBounded(info->comment, sizeof(info->comment), file.comment);
    DateFromTime(&info->modifyDate, file.modifyTime);
    DateFromTime(&info->accessDate, file.accessTime);
    // Only adapters supply a third date; here it repeats the modify date.
    info->thirdDate = info->modifyDate;
    CloseDirStream(stream);
    return 1;
}
