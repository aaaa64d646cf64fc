// The one wait: descriptors and sleeps end at a termination signal, noted
// before the wait or while it sleeps, also one another thread took; a
// notice whose note was cleared ends nothing; readiness comes back in the
// caller's entries however many there are.
#include "core/host/poll_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include "core/runtime/termination.h"
#include "support/noted_termination.h"
#include "support/thread_wait.h"

namespace {

struct WaitPipe {
    int fds[2] = {-1, -1};
    WaitPipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
    ~WaitPipe() {
        close(fds[0]);
        close(fds[1]);
    }
};

TEST(OneWait, ANoteBeforeTheWaitEndsItAtOnce) {
    WaitPipe p;
    vctest::NotedTermination noted;
    errno = 0;
    EXPECT_EQ(PollDescriptor(p.fds[0], POLLIN, -1, nullptr), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_FALSE(SleepStoppably(60000));
}

TEST(OneWait, ANoteWhileItSleepsEndsIt) {
    for (const bool sleep : {false, true}) {
        WaitPipe p;
        const pid_t waiter = vctest::ThisThreadId();
        std::thread noter([waiter] {
            vctest::WaitUntilPolling(waiter);
            NoteTerminationSignal(SIGTERM);
        });
        if (sleep) {
            EXPECT_FALSE(SleepStoppably(600000));
        } else {
            errno = 0;
            EXPECT_EQ(PollDescriptor(p.fds[0], POLLIN, -1, nullptr), -1);
            EXPECT_EQ(errno, EINTR);
        }
        noter.join();
        vcTerminationSignal = 0;
        ClearTerminationNotice();
    }
}

// What a noted signal leaves behind once its note is cleared (a test, a
// fresh start) must not end later waits.
TEST(OneWait, ANoticeWithoutItsNoteEndsNothing) {
    WaitPipe p;
    NoteTerminationSignal(SIGTERM);
    vcTerminationSignal = 0;
    EXPECT_EQ(PollDescriptor(p.fds[0], POLLIN, 20000, nullptr), 0);
    ASSERT_EQ(write(p.fds[1], "x", 1), 1);
    short revents = 0;
    EXPECT_EQ(PollDescriptor(p.fds[0], POLLIN, -1, &revents), 1);
    EXPECT_TRUE(revents & POLLIN);
    EXPECT_TRUE(SleepStoppably(1));
}

TEST(OneWait, ReadinessComesBackInTheCallersEntries) {
    for (const size_t count : {size_t(1), size_t(8), size_t(9), size_t(40)}) {
        std::vector<WaitPipe> pipes(count);
        std::vector<pollfd> entries;
        for (const WaitPipe& p : pipes) entries.push_back({p.fds[0], POLLIN, 0});
        ASSERT_EQ(write(pipes.back().fds[1], "x", 1), 1);
        EXPECT_EQ(WaitForDescriptors(entries.data(), entries.size(), -1), 1) << count;
        for (size_t i = 0; i + 1 < count; ++i) EXPECT_EQ(entries[i].revents, 0) << count << " " << i;
        EXPECT_TRUE(entries.back().revents & POLLIN) << count;
    }
}

// The signal lands in a thread that is not waiting: the handler's notice
// still ends the wait.
TEST(OneWait, ASignalAnotherThreadTookEndsTheWait) {
    const pid_t pid = fork();
    if (pid == 0) {
        InstallTerminationHandlers();
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
        const pid_t waiter = vctest::ThisThreadId();
        std::thread other([waiter] {
            sigset_t none;
            sigemptyset(&none);
            pthread_sigmask(SIG_SETMASK, &none, nullptr);
            vctest::WaitUntilPolling(waiter);
            kill(getpid(), SIGTERM);
        });
        int fds[2];
        if (pipe(fds) != 0) _exit(1);
        const int rc = PollDescriptor(fds[0], POLLIN, -1, nullptr);
        const int err = errno;
        other.join();
        _exit(rc == -1 && err == EINTR && TerminationSignal() == SIGTERM ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
