// Environment, temporary-file and program commands.
#include <cstring>

#include "core/applet/linked_files.h"
#include "core/runtime/memory.h"
#include "core/streams/virtual_names.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/buffer.h"
#include "core/vm/command_errors.h"
#include "display/events/handler_registry.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_library.h"
#include "libs/dos/programs.h"
#include "platform/environment.h"
#include "platform/programs.h"
#include "platform/run_request.h"
#include "surface/display.h"

namespace {

constexpr size_t PATH_SIZE = 1024;

enum RunMode { RUN_WAIT, RUN_BACKGROUND };

bool RunFinishedWanted() { return IsHandlerSet(GetHandlerRegistry()->globalHandlers[GLOBAL_RUNFINISHED]); }

// A request with the program and arguments behind it in one block.
vcRunRequest* NewRunRequest(const char* program, const char* arguments) {
    // The sizes count the NULs. Both strings are copied into the request's own block, so they live
    // as long as it does and the caller may free its text once this returns.
    size_t programSize = std::strlen(program) + 1;
    size_t argumentSize = arguments ? std::strlen(arguments) + 1 : 0;
    auto* request = static_cast<vcRunRequest*>(AllocHostMem(sizeof(vcRunRequest) + programSize + argumentSize, 1));
    if (!request) return nullptr;
    request->program = reinterpret_cast<char*>(request + 1);
    std::memcpy(request->program, program, programSize);
    if (arguments) {
        request->arguments = request->program + programSize;
        std::memcpy(request->arguments, arguments, argumentSize);
    }
    // Stays -1 when the script gives no user value.
    request->userValue = -1;
    return request;
}

vcErrorCode StartWatchedRun(vcState* L, const char* program, const char* arguments, bool userValue) {
    vcRunRequest* request = NewRunRequest(program, arguments);
    if (!request) return ERR_MEM;
    if (userValue) {
        // Stack slot 3 ends with the command; the registry reference keeps the value reachable
        // beyond it.
        PushValue(L, 3);
        request->userValue = CreateRef(L, VM_REGISTRYINDEX);
    }
    // Listed before the thread starts: its event may come at once.
    vcRunRequest** tail = &GetDosLibState()->runRequests;
    while (*tail) tail = &(*tail)->next;
    *tail = request;
    vcErrorCode err = StartExternalProgramThread(request);
    // A run that did not start must not stay listed; on success the request remains in the list
    // after this returns.
    if (err) RemoveRunRequest(L, request);
    return err;
}

int RunCommand(vcState* L, RunMode mode) {
    // The third argument, the user value, is accepted for a background run only.
    CheckArgCount(L, 1, mode == RUN_WAIT ? 2 : 3, 0, 0);
    const char* line = CheckLString(L, 1, nullptr);
    int32_t resetInput = OptInteger(L, 2, 1);
    size_t length = std::strlen(line);
    // The program is a part of the line, so length + 1 bytes hold it with its NUL.
    auto* program = static_cast<char*>(AllocHostMem(length + 1, 0));
    if (!program) return ERR_MEM;
    // Frees the buffer on every return below, the early error ones included.
    struct Freer {
        char* p;
        ~Freer() { FreeHostMem(p); }
    } freer{program};
    const char* arguments;
    if (vcErrorCode err = SplitCommandLine(line, program, length + 1, &arguments)) return err;
    const char* resolved = ResolveLinkedFileName(L, program, 0, nullptr);
    // Declared outside the branch because resolved may point into it until the program is started.
    char copy[PATH_SIZE];
    if (IsChunkFileName(resolved)) {
        if (vcErrorCode err = CopyLinkedProgram(resolved, copy, sizeof copy)) return err;
        resolved = copy;
    }
    vcErrorCode err;
    // A run is watched just when a handler for its end is set; otherwise the user value goes
    // unused. The stack top is compared, so an explicit nil as third argument still counts as
    // given.
    if (mode == RUN_BACKGROUND && RunFinishedWanted())
        err = StartWatchedRun(L, resolved, arguments, GetStackTop(L) == 3);
    else
        err = RunProgramNoWait(resolved, arguments, mode == RUN_BACKGROUND ? 1 : 0);
    // Done whether or not the start succeeded, unless the script passes 0 as the second argument.
    if (resetInput) {
        // Keys held while the other program ran must not stay down.
        if (vcDisplay* display = GetDisplayListState()->currentDisplay) ResetDisplayInputState(display);
    }
    return err;
}

}  // namespace

int CmdGetEnv(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    char* value = GetEnvVar(CheckLString(L, 1, nullptr));
    // An unset variable and an empty one both give an empty string; the second result, 0 or 1,
    // tells them apart.
    PushString(L, value ? value : "");
    PushNumber(L, value ? 1 : 0);
    FreeHostMem(value);
    return 2;
}

int CmdSetEnv(vcState* L) {
    CheckArgCount(L, 2, 2, 0, 0);
    const char* name = CheckLString(L, 1, nullptr);
    return SetEnvVar(name, CheckLString(L, 2, nullptr));
}

int CmdUnsetEnv(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    return UnsetEnvVar(CheckLString(L, 1, nullptr));
}

int CmdGetTempFileName(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    char name[PATH_SIZE];
    if (vcErrorCode err = AddTempFile(name, sizeof name)) return err;
    PushString(L, name);
    return 1;
}

int CmdExecute(vcState* L) { return RunCommand(L, RUN_WAIT); }

int CmdRun(vcState* L) { return RunCommand(L, RUN_BACKGROUND); }
