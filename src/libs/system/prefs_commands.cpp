// The applet's preferences: one table kept between runs.
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "libs/system/prefs_file.h"
#include "libs/system/system_commands.h"

int CmdSavePrefs(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    // The table check has to come first, since WritePrefsFile sets about replacing the saved file.
    return WritePrefsFile(L, 1);
}

int CmdLoadPrefs(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    // The 1 asks for a merge: the items go straight into the script's own table, so the command
    // has no result to return.
    const vcErrorCode err = ReadPrefsFile(L, 1);
    // Nothing saved yet.
    return err == ERR_READFILE ? 0 : err;
}

int CmdDeletePrefs(vcState* L) {
    CheckArgCount(L, 0, 0, 0, 0);
    return DeletePrefsFile(L);
}
