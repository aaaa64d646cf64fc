// The applet's preferences file: one per applet identifier in the
// preferences directory (HOME/.vellacort-zel/preferences), the magic "PRFS"
// followed by a table item stream. Other subsystems keep entries of their
// own in it (the window placements under "__placement").
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// The file's path. ERR_WRONGUSAGE when the applet has no identifier or the
// identifier is not one file name ("/", "\\", "." or ".."), or the path
// does not fit.
vcErrorCode GetPrefsFilePath(vcState* L, char* out, size_t size);
// With merge set the items go into the table at argument 1, else a new table
// holding them is pushed (nothing is left on failure). ERR_WRONGUSAGE,
// ERR_READFILE (no file), ERR_READ, ERR_FILEFORMAT and the item reader's
// codes.
vcErrorCode ReadPrefsFile(vcState* L, uint32_t merge);
// Writes the table at index into a new file beside the old one and renames
// it over; on any failure the old file stays as it was. ERR_WRONGUSAGE,
// ERR_WRITEFILE, ERR_WRITE and the item writer's codes.
vcErrorCode WritePrefsFile(vcState* L, int index);
// Removes the file (a missing one is fine). 0 or ERR_WRONGUSAGE.
vcErrorCode DeletePrefsFile(vcState* L);
