// A private X server for tests that change or depend on server-global
// state (pointer, resources such as Xft.dpi) or need another depth: an
// Xvfb of its own, found through -displayfd, with openbox when asked.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vctest {

class PrivateXServer {
public:
    // Waits until the server answers (and the window manager manages).
    // extraArgs go to Xvfb (such as "-extension", "Composite").
    explicit PrivateXServer(int depth = 24, bool windowManager = false, int width = 640, int height = 480,
                            const std::vector<std::string>& extraArgs = {});
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N"
    // Runs a shell command with DISPLAY set to this server: its exit status.
    int Run(const std::string& command) const;
    // The window manager's process, -1 without one (tests hold it with
    // SIGSTOP to make its answers come late).
    pid_t windowManager() const { return windowManager_; }

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string name_;
};

// Threads of this process now (for tests that check threads are joined).
int CountProcessThreads();

}  // namespace vctest
