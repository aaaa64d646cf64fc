// The record through which the player and a plugin meet. Word positions and
// capability bits are fixed by the plugin interface; pointers are
// pointer-sized on this host, every other word stays 32-bit.
#pragma once

#include <cstdint>

#include "core/runtime/tag_item.h"

enum : uint32_t {
    PLUGINCAPS_CONVERT = 0x1,
    PLUGINCAPS_LIBRARY = 0x2,
    PLUGINCAPS_IMAGE = 0x4,
    PLUGINCAPS_ANIM = 0x8,
    PLUGINCAPS_SOUND = 0x10,
    PLUGINCAPS_VECTOR = 0x20,
    PLUGINCAPS_VIDEO = 0x40,
    PLUGINCAPS_SAVEIMAGE = 0x80,
    PLUGINCAPS_SAVEANIM = 0x100,
    PLUGINCAPS_SAVESAMPLE = 0x200,
    PLUGINCAPS_REQUIRE = 0x400,
    PLUGINCAPS_DISPLAYADAPTER = 0x800,
    PLUGINCAPS_TIMERADAPTER = 0x1000,
    PLUGINCAPS_REQUESTERADAPTER = 0x2000,
    PLUGINCAPS_FILEADAPTER = 0x4000,
    PLUGINCAPS_DIRADAPTER = 0x8000,
    PLUGINCAPS_AUDIOADAPTER = 0x10000,
    PLUGINCAPS_EXTENSIONS = 0x20000,
    PLUGINCAPS_NETWORKADAPTER = 0x40000,
};

// Kind word value of a plugin built for another processor.
constexpr int32_t PLUGINKIND_FOREIGN = 2;

struct vcAdapterFileInfo;

// File adapter entry points (PLUGINCAPS_FILEADAPTER).
using vcFOpenFn = void* (*)(const char* name, int32_t mode, vcTagItem* tags);
using vcFCloseFn = int32_t (*)(void* handle);
using vcFReadFn = int32_t (*)(void* handle, void* buffer, int32_t count);
using vcFGetCFn = int32_t (*)(void* handle);
using vcFWriteFn = int32_t (*)(void* handle, const void* buffer, int32_t count);
using vcFPutCFn = int32_t (*)(void* handle, int32_t byte);
using vcFSeekFn = int64_t (*)(void* handle, int64_t offset, int32_t mode);
using vcFFlushFn = int32_t (*)(void* handle, intptr_t word);
using vcFEofFn = int32_t (*)(void* handle);
using vcFStatFn = int32_t (*)(void* handle, int32_t flags, vcAdapterFileInfo* info, vcTagItem* tags);
using vcStatFn = int32_t (*)(const char* path, int32_t flags, vcAdapterFileInfo* info, vcTagItem* tags);
// Directory adapter entry points (PLUGINCAPS_DIRADAPTER).
using vcOpenDirFn = void* (*)(const char* path, int32_t flags, vcTagItem* tags);
using vcCloseDirFn = void (*)(void* handle);
using vcNextDirEntryFn = int32_t (*)(void* handle, vcAdapterFileInfo* info, vcTagItem* tags);
using vcRewindDirFn = int32_t (*)(void* handle, intptr_t argument);

struct vcPluginInfo {
    uint32_t capabilities;        // word 0: PLUGINCAPS_*
    int32_t version;
    int32_t revision;
    int32_t hostVersion;
    int32_t hostRevision;
    const char* name;             // word 5: shown to scripts
    const char* moduleName;       // word 6: equals the plugin's file name
    const char* author;
    const char* description;
    const char* copyright;
    const char* url;
    const char* date;
    const char* settings;
    const char* helpFile;
    int32_t kind;                 // word 14: PLUGINKIND_FOREIGN calls through the bridge
    void* fileTypes;
    uint32_t adapterBitMapCaps;
    uint32_t adapterPixelFormat;
    uint32_t disabled;            // word 18
    intptr_t userWord;
    uint32_t adapterDrawCaps;
    uint32_t unused21;
    uint32_t audioSetting1;
    uint32_t audioSetting2;
    uint32_t displayAdapterFlags;
    uint32_t requesterAdapterFlags;
    uint32_t timerAdapterFlags;
    uint32_t audioAdapterFlags;
    uint32_t fileAdapterFlags;    // word 28
    uint32_t dirAdapterFlags;     // word 29
    uint32_t imageLoaderFlags;    // word 30
    uint32_t animLoaderFlags;
    uint32_t soundLoaderFlags;
    uint32_t videoLoaderFlags;
    uint32_t networkAdapterFlags; // word 34
    uint32_t extensions[32];      // words 35..66, one per capability bit number
    uint32_t activatedByList;     // word 67
    uint32_t libraryOpened;       // word 68
    uint32_t required;            // word 69
    void* initPlugin;             // word 70
    void* closePlugin;
    void* imageEntries[5];        // IsImage .. TransformImage
    void* animEntries[5];
    void* soundEntries[5];
    void* vectorEntries[8];
    void* videoEntries[11];
    void* libraryEntries[9];
    void* convertEntries[2];
    void* saveImageEntries[2];
    void* saveImageFormats;       // word 119
    void* saveAnimEntries[4];
    void* saveAnimFormats;        // word 124
    void* saveSampleEntries[2];
    void* saveSampleFormats;      // word 127
    void* requirePlugin;
    void* displayEntries[44];     // HandleEvents .. GetBitMapAttr
    void* timerEntries[2];
    void* requesterEntries[8];
    vcFOpenFn FOpen;              // word 183
    vcFCloseFn FClose;
    vcFReadFn FRead;
    vcFGetCFn FGetC;
    vcFWriteFn FWrite;
    vcFPutCFn FPutC;
    vcFSeekFn FSeek;
    vcFFlushFn FFlush;
    vcFEofFn FEof;
    vcFStatFn FStat;
    vcStatFn Stat;
    vcOpenDirFn OpenDir;          // word 194
    vcCloseDirFn CloseDir;
    vcNextDirEntryFn NextDirEntry;
    vcRewindDirFn RewindDir;      // only with extension bit 1 of the directory adapter
    void* audioEntries[5];
    void* getExtensions;
    void* networkEntries[5];      // word 204..208
};
