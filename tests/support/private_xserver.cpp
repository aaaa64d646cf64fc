/*
 * Starts an Xvfb process that picks its own display number, optionally with openbox on it, and
 * stops both when the object is destroyed. The constructor hands Xvfb the write end of a pipe,
 * reads the number back from the other end, then probes the window manager until it replies to a
 * client request. name_ alone carries success: it is set once the number arrives and cleared if
 * the window manager stays silent, while the process ids remain for the destructor.
 */
#include "support/private_xserver.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace vctest {

namespace {

// Applied separately to the server and to the window manager, so construction can wait about 20
// seconds before it gives up.
constexpr int START_TIMEOUT_MS = 10000;

// Starts a program with its output discarded; DISPLAY set when given.
// Everything the child needs is built before fork (other threads may hold
// the allocator's lock).
pid_t Spawn(const std::vector<std::string>& args, const std::string& display, int keepFd) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // envp points into this string, so it must stay alive and unmoved until the exec.
    std::string displayEntry = "DISPLAY=" + display;
    std::vector<char*> envp;
    // An inherited DISPLAY is left out, since a lookup could find it before the new entry.
    for (char** e = environ; *e; ++e)
        if (display.empty() || std::strncmp(*e, "DISPLAY=", 8) != 0) envp.push_back(*e);
    if (!display.empty()) envp.push_back(displayEntry.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // keepFd must survive under its own number, because Xvfb is told that number on its command
    // line; -1 keeps none.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) close(fd);
    execvpe(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or flush twice.
    _exit(127);
}

// A window manager may miss a SIGTERM that comes while it starts up: after
// a few seconds it is killed outright, so the suite never hangs on it.
void Stop(pid_t pid) {
    // kill() takes 0 and -1 as groups of processes, so a failed or skipped start must not get that
    // far.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Zero means still running; the pid (now reaped) or an error ends the loop.
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        // With no descriptors this is just a 10 ms sleep.
        poll(nullptr, 0, 10);
    }
}

// Reads the display number Xvfb writes when it is ready.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p = {fd, POLLIN, 0};
        // Short waits let the loop check its deadline even when nothing arrives.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fd, &c, 1);
        // End of file comes when Xvfb exits early; a number without its newline is dropped, as it
        // may be incomplete.
        if (n <= 0) break;
        if (c == '\n') return number;
        number += c;
    }
    return "";
}

// The window manager is ready once it answers a frame-extents request.
bool WindowManagerAnswers(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return false;
    Window root = DefaultRootWindow(d);
    Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    XSetWindowAttributes attributes = {};
    // The answer arrives as a property change on the probe window, so the probe must ask for those
    // events.
    attributes.event_mask = PropertyChangeMask;
    Window probe = XCreateWindow(d, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWEventMask, &attributes);
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // Sent to the root with the substructure masks, the message reaches the client that manages
    // windows there.
    XSendEvent(d, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
    XFlush(d);
    bool answered = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue, which would defeat the 200 ms limit.
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XEvent event;
        XNextEvent(d, &event);
        answered = event.type == PropertyNotify && event.xproperty.atom == extents;
    }
    XDestroyWindow(d, probe);
    XCloseDisplay(d);
    return answered;
}

}  // namespace

PrivateXServer::PrivateXServer(int depth, bool windowManager, int width, int height,
                               const std::vector<std::string>& extraArgs) {
    XInitThreads();
    int fds[2];
    if (pipe(fds) != 0) return;
    // The defaults give "640x480x24".
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // Keys are never held long enough to repeat, even when a loaded machine
    // delays a typed key's release.
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                      "-nolisten", "tcp", "-noreset", "-ardelay", "30000"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    server_ = Spawn(args, "", fds[1]);
    // While this copy stays open, a dead Xvfb would not show up as end of file in
    // ReadDisplayNumber().
    close(fds[1]);
    std::string number = server_ > 0 ? ReadDisplayNumber(fds[0]) : "";
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    if (!windowManager) return;
    windowManager_ = Spawn({"openbox", "--sm-disable"}, name_, -1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
    // Each try sends a new request, as one sent before the window manager listens gets no reply.
    while (!WindowManagerAnswers(name_)) {
        if (std::chrono::steady_clock::now() > deadline) {
            name_.clear();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PrivateXServer::~PrivateXServer() {
    // The window manager goes first, while its display still exists.
    Stop(windowManager_);
    Stop(server_);
}

int PrivateXServer::Run(const std::string& command) const {
    std::string line = "DISPLAY=" + name_ + " " + command;
    int status = std::system(line.c_str());
    // A shell ended by a signal gives -1, which no exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CountProcessThreads() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

}  // namespace vctest
