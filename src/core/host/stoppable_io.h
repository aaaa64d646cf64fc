// Opens and writes that may wait on another process (a FIFO without its
// reader, or one whose reader takes nothing), done in the player's own
// loop: a termination signal ends them within a fraction of a second,
// whichever thread it landed in, where stdio would block again after the
// partial write the signal made.
#pragma once

#include <sys/types.h>

#include <cstddef>

// open(2) of a name for writing that waits for a FIFO's reader without
// blocking: -1 with errno EINTR once a termination signal came. Other
// names open as with open(2); the descriptor never has O_NONBLOCK.
int OpenForWritingStoppably(const char* name, int flags, mode_t mode);
// Sets O_NONBLOCK on a descriptor WriteStoppably is to write; false when
// it cannot.
bool PrepareStoppableWrites(int fd);
// Writes all of the bytes, waiting while the descriptor takes none: the
// bytes written, fewer on an error or once a termination signal came.
size_t WriteStoppably(int fd, const void* buffer, size_t count);
