// The Vellacort plugin kit: every layout a ".vcp" plugin and the player
// share. Plugins are shared objects built apart from the player, so the
// records, the capability bits, the order of the entry-point words and the
// slot order of the base table are fixed; pointers are pointer-sized on this
// host and every other word stays 32-bit.
//
// A plugin exports InitPlugin and ClosePlugin (and, per capability bit, the
// entry points named in the loader's tables) with C linkage; VC_EXPORT marks
// them. InitPlugin fills the info record, keeps the base table and returns
// nonzero to accept. The player then resolves the other exports by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct vcState;

// Tag lists: {tag, value} pairs ending with tag 0.
struct vcTagItem {
    uint32_t tag;
    uintptr_t value;
};

#define VC_EXPORT extern "C" __attribute__((visibility("default")))

// The version of the player that hands out this kit's layouts; the host
// writes it into words 3 and 4 before InitPlugin.
constexpr int32_t VC_HOST_VERSION = 8;
constexpr int32_t VC_HOST_REVISION = 0;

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

// Extension bits the host reads (the extension word of a capability is
// GetExtensions(capability bit, 0)).
enum : uint32_t {
    LIBRARYEXT_MULTIPLE = 0x1,     // GetLibraryCount and SetCurrentLibrary
    LIBRARYEXT_ONREQUIRE = 0x2,    // the library is registered when an applet requires the plugin
    LIBRARYEXT_HELPSTRINGS = 0x4,  // GetHelpStrings
    LIBRARYEXT_UPVALUES = 0x8,     // PushUpvalues
    LOADEREXT_LISTEDONLY = 0x1,    // image, anim, sound, video: serves only where a loader list names it
    DISPLAYEXT_MAINLOOP = 0x1,     // AdapterMainLoop
    DIRADAPTEREXT_REWIND = 0x1,    // RewindDir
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

// Network adapter entry points (PLUGINCAPS_NETWORKADAPTER), in the order of
// networkEntries. Results are 0 or the player's error codes: a receive with
// nothing there yet answers 1422 (ERR_RECVTIMEOUT), a closed peer 1423
// (ERR_RECVCLOSED), a send that cannot go on yet 1623 (ERR_SENDTIMEOUT); the
// player retries those within its own time-out.
enum : int {
    NETENTRY_OPENCONNECTION = 0,
    NETENTRY_CLOSECONNECTION,
    NETENTRY_GETCONNECTIONINFO,
    NETENTRY_RECEIVEDATA,
    NETENTRY_SENDDATA,
};
// Tags of OpenConnection: the SSL flag and the time-out in milliseconds.
enum : uint32_t { NETTAG_SSL = 1, NETTAG_TIMEOUT = 2 };
// What GetConnectionInfo answers, as text into the buffer (ports in decimal).
enum : int32_t {
    NETINFO_LOCALADDRESS = 1,
    NETINFO_LOCALPORT = 2,
    NETINFO_PEERADDRESS = 3,
    NETINFO_PEERPORT = 4,
};
// A null handle declines the connection (the next adapter is asked).
using vcOpenConnectionFn = void* (*)(const char* host, int32_t port, vcTagItem* tags);
using vcCloseConnectionFn = void (*)(void* handle);
using vcGetConnectionInfoFn = int32_t (*)(void* handle, int32_t request, char* buffer, int32_t size);
using vcAdapterReceiveDataFn = int32_t (*)(void* handle, void* buffer, int32_t size, int32_t* received);
using vcAdapterSendDataFn = int32_t (*)(void* handle, const void* data, int32_t length, int32_t* sent);

// Sound loaders (PLUGINCAPS_SOUND) and sample savers (PLUGINCAPS_SAVESAMPLE).
enum : int {
    SOUNDENTRY_OPENSTREAM = 0,
    SOUNDENTRY_CLOSESTREAM,
    SOUNDENTRY_SEEKSTREAM,
    SOUNDENTRY_STREAMSAMPLES,
    SOUNDENTRY_GETFORMATNAME,
};
enum : int { SAMPLESAVERENTRY_SAVESAMPLE = 1 };
// PCM flags of streams and descriptors.
enum : uint32_t {
    SOUNDFLAG_BIGENDIAN = 0x1,  // 16-bit data stored big-endian
    SOUNDFLAG_SIGNED = 0x2,
    SOUNDFLAG_SEEKABLE = 0x4,   // OpenStream's info only
};
// What OpenStream fills; the host zeroes it and presets the inputs.
struct vcStreamInfo {
    uint32_t frames;        // out
    uint32_t channels;      // out
    uint32_t bits;          // out
    uint32_t rate;          // out
    uint32_t flags;         // out: SOUNDFLAG_*
    uint32_t subsongIndex;  // in, from 0
    uint32_t subsongs;      // in/out, preset 1
    const char* adapter;    // in: the file adapters to use
};
// One StreamSamples call.
struct vcStreamRequest {
    void* buffer;              // in
    uint32_t framesWanted;     // in
    uint32_t framesDelivered;  // out
    uint32_t endFlag;          // out
};
// A null handle declines the file.
using vcOpenStreamFn = void* (*)(const char* name, vcStreamInfo* info);
using vcCloseStreamFn = void (*)(void* handle);
using vcSeekStreamFn = int32_t (*)(void* handle, uint32_t frame);
using vcStreamSamplesFn = int32_t (*)(void* handle, vcStreamRequest* request);
using vcGetFormatNameFn = const char* (*)(void* handle);
struct vcSampleDescriptor;
// 0 for a failure.
using vcSaveSampleFn = int32_t (*)(const char* name, vcSampleDescriptor* sample);

// Anim loaders (PLUGINCAPS_ANIM): entry points in export order.
enum : int {
    ANIMENTRY_OPENANIM = 0,
    ANIMENTRY_LOADFRAME,
    ANIMENTRY_FREEFRAME,
    ANIMENTRY_GETFRAMEDELAY,
    ANIMENTRY_CLOSEANIM,
};
enum : uint32_t { ANIMOPEN_LOADTRANSPARENCY = 0x1 };
// What OpenAnim fills; the host zeroes it and presets the inputs.
struct vcAnimOpenInfo {
    uint32_t width;        // out
    uint32_t height;       // out
    uint32_t reserved2;
    uint32_t frames;       // out
    uint32_t alpha;        // out: 1 when the frames carry an alpha channel
    uint32_t reserved5;
    const char* adapter;   // in: the file adapters to use
    uint32_t flags;        // in: ANIMOPEN_*
};
// One LoadFrame call.
struct vcAnimFrameRequest {
    uint32_t reserved[4];
    uint32_t loadAlpha;     // in: the caller wants the alpha channel
    uint32_t transparency;  // out: nonzero when the frame carries transparency
    uint32_t reserved6, reserved7;
};
// A null handle declines the file. LoadFrame gives width x height
// 0xAARRGGBB words that stay the plugin's until FreeFrame; null when the
// frame cannot be made.
using vcOpenAnimFn = void* (*)(const char* name, vcAnimOpenInfo* info);
using vcLoadFrameFn = uint32_t* (*)(void* handle, int32_t frame, vcAnimFrameRequest* request);
using vcFreeFrameFn = void (*)(uint32_t* frame);
using vcGetFrameDelayFn = int32_t (*)(void* handle, int32_t frame, void* decoder);
using vcCloseAnimFn = void (*)(void* handle);

// Positions inside the entry-point arrays of vcPluginInfo, in export order.
enum : int {
    IMAGEENTRY_ISIMAGE = 0,
    IMAGEENTRY_LOADIMAGE,
    IMAGEENTRY_GETIMAGE,
    IMAGEENTRY_FREEIMAGE,
    IMAGEENTRY_TRANSFORMIMAGE,
};
enum : int {
    LIBENTRY_GETBASETABLE = 0,
    LIBENTRY_GETCOMMANDS,
    LIBENTRY_GETCONSTANTS,
    LIBENTRY_INITLIBRARY,
    LIBENTRY_FREELIBRARY,
    LIBENTRY_GETLIBRARYCOUNT,    // extension bit 1
    LIBENTRY_SETCURRENTLIBRARY,  // extension bit 1
    LIBENTRY_GETHELPSTRINGS,     // extension bit 4
    LIBENTRY_PUSHUPVALUES,       // extension bit 8
};
enum : int { SAVERENTRY_REGISTER = 0 };  // first word of each saver's entries

// The record a plugin fills in InitPlugin and the host completes.
struct vcPluginInfo {
    uint32_t capabilities;        // word 0: PLUGINCAPS_*
    int32_t version;
    int32_t revision;
    int32_t hostVersion;          // the host writes 8 and 0; the plugin may ask for more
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
    void* fileTypes;              // word 15: vcPluginFileType list (host)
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
    void* libraryEntries[9];      // LIBENTRY_*
    void* convertEntries[2];
    void* saveImageEntries[2];
    void* saveImageFormats;       // word 119: vcSaverFormat array (host)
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

// ---- Rows and records of the plugin interface ------------------------------

// A command handler: the number of results pushed (0..999) or an error code.
using vcPluginCommandFn = int (*)(vcState* L);
// Command table row; a table ends with a row whose name is null.
struct vcPluginCommand {
    const char* name;
    vcPluginCommandFn function;
};
// Constant table row: a string constant when stringValue is set, else a
// number; a table ends with a row whose name is null.
struct vcPluginConstant {
    const char* name;
    const char* stringValue;
    double number;
};

// One saver format, filled by RegisterImageSaver, RegisterAnimSaver or
// RegisterSampleSaver, one format per call. The pass of calls ends after a
// call whose flags hold none of the capability's more-flag bits.
struct vcSaverFormat {
    uint32_t flags;
    uint32_t formatId;
    const char* name;
};
enum : uint32_t {
    SAVERMORE_IMAGE = 8,
    SAVERMORE_ANIM = 16,
    SAVERMORE_SAMPLE = 1,
};

// A file type a plugin describes (vcSysBase slot 19), kept in the list at
// word 15 of its info record.
struct vcPluginFileType {
    vcPluginFileType* next;
    uint32_t type;
    const char* name;
    const char* mimeType;    // or null
    const char* extensions;
    uint32_t formatId;       // stored only with flag bit 0x1
    uint32_t flags;
};

// Options handed to RequirePlugin (tag REQUIRETAG_OPTIONS).
struct vcPluginOption {
    vcPluginOption* next;
    char* name;
    char* stringValue;  // null for a number
    double number;
};
enum : uint32_t {
    REQUIRETAG_FLAGS = 1,    // address of the caller's require-flags word
    REQUIRETAG_OPTIONS = 2,  // vcPluginOption list
};
// Require flags a plugin may set: declared displays hidden, "systemscale",
// smooth scaling.
enum : uint32_t {
    REQUIREFLAG_HIDEDISPLAYS = 0x1,
    REQUIREFLAG_SYSTEMSCALE = 0x2,
    REQUIREFLAG_SMOOTHSCALE = 0x4,
};

// VM-call hooks (vcSysBase slots 21-26): a hook function that takes over the
// call of the command functions in its list, and an error hook that sees the
// errors raised while it runs (they still unwind to the hook's call).
struct vcVMCallHook;
using vcVMHookFn = int32_t (*)(vcVMCallHook* hook, vcState* L, vcPluginCommandFn function, void* userData);
using vcVMErrorHookFn = int32_t (*)(vcVMCallHook* hook, vcState* L, int32_t code, void* userData);
struct vcHookedFunction {
    vcHookedFunction* next;
    vcPluginCommandFn function;
};
struct vcVMCallHook {
    vcVMCallHook* next;
    vcVMHookFn hook;
    vcVMErrorHookFn errorHook;
    vcHookedFunction* functions;
    uint32_t disabled;
    void* userData;
};

// Element of the array of loaded plugins (vcPluginBase slot 0).
struct vcPluginArrayElement {
    vcPluginArrayElement* next;
    vcPluginInfo* info;
};

// Image parameter record of IsImage, LoadImage and GetImage; zero-filled by
// the host, which writes the words marked host.
struct vcImageParams {
    int32_t width;
    int32_t height;
    int32_t rowLength;     // in pixels
    int32_t hasAlpha;
    int32_t buildAlpha;    // build the alpha channel as if asked for
    int32_t scalable;      // 1: renders at any size
    int32_t flags;         // IMAGEPARAM_*
    int32_t wantedWidth;   // host
    int32_t wantedHeight;  // host
    int32_t ownWidth;      // with IMAGEPARAM_OWNSIZE
    int32_t ownHeight;
    int32_t smooth;        // host
    int32_t loadFlags;     // host
};
enum : int32_t {
    IMAGEPARAM_OWNSIZE = 0x1,     // plugin: own size in ownWidth/ownHeight
    IMAGEPARAM_WANTALPHA = 0x2,   // host: an alpha channel is wanted
};

// ---- Entry points ------------------------------------------------------------

struct vcAPIBase;
using vcInitPluginFn = int32_t (*)(vcPluginInfo* info, const vcAPIBase* base, const char* path);
using vcClosePluginFn = void (*)();
using vcGetExtensionsFn = uint32_t (*)(uint32_t capability, intptr_t reserved);
using vcRequirePluginFn = int32_t (*)(vcState* L, int32_t version, int32_t revision, intptr_t reserved,
                                      vcTagItem* tags);
using vcGetLibraryCountFn = int32_t (*)();
using vcSetCurrentLibraryFn = void (*)(int32_t index);
using vcGetBaseTableFn = const char* (*)();
using vcGetCommandsFn = const vcPluginCommand* (*)();
using vcGetConstantsFn = const vcPluginConstant* (*)();
using vcGetHelpStringsFn = const char* const* (*)();
using vcPushUpvaluesFn = int32_t (*)(vcState* L);
using vcInitLibraryFn = int32_t (*)(vcState* L);
using vcFreeLibraryFn = void (*)(vcState* L);
using vcRegisterSaverFn = int32_t (*)(vcSaverFormat* format);
// What an image saver's SaveImage receives: true-colour ARGB words, or 8-bit
// palette indices with their palette (entries 0x00RRGGBB).
struct vcImageSaveRequest {
    void* pixels;
    uint32_t* palette;          // null for true colour
    int32_t width;
    int32_t height;
    int32_t bytesPerRow;        // width * 4, or width for indices
    int32_t paletteMode;        // 1: pixels are palette indices
    int32_t quality;
    int32_t colorCount;         // palette entries, 0 for true colour
    int32_t transparentIndex;   // valid with SAVEREQUEST_TRANSPARENT, else -1
    uint32_t flags;             // SAVEREQUEST_*
    uint32_t format;            // the image format code asked for
};
enum : uint32_t { SAVEREQUEST_ALPHA = 0x1, SAVEREQUEST_TRANSPARENT = 0x2 };
// What an anim saver's WriteAnimFrame receives for one frame: palette
// indices with their palette, or true-colour ARGB words.
struct vcAnimSaverFrame {
    void* pixels;           // width x height index bytes, or ARGB words
    uint32_t* palette;      // 256 words 0x00RRGGBB; null for true colour
    int32_t bytesPerRow;    // width, or width * 4
    int32_t colors;         // palette entries used; 0 for true colour
    int32_t transparentPen;  // valid with ANIMSAVERFRAME_TRANSPARENT
    int32_t delay;          // milliseconds
    uint32_t flags;         // ANIMSAVERFRAME_*
    uint32_t format;        // the anim format number
};
enum : uint32_t { ANIMSAVERFRAME_ALPHA = 0x1, ANIMSAVERFRAME_TRANSPARENT = 0x2 };
// BeginAnimStream's mode bits.
enum : uint32_t { ANIMSAVERMODE_PALETTE = 0x1, ANIMSAVERMODE_ALPHA = 0x4 };
// Flags of a saver format entry.
enum : uint32_t { SAVERFORMAT_TRUECOLOR = 0x1, SAVERFORMAT_ALPHA = 0x4 };
// Nonzero when the file was written.
using vcSaveImageFn = int32_t (*)(const char* path, vcImageSaveRequest* request);
using vcIsImageFn = int32_t (*)(const char* name, vcImageParams* params);
using vcLoadImageFn = void* (*)(const char* name, vcImageParams* params);
using vcGetImageFn = uint32_t* (*)(void* image, vcImageParams* params);
using vcFreeImageFn = void (*)(void* image);
// transform: the 2x2 matrix, then x and y.
using vcTransformImageFn = int32_t (*)(void* image, const double* transform, int32_t width, int32_t height);

// ---- The base table ----------------------------------------------------------

// Sub-tables are arrays of pointer-sized slots in their fixed order; a
// plugin casts a slot to the slot's function type (vcSlot). No slot is null.
struct vcAPIBase {
    uint32_t version;   // 8
    uint32_t revision;  // 0
    void* const* crtBase;
    void* const* sysBase;
    void* const* dosBase;
    void* const* gfxBase;
    void* const* audioBase;
    void* const* requesterBase;
    void* const* fontBase;
    void* const* freeTypeBase;
    void* const* vmBase;
    const uintptr_t* fontDataBase;  // data words: three font pointers, then their sizes
    void* const* zBase;
    void* const* jpegBase;
    void* const* pluginBase;
    void* const* utilityBase;
    void* const* unicodeBase;
    void* const* localeBase;
};

// Slots per sub-table.
enum : int {
    VC_CRTBASE_SLOTS = 58,
    VC_SYSBASE_SLOTS = 55,
    VC_DOSBASE_SLOTS = 36,
    VC_GFXBASE_SLOTS = 36,
    VC_AUDIOBASE_SLOTS = 3,
    VC_REQUESTERBASE_SLOTS = 4,
    VC_FONTBASE_SLOTS = 1,
    VC_FREETYPEBASE_SLOTS = 38,
    VC_VMBASE_SLOTS = 78,
    VC_FONTDATABASE_WORDS = 6,
    VC_ZBASE_SLOTS = 13,
    VC_JPEGBASE_SLOTS = 25,
    VC_PLUGINBASE_SLOTS = 5,
    VC_UTILITYBASE_SLOTS = 4,
    VC_UNICODEBASE_SLOTS = 21,
    VC_LOCALEBASE_SLOTS = 3,
};

// vcSysBase slots of the plugin system.
enum : int {
    SYSSLOT_GETCURRENTDATETEXT = 10,
    SYSSLOT_ADDPLUGINFILETYPE = 19,
    SYSSLOT_CREATEVMCALLHOOK = 21,
    SYSSLOT_FREEVMCALLHOOK = 22,
    SYSSLOT_ADDHOOKEDFUNCTION = 23,
    SYSSLOT_SETVMERRORHOOK = 24,
    SYSSLOT_GETVMERRORHOOK = 25,
    SYSSLOT_SETVMHOOKDISABLED = 26,
    SYSSLOT_GETSYSTEMDIRECTORY = 53,
};
// The current local date string 'dd-Mon-yyyy hh:mm:ss' into 256 bytes.
using vcGetCurrentDateTextFn = void (*)(char* buffer);
using vcAddPluginFileTypeFn = int32_t (*)(vcPluginInfo* info, uint32_t type, const char* name, const char* mimeType,
                                          const char* extensions, uint32_t formatId, uint32_t flags);
using vcCreateVMCallHookFn = vcVMCallHook* (*)(intptr_t unused1, intptr_t unused2, vcVMHookFn hook,
                                               vcVMErrorHookFn errorHook, void* userData);
using vcFreeVMCallHookFn = void (*)(vcVMCallHook* hook);
using vcAddHookedFunctionFn = int32_t (*)(vcVMCallHook* hook, vcPluginCommandFn function);
using vcSetVMErrorHookFn = void (*)(vcVMCallHook* hook, vcVMErrorHookFn errorHook);
using vcGetVMErrorHookFn = vcVMErrorHookFn (*)(vcVMCallHook* hook);
using vcSetVMHookDisabledFn = void (*)(vcVMCallHook* hook, uint32_t disabled);
// A system directory by id into the buffer: 1 when filled, else 0 (6 home,
// 7 user name, 12 preferences, 13 temporary files, 0 the program).
using vcGetSystemDirectoryFn = int32_t (*)(int32_t id, char* buffer, int32_t size);

// vcGfxBase slots of pictures through the built-in codecs; the loaded
// image stays the host's, read by slot 2 and freed by slot 3.
enum : int {
    GFXSLOT_LOADBUILTINIMAGE = 0,
    GFXSLOT_LOADIMAGEPIXELS = 1,
    GFXSLOT_GETLOADEDIMAGEPIXELS = 2,
    GFXSLOT_FREELOADEDIMAGE = 3,
};
struct vcLoadedImage;
// 1 with the image and its size, else 0.
using vcGfxLoadBuiltinImageFn = int32_t (*)(const char* fileName, vcLoadedImage** outImage, int32_t* outWidth,
                                            int32_t* outHeight);
// Tags: 1 keeps 0xAARRGGBB words (else 0xRRGGBBAA, alpha 0xFF for pictures
// without alpha), 2 a pointer to a scale factor above 0 (sides at least 1),
// 3 smooth scaling. Null on failure.
using vcGfxLoadImagePixelsFn = vcLoadedImage* (*)(const char* fileName, const vcTagItem* tags, int32_t* outWidth,
                                                  int32_t* outHeight, int32_t* outHasAlpha);
using vcGfxGetLoadedImagePixelsFn = uint32_t* (*)(vcLoadedImage* image);
using vcGfxFreeLoadedImageFn = void (*)(vcLoadedImage* image);

// vcDOSBase slots.
enum : int { DOSSLOT_GETCURRENTDIRPATH = 18 };
// The absolute current directory into the buffer: 1, or 0 with an empty
// string when it cannot be found.
using vcGetCurrentDirPathFn = int (*)(char* buffer, size_t size);

// vcGfxBase slots.
enum : int { GFXSLOT_SETBRUSHFROMPIXELS = 12, GFXSLOT_GETBRUSHHARDWAREHANDLE = 30 };

// vcGfxBase slots of icon images. Every list and node they hand out is the
// plugin's until it gives it back: slot 14's to slot 15, slots 32 and 33's
// to slot 34.
enum : int {
    GFXSLOT_GETAPPICONIMAGES = 14,
    GFXSLOT_FREEIMAGENODELIST = 15,
    GFXSLOT_GETICONIMAGES = 32,
    GFXSLOT_GETICONIMAGESSCALED = 33,
    GFXSLOT_FREEICONIMAGES = 34,
};
// One image of a list: width x height 0xAARRGGBB words, owned by the node.
struct vcImageNode {
    vcImageNode* next;
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    uint32_t flags;  // IMAGENODE_*
};
enum : uint32_t {
    IMAGENODE_STANDARD = 0x1,  // the icon's standard size
    IMAGENODE_SELECTED = 0x2,  // the selected variant of an image
    IMAGENODE_NOALPHA = 0x4,
};
// Flags of GetIconImagesScaled.
enum : uint32_t {
    ICONSCALE_SELECTED = 0x1,  // the selected image (none when the entry has none)
    ICONSCALE_OWNSIZE = 0x2,   // an entry of another size is copied at its own size
    ICONSCALE_EXACT = 0x4,     // an entry of another size gives none
    ICONSCALE_SMOOTH = 0x8,
};
struct vcPluginObjectId;
// The window icon images: the built-in ones, then the applet's icon images
// of other sizes or states. Null on failure.
using vcGetAppIconImagesFn = vcImageNode* (*)();
using vcFreeImageNodeListFn = void (*)(vcImageNode* list);
// Copies of every image of an icon (vector entries rendered at their size).
// Null when the icon is missing or on any failure.
using vcGetIconImagesFn = vcImageNode* (*)(const vcPluginObjectId* id);
// One image (a node without a next) for the icon's standard size times the
// scale factor; a null scale takes the display scale. Null for none.
using vcGetIconImagesScaledFn = vcImageNode* (*)(const vcPluginObjectId* id, const double* scale,
                                                 uint32_t flags);
using vcFreeIconImagesFn = void (*)(vcImageNode* images);

// vcFontBase slots.
enum : int { FONTSLOT_FINDTRUETYPEFONTFILE = 0 };
// The file of an installed TrueType/OpenType face: with weight -1 by its
// full name, else by family, weight (FONTWEIGHT_*) and slant (FONTSLANT_*).
// plainFile leaves out faces inside collections and ".dfont" files.
// *offset and *length locate a face inside a ".dfont" file (else 0); with
// *temporary set the path is a temporary copy of a collection's face, valid
// until the next call. Null when nothing matches.
using vcFindTrueTypeFontFileFn = const char* (*)(const char* name, int32_t weight, int32_t slant, int32_t plainFile,
                                                 int32_t* offset, int32_t* length, int32_t* temporary);
// vcFontDataBase words: the built-in faces' data, then their sizes in bytes.
enum : int {
    FONTDATA_SANS = 0,
    FONTDATA_SANSMONO = 1,
    FONTDATA_SERIF = 2,
    FONTDATA_SANS_SIZE = 3,
    FONTDATA_SANSMONO_SIZE = 4,
    FONTDATA_SERIF_SIZE = 5,
};

// vcAudioBase slots.
enum : int { AUDIOSLOT_OBTAINSAMPLE = 0, AUDIOSLOT_RELEASESAMPLE = 1, AUDIOSLOT_SETAUDIOADAPTER = 2 };
// An object id as plugins hand it over: a number, or for an automatic id
// the pointer scripts hold.
struct vcPluginObjectId {
    int32_t number;
    void* pointer;
};
// PCM data of a sample as a plugin sees it: the audio base's descriptor
// and what a sample saver gets (formatId only there).
struct vcSampleDescriptor {
    void* data;
    uint32_t length;    // bytes
    uint32_t frames;
    uint32_t channels;  // 1 or 2, interleaved left first
    uint32_t bits;      // 8 or 16
    uint32_t rate;
    uint32_t flags;     // SOUNDFLAG_*
    uint32_t formatId;  // the saver's format number
};
// The data of a sample (a copy, or with borrow its own bytes); null when
// the sample is missing or plays. The handle goes back to ReleaseSample,
// which writes a copy back into the sample.
using vcObtainSampleFn = void* (*)(const vcPluginObjectId* id, int32_t borrow, intptr_t unused,
                                   vcSampleDescriptor* out);
using vcReleaseSampleFn = void (*)(void* handle);
// Installs the calling plugin as audio adapter during the start-up preload.
using vcSetAudioAdapterFn = int32_t (*)(vcPluginInfo* info, uint32_t flags, vcTagItem* tags);

// vcPluginBase slots.
enum : int {
    PLUGINSLOT_GETPLUGINARRAY = 0,
    PLUGINSLOT_FREEPLUGINARRAY = 1,
    PLUGINSLOT_SETPLUGINDISABLED = 2,
    PLUGINSLOT_SETPLUGINUSERWORD2 = 3,
    PLUGINSLOT_GETPLUGINUSERWORD = 4,
};
using vcGetPluginArrayFn = vcPluginArrayElement* (*)();
using vcFreePluginArrayFn = void (*)(vcPluginArrayElement* array);
using vcSetPluginWordFn = void (*)(vcPluginInfo* info, intptr_t value);
using vcGetPluginUserWordFn = intptr_t (*)(vcPluginInfo* info);

// vcUtilityBase slots.
enum : int {
    UTILITYSLOT_ENCODEBASE64 = 0,
    UTILITYSLOT_DECODEBASE64 = 1,
    UTILITYSLOT_CRC32 = 2,
    UTILITYSLOT_MD5 = 3,
};
// Base64 text of length bytes into destination (4 * ceil(length / 3)
// bytes); 1, or 0 for a negative length.
using vcEncodeBase64Fn = int32_t (*)(const void* source, int32_t length, char* destination, int32_t* outLength);
// 1, or 0 for text that is no Base64.
using vcDecodeBase64Fn = int32_t (*)(const char* text, int32_t length, void* destination, int32_t* outLength);
// 0xFFFFFFFF for a length below 1.
using vcCRC32Fn = uint32_t (*)(const void* buffer, int32_t length);
// 32 lower-case hexadecimal digits and a zero; nothing written for length 0.
using vcMD5Fn = void (*)(const void* buffer, int32_t length, char* destination);

// ---- Vector engines (PLUGINCAPS_VECTOR).
// A path is a packed buffer of items in host byte order, ending with a u32
// 0; each item starts with its u32 type. Doubles are unaligned (memcpy):
//   1 MoveTo, 2 LineTo: u32 relative, f64 x, y                       24 bytes
//   3 CurveTo: u32 relative, f64 x1, y1, x2, y2, x3, y3             56 bytes
//   5 NewSubPath, 6 ClosePath                                          4 bytes
//   7 Arc: f64 xc, yc, ra, rb, start, end (degrees), u32 clockwise   56 bytes
//   8 Box: f64 x, y, width, height, u32 corners a, b, c, d (0..100)  52 bytes
//   9 Text: pointer-sized font handle, u32 size, UTF-8 text with its NUL,
//     (length + 5) rounded down to 4 bytes                     16 + that
// Relative items are offsets from the current point.
enum : uint32_t {
    PATHITEM_END = 0,
    PATHITEM_MOVETO = 1,
    PATHITEM_LINETO = 2,
    PATHITEM_CURVETO = 3,
    PATHITEM_NEWSUBPATH = 5,
    PATHITEM_CLOSEPATH = 6,
    PATHITEM_ARC = 7,
    PATHITEM_BOX = 8,
    PATHITEM_TEXT = 9,
};
// Extension bit of PLUGINCAPS_VECTOR: the engine applies the 2 x 2 matrix
// of its jobs itself.
constexpr uint32_t VECTOREXT_TRANSFORMS = 0x1;

struct vcVectorStyle {
    int32_t lineJoin;   // 0 miter, 1 round, 2 bevel
    int32_t lineCap;    // 0 butt, 1 round, 2 square
    int32_t fillRule;   // 0 winding, 1 even-odd
    int32_t antiAlias;
    double dashOffset;
    double* dashArray;
    int32_t dashCount;
    double miterLimit;
};
// Matrices are four doubles a, b, c, d: x' = a x + c y, y' = b x + d y.
struct vcPathExtentsJob {
    const uint8_t* items;
    const vcVectorStyle* style;
    int32_t noStroke;   // 1: the filled outline only; 0: stroked with lineWidth
    int32_t lineWidth;
    double xOffset, yOffset;
    double x1, y1, x2, y2;  // out
    const double* matrix;
};
struct vcPathDrawJob {
    const uint8_t* items;
    const vcVectorStyle* style;
    int32_t noStroke;
    int32_t lineWidth;
    int32_t reserved;
    uint8_t* alphaPixels;   // 8-bit coverage, width x height
    int32_t alphaBytesPerRow;
    int32_t width, height;
    double place[4];        // engines that transform: 0, 0, origin x, origin y
    const double* matrix;
};
struct vcPathTranslateJob {
    uint8_t* items;
    double dx, dy;
};
// Slots of vcPluginInfo::vectorEntries, exported under these names.
enum : int {
    VECTORSLOT_GETPATHEXTENTS = 0,
    VECTORSLOT_DRAWPATH = 1,
    VECTORSLOT_TRANSLATEPATH = 2,
    VECTORSLOT_GETCURRENTPOINT = 3,
    VECTORSLOT_CREATEVECTORFONT = 4,
    VECTORSLOT_FREEVECTORFONT = 5,
    VECTORSLOT_OPENFONT = 6,
    VECTORSLOT_CLOSEFONT = 7,
};
using vcGetPathExtentsFn = int32_t (*)(vcPathExtentsJob* job);
using vcDrawPathFn = int32_t (*)(vcPathDrawJob* job);  // nonzero: drawn
using vcTranslatePathFn = int32_t (*)(vcPathTranslateJob* job);
using vcGetCurrentPointFn = int32_t (*)(const uint8_t* items, const vcVectorStyle* style, double* x, double* y);
// The handle of a FreeType face (FT_Face), or null.
using vcCreateVectorFontFn = void* (*)(void* face);
using vcFreeVectorFontFn = void (*)(void* handle);
using vcOpenVectorFontFn = void* (*)(const void* data, int32_t size);
using vcCloseVectorFontFn = void (*)(void* face);

// A slot of a sub-table as its function type.
template <typename F>
inline F vcSlot(void* const* table, int index) {
    return reinterpret_cast<F>(table[index]);
}

// ---- Records of the other sub-tables ------------------------------------------
//
// Slots that reach a C library (vcCRTBase's libc functions, vcFreeTypeBase,
// vcZBase, vcJPEGBase) take that library's own arguments; include its header
// and cast the slot to its prototype. The records below exist only at this
// interface.

// vcCRTBase 32-37: a broken-down time. The host writes `size` (this
// record's size on this host) into the records it returns.
struct vcPluginTime {
    uint32_t size;
    int32_t seconds;
    int32_t minutes;
    int32_t hours;
    int32_t dayOfMonth;
    int32_t month;      // 0..11
    int32_t year;       // - 1900
    int32_t weekday;
    int32_t dayOfYear;
    int32_t daylight;   // daylight-saving flag
    int32_t utcOffset;  // seconds east of UTC
    const char* zone;
};

// vcCRTBase 43 and 44: what fstat and stat report. Times in seconds.
struct vcPluginStat {
    uint32_t reserved;  // not touched by the host
    uint32_t flags;     // PLUGINSTAT_* and the FILEATTR protection bits
    int32_t sizeHigh;   // sign extension of the size
    uint32_t sizeLow;
    uint32_t accessTime;
    uint32_t modifyTime;
    uint32_t changeTime;
};
enum : uint32_t {
    PLUGINSTAT_DIRECTORY = 0x20000,
    PLUGINSTAT_READ_USR = 0x1,
    PLUGINSTAT_WRITE_USR = 0x2,
    PLUGINSTAT_EXECUTE_USR = 0x8,
    PLUGINSTAT_READ_GRP = 0x200,
    PLUGINSTAT_WRITE_GRP = 0x400,
    PLUGINSTAT_EXECUTE_GRP = 0x800,
    PLUGINSTAT_READ_OTH = 0x1000,
    PLUGINSTAT_WRITE_OTH = 0x2000,
    PLUGINSTAT_EXECUTE_OTH = 0x4000,
};

// vcSysBase 47: where the script is.
struct vcPluginScriptPosition {
    int32_t line;
    const char* function;  // "----" when none is recorded
    const char* source;
};

// vcSysBase 0 tags.
enum : uint32_t {
    SYSTAG_CLEAR = 25,           // the tag's own value := 0
    SYSTAG_TITLE = 26,           // value: const char** receiving the applet's texts
    SYSTAG_VERSION = 27,
    SYSTAG_COPYRIGHT = 28,
    SYSTAG_AUTHOR = 29,
    SYSTAG_DESCRIPTION = 30,
    SYSTAG_CALLBACKDEPTH = 31,   // runtime attribute 10 := value
    SYSTAG_DIALOGTHREAD = 32,    // value: uint32_t*, 1 while the requester thread runs
    SYSTAG_LINEHOOKOFF = 33,
    SYSTAG_FPSLIMIT = 35,        // value: int32_t*
    SYSTAG_IDENTIFIER = 37,
    SYSTAG_QUIT = 38,
    SYSTAG_EVENTCHECKSOFF = 39,
    SYSTAG_RESETPOSITION = 40,   // traceback position reset, quit flag cleared
    SYSTAG_ERRORHANDLEROFF = 43,
    SYSTAG_VMRUNNING = 44,       // value: uint32_t*, runtime attribute 11
    SYSTAG_MAINSTATE = 45,       // value: vcState**
    SYSTAG_DISPLAYSCALE = 46,    // value: double*
};

// vcDOSBase 0 and 32 mode bits.
enum : uint32_t {
    PLUGINOPEN_WRITE = 0x1,
    PLUGINOPEN_READWRITE = 0x2,
    PLUGINOPEN_NOADAPTERS = 0x8,
    PLUGINOPEN_EMULATESEEK = 0x10,
    PLUGINOPEN_LATIN1NAME = 0x20,
};
// vcDOSBase 9 mode bits (a write lock is refused on this host).
enum : uint32_t { PLUGINDIR_WRITELOCK = 0x1, PLUGINDIR_NOADAPTERS = 0x4 };
// vcDOSBase 24 and 27 flags.
enum : uint32_t { PLUGININFO_NOADAPTERS = 0x1, PLUGININFO_ALLOCATE = 0x2 };
// vcDOSBase 28 flag.
enum : uint32_t { PLUGINWRITE_DIRECT = 0x1 };

// vcDOSBase 12 and 15: a directory, or one entry of it.
struct vcPluginDirEntry {
    uint32_t reserved;
    const char* name;       // slot 15: valid until the next call
    uint32_t isDirectory;
    int64_t size;
    uint32_t protection;    // FILEATTR protection bits
};

// vcDOSBase 24 and 27: file information. Date groups are six words:
// seconds, minutes, hours, day of month, month 0-11, year.
struct vcPluginFileInfo {
    uint32_t type;          // 1 directory, 0 file
    int64_t size;
    uint32_t protection;
    uint32_t modifyDate[6];
    uint32_t accessDate[6];   // slot 27: the modification date in UTC
    uint32_t thirdDate[6];    // slot 27: a copy of modifyDate
    const char* fullPath;     // with PLUGININFO_ALLOCATE the plugin frees
    const char* comment;      // these two with free(); may be null
};

// vcDOSBase 29: the parts of a virtual linked-file name.
struct vcPluginChunkName {
    char* name;             // in: buffers and their sizes (a null buffer is skipped)
    int32_t nameSize;
    char* extension;
    int32_t extensionSize;
    char* hint;             // the name's container part
    int32_t hintSize;
    void* memoryBlock;      // out: the data of a memory-backed name, else null
    uint64_t offset;        // out
    uint64_t size;          // out
};

// vcDOSBase 34: a block of memory to name as a file. Kind 0 makes a memory
// name (the buffer receives a record of PLUGINVIRTUAL_MEMORYNAMESIZE bytes
// that stands for the name); kind 1 a linked-file name over `size` bytes at
// `offset` of the file `container`, shown as "foo.<extension>".
struct vcPluginVirtualFile {
    uint32_t kind;
    const void* data;
    uint64_t size;
    const char* extension;
    const char* container;
    uint64_t offset;
    char* buffer;
    int32_t bufferSize;
};
enum : uint32_t { PLUGINVIRTUAL_MEMORY = 0, PLUGINVIRTUAL_LINKED = 1 };
constexpr int32_t PLUGINVIRTUAL_MEMORYNAMESIZE = 32;

// vcGfxBase 4: a locked brush.
struct vcPluginBrushLock {
    void* pixels;
    int32_t rowLength;       // pixels
    void* alphaPixels;       // null without an alpha channel
    int32_t alphaBytesPerRow;
    void* maskPixels;        // null without a mask
    int32_t maskBytesPerRow;
    int32_t pixelFormat;
    int32_t bytesPerPixel;
    int32_t width;
    int32_t height;
};
// vcGfxBase 16: a locked bitmap handle.
struct vcPluginBitMapLock {
    void* pixels;
    int32_t rowLength;
    int32_t pixelFormat;
    int32_t bytesPerPixel;
    int32_t width;
    int32_t height;
};
// vcGfxBase 21: a software blit between two locked buffers. With mask
// (one bit per pixel, the most significant first) only set pixels are
// copied; with alpha (one byte per pixel) they are blended by it.
struct vcPluginBlit {
    const void* source;
    int32_t sourceRowLength;  // pixels
    int32_t sourceX, sourceY;
    void* destination;
    int32_t destinationRowLength;
    int32_t destinationX, destinationY;
    int32_t width, height;
    int32_t pixelFormat;      // of both buffers
    const uint8_t* mask;
    int32_t maskBytesPerRow;
    const uint8_t* alpha;
    int32_t alphaBytesPerRow;
};
// Tags of the drawing slots 22, 23, 24 and 31.
enum : uint32_t {
    DRAWTAG_FORMAT = 1,     // pixel format (default: the software default format, 11 here)
    DRAWTAG_ROWLENGTH = 2,  // required
    DRAWTAG_CLIP = 3,       // pointer to {x, y, width, height}
};
// Flag of the drawing slots: alpha from the colour's top byte.
constexpr int32_t DRAWFLAG_ALPHA = 1;

// vcVMBase 56 and 69 fill these.
struct vcPluginIntArg {
    int32_t value;
    int32_t absent;
};

// Slot numbers of the sub-tables the plugin kit's own tests use most.
enum : int {
    CRTSLOT_OPENFILE = 5,
    CRTSLOT_LOCALTIME = 32,
    CRTSLOT_GMTIME = 33,
    CRTSLOT_ASCTIME = 34,
    CRTSLOT_MKTIME = 36,
    CRTSLOT_STRFTIME = 37,
    CRTSLOT_DIFFTIME = 39,
    CRTSLOT_FSTAT = 43,
    CRTSLOT_STAT = 44,
    CRTSLOT_GETERRNO = 49,
    CRTSLOT_SETERRNO = 50,
    SYSSLOT_TAGS = 0,
    SYSSLOT_SCRIPTPOSITION = 47,
    DOSSLOT_OPEN = 0,
    DOSSLOT_CLOSE = 1,
    DOSSLOT_SEEK = 2,
    DOSSLOT_READ = 3,
    DOSSLOT_WRITE = 4,
    DOSSLOT_OPENDIR = 9,
    DOSSLOT_CLOSEDIR = 10,
    DOSSLOT_EXAMINEDIR = 12,
    DOSSLOT_NEXTENTRY = 15,
    DOSSLOT_PATHINFO = 24,
    DOSSLOT_EXAMINESTREAM = 27,
    DOSSLOT_WRITEFILE = 28,
    DOSSLOT_PARSECHUNKNAME = 29,
    GFXSLOT_LOCKBRUSH = 4,
    GFXSLOT_UNLOCKBRUSH = 5,
    GFXSLOT_READBRUSH = 6,
    GFXSLOT_FREEARGB = 7,
    GFXSLOT_FILLRECT = 22,
    GFXSLOT_WRITEPIXEL = 23,
    GFXSLOT_DRAWLINE = 24,
    GFXSLOT_FILLPOLYGON = 31,
    REQUESTERSLOT_SYSTEM = 0,
    REQUESTERSLOT_FILE = 1,
    REQUESTERSLOT_PATH = 2,
    REQUESTERSLOT_SETADAPTER = 3,
    VMSLOT_RAISEERROR = 44,
    VMSLOT_CHECKARGTYPE = 53,
    FREETYPESLOT_LIBRARYVERSION = 31,
};
