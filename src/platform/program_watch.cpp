// The external-program thread, which tells the main thread when a watched
// program has ended, and the reaping of programs nobody watches.
#include <pthread.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/host/time.h"
#include "core/runtime/system_events.h"
#include "platform/programs.h"
#include "platform/run_request.h"

namespace {

constexpr int32_t WATCH_INTERVAL_MS = 10;

struct vcUnwatchedPrograms {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::vector<pid_t> pids;
};

vcUnwatchedPrograms unwatched;

// True once the program has ended (also when it can no longer be waited
// for), so that its end is reported exactly once.
bool HasEnded(pid_t pid) {
    int status;
    pid_t rc = waitpid(pid, &status, WNOHANG);
    return rc == pid || (rc < 0 && errno != EINTR);
}

}  // namespace

void AddUnwatchedProgram(pid_t pid) {
    pthread_mutex_lock(&unwatched.lock);
    unwatched.pids.push_back(pid);
    pthread_mutex_unlock(&unwatched.lock);
}

void ReapExternalPrograms() {
    pthread_mutex_lock(&unwatched.lock);
    std::erase_if(unwatched.pids, HasEnded);
    pthread_mutex_unlock(&unwatched.lock);
}

int RunProgramAndWait(vcRunRequest* request, void*, vcThread* thread) {
    pid_t pid;
    request->startError = RunProgram(request->program, request->arguments, 1, request, &pid);
    if (request->startError) return 0;
    ReportThreadReady(thread);
    bool ended = false;
    while (!IsThreadStopRequested(thread)) {
        // Any end counts, by exit or by signal: the script waits for it.
        if (!ended && HasEnded(pid)) {
            ended = true;
            PostSystemEvent(SYSEVENT_RUNFINISHED, {0, request}, 0, 0, 0, 1);
        }
        DelayMs(WATCH_INTERVAL_MS);
    }
    if (!ended) AddUnwatchedProgram(pid);
    return 1;
}

void* ExternalProgramThreadMain(void* argument) {
    vcThread* handle = GetThreadHandle(argument);
    if (!handle) return nullptr;
    auto* request = static_cast<vcRunRequest*>(GetThreadUserData(handle));
    uint32_t failed = 1;
    if ((request->mutex = CreateMutex()) && (request->signal = CreateSignal()) &&
        RunProgramAndWait(request, handle, handle) == 1) {
        WaitThreadRelease(handle);
        failed = 0;
    }
    FreeSignal(request->signal);
    FreeMutex(request->mutex);
    request->signal = nullptr;
    request->mutex = nullptr;
    ReportThreadResult(handle, failed);
    return nullptr;
}

vcErrorCode StartExternalProgramThread(vcRunRequest* request) {
    request->startError = 0;
    request->thread = CreateThread("Vellacort external program thread", ExternalProgramThreadMain, request, 0,
                                   16384, 0);
    // A program that cannot start answers as it does without a watcher.
    if (!request->thread && request->startError) return request->startError;
    return request->thread ? 0 : ERR_THREAD;
}

void StopExternalProgramThread(vcRunRequest* request) {
    if (!request->thread) return;
    RequestThreadStop(request->thread);
    JoinThread(request->thread);
    request->thread = nullptr;
}
