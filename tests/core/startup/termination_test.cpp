#include "core/startup/termination.h"

#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Runs `body` in a child process; its exit status, or 128 + the signal
// that ended it.
template <typename Body>
int InChild(Body body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

int wakePipe[2] = {-1, -1};

long WriteWake() { return write(wakePipe[1], "w", 1); }

}  // namespace

TEST(Termination, ASignalTakenByAnotherThreadStillWakesTheWaiter) {
    int status = InChild([] {
        if (pipe(wakePipe) != 0) return 1;
        InstallTerminationHandlers();
        SetTerminationWake(WriteWake);
        // The waiter blocks the signal, so the kernel hands it to the other
        // thread: only the wake can end the wait.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
        std::thread other([] {
            sigset_t none;
            sigemptyset(&none);
            pthread_sigmask(SIG_SETMASK, &none, nullptr);
            while (!TerminationSignal()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        kill(getpid(), SIGTERM);
        pollfd fd = {wakePipe[0], POLLIN, 0};
        const int ready = poll(&fd, 1, 60000);  // a guard against a hang only
        other.join();
        return ready == 1 && TerminationSignal() == SIGTERM ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
}

TEST(Termination, FirstSignalIsNotedSecondEndsAtOnce) {
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Case& c : cases) {
        int status = InChild([&] {
            InstallTerminationHandlers();
            raise(c.signal);
            if (TerminationSignal() != c.signal) return 1;
            raise(c.signal);  // during shutdown: ends here
            return 2;
        });
        EXPECT_EQ(status, 128 + c.signal) << c.name;
        // After the clean-up the noted signal ends the process as itself.
        status = InChild([&] {
            InstallTerminationHandlers();
            raise(c.signal);
            RestoreTerminationHandlers();
            RaiseTerminationSignal();
            return 3;
        });
        EXPECT_EQ(status, 128 + c.signal) << c.name;
    }
}

TEST(Termination, IgnoredSignalsStayIgnoredAndNothingIsRaisedWithoutOne) {
    int status = InChild([] {
        signal(SIGHUP, SIG_IGN);  // started under nohup
        InstallTerminationHandlers();
        raise(SIGHUP);
        if (TerminationSignal() != 0) return 1;
        RestoreTerminationHandlers();
        RaiseTerminationSignal();
        return 0;
    });
    EXPECT_EQ(status, 0);
}
