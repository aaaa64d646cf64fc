// Whole-file writes that replace their target only once they are complete:
// the data goes to a new file in the directory of the target's real path
// (symbolic links resolved, so a link keeps pointing where it did), which is
// renamed over the target when every write, flush and close succeeded, and
// removed otherwise, so a failed save leaves the old file as it was. A
// target that exists and is not a regular file (a FIFO, a device, a socket)
// is written in place; so is a name that cannot be replaced (a dangling
// link, a directory that refuses new files). A rename gives the target a
// new inode: other hard links to the old one keep the old data.
// Names here are system names (UTF-8).
#pragma once

#include "platform/host_path.h"

struct vcHostReplace {
    char target[VC_HOST_PATH_SIZE];  // the name the rename puts the file at
    char temp[VC_HOST_PATH_SIZE];    // the new file; empty when written in place
};

// Opens the file a whole-file write of `systemName` writes to, for writing
// only and close-on-exec: a new empty file beside the target, with the
// target's mode (and owner, where allowed) or the mode a new file gets, or
// the target itself, truncated, when it is written in place. The
// descriptor, or -1 with errno set (nothing is left then).
int OpenHostReplace(const char* systemName, vcHostReplace* r);
// Puts the new file in place of the target; false (the new file removed)
// when the rename fails. Nothing to do for a write in place.
bool CommitHostReplace(vcHostReplace* r);
// Removes the new file; the target stays as it was.
void DropHostReplace(vcHostReplace* r);
