/*
 * Builds the null-terminated argument vector of a program from its name and one argument text.
 * Split draws tokens from NextToken and sends each either to the redirect target or to
 * AddProgramArg, which copies it. BuildProgramArgs zeroes the record first; the terminating null
 * and the cleanup after a failure both depend on that.
 */
#include "platform/program_args.h"

#include <cstring>

#include "core/runtime/memory.h"

namespace {

// The next token after *p, or false at the end of the text; an unclosed
// quote gives ERR_WRONGUSAGE in *error.
bool NextToken(const char** p, const char** begin, size_t* length, vcErrorCode* error) {
    const char* at = *p;
    while (*at == ' ') ++at;
    if (!*at) return false;
    if (*at == '"') {
        const char* close = std::strchr(at + 1, '"');
        if (!close) {
            *error = ERR_WRONGUSAGE;
            // False also means the end of the text, so Split tells the two apart by the error it
            // returns at the end.
            return false;
        }
        *begin = at + 1;
        *length = static_cast<size_t>(close - at - 1);
        *p = close + 1;
        return true;
    }
    const char* end = at;
    while (*end && *end != ' ') ++end;
    *begin = at;
    *length = static_cast<size_t>(end - at);
    *p = end;
    return true;
}

vcErrorCode Split(const char* text, vcProgramArgs* args) {
    const char* p = text;
    const char* begin;
    size_t length;
    vcErrorCode error = 0;
    bool targetNext = false;
    while (NextToken(&p, &begin, &length, &error)) {
        // A token right after a lone ">" is the target as it stands, even if it begins with ">"
        // itself. The length test keeps an empty quoted token from being judged by its closing
        // quote.
        if (!targetNext && length > 0 && begin[0] == '>') {
            if (length == 1) {
                targetNext = true;
                continue;
            }
            // ">log" becomes the target "log".
            ++begin, --length;
            targetNext = true;
        }
        if (targetNext) {
            char* target = CopyHostText(begin, length);
            if (!target) return ERR_MEM;
            FreeHostMem(args->redirect);
            args->redirect = target;
            targetNext = false;
            continue;
        }
        if (vcErrorCode err = AddProgramArg(args, begin, length)) return err;
    }
    return error;
}

}  // namespace

vcErrorCode BuildProgramArgs(const char* program, const char* arguments, vcProgramArgs* args) {
    std::memset(args, 0, sizeof(*args));
    if (!(args->entries[0] = CopyHostText(program, std::strlen(program)))) return ERR_MEM;
    args->count = 1;
    vcErrorCode err = arguments ? Split(arguments, args) : 0;
    if (err) FreeProgramArgs(args);
    return err;
}

vcErrorCode AddProgramArg(vcProgramArgs* args, const char* begin, size_t length) {
    // The count includes the program, so 127 arguments bring it to 128 and entry 128 stays null as
    // the terminator.
    if (args->count > VC_MAX_PROGRAM_ARGS) return ERR_WRONGUSAGE;
    if (!(args->entries[args->count] = CopyHostText(begin, length))) return ERR_MEM;
    // Counted only after the copy succeeded, so FreeProgramArgs sees just entries that were
    // filled.
    ++args->count;
    return 0;
}

void FreeProgramArgs(vcProgramArgs* args) {
    for (uint32_t i = 0; i < args->count; ++i) FreeHostMem(args->entries[i]);
    FreeHostMem(args->redirect);
    std::memset(args, 0, sizeof(*args));
}
