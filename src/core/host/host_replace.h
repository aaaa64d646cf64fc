// Whole-file writes that replace their target only once they are complete:
// the data goes to a new file in the directory of the target's real path
// (symbolic links resolved, so a link keeps pointing where it did), which is
// renamed over the target when every write, flush and close succeeded, and
// removed otherwise, so a failed save leaves the old file as it was. Where
// the file system allows it the new file has no name until it is complete
// (O_TMPFILE), so a run killed meanwhile leaves nothing behind. A target
// that exists and is not a regular file (a FIFO, a device, a socket) is
// written in place; so is a name that cannot be replaced (a dangling link,
// a directory that refuses new files). A regular file written in place for
// want of a new file is copied to the temporary directory first and put back
// when the write fails; so is one whose replacement is refused at the end
// (another user's file in a sticky folder such as /tmp, which its mode lets
// the user write), over which the complete new file is then copied. A
// rename gives the target a new inode: other hard links to the old one keep
// the old data.
// Names here are system names (UTF-8).
#pragma once

#include "core/host/host_path.h"

struct vcHostReplace {
    char target[VC_HOST_PATH_SIZE];  // the name the rename puts the file at
    char temp[VC_HOST_PATH_SIZE];    // the new file by name; empty when unnamed or written in place
    int unnamed;                     // the new file while it has no name, else -1
    int inPlace;                     // the target written in place when `backup` holds its old content, else -1
    int backup;                      // an unnamed copy of that old content, else -1
};

// Opens the file a whole-file write of `systemName` writes to, for writing
// and close-on-exec: a new empty file beside the target (without a name
// when `unnamedAllowed` and the file system allow it), with the target's
// mode (and owner, where allowed) or the mode a new file gets, or the
// target itself, emptied, when it is written in place. The descriptor, or
// -1 with errno set (nothing is left then; also when the old content of a
// file written in place cannot be kept).
int OpenHostReplace(const char* systemName, vcHostReplace* r, bool unnamedAllowed);
// Puts the new file in place of the target, by a rename or, where that is
// refused, by a copy in place; false (the new file removed, the target as
// it was) when that fails. For a write in place, the kept old content goes.
bool CommitHostReplace(vcHostReplace* r);
// Removes the new file, or puts back the old content of a target written
// in place: the target stays (or is again) as it was.
void DropHostReplace(vcHostReplace* r);
