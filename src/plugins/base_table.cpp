#include "plugins/base_table.h"

#include <cstring>

#include "brush/brush_hardware.h"
#include "brush/brush_make.h"
#include "core/errors/error_codes.h"
#include "libs/dos/directories.h"
#include "libs/dos/utility_slots.h"
#include "libs/icon/app_icons.h"
#include "libs/icon/icon_plugin_slots.h"
#include "libs/system/dates.h"
#include "libs/system/system_info.h"
#include "media/audio/audio_engine.h"
#include "media/audio/sample_plugin_slots.h"
#include "plugins/gfx_image_slots.h"
#include "plugins/plugin_libraries.h"
#include "plugins/plugin_list.h"
#include "plugins/vm_call_hooks.h"
#include "text/fonts/builtin_faces.h"
#include "text/fonts/font_list.h"

namespace {

intptr_t PlaceholderZero() { return 0; }
intptr_t PlaceholderMinusOne() { return -1; }
intptr_t PlaceholderUnsupported() { return ERR_UNSUPPORTEDFEAT; }
double PlaceholderDouble() { return 0.0; }

// Sub-tables by their position in the header.
enum : int {
    SUB_CRT, SUB_SYS, SUB_DOS, SUB_GFX, SUB_AUDIO, SUB_REQUESTER, SUB_FONT, SUB_FREETYPE, SUB_VM,
    SUB_FONTDATA, SUB_Z, SUB_JPEG, SUB_PLUGIN, SUB_UTILITY, SUB_UNICODE, SUB_LOCALE, SUB_COUNT,
};

// One letter per slot (vcPlaceholderKind), ten to a group.
constexpr const char* kKinds[SUB_COUNT] = {
    // vcCRTBase: allocation and stdio, conversions and case, time, stat and files, errno, streams
    "zzzzzzmmmz" "zmmmmmmmzm" "dzzzzzzzzm" "mzzzzzmzmz" "zmmmmmmmmz" "zzzzzzmz",
    // vcSysBase
    "zzzzzzzzzz" "zzzzzuuzzz" "uzzzzzzuuu" "zzzzzzzzzu" "zzzuzuumzz" "uzzzz",
    // vcDOSBase
    "zmmzzmmmzz" "zzzuzzuzzm" "zzzzzmzzuz" "mmzzzz",
    // vcGfxBase
    "zzzzzzzzzz" "uuuuzzzzzu" "zzzzzzzzzu" "uzzzzz",
    "zzu",   // vcAudioBase
    "zzzu",  // vcRequesterBase
    "z",     // vcFontBase
    // vcFreeTypeBase: FreeType errors as ERR_UNSUPPORTEDFEAT (nonzero)
    "uuuuuuuzzz" "uzuuzzzzuu" "uzzuzuzzuu" "uzuuzzuu",
    // vcVMBase
    "zzzzzzzzzz" "mzzzdzzzzz" "zzzzzzzzzz" "zzzzzuzzzz" "zzzzuzzddz" "zzzzmzzzzz" "zzzzzzmzzz" "zzzzuzzz",
    "",  // vcFontDataBase holds data words
    "mmmmmmmmmmmmz",  // vcZBase: zlib results as Z_ERRNO
    "zzzzzzzzzz" "zzzzzzzzzz" "zzzzz",  // vcJPEGBase
    "zzzzz",  // vcPluginBase
    "zzzz",   // vcUtilityBase
    "mzzzzzzzzz" "zzzzzzzzzz" "z",  // vcUnicodeBase
    "zzz",    // vcLocaleBase
};

constexpr int kSlotCounts[SUB_COUNT] = {
    VC_CRTBASE_SLOTS, VC_SYSBASE_SLOTS, VC_DOSBASE_SLOTS, VC_GFXBASE_SLOTS, VC_AUDIOBASE_SLOTS,
    VC_REQUESTERBASE_SLOTS, VC_FONTBASE_SLOTS, VC_FREETYPEBASE_SLOTS, VC_VMBASE_SLOTS, VC_FONTDATABASE_WORDS,
    VC_ZBASE_SLOTS, VC_JPEGBASE_SLOTS, VC_PLUGINBASE_SLOTS, VC_UTILITYBASE_SLOTS, VC_UNICODEBASE_SLOTS,
    VC_LOCALEBASE_SLOTS,
};

constexpr bool KindsMatchCounts() {
    for (int i = 0; i < SUB_COUNT; ++i) {
        if (i == SUB_FONTDATA) continue;
        int n = 0;
        while (kKinds[i][n]) ++n;
        if (n != kSlotCounts[i]) return false;
    }
    return true;
}
static_assert(KindsMatchCounts(), "one placeholder kind per slot");

struct vcFilledSlot {
    int subTable;
    int slot;
    void* function;
};

template <typename F>
void* Slot(F* function) {
    return reinterpret_cast<void*>(function);
}

// Slots whose service is built; the rest hold placeholders.
const vcFilledSlot kFilledSlots[] = {
    {SUB_SYS, SYSSLOT_GETCURRENTDATETEXT, Slot(GetCurrentDateText)},
    {SUB_SYS, SYSSLOT_ADDPLUGINFILETYPE, Slot(AddPluginFileType)},
    {SUB_SYS, SYSSLOT_CREATEVMCALLHOOK, Slot(CreateVMCallHook)},
    {SUB_SYS, SYSSLOT_FREEVMCALLHOOK, Slot(FreeVMCallHook)},
    {SUB_SYS, SYSSLOT_ADDHOOKEDFUNCTION, Slot(AddHookedFunction)},
    {SUB_SYS, SYSSLOT_SETVMERRORHOOK, Slot(SetVMErrorHook)},
    {SUB_SYS, SYSSLOT_GETVMERRORHOOK, Slot(GetVMErrorHook)},
    {SUB_SYS, SYSSLOT_SETVMHOOKDISABLED, Slot(SetVMHookDisabled)},
    {SUB_SYS, SYSSLOT_GETSYSTEMDIRECTORY, Slot(GetSystemDirectorySlot)},
    {SUB_DOS, DOSSLOT_GETCURRENTDIRPATH, Slot(GetCurrentDirPath)},
    {SUB_FONT, FONTSLOT_FINDTRUETYPEFONTFILE, Slot(FindTrueTypeFontFile)},
    {SUB_GFX, GFXSLOT_SETBRUSHFROMPIXELS, Slot(SetBrushFromPixels)},
    {SUB_GFX, GFXSLOT_GETBRUSHHARDWAREHANDLE, Slot(GetBrushHardwareHandle)},
    {SUB_GFX, GFXSLOT_LOADBUILTINIMAGE, Slot(GfxLoadBuiltinImage)},
    {SUB_GFX, GFXSLOT_LOADIMAGEPIXELS, Slot(GfxLoadImagePixels)},
    {SUB_GFX, GFXSLOT_GETLOADEDIMAGEPIXELS, Slot(GfxGetLoadedImagePixels)},
    {SUB_GFX, GFXSLOT_FREELOADEDIMAGE, Slot(GfxFreeLoadedImage)},
    {SUB_GFX, GFXSLOT_GETAPPICONIMAGES, Slot(GetAppIconImages)},
    {SUB_GFX, GFXSLOT_FREEIMAGENODELIST, Slot(FreeImageNodeList)},
    {SUB_GFX, GFXSLOT_GETICONIMAGES, Slot(GetIconImages)},
    {SUB_GFX, GFXSLOT_GETICONIMAGESSCALED, Slot(GetIconImagesScaled)},
    {SUB_GFX, GFXSLOT_FREEICONIMAGES, Slot(FreeIconImages)},
    {SUB_AUDIO, AUDIOSLOT_OBTAINSAMPLE, Slot(ObtainSample)},
    {SUB_AUDIO, AUDIOSLOT_RELEASESAMPLE, Slot(ReleaseSample)},
    {SUB_AUDIO, AUDIOSLOT_SETAUDIOADAPTER, Slot(SetAudioAdapter)},
    {SUB_PLUGIN, PLUGINSLOT_GETPLUGINARRAY, Slot(GetPluginArray)},
    {SUB_PLUGIN, PLUGINSLOT_FREEPLUGINARRAY, Slot(FreePluginArray)},
    {SUB_PLUGIN, PLUGINSLOT_SETPLUGINDISABLED, Slot(SetPluginDisabled)},
    {SUB_PLUGIN, PLUGINSLOT_SETPLUGINUSERWORD2, Slot(SetPluginUserWord2)},
    {SUB_PLUGIN, PLUGINSLOT_GETPLUGINUSERWORD, Slot(GetPluginUserWord)},
    {SUB_UTILITY, UTILITYSLOT_ENCODEBASE64, Slot(UtilityEncodeBase64)},
    {SUB_UTILITY, UTILITYSLOT_DECODEBASE64, Slot(UtilityDecodeBase64)},
    {SUB_UTILITY, UTILITYSLOT_CRC32, Slot(UtilityCRC32)},
    {SUB_UTILITY, UTILITYSLOT_MD5, Slot(UtilityMD5)},
};

void* PlaceholderFor(char kind) {
    switch (kind) {
    case PLACEHOLDER_MINUSONE: return Slot(PlaceholderMinusOne);
    case PLACEHOLDER_UNSUPPORTED: return Slot(PlaceholderUnsupported);
    case PLACEHOLDER_DOUBLE: return Slot(PlaceholderDouble);
    default: return Slot(PlaceholderZero);
    }
}

struct vcBaseTableStorage {
    void* crt[VC_CRTBASE_SLOTS];
    void* sys[VC_SYSBASE_SLOTS];
    void* dos[VC_DOSBASE_SLOTS];
    void* gfx[VC_GFXBASE_SLOTS];
    void* audio[VC_AUDIOBASE_SLOTS];
    void* requester[VC_REQUESTERBASE_SLOTS];
    void* font[VC_FONTBASE_SLOTS];
    void* freeType[VC_FREETYPEBASE_SLOTS];
    void* vm[VC_VMBASE_SLOTS];
    uintptr_t fontData[VC_FONTDATABASE_WORDS];
    void* z[VC_ZBASE_SLOTS];
    void* jpeg[VC_JPEGBASE_SLOTS];
    void* plugin[VC_PLUGINBASE_SLOTS];
    void* utility[VC_UTILITYBASE_SLOTS];
    void* unicode[VC_UNICODEBASE_SLOTS];
    void* locale[VC_LOCALEBASE_SLOTS];
    vcAPIBase base;

    void** Table(int sub) {
        void** tables[SUB_COUNT] = {crt, sys, dos, gfx, audio, requester, font, freeType, vm, nullptr,
                                    z, jpeg, plugin, utility, unicode, locale};
        return tables[sub];
    }

    vcBaseTableStorage()
        : fontData{reinterpret_cast<uintptr_t>(vcVeraSansData), reinterpret_cast<uintptr_t>(vcVeraSansMonoData),
                   reinterpret_cast<uintptr_t>(vcVeraSerifData), sizeof vcVeraSansData, sizeof vcVeraSansMonoData,
                   sizeof vcVeraSerifData} {
        for (int sub = 0; sub < SUB_COUNT; ++sub) {
            if (sub == SUB_FONTDATA) continue;
            for (int i = 0; i < kSlotCounts[sub]; ++i) Table(sub)[i] = PlaceholderFor(kKinds[sub][i]);
        }
        for (const vcFilledSlot& f : kFilledSlots) Table(f.subTable)[f.slot] = f.function;
        base = vcAPIBase{static_cast<uint32_t>(VC_HOST_VERSION),
                         static_cast<uint32_t>(VC_HOST_REVISION),
                         crt, sys, dos, gfx, audio, requester, font, freeType, vm, fontData,
                         z, jpeg, plugin, utility, unicode, locale};
    }
};

vcBaseTableStorage& Storage() {
    static vcBaseTableStorage storage;
    return storage;
}

}  // namespace

const vcAPIBase* GetAPIBase() { return &Storage().base; }

char GetPlaceholderKind(int subTable, int slot) {
    if (subTable < 0 || subTable >= SUB_COUNT || subTable == SUB_FONTDATA) return 0;
    if (slot < 0 || slot >= kSlotCounts[subTable]) return 0;
    for (const vcFilledSlot& f : kFilledSlots)
        if (f.subTable == subTable && f.slot == slot) return 0;
    return kKinds[subTable][slot];
}
