/*
 * Makes virtual file names, either for a window into a real file or for the bytes of a script
 * string. A string file is a vcMemoryFile on the stream layer's list, and its virtual name carries
 * a registry reference that leads back to the record. The record's sourceRef tells who owns the
 * bytes: when set, the script string does, otherwise they are a heap block of the file. Undefining
 * relies on this to decide what to release and what open streams may keep.
 */
#include "libs/dos/virtual_files.h"

#include <cstdlib>
#include <cstring>

#include "core/applet/linked_files.h"
#include "core/errors/error_state.h"
#include "core/streams/memory_file.h"
#include "core/streams/virtual_names.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "libs/dos/dos_commands.h"

namespace {

constexpr size_t VIRTUAL_NAME_SIZE = 1024;
// A writeable file made of an empty string starts with room for this much.
constexpr int64_t EMPTY_STRING_FILE_CAPACITY = 65536;

// A name that refers to a string file: ":::chunkS".
bool IsStringFileName(const char* name) { return IsChunkFileName(name) && name[8] == 'S'; }

}  // namespace

vcErrorCode DefineStringFile(vcState* L, int stringIndex, const char* name, int writeable, char* out,
                             size_t outSize) {
    size_t length;
    const char* data = GetString(L, stringIndex);
    length = GetStringLength(L, stringIndex);
    vcMemoryFile* file;
    if (writeable) {
        file = NewMemoryFile(name, data, static_cast<int64_t>(length), 1);
        if (!file) return ERR_MEM;
        if (length == 0) {
            // libc heap: writes grow the block with realloc.
            file->data = static_cast<uint8_t*>(malloc(EMPTY_STRING_FILE_CAPACITY));
            if (!file->data) {
                // The record is not on the list yet and holds no references, so it can be freed
                // directly.
                FreeMemoryFile(file);
                return ERR_MEM;
            }
            file->capacity = EMPTY_STRING_FILE_CAPACITY;
        }
    } else {
        file = NewMemoryFile(name, nullptr, 0, 0);
        if (!file) return ERR_MEM;
        // The string's own bytes, kept alive by the reference.
        file->data = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
        file->size = static_cast<int64_t>(length);
        file->capacity = 0;
        // CreateRef takes the value off the stack, so a copy of the string is pushed for it. The
        // reference must last as long as file->data points into the string.
        PushValue(L, stringIndex);
        file->sourceRef = CreateRef(L, VM_REGISTRYINDEX);
    }
    AddStringFile(file);
    // The registry keeps the record's address under selfRef, and that number goes into the virtual
    // name. The name can therefore be made only after this step.
    PushLightUserData(L, file);
    file->selfRef = CreateRef(L, VM_REGISTRYINDEX);
    if (!MakeChunkFileName(name, out, outSize, CHUNKNAME_REFERENCE, 0, file->selfRef, "unused")) {
        // The file is already listed and referenced here, so the full undefine is needed to undo
        // it.
        UndefineStringFile(L, file);
        return ERR_MEM;
    }
    return 0;
}

void FreeStringFileData(vcState* L, vcMemoryFile* file) {
    if (file->sourceRef != VM_NOREF) {
        ReleaseRef(L, VM_REGISTRYINDEX, file->sourceRef);
        file->sourceRef = VM_NOREF;
    } else {
        free(file->data);
    }
    file->data = nullptr;
}

vcErrorCode UndefineStringFile(vcState* L, vcMemoryFile* file) {
    uint8_t* copy = nullptr;
    bool keepBytes = file->openStreams > 0;
    if (keepBytes && file->sourceRef != VM_NOREF && file->size > 0) {
        // The streams outlive the string's reference: they read a copy.
        copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(file->size)));
        // Nothing has been changed up to here, so the caller can still use the file after this
        // error.
        if (!copy) return ERR_MEM;
        std::memcpy(copy, file->data, static_cast<size_t>(file->size));
    }
    RemoveStringFile(file);
    if (file->selfRef != VM_NOREF) ReleaseRef(L, VM_REGISTRYINDEX, file->selfRef);
    file->selfRef = VM_NOREF;
    // Without open streams the bytes go and copy is null. A read-only file with streams swaps the
    // string for the copy, which is then the file's own heap block because sourceRef has been
    // cleared. A writeable file with streams keeps its bytes as they are.
    if (!keepBytes || file->sourceRef != VM_NOREF) {
        FreeStringFileData(L, file);
        file->data = copy;
    }
    DetachMemoryFile(file);
    return 0;
}

vcMemoryFile* FindStringFileByName(const char* name) {
    vcMemoryFile* file = nullptr;
    if (!IsStringFileName(name) ||
        !ParseChunkFileName(name, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, &file))
        return nullptr;
    return file;
}

void FreeAllStringFiles(vcState* L) {
    // Each successful undefine takes the head off the list, which moves the loop on.
    while (vcMemoryFile* file = GetStringFileList()) {
        if (UndefineStringFile(L, file) == 0) continue;
        // No memory for the streams' copy: they see an empty file.
        file->size = 0;
        // With size 0 no copy is needed, so this second try cannot run out of memory and the loop
        // ends.
        UndefineStringFile(L, file);
    }
}

int CmdDefineVirtualFile(vcState* L) {
    CheckArgCount(L, 4, 4, 0, 0);
    char real[VIRTUAL_NAME_SIZE];
    // The resolved name lives in a shared buffer: keep a copy.
    if (!CopyStringBounded(real, sizeof real, CheckFileNameArg(L, 1, 0, nullptr))) return ERR_MEM;
    double offsetArg = CheckNumber(L, 2);
    double lengthArg = CheckNumber(L, 3);
    const char* name = CheckLString(L, 4, nullptr);
    // The negated comparisons also reject NaN. Both limits stay below 2^63, so the casts are valid
    // and offset + length cannot wrap in 64 bits.
    if (!*real || !(lengthArg >= 1) || !(offsetArg >= 0) || offsetArg >= 9.2e18 || lengthArg >= 9.2e18)
        return ERR_WRONGUSAGE;
    uint64_t offset = static_cast<uint64_t>(offsetArg);
    uint64_t length = static_cast<uint64_t>(lengthArg);
    if (IsChunkFileName(real)) {
        // A window into another virtual file: offsets add up, the real file stays.
        if (IsStringFileName(real)) return ERR_WRONGUSAGE;
        uint64_t baseOffset, baseSize;
        char container[VIRTUAL_NAME_SIZE];
        if (!ParseChunkFileName(real, &baseOffset, &baseSize, nullptr, 0, container, sizeof container, nullptr, 0,
                                nullptr))
            return ERR_MEM;
        // The window must lie inside the outer one. If that starts at 100 with size 50, offset 10
        // and length 20 pass (30 <= 50) and give offset 110; length 45 would end at 55 and is
        // refused.
        if (offset + length > baseSize) return ERR_WRONGUSAGE;
        offset += baseOffset;
        // From here on the container stands in for the given name, so the new name refers to the
        // real file and windows never nest.
        std::memcpy(real, container, sizeof real);
    }
    char out[VIRTUAL_NAME_SIZE];
    if (!MakeChunkFileName(name, out, sizeof out, static_cast<int64_t>(offset), length, 0, real)) return ERR_MEM;
    PushString(L, out);
    return 1;
}

int CmdDefineVirtualFileFromString(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    // Called for its check alone: DefineStringFile later reads argument 1 by its index.
    CheckLString(L, 1, nullptr);
    const char* name = CheckLString(L, 2, nullptr);
    if (!*name) return ERR_WRONGUSAGE;
    // Without a third argument the file is read-only.
    int writeable = OptNumber(L, 3, 0) != 0;
    char out[VIRTUAL_NAME_SIZE];
    if (vcErrorCode err = DefineStringFile(L, 1, name, writeable, out, sizeof out)) return err;
    PushString(L, out);
    return 1;
}

int CmdUndefineVirtualStringFile(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    vcMemoryFile* file = FindStringFileByName(name);
    if (!file) return ERR_WRONGUSAGE;
    // Success is 0, which as a command's result means no values returned.
    return UndefineStringFile(L, file);
}

int CmdGetAsset(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckLString(L, 1, nullptr);
    PushValue(L, 1);
    return 1;
}
