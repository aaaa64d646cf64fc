// ReadTable, WriteTable, ReadFunction and WriteFunction.
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_files.h"
#include "libs/dos/serialise.h"

namespace {

// The text-mode and no-line-breaks switches of the writers.
bool Switch(vcState* L, int index) { return OptNumber(L, index, 0) != 0; }

}  // namespace

int CmdWriteTable(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    CheckTable(L, 2);
    // Both switches are optional and default to off. The returned code doubles as the number of
    // results: 0 means success with nothing returned to the script.
    return WriteStoredTable(L, file->stream, 2, Switch(L, 3), Switch(L, 4));
}

int CmdReadTable(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_READ, &file)) return err;
    if (vcErrorCode err = ReadStoredTable(L, file->stream)) return err;
    // One result: the table ReadStoredTable left on top of the stack. Errors had to be returned
    // before this, as the same return value carries them.
    return 1;
}

int CmdWriteFunction(vcState* L) {
    CheckArgCount(L, 2, 4, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_WRITE, &file)) return err;
    CheckFunction(L, 2);
    // The file argument is checked before the function, so a bad file is reported first when both
    // are wrong.
    return WriteStoredFunction(L, file->stream, 2, Switch(L, 3), Switch(L, 4));
}

int CmdReadFunction(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    vcFile* file;
    if (vcErrorCode err = GetFileArg(L, 1, FILECHECK_READ, &file)) return err;
    if (vcErrorCode err = ReadStoredFunction(L, file->stream)) return err;
    // The loaded function is the single result; it is only pushed, not called.
    return 1;
}
