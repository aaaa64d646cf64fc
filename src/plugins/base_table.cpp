/*
 * Builds the tables through which plugins call into the host: fifteen constant arrays of function
 * addresses and one array of font data words, tied together by a single static record. GetAPIBase
 * hands out that record; a plugin finds a table by its place in the record and a function by its
 * index in the table. Slot reduces each function to an untyped address, so the compiler checks
 * neither the order nor the signatures, and both form a binary contract with plugins. The
 * static_assert guards only the lengths of the function tables.
 */
#include "plugins/base_table.h"

#include <sys/time.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_FONT_FORMATS_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include FT_TRUETYPE_TABLES_H
#include <jpeglib.h>
#include <zlib.h>

#include "brush/brush_hardware.h"
#include "brush/brush_make.h"
#include "core/errors/error_messages.h"
#include "core/errors/error_names.h"
#include "core/errors/error_state.h"
#include "core/host/host_dir.h"
#include "core/host/host_fileops.h"
#include "core/host/mutex.h"
#include "core/host/sysinfo.h"
#include "core/host/time.h"
#include "core/runtime/hooks.h"
#include "core/runtime/memory.h"
#include "core/runtime/plugin_list.h"
#include "core/runtime/temp_files.h"
#include "core/streams/adapters.h"
#include "core/streams/dir_stream.h"
#include "core/streams/file_stream.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding.h"
#include "core/text/encoding_case.h"
#include "core/text/encoding_convert.h"
#include "core/text/encoding_unicode.h"
#include "core/text/encoding_utf8.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/errors.h"
#include "display/display_callbacks.h"
#include "display/display_routing.h"
#include "display/events/dispatcher.h"
#include "display/events/event_intake.h"
#include "display/events/handler_registry.h"
#include "display/events/intervals.h"
#include "display/requesters.h"
#include "libs/dos/directories.h"
#include "libs/dos/utility_slots.h"
#include "libs/icon/app_icons.h"
#include "libs/icon/icon_plugin_slots.h"
#include "libs/system/dates.h"
#include "libs/system/system_info.h"
#include "media/audio/audio_engine.h"
#include "media/audio/sample_plugin_slots.h"
#include "platform/locale.h"
#include "plugins/crt_slots.h"
#include "plugins/dos_slots.h"
#include "plugins/gfx_image_slots.h"
#include "plugins/gfx_slots.h"
#include "plugins/plugin_libraries.h"
#include "plugins/requester_slots.h"
#include "plugins/sys_slots.h"
#include "plugins/vm_call_hooks.h"
#include "plugins/vm_slots.h"
#include "surface/bitmap.h"
#include "surface/color_convert.h"
#include "text/fonts/builtin_faces.h"
#include "text/fonts/font_list.h"

namespace {

// Turns a function into an untyped table entry. F is deduced from the argument, so an overloaded
// name does not compile until a cast or a plain wrapper such as LRint picks one form. The type is
// lost here: if the signature of a listed function changes, the table still builds while plugins
// go on calling with the old parameters.
template <typename F>
constexpr void* Slot(F* function) {
    return reinterpret_cast<void*>(function);
}

// FreeType may define it as a macro or an inline function.
FT_Long MulFix(FT_Long a, FT_Long b) { return FT_MulFix(a, b); }

// Folds the count and the error flag of CountUtf8Strict into one result: -1 when the flag is set,
// otherwise the count. Callers have to test for -1 before using the value as a length.
int32_t UniCountStrict(const char* s) {
    int error = 0;
    const size_t count = CountUtf8Strict(s, &error);
    return error ? -1 : int32_t(count);
}
// Supplies the length that ValidateUtf8String takes, since a plugin passes only a terminated
// string. Null yields 0 before strlen, which must not be given null.
int UniValidate(const char* s) { return s ? ValidateUtf8String(s, std::strlen(s), nullptr) : 0; }

// Overloaded or generic in C++: the C library's plain form.
long LRint(double x) { return std::lrint(x); }

// The position is the slot number: malloc is 0, free is 3, CrtOpenFile is 5. The formatted calls
// are the va_list forms (vfprintf, vsscanf), so a plugin has to pack its variable arguments
// itself. Slot 3 is the free that matches the strdup copies made in SetInfoTexts, which lets a
// plugin release those texts on the right heap.
void* const kCRT[] = {
    Slot(malloc), Slot(calloc), Slot(realloc), Slot(free), Slot(strdup),
    Slot(CrtOpenFile),
    Slot(fclose), Slot(fseek), Slot(ftell), Slot(fread), Slot(fwrite), Slot(fgetc), Slot(fputc), Slot(ferror),
    Slot(feof), Slot(vfprintf), Slot(vsnprintf), Slot(vprintf),
    Slot(qsort), Slot(vsscanf), Slot(strtod), Slot(strtol), Slot(strtoul),
    Slot(CompareNoCase), Slot(CompareNoCaseN), Slot(ToLowerChar), Slot(ToUpperChar), Slot(LowerCaseString),
    Slot(UpperCaseString),
    Slot(gettimeofday), Slot(static_cast<time_t (*)(time_t*)>(time)), Slot(LRint),
    Slot(CrtLocalTime), Slot(CrtGmTime), Slot(CrtAscTime), Slot(ctime), Slot(CrtMkTime), Slot(CrtStrfTime),
    Slot(clock), Slot(CrtDiffTime), Slot(CrtClearErr), Slot(CrtFileNo), Slot(fflush), Slot(CrtFStat),
    Slot(CrtStat), Slot(vfscanf), Slot(ungetc), Slot(CrtRename), Slot(CrtRemove), Slot(CrtGetErrno),
    Slot(CrtSetErrno), Slot(strerror), Slot(CrtStdin), Slot(CrtStdout), Slot(CrtStderr), Slot(CrtErrnoAddress),
    Slot(fputs), Slot(fgets),
};

// Related functions need not be neighbours: SysAddHook is slot 13 and RemoveHook slot 35. Sorting
// or regrouping the list would renumber the slots and send plugins to the wrong functions, while
// the length check would still pass.
void* const kSys[] = {
    Slot(SysHandleTags),
    Slot(RegisterErrorName), Slot(SetErrorString), Slot(SetErrorArgIndex), Slot(FormatErrorMessage),
    Slot(GetSysTime), Slot(SubTime), Slot(AddTime), Slot(CmpTime), Slot(DelayMs),
    Slot(GetCurrentDateText),
    Slot(SysAllocHostMem), Slot(FreeHostMem), Slot(SysAddHook), Slot(SysRegisterCustomEvent),
    Slot(PostPluginEvent), Slot(PostDisplayInput), Slot(SysRegisterObjectType), Slot(SysFreeObjectDataEntries),
    Slot(AddPluginFileType), Slot(SysRunEventLoop),
    Slot(CreateVMCallHook), Slot(FreeVMCallHook), Slot(AddHookedFunction), Slot(SetVMErrorHook),
    Slot(GetVMErrorHook), Slot(SetVMHookDisabled),
    Slot(PostAdapterEvent), Slot(SysPumpEvents), Slot(SysWaitForEvent),
    Slot(CreateMutex), Slot(FreeMutex), Slot(LockMutex), Slot(UnlockMutex),
    Slot(SetHookDisabled), Slot(RemoveHook), Slot(SysRegisterCustomEventKind), Slot(SysPrintConsole),
    Slot(DispatchTimerById), Slot(SetTimerAdapter), Slot(SysGetCurrentDate),
    Slot(ConvertEncodingDup), Slot(SysFreeConverted),
    Slot(RegisterAdapter), Slot(UnregisterAdapter), Slot(SetAdapterFlags), Slot(DispatchCustomEventNow),
    Slot(SysGetScriptPosition), Slot(GetCustomEventHandler), Slot(SysIsUtf8Mode), Slot(SysHandleErrorCode),
    Slot(SysCompareCollated), Slot(ReadRandomBytes), Slot(GetSystemDirectorySlot), Slot(SysObjectExists),
};

// Some services appear twice with different contracts. Slot 2, DosSeek, takes a 32-bit position
// and widens it, while slot 25 is the host's SeekFileStream itself. Temporary names come from
// slots 19, 31 and 35: the first two return the host's own result, where 0 means success, and slot
// 35 turns that into 1.
void* const kDOS[] = {
    Slot(DosOpen), Slot(CloseFileStream), Slot(DosSeek),
    Slot(ReadFileStream), Slot(WriteFileStream), Slot(ReadStreamByte), Slot(WriteStreamByte), Slot(IsFileStreamAtEnd),
    Slot(DeleteHostFile), Slot(DosOpenDir), Slot(CloseDirStream), Slot(GetDirStreamPath), Slot(DosExamineDir),
    Slot(GetDirStreamNative), Slot(FreeDirScanState), Slot(DosNextEntry), Slot(CreateHostDir), Slot(RenameHostFile),
    Slot(GetCurrentDirPath), Slot(MakeTempFileName),
    Slot(JoinPath), Slot(DosFindFilePart), Slot(GetFileDisplayName), Slot(DosChunkFileInfo), Slot(DosPathInfo),
    Slot(SeekFileStream), Slot(GetFileStreamFlags), Slot(DosExamineStream), Slot(DosWriteFile),
    Slot(DosParseChunkName), Slot(FlushFileStream), Slot(DosMakeTempName), Slot(DosOpenTagged),
    Slot(AddTempFileName), Slot(DosMakeVirtualName), Slot(DosMakeTempNameTagged),
};

// Entries under a host name, such as QueryDisplayAttrs, are called by plugins with no step in
// between, so a change to their parameters or results changes the plugin interface too.
void* const kGfx[] = {
    Slot(GfxLoadBuiltinImage), Slot(GfxLoadImagePixels), Slot(GfxGetLoadedImagePixels), Slot(GfxFreeLoadedImage),
    Slot(GfxLockBrush), Slot(GfxUnlockBrush), Slot(GfxReadBrush), Slot(GfxFreeARGB),
    Slot(GfxAddDisplayCallback), Slot(RemoveDisplayCallback), Slot(GfxRefreshByWindow), Slot(GfxResizeFromAdapter),
    Slot(SetBrushFromPixels), Slot(SetDisplayAdapter), Slot(GetAppIconImages), Slot(FreeImageNodeList),
    Slot(GfxLockBitMap), Slot(GfxUnlockBitMap), Slot(QueryDisplayAttrs), Slot(GfxRefreshDisplayById),
    Slot(GfxFindDisplay), Slot(GfxBlit), Slot(GfxFillRect), Slot(GfxWritePixel), Slot(GfxDrawLine),
    Slot(GfxReadBitMap), Slot(GetBitMapSize), Slot(ColorToPixel), Slot(PixelToColor), Slot(GfxDeleteBrush),
    Slot(GetBrushHardwareHandle), Slot(GfxFillPolygon), Slot(GetIconImages), Slot(GetIconImagesScaled),
    Slot(FreeIconImages), Slot(GfxScalePixels),
};

void* const kAudio[] = {Slot(ObtainSample), Slot(ReleaseSample), Slot(SetAudioAdapter)};

void* const kRequester[] = {Slot(RequesterSystem), Slot(RequesterFile), Slot(RequesterPath),
                            Slot(SetRequesterAdapter)};

void* const kFont[] = {Slot(FindTrueTypeFontFile)};

// Apart from MulFix in slot 21 these are FreeType's own entry points. Faces and glyphs made
// through them belong to the library linked into the host, so they have to be released through
// this table as well.
void* const kFreeType[] = {
    Slot(FT_Init_FreeType), Slot(FT_Done_FreeType), Slot(FT_New_Face), Slot(FT_New_Memory_Face),
    Slot(FT_Load_Glyph), Slot(FT_Render_Glyph), Slot(FT_Get_Glyph), Slot(FT_Done_Glyph),
    Slot(FT_Outline_Transform), Slot(FT_Outline_Translate), Slot(FT_Outline_Get_Bitmap), Slot(FT_Outline_Get_CBox),
    Slot(FT_Outline_Decompose), Slot(FT_Done_Face), Slot(FT_Get_Char_Index), Slot(FT_Get_First_Char),
    Slot(FT_Get_Next_Char), Slot(FT_Set_Transform), Slot(FT_Set_Charmap), Slot(FT_Set_Pixel_Sizes),
    Slot(FT_Set_Char_Size), Slot(MulFix), Slot(FT_Vector_Transform), Slot(FT_Get_Kerning),
    Slot(FT_Get_Sfnt_Table), Slot(FT_Load_Sfnt_Table), Slot(FT_Get_X11_Font_Format), Slot(FT_Get_Name_Index),
    Slot(FT_Get_Glyph_Name), Slot(FT_Select_Charmap), Slot(FT_Get_Advance), Slot(FT_Library_Version),
    Slot(FT_Outline_Embolden), Slot(FT_Stroker_New), Slot(FT_Stroker_Set), Slot(FT_Stroker_Done),
    Slot(FT_Glyph_Stroke), Slot(FT_Glyph_To_Bitmap),
};

// The entries work on the same VM state as the host's own native functions, so a plugin has to
// keep the stack balanced by the same rules.
void* const kVM[] = {
    Slot(GetStackTop), Slot(SetStackTop), Slot(PushValue), Slot(RemoveValue), Slot(InsertValue), Slot(ReplaceValue),
    Slot(IsNativeFunction), Slot(IsNumber), Slot(IsString), Slot(IsUserData), Slot(GetValueType), Slot(IsEqual),
    Slot(IsRawEqual), Slot(IsLessThan), Slot(GetNumber), Slot(GetString), Slot(GetStringLength),
    Slot(GetNativeFunction), Slot(GetUserData), Slot(GetPointer), Slot(PushNil), Slot(PushNumber),
    Slot(PushLString), Slot(PushString), Slot(PushLightUserData), Slot(PushNativeClosure), Slot(GetTable),
    Slot(GetTableRaw), Slot(GetTableIndexRaw), Slot(NewTable), Slot(GetFunctionGlobals), Slot(SetTable),
    Slot(SetTableRaw), Slot(SetTableIndexRaw), Slot(SetFunctionGlobals), Slot(ProtectedCall), Slot(GetNextEntry),
    Slot(ConcatValues), Slot(PushUpValues), Slot(GetUpValue), Slot(SetUpValue), Slot(NewUserData),
    Slot(SetValueMetaTable), Slot(GetValueMetaTable), Slot(RaiseError), Slot(CheckLString), Slot(OptLString),
    Slot(CheckNumber), Slot(OptNumber), Slot(CheckInteger), Slot(OptInteger), Slot(CheckTable), Slot(CheckFunction),
    Slot(CheckArgType), Slot(CreateRef), Slot(ReleaseRef), Slot(VmCheckObjectId), Slot(NewMetaTable),
    Slot(GetNamedMetaTable), Slot(GetTypedUserData), Slot(InitBuffer), Slot(PrepareBuffer), Slot(AddBufferBytes),
    Slot(AddBufferString), Slot(AddBufferValue), Slot(PushBufferResult), Slot(VmFindStringInList),
    Slot(CheckStackSpace), Slot(VmCheckFileNameArg), Slot(CheckIntArgOpt), Slot(PushBoolean), Slot(GetBoolean),
    Slot(CreateTable), Slot(GetTypeName), Slot(CallFunction), Slot(GetGCThreshold), Slot(GetGCCount),
    Slot(SetGCThreshold),
};

// The names ending in an underscore are the real functions behind zlib's initialising macros. The
// macros add the zlib version and the size of z_stream, so a plugin calling these slots passes
// both itself, and zlib refuses a stream whose size does not match.
void* const kZ[] = {
    Slot(inflateInit_), Slot(inflate), Slot(inflateEnd), Slot(deflateInit_), Slot(deflate), Slot(deflateEnd),
    Slot(deflateReset), Slot(deflateParams), Slot(inflateReset), Slot(inflateSync), Slot(inflateInit2_),
    Slot(deflateInit2_), Slot(crc32),
};

// jpeg_CreateDecompress and jpeg_CreateCompress likewise stand behind macros that add the library
// version and the structure size; libjpeg raises an error when either differs from its own build.
void* const kJPEG[] = {
    Slot(jpeg_CreateDecompress), Slot(jpeg_finish_decompress), Slot(jpeg_destroy_decompress), Slot(jpeg_std_error),
    Slot(jpeg_read_header), Slot(jpeg_read_scanlines), Slot(jpeg_start_decompress), Slot(jpeg_resync_to_restart),
    Slot(jpeg_CreateCompress), Slot(jpeg_finish_compress), Slot(jpeg_destroy_compress), Slot(jpeg_start_compress),
    Slot(jpeg_set_defaults), Slot(jpeg_write_scanlines), Slot(jpeg_set_quality), Slot(jpeg_set_colorspace),
    Slot(jpeg_default_colorspace), Slot(jpeg_destroy), Slot(jpeg_abort), Slot(jpeg_suppress_tables),
    Slot(jpeg_write_raw_data), Slot(jpeg_write_tables), Slot(jpeg_read_raw_data), Slot(jpeg_save_markers),
    Slot(jpeg_calc_output_dimensions),
};

void* const kPlugin[] = {Slot(GetPluginArray), Slot(FreePluginArray), Slot(SetPluginDisabled),
                         Slot(SetPluginUserWord2), Slot(GetPluginUserWord)};

void* const kUtility[] = {Slot(UtilityEncodeBase64), Slot(UtilityDecodeBase64), Slot(UtilityCRC32), Slot(UtilityMD5)};

// Slot 0 counts strictly and can answer -1, whereas slot 18 is the host's CountUtf8Chars without
// that adapter. UniValidate in slot 16 is the other local wrapper.
void* const kUnicode[] = {
    Slot(UniCountStrict), Slot(CompareFoldedUtf8), Slot(CompareFoldedUtf8N), Slot(UnicodeToLower),
    Slot(UnicodeToUpper), Slot(IsUnicodeAlNum), Slot(IsUnicodeAlpha), Slot(IsUnicodeCntrl), Slot(IsUnicodeDigit),
    Slot(IsUnicodeGraph), Slot(IsUnicodeLower), Slot(IsUnicodePrint), Slot(IsUnicodePunct), Slot(IsUnicodeSpace),
    Slot(IsUnicodeXDigit), Slot(IsUnicodeUpper), Slot(UniValidate), Slot(GetUtf8Offset), Slot(CountUtf8Chars),
    Slot(DecodeUtf8Char), Slot(EncodeUtf8Char),
};

void* const kLocale[] = {Slot(ReadLanguageFromEnv), Slot(ReadCountryFromEnv), Slot(GetTimeZoneOffset)};

// Plugins index these by slot number: the counts are part of the interface.
template <size_t N>
constexpr bool Holds(void* const (&)[N], int count) {
    // N comes from the type of the array reference and the elements are not read, so the check
    // works at compile time whatever the addresses are.
    return N == size_t(count);
}
// The arrays are declared without a bound, so their length is exactly the number of entries
// listed, and adding or dropping one stops the build. Two swapped entries go unnoticed. kFontData
// is absent because its declaration already states its bound.
static_assert(Holds(kCRT, VC_CRTBASE_SLOTS) && Holds(kSys, VC_SYSBASE_SLOTS) && Holds(kDOS, VC_DOSBASE_SLOTS) &&
              Holds(kGfx, VC_GFXBASE_SLOTS) && Holds(kAudio, VC_AUDIOBASE_SLOTS) &&
              Holds(kRequester, VC_REQUESTERBASE_SLOTS) && Holds(kFont, VC_FONTBASE_SLOTS) &&
              Holds(kFreeType, VC_FREETYPEBASE_SLOTS) && Holds(kVM, VC_VMBASE_SLOTS) && Holds(kZ, VC_ZBASE_SLOTS) &&
              Holds(kJPEG, VC_JPEGBASE_SLOTS) && Holds(kPlugin, VC_PLUGINBASE_SLOTS) &&
              Holds(kUtility, VC_UTILITYBASE_SLOTS) && Holds(kUnicode, VC_UNICODEBASE_SLOTS) &&
              Holds(kLocale, VC_LOCALEBASE_SLOTS),
              "every sub-table has its fixed number of slots");

// Addresses and byte counts share one word type. The first three words are the addresses and the
// next three the sizes in the same order, so word i goes with word i + 3: word 1 is the address of
// the mono face and word 4 its size. With the bound fixed, a shorter list would leave zero words
// at the end.
const uintptr_t kFontData[VC_FONTDATABASE_WORDS] = {
    reinterpret_cast<uintptr_t>(vcVeraSansData), reinterpret_cast<uintptr_t>(vcVeraSansMonoData),
    reinterpret_cast<uintptr_t>(vcVeraSerifData), sizeof vcVeraSansData, sizeof vcVeraSansMonoData,
    sizeof vcVeraSerifData,
};

}  // namespace

// Returns the same record on each call; it is built once, on the first call, and lives until the
// program ends, so nobody frees it. The initialisers are matched to the members of vcAPIBase by
// position, which means the order here has to follow that structure, and tables of the same type
// could be exchanged without a compile error.
const vcAPIBase* GetAPIBase() {
    static const vcAPIBase base = {
        uint32_t(VC_HOST_VERSION), uint32_t(VC_HOST_REVISION),
        kCRT, kSys, kDOS, kGfx, kAudio, kRequester, kFont, kFreeType, kVM, kFontData,
        kZ, kJPEG, kPlugin, kUtility, kUnicode, kLocale,
    };
    return &base;
}
