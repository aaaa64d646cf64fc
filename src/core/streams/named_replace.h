// Whole-file writes for writers that open the file by name themselves
// (saver plugins): they are handed the name of a new file beside the
// target, which is renamed over the target once they report success and
// removed otherwise, as FILESTREAM_REPLACE does for streams.
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"
#include "platform/host_path.h"

struct vcHostReplace;

struct vcNamedReplace {
    char name[VC_HOST_NAME_SIZE];   // the name to write
    char given[VC_HOST_NAME_SIZE];  // the target's name as the caller gave it
    vcHostReplace* host;            // the new file and its target; null when written in place
};

// Sets r->name: a new empty file beside the target, or `name` itself when
// the target is written in place (file adapters may serve it; a linked,
// "PROGDIR:" or temporary name of this run; not a regular file). 0, or
// ERR_WRITEFILE with the name in the message buffer.
vcErrorCode BeginNamedReplace(const char* name, vcNamedReplace* r);
// With err 0 puts what was written in place of the target (ERR_WRITEFILE
// with its name in the message buffer when that fails); with an error the
// new file is removed and the target stays. The first error.
vcErrorCode FinishNamedReplace(vcNamedReplace* r, vcErrorCode err);
