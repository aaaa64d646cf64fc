/*
 * Turns a plugin file into a handle whose record holds the addresses of the plugin's functions,
 * and takes it down again. OpenPluginBinary checks and opens the file, lets InitPlugin fill the
 * record, tests name and version, and then has ResolveExports look up the symbols that the
 * reported capabilities call for, driven by constant tables. Until the last step a vcOpenAttempt
 * owns everything, so each early return undoes what was done so far. UnloadPlugin and
 * UnloadAllPlugins follow the same order in reverse: out of the adapter lists, ClosePlugin,
 * dlclose, then the memory.
 */
#include "plugins/plugin_loader.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/errors/error_state.h"
#include "core/host/host_path.h"
#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/streams/adapter_call.h"
#include "core/streams/adapters.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "plugins/base_table.h"
#include "plugins/installed_adapters.h"
#include "plugins/plugin_file_check.h"
#include "surface/display.h"
#include "surface/display_adapter.h"

namespace {

// One symbol to look up and the place its address goes. The row "FOpen", for instance, stores the
// address of the plugin's FOpen at the offset of the FOpen field.
struct vcPluginExport {
    const char* name;
    size_t offset;  // of the word in vcPluginInfo
    uint32_t ext;   // resolved only when this bit of the extension word is set; 0 always
};

// Both macros need a field that offsetof accepts, which includes an array element with a constant
// index. A row made with VC_ENTRY is mandatory: the open fails if the symbol is missing.
#define VC_ENTRY(name, field) {name, offsetof(vcPluginInfo, field), 0}
#define VC_ENTRY_EXT(name, field, ext) {name, offsetof(vcPluginInfo, field), ext}

constexpr vcPluginExport kExtensionExports[] = {VC_ENTRY("GetExtensions", getExtensions)};
constexpr vcPluginExport kVectorExports[] = {
    VC_ENTRY("GetPathExtents", vectorEntries[0]), VC_ENTRY("DrawPath", vectorEntries[1]),
    VC_ENTRY("TranslatePath", vectorEntries[2]),  VC_ENTRY("GetCurrentPoint", vectorEntries[3]),
    VC_ENTRY("CreateVectorFont", vectorEntries[4]), VC_ENTRY("FreeVectorFont", vectorEntries[5]),
    VC_ENTRY("OpenFont", vectorEntries[6]),       VC_ENTRY("CloseFont", vectorEntries[7]),
};
// The index in a row, not the row's position, fixes the slot. Callers use the same numbers, so a
// changed index sends them to a different function.
constexpr vcPluginExport kVideoExports[] = {
    VC_ENTRY("OpenVideo", videoEntries[0]),         VC_ENTRY("CloseVideo", videoEntries[1]),
    VC_ENTRY("NextPacket", videoEntries[2]),        VC_ENTRY("FreePacket", videoEntries[3]),
    VC_ENTRY("DecodeVideoFrame", videoEntries[4]),  VC_ENTRY("DecodeAudioFrame", videoEntries[5]),
    VC_ENTRY("SeekVideo", videoEntries[6]),         VC_ENTRY("FlushAudio", videoEntries[7]),
    VC_ENTRY("FlushVideo", videoEntries[8]),        VC_ENTRY("GetVideoFrames", videoEntries[9]),
    VC_ENTRY("GetVideoFormat", videoEntries[10]),
};
// The last four rows are needed only from plugins that announce the matching extension. Otherwise
// their slots are not filled in, and plugin_libraries.cpp tests for that before it calls
// GetLibraryCount, SetCurrentLibrary or PushUpvalues.
constexpr vcPluginExport kLibraryExports[] = {
    VC_ENTRY("GetBaseTable", libraryEntries[LIBENTRY_GETBASETABLE]),
    VC_ENTRY("GetCommands", libraryEntries[LIBENTRY_GETCOMMANDS]),
    VC_ENTRY("GetConstants", libraryEntries[LIBENTRY_GETCONSTANTS]),
    VC_ENTRY("InitLibrary", libraryEntries[LIBENTRY_INITLIBRARY]),
    VC_ENTRY("FreeLibrary", libraryEntries[LIBENTRY_FREELIBRARY]),
    VC_ENTRY_EXT("GetLibraryCount", libraryEntries[LIBENTRY_GETLIBRARYCOUNT], LIBRARYEXT_MULTIPLE),
    VC_ENTRY_EXT("SetCurrentLibrary", libraryEntries[LIBENTRY_SETCURRENTLIBRARY], LIBRARYEXT_MULTIPLE),
    VC_ENTRY_EXT("GetHelpStrings", libraryEntries[LIBENTRY_GETHELPSTRINGS], LIBRARYEXT_HELPSTRINGS),
    VC_ENTRY_EXT("PushUpvalues", libraryEntries[LIBENTRY_PUSHUPVALUES], LIBRARYEXT_UPVALUES),
};
constexpr vcPluginExport kConvertExports[] = {
    VC_ENTRY("GetScript", convertEntries[0]), VC_ENTRY("FreeScript", convertEntries[1])};
constexpr vcPluginExport kImageExports[] = {
    VC_ENTRY("IsImage", imageEntries[IMAGEENTRY_ISIMAGE]),
    VC_ENTRY("LoadImage", imageEntries[IMAGEENTRY_LOADIMAGE]),
    VC_ENTRY("GetImage", imageEntries[IMAGEENTRY_GETIMAGE]),
    VC_ENTRY("FreeImage", imageEntries[IMAGEENTRY_FREEIMAGE]),
    VC_ENTRY("TransformImage", imageEntries[IMAGEENTRY_TRANSFORMIMAGE]),
};
constexpr vcPluginExport kAnimExports[] = {
    VC_ENTRY("OpenAnim", animEntries[0]),      VC_ENTRY("LoadFrame", animEntries[1]),
    VC_ENTRY("FreeFrame", animEntries[2]),     VC_ENTRY("GetFrameDelay", animEntries[3]),
    VC_ENTRY("CloseAnim", animEntries[4]),
};
constexpr vcPluginExport kSoundExports[] = {
    VC_ENTRY("OpenStream", soundEntries[0]),   VC_ENTRY("CloseStream", soundEntries[1]),
    VC_ENTRY("SeekStream", soundEntries[2]),   VC_ENTRY("StreamSamples", soundEntries[3]),
    VC_ENTRY("GetFormatName", soundEntries[4]),
};
// Slot 0 of each saver table is the register entry, which ActivatePlugin uses to list the formats.
constexpr vcPluginExport kSaveImageExports[] = {
    VC_ENTRY("RegisterImageSaver", saveImageEntries[0]), VC_ENTRY("SaveImage", saveImageEntries[1])};
constexpr vcPluginExport kSaveAnimExports[] = {
    VC_ENTRY("RegisterAnimSaver", saveAnimEntries[0]), VC_ENTRY("BeginAnimStream", saveAnimEntries[1]),
    VC_ENTRY("WriteAnimFrame", saveAnimEntries[2]),    VC_ENTRY("FinishAnimStream", saveAnimEntries[3]),
};
constexpr vcPluginExport kSaveSampleExports[] = {
    VC_ENTRY("RegisterSampleSaver", saveSampleEntries[0]), VC_ENTRY("SaveSample", saveSampleEntries[1])};
constexpr vcPluginExport kRequireExports[] = {VC_ENTRY("RequirePlugin", requirePlugin)};

// Short form for the display rows, whose slots are named by DISPLAYENTRY_ constants.
#define VC_DISPLAY(name, entry) VC_ENTRY(name, displayEntries[entry])
// Looked up in this order: the window and input entries, then the rest.
constexpr vcPluginExport kDisplayExports[] = {
    VC_DISPLAY("HandleEvents", DISPLAYENTRY_HANDLEEVENTS),
    VC_DISPLAY("WaitEvents", DISPLAYENTRY_WAITEVENTS),
    VC_DISPLAY("ForceEventLoopIteration", DISPLAYENTRY_FORCEEVENTLOOPITERATION),
    VC_DISPLAY("DetermineBorderSizes", DISPLAYENTRY_DETERMINEBORDERSIZES),
    VC_DISPLAY("OpenDisplay", DISPLAYENTRY_OPENDISPLAY),
    VC_DISPLAY("CloseDisplay", DISPLAYENTRY_CLOSEDISPLAY),
    VC_DISPLAY("ChangeBufferSize", DISPLAYENTRY_CHANGEBUFFERSIZE),
    VC_DISPLAY("ShowHideDisplay", DISPLAYENTRY_SHOWHIDEDISPLAY),
    VC_DISPLAY("SizeMoveDisplay", DISPLAYENTRY_SIZEMOVEDISPLAY),
    VC_DISPLAY("SetDisplayTitle", DISPLAYENTRY_SETDISPLAYTITLE),
    VC_DISPLAY("ActivateDisplay", DISPLAYENTRY_ACTIVATEDISPLAY),
    VC_DISPLAY("SetDisplayAttributes", DISPLAYENTRY_SETDISPLAYATTRIBUTES),
    VC_DISPLAY("CreatePointer", DISPLAYENTRY_CREATEPOINTER),
    VC_DISPLAY("FreePointer", DISPLAYENTRY_FREEPOINTER),
    VC_DISPLAY("SetPointer", DISPLAYENTRY_SETPOINTER),
    VC_DISPLAY("ShowHidePointer", DISPLAYENTRY_SHOWHIDEPOINTER),
    VC_DISPLAY("MovePointer", DISPLAYENTRY_MOVEPOINTER),
    VC_DISPLAY("GetMousePos", DISPLAYENTRY_GETMOUSEPOS),
    VC_DISPLAY("GetQualifiers", DISPLAYENTRY_GETQUALIFIERS),
    VC_DISPLAY("BltBitMap", DISPLAYENTRY_BLTBITMAP),
    VC_DISPLAY("RectFill", DISPLAYENTRY_RECTFILL),
    VC_DISPLAY("WritePixel", DISPLAYENTRY_WRITEPIXEL),
    VC_DISPLAY("Line", DISPLAYENTRY_LINE),
    VC_DISPLAY("VWait", DISPLAYENTRY_VWAIT),
    VC_DISPLAY("GetMonitorInfo", DISPLAYENTRY_GETMONITORINFO),
    VC_DISPLAY("FreeMonitorInfo", DISPLAYENTRY_FREEMONITORINFO),
    VC_DISPLAY("GrabScreenPixels", DISPLAYENTRY_GRABSCREENPIXELS),
    VC_DISPLAY("FreeGrabScreenPixels", DISPLAYENTRY_FREEGRABSCREENPIXELS),
    VC_DISPLAY("AllocVideoBitMap", DISPLAYENTRY_ALLOCVIDEOBITMAP),
    VC_DISPLAY("FreeVideoBitMap", DISPLAYENTRY_FREEVIDEOBITMAP),
    VC_DISPLAY("ReadVideoPixels", DISPLAYENTRY_READVIDEOPIXELS),
    VC_DISPLAY("FreeVideoPixels", DISPLAYENTRY_FREEVIDEOPIXELS),
    VC_DISPLAY("DoVideoBitMapMethod", DISPLAYENTRY_DOVIDEOBITMAPMETHOD),
    VC_DISPLAY("BeginDoubleBuffer", DISPLAYENTRY_BEGINDOUBLEBUFFER),
    VC_DISPLAY("EndDoubleBuffer", DISPLAYENTRY_ENDDOUBLEBUFFER),
    VC_DISPLAY("Flip", DISPLAYENTRY_FLIP),
    VC_DISPLAY("Cls", DISPLAYENTRY_CLS),
    VC_DISPLAY("AllocBitMap", DISPLAYENTRY_ALLOCBITMAP),
    VC_DISPLAY("FreeBitMap", DISPLAYENTRY_FREEBITMAP),
    VC_DISPLAY("LockBitMap", DISPLAYENTRY_LOCKBITMAP),
    VC_DISPLAY("UnLockBitMap", DISPLAYENTRY_UNLOCKBITMAP),
    VC_DISPLAY("GetBitMapAttr", DISPLAYENTRY_GETBITMAPATTR),
    VC_DISPLAY("Sleep", DISPLAYENTRY_SLEEP),
    VC_ENTRY_EXT("AdapterMainLoop", displayEntries[DISPLAYENTRY_ADAPTERMAINLOOP], DISPLAYEXT_MAINLOOP),
};
constexpr vcPluginExport kTimerExports[] = {
    VC_ENTRY("RegisterTimer", timerEntries[0]), VC_ENTRY("FreeTimer", timerEntries[1])};
constexpr vcPluginExport kRequesterExports[] = {
    VC_ENTRY("SystemRequest", requesterEntries[0]), VC_ENTRY("FileRequest", requesterEntries[1]),
    VC_ENTRY("PathRequest", requesterEntries[2]),   VC_ENTRY("StringRequest", requesterEntries[3]),
    VC_ENTRY("ListRequest", requesterEntries[4]),   VC_ENTRY("FontRequest", requesterEntries[5]),
    VC_ENTRY("ColorRequest", requesterEntries[6]),  VC_ENTRY("FreeRequest", requesterEntries[7]),
};
// File and directory entries go to named fields of the record instead of an array.
constexpr vcPluginExport kFileExports[] = {
    VC_ENTRY("FOpen", FOpen),   VC_ENTRY("FClose", FClose), VC_ENTRY("FRead", FRead),
    VC_ENTRY("FGetC", FGetC),   VC_ENTRY("FWrite", FWrite), VC_ENTRY("FPutC", FPutC),
    VC_ENTRY("FSeek", FSeek),   VC_ENTRY("FFlush", FFlush), VC_ENTRY("FEof", FEof),
    VC_ENTRY("FStat", FStat),   VC_ENTRY("Stat", Stat),
};
constexpr vcPluginExport kDirExports[] = {
    VC_ENTRY("OpenDir", OpenDir), VC_ENTRY("CloseDir", CloseDir), VC_ENTRY("NextDirEntry", NextDirEntry),
    VC_ENTRY_EXT("RewindDir", RewindDir, DIRADAPTEREXT_REWIND),
};
constexpr vcPluginExport kAudioExports[] = {
    VC_ENTRY("OpenAudio", audioEntries[0]),        VC_ENTRY("CloseAudio", audioEntries[1]),
    VC_ENTRY("AllocAudioChannel", audioEntries[2]), VC_ENTRY("FreeAudioChannel", audioEntries[3]),
    VC_ENTRY("SetChannelAttributes", audioEntries[4]),
};
constexpr vcPluginExport kNetworkExports[] = {
    VC_ENTRY("OpenConnection", networkEntries[0]),    VC_ENTRY("CloseConnection", networkEntries[1]),
    VC_ENTRY("GetConnectionInfo", networkEntries[2]), VC_ENTRY("ReceiveData", networkEntries[3]),
    VC_ENTRY("SendData", networkEntries[4]),
};

#undef VC_DISPLAY
#undef VC_ENTRY_EXT
#undef VC_ENTRY

// Ties a table to its capability. The capability must be a single bit, since ResolveExports turns
// it into an index with BitNumber.
struct vcCapabilityExports {
    uint32_t capability;
    const vcPluginExport* exports;
    size_t count;
};

// N is deduced from the array, so the count follows when rows are added or removed.
template <size_t N>
constexpr vcCapabilityExports Caps(uint32_t capability, const vcPluginExport (&exports)[N]) {
    return {capability, exports, N};
}

// Extensions first, so the extension words are known before the others.
constexpr vcCapabilityExports kExportOrder[] = {
    Caps(PLUGINCAPS_EXTENSIONS, kExtensionExports),
    Caps(PLUGINCAPS_VECTOR, kVectorExports),
    Caps(PLUGINCAPS_VIDEO, kVideoExports),
    Caps(PLUGINCAPS_LIBRARY, kLibraryExports),
    Caps(PLUGINCAPS_CONVERT, kConvertExports),
    Caps(PLUGINCAPS_IMAGE, kImageExports),
    Caps(PLUGINCAPS_ANIM, kAnimExports),
    Caps(PLUGINCAPS_SOUND, kSoundExports),
    Caps(PLUGINCAPS_SAVEIMAGE, kSaveImageExports),
    Caps(PLUGINCAPS_SAVEANIM, kSaveAnimExports),
    Caps(PLUGINCAPS_SAVESAMPLE, kSaveSampleExports),
    Caps(PLUGINCAPS_REQUIRE, kRequireExports),
    Caps(PLUGINCAPS_DISPLAYADAPTER, kDisplayExports),
    Caps(PLUGINCAPS_TIMERADAPTER, kTimerExports),
    Caps(PLUGINCAPS_REQUESTERADAPTER, kRequesterExports),
    Caps(PLUGINCAPS_FILEADAPTER, kFileExports),
    Caps(PLUGINCAPS_DIRADAPTER, kDirExports),
    Caps(PLUGINCAPS_AUDIOADAPTER, kAudioExports),
    Caps(PLUGINCAPS_NETWORKADAPTER, kNetworkExports),
};

// Module names that a file may carry only with a leading underscore; see NameMatches.
constexpr const char* kReservedNames[] = {"default", "standard", "inbuilt", "vellacort", "system", "native"};

// Gives the position of the lowest set bit, 0x8 giving 3. The argument must not be 0, for which
// __builtin_ctz is undefined.
uint32_t BitNumber(uint32_t bit) { return static_cast<uint32_t>(__builtin_ctz(bit)); }

// What a failing open has to undo. Once InitPlugin ran, the plugin may
// stand in adapter lists and be installed as an adapter: the record is
// freed, so it leaves all of them, and earlier adapters come back.
struct vcOpenAttempt {
    vcPluginHandle* handle = nullptr;
    vcPluginInfo* info = nullptr;
    void* library = nullptr;
    // Set just before InitPlugin is called, so a plugin that registers adapters and then refuses
    // is cleaned up as well.
    bool initCalled = false;
    // Set once InitPlugin has succeeded; ClosePlugin is called only for such a plugin.
    bool accepted = false;
    // The adapters installed before InitPlugin ran, to be put back on failure.
    vcInstalledAdapters before;

    // The order matters: the adapter lists let go of the record first, ClosePlugin runs while its
    // code is still mapped, and the record passed to it is freed only after dlclose.
    ~vcOpenAttempt() {
        if (initCalled) {
            UnregisterAdapterEverywhere(info);
            UninstallAdapters(info, &before);
        }
        if (accepted && info->closePlugin) CallAdapter(info, reinterpret_cast<vcClosePluginFn>(info->closePlugin));
        if (library) dlclose(library);
        FreeHostMem(info);
        FreeHostMem(handle);
    }
    // Hands the ownership on: with nulls and cleared flags the destructor has nothing left to
    // undo.
    void Release() { handle = nullptr, info = nullptr, library = nullptr, initCalled = false, accepted = false; }
};

// Sets the message and returns the code in one expression. In a return statement this happens
// before the destructor of vcOpenAttempt closes the library.
vcErrorCode FailWith(vcErrorCode code, const char* text) {
    SetErrorString(text);
    return code;
}

// Compares the file name, less its last four characters, with the module name, ignoring case.
// "paint.ext" and "_paint.ext" both match "paint". For a reserved name such as "system",
// "_system.ext" matches but "system.ext" does not.
bool NameMatches(const char* absolutePath, const char* moduleName) {
    if (!moduleName) return false;
    char filePart[PLUGIN_NAME_SIZE];
    const char* file = FileNameOf(absolutePath);
    size_t length = std::strlen(file);
    // The first test keeps length - 4 from wrapping below zero; the second leaves room for the
    // terminator.
    if (length < 4 || length - 4 >= sizeof filePart) return false;
    std::memcpy(filePart, file, length - 4);
    filePart[length - 4] = '\0';
    // Must come before the reserved names are tested, because the underscore form is accepted for
    // those too.
    if (filePart[0] == '_' && CompareNoCase(filePart + 1, moduleName) == 0) return true;
    if (CompareNoCase(filePart, moduleName) != 0) return false;
    for (const char* reserved : kReservedNames)
        if (CompareNoCase(moduleName, reserved) == 0) return false;
    return true;
}

// Asks the plugin for one extension word per capability it has, stored under the capability's bit
// number. Needs getExtensions to be resolved already.
void ReadExtensionWords(vcPluginInfo* info) {
    auto getExtensions = reinterpret_cast<vcGetExtensionsFn>(info->getExtensions);
    for (uint32_t n = 0; n < 32; ++n) {
        uint32_t bit = 1u << n;
        // The extensions capability has no word of its own to ask for.
        if (n == BitNumber(PLUGINCAPS_EXTENSIONS) || !(info->capabilities & bit)) continue;
        info->extensions[n] = CallAdapter(info, getExtensions, bit, intptr_t{0});
    }
}

// Fills the entry points of each capability the plugin reports, in the order of kExportOrder. The
// first missing symbol or failed registration ends it; what was registered by then is taken back
// by the vcOpenAttempt of the caller.
vcErrorCode ResolveExports(void* library, vcPluginInfo* info) {
    for (const vcCapabilityExports& caps : kExportOrder) {
        if (!(info->capabilities & caps.capability)) continue;
        // Read anew for each capability, so the words fetched in the extensions step, which comes
        // first, are seen by the steps after it.
        uint32_t extension = info->extensions[BitNumber(caps.capability)];
        for (size_t i = 0; i < caps.count; ++i) {
            const vcPluginExport& e = caps.exports[i];
            // An optional symbol that the plugin did not announce is not looked up, so its absence
            // is no error.
            if (e.ext && !(extension & e.ext)) continue;
            void* symbol = dlsym(library, e.name);
            // The message is the name of the missing symbol.
            if (!symbol) return FailWith(ERR_PLUGINSYMBOL, e.name);
            *reinterpret_cast<void**>(reinterpret_cast<char*>(info) + e.offset) = symbol;
        }
        if (caps.capability == PLUGINCAPS_EXTENSIONS) ReadExtensionWords(info);
        // Image, animation, sound and video loaders join the adapter lists here, after their
        // entries are filled, unless the plugin sets the LISTEDONLY extension.
        bool loader = caps.capability == PLUGINCAPS_IMAGE || caps.capability == PLUGINCAPS_ANIM ||
                      caps.capability == PLUGINCAPS_SOUND || caps.capability == PLUGINCAPS_VIDEO;
        if (loader && !(extension & LOADEREXT_LISTEDONLY))
            if (vcErrorCode err = RegisterAdapter(info, caps.capability)) return err;
    }
    return 0;
}

// Frees what hangs from the record but is allocated on its own: the file types from
// AddPluginFileType and the lists from RegisterSaverFormats. The fields are cleared because the
// record is still passed to ClosePlugin afterwards.
void FreeOwnedRecords(vcPluginInfo* info) {
    auto* type = static_cast<vcPluginFileType*>(info->fileTypes);
    FreeHostList(type);
    info->fileTypes = nullptr;
    for (void** formats : {&info->saveImageFormats, &info->saveAnimFormats, &info->saveSampleFormats}) {
        FreeHostMem(*formats);
        *formats = nullptr;
    }
}

}  // namespace

// Both output arguments are written only on success. On failure the error code is returned and
// nothing of the plugin stays loaded by this call.
vcErrorCode OpenPluginBinary(const char* path, uint32_t* capabilities, vcPluginHandle** handle) {
    vcOpenAttempt attempt;
    attempt.handle = static_cast<vcPluginHandle*>(AllocHostMem(sizeof(vcPluginHandle), 1));
    if (!attempt.handle) return ERR_MEM;
    const char* displayName = GetFileDisplayName(path);
    char shown[PLUGIN_NAME_SIZE];
    // A copy of its own, so the calls below cannot change the text used in later messages.
    CopyStringBounded(shown, sizeof shown, displayName);

    // A cut path would load another file.
    char absolute[PLUGIN_PATH_SIZE];
    char system[PLUGIN_PATH_SIZE];
    // The plugin is given the absolute path, while the file check and dlopen work on the host form
    // of it.
    if (!GetFullPath(path, absolute, sizeof absolute) || !ConvertPathToHost(absolute, system, sizeof system, 1))
        return FailWith(ERR_DLOPEN, shown);
    if (vcErrorCode err = CheckPluginFile(system, absolute)) return err;
    // RTLD_LOCAL keeps the symbols out of the lookup for other libraries, which matters because
    // plugins export the same names, InitPlugin among them. RTLD_LAZY puts off binding functions
    // until they are first called.
    attempt.library = dlopen(system, RTLD_LAZY | RTLD_LOCAL);
    if (!attempt.library) {
        const char* text = dlerror();
        return FailWith(ERR_DLOPEN, text ? text : shown);
    }
    attempt.info = static_cast<vcPluginInfo*>(AllocHostMem(sizeof(vcPluginInfo), 1));
    if (!attempt.info) return ERR_MEM;
    vcPluginInfo* info = attempt.info;
    // These two are looked up by hand because the capabilities that select the other symbols are
    // known only after InitPlugin.
    info->initPlugin = dlsym(attempt.library, "InitPlugin");
    info->closePlugin = dlsym(attempt.library, "ClosePlugin");
    if (!info->initPlugin || !info->closePlugin) return FailWith(ERR_LOADPLUGIN, shown);
    // The host's own version goes in first. InitPlugin may replace it with the version the plugin
    // needs, which is compared below; a plugin that leaves it alone passes.
    info->hostVersion = VC_HOST_VERSION;
    info->hostRevision = VC_HOST_REVISION;
    // Has to be noted before InitPlugin, which may already install adapters.
    attempt.before = NoteInstalledAdapters();
    attempt.initCalled = true;
    if (!reinterpret_cast<vcInitPluginFn>(info->initPlugin)(info, GetAPIBase(), absolute))
        return FailWith(ERR_LOADPLUGIN, shown);
    attempt.accepted = true;
    // Only possible after InitPlugin, which supplies the module name. From here on a failure also
    // calls ClosePlugin.
    if (!NameMatches(absolute, info->moduleName)) return FailWith(ERR_LOADPLUGIN, shown);
    attempt.handle->capabilities = info->capabilities;
    // With a host at 5.1, a plugin asking for 5.2 or 6.0 is refused, and one asking for 5.1 or 4.9
    // goes on. The message is the version asked for.
    if (info->hostVersion > VC_HOST_VERSION ||
        (info->hostVersion == VC_HOST_VERSION && info->hostRevision > VC_HOST_REVISION)) {
        char version[32];
        std::snprintf(version, sizeof version, "%d.%d", info->hostVersion, info->hostRevision);
        return FailWith(ERR_NEWVCPLUGIN, version);
    }
    vcErrorCode err = ResolveExports(attempt.library, info);
    // Reached with no error when none of the capability bits is known; the message then shows the
    // bits in hexadecimal.
    if (!err && !(info->capabilities & PLUGINCAPS_KNOWN)) {
        char bits[16];
        std::snprintf(bits, sizeof bits, "%x", info->capabilities);
        err = FailWith(ERR_PLUGINTYPE, bits);
    }
    if (err) return err;
    attempt.handle->info = info;
    attempt.handle->library = attempt.library;
    *capabilities = info->capabilities;
    *handle = attempt.handle;
    // From here the caller owns the handle, and through it the record and the library.
    attempt.Release();
    return 0;
}

// Accepts null. It does not touch the plugin list or the separately allocated records, which
// UnloadAllPlugins deals with itself.
void UnloadPlugin(vcPluginHandle* handle) {
    if (!handle) return;
    vcPluginInfo* info = handle->info;
    if (info) {
        UnregisterAdapterEverywhere(info);
        // No earlier set of adapters is passed here, unlike in a failed open.
        UninstallAdapters(info, nullptr);
    }
    // Must come before dlclose, which may unmap the function, and before the record is freed,
    // since it is the argument.
    if (info && info->closePlugin) CallAdapter(info, reinterpret_cast<vcClosePluginFn>(info->closePlugin));
    if (handle->library) {
        dlclose(handle->library);
        FreeHostMem(info);
    }
    FreeHostMem(handle);
}

// Takes down the whole list. Script libraries have to be freed beforehand, as FreePluginLibraries
// finds its plugins through this list.
void UnloadAllPlugins() {
    vcPluginNode* node = GetPluginListState()->pluginList;
    // The list is emptied first, so code that runs during ClosePlugin finds no node that is about
    // to be freed.
    GetPluginListState()->pluginList = nullptr;
    while (node) {
        vcPluginNode* next = node->next;
        // A deferred node has no handle, and only the node itself is freed.
        if (node->handle) {
            if (node->handle->info) FreeOwnedRecords(node->handle->info);
            UnloadPlugin(node->handle);
        }
        FreeHostMem(node);
        node = next;
    }
    // The display adapter may have been one of the records just freed, so the pointer must not
    // outlive them.
    GetDisplayListState()->displayAdapter = nullptr;
}
