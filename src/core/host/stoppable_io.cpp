#include "core/host/stoppable_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/host/poll_wait.h"
#include "core/runtime/termination.h"

namespace {

// A FIFO without its reader gives no descriptor to wait on: the open is
// tried again this often.
constexpr int kReaderLookMs = 100;

bool IsFifo(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

int OpenForWritingStoppably(const char* name, int flags, mode_t mode) {
    for (;;) {
        if (TerminationSignal()) {
            errno = EINTR;
            return -1;
        }
        // Without a reader a FIFO refuses a non-blocking open (ENXIO) where
        // a blocking one would wait in the kernel, deaf to the note.
        const int fd = open(name, flags | O_NONBLOCK, mode);
        if (fd >= 0) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno == EINTR) continue;
        if (errno != ENXIO || !IsFifo(name)) return -1;
        SleepStoppably(kReaderLookMs);
    }
}

bool PrepareStoppableWrites(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

size_t WriteStoppably(int fd, const void* buffer, size_t count) {
    const char* at = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count && !TerminationSignal()) {
        const ssize_t n = write(fd, at + done, count - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (PollDescriptor(fd, POLLOUT, -1, nullptr) < 0) break;
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return done;
}
