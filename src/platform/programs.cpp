#include "platform/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/host/host_path.h"
#include "core/host/poll_wait.h"
#include "core/runtime/memory.h"
#include "core/runtime/termination.h"
#include "core/streams/virtual_names.h"
#include "core/text/encoding.h"
#include "core/text/encoding_convert.h"
#include "platform/program_args.h"

extern char** environ;

namespace {

constexpr const char* DESKTOP_OPENER = "xdg-open";
constexpr const char* SHELL_PATH = "/bin/sh";
constexpr int64_t CHILD_LOOK_MS = 10;

struct HostText {
    char* text = nullptr;
    ~HostText() { FreeHostMem(text); }
};

struct ArgsGuard {
    vcProgramArgs args{};
    ~ArgsGuard() { FreeProgramArgs(&args); }
};

// A file part with a "." names a document, unless the whole name is
// longer than five characters and ends in ".exe".
bool IsDocument(const char* name) {
    if (!std::strchr(GetFileDisplayName(name), '.')) return false;
    size_t length = std::strlen(name);
    return length <= 5 || CompareNoCase(name + length - 4, ".exe") != 0;
}

// A text in UTF-8: a new copy in ISO 8859-1 mode, else the text itself.
vcErrorCode TextForHost(const char* text, HostText* copy, const char** out) {
    *out = text;
    if (!text || GetUtf8Mode()) return 0;
    if (!(copy->text = ConvertLatin1ToUtf8(text))) return ERR_MEM;
    *out = copy->text;
    return 0;
}

// Standard output and error of the child go to the target when it can be
// opened; otherwise they stay as they are.
int OpenRedirectTarget(const char* target) {
    if (!target) return -1;
    int fd = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0 && fd <= STDERR_FILENO) {
        // dup2 onto itself would leave close-on-exec set.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = moved;
    }
    return fd;
}

// posix_spawnp reports a program that cannot be started as its result, so
// no child runs in its place.
vcErrorCode Spawn(const vcProgramArgs* args, pid_t* pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return ERR_MEM;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return ERR_MEM;
    }
    int target = OpenRedirectTarget(args->redirect);
    if (target >= 0) {
        posix_spawn_file_actions_adddup2(&actions, target, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, target, STDERR_FILENO);
    }
    // The player ignores SIGPIPE and SIGXFSZ and blocks signals in some
    // threads; the program starts with none of that.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    int rc = posix_spawnp(pid, args->entries[0], &actions, &attributes, args->entries, environ);
    if (target >= 0) close(target);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? 0 : ERR_EXECUTE;
}

vcErrorCode StartDirect(const vcProgramArgs* args, pid_t* processId) {
    pid_t pid;
    if (vcErrorCode err = Spawn(args, &pid)) return err;
    if (processId) *processId = pid;
    else AddUnwatchedProgram(pid);
    return 0;
}

// Waits for the program's end through the one wait, so a termination
// signal ends the wait (ERR_USERABORT; the program goes on, left to the
// event passes to reap).
vcErrorCode WaitForChild(pid_t pid) {
    // The C library's wrapper lacks C linkage in some releases.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    vcErrorCode result = 0;
    for (;;) {
        int status;
        const pid_t rc = waitpid(pid, &status, WNOHANG);
        if (rc == pid || (rc < 0 && errno != EINTR)) break;
        if (ended >= 0 && PollDescriptor(ended, POLLIN, -1, nullptr) >= 0) continue;
        // Without a process descriptor the end is looked for now and then.
        if (!TerminationSignal() && SleepStoppably(CHILD_LOOK_MS)) continue;
        AddUnwatchedProgram(pid);
        result = ERR_USERABORT;
        break;
    }
    if (ended >= 0) close(ended);
    return result;
}

vcErrorCode OpenDocument(const char* document, int32_t direct, pid_t* processId) {
    ArgsGuard guard;
    if (vcErrorCode err = BuildProgramArgs(DESKTOP_OPENER, nullptr, &guard.args)) return err;
    if (vcErrorCode err = AddProgramArg(&guard.args, document, std::strlen(document))) return err;
    if (direct) return StartDirect(&guard.args, processId);
    pid_t pid;
    if (vcErrorCode err = Spawn(&guard.args, &pid)) return err;
    return WaitForChild(pid);
}

// A program name holding a space came quoted from the command line: the
// shell gets it as one word. Other names stay as written, so that shell
// syntax in them keeps working.
std::string ShellProgramWord(const char* program) {
    if (!std::strpbrk(program, " \t")) return program;
    std::string word = "'";
    for (const char* p = program; *p; ++p) word += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
    return word + "'";
}

// As system(3) does, but waited for through the one wait.
vcErrorCode RunThroughShell(const char* program, const char* arguments) {
    std::string line = ShellProgramWord(program);
    if (arguments) line += std::string(" ") + arguments;
    ArgsGuard guard;
    if (vcErrorCode err = BuildProgramArgs(SHELL_PATH, nullptr, &guard.args)) return err;
    if (vcErrorCode err = AddProgramArg(&guard.args, "-c", 2)) return err;
    if (vcErrorCode err = AddProgramArg(&guard.args, line.data(), line.size())) return err;
    pid_t pid;
    if (vcErrorCode err = Spawn(&guard.args, &pid)) return err;
    return WaitForChild(pid);
}

}  // namespace

vcErrorCode RunProgram(const char* program, const char* arguments, int32_t direct, vcRunRequest*,
                       pid_t* processId) {
    ReapExternalPrograms();
    // Converted first, so that short memory and a name too long to start
    // tell apart.
    HostText programCopy;
    const char* hostProgram;
    if (vcErrorCode err = TextForHost(program, &programCopy, &hostProgram)) return err;
    char name[VC_HOST_PATH_SIZE];
    if (!ConvertPathToHost(hostProgram, name, sizeof(name), 0)) return ERR_EXECUTE;
    HostText argumentCopy;
    const char* hostArguments;
    if (vcErrorCode err = TextForHost(arguments, &argumentCopy, &hostArguments)) return err;
    if (IsDocument(name)) return OpenDocument(name, direct, processId);
    if (!direct) return RunThroughShell(name, hostArguments);
    ArgsGuard guard;
    if (vcErrorCode err = BuildProgramArgs(name, hostArguments, &guard.args)) return err;
    return StartDirect(&guard.args, processId);
}

vcErrorCode RunProgramNoWait(const char* program, const char* arguments, int32_t direct) {
    return RunProgram(program, arguments, direct, nullptr, nullptr);
}

vcErrorCode OpenURLWithDesktop(const char* url) {
    HostText copy;
    const char* hostUrl;
    if (TextForHost(url, &copy, &hostUrl)) return 0;
    ArgsGuard guard;
    if (BuildProgramArgs(DESKTOP_OPENER, nullptr, &guard.args) ||
        AddProgramArg(&guard.args, hostUrl, std::strlen(hostUrl)))
        return 0;
    StartDirect(&guard.args, nullptr);
    return 0;
}
