// Servers in Debian's python3 that a test starts on 127.0.0.1 and stops when
// it is done: a program given to `python3 -c` binds port 0, prints the port
// on its first line of output and serves until it is terminated.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vctest {

class PythonServer {
public:
    // Runs `python3 -c program args...` (its error output discarded) and
    // waits (at most 10 s) for its port; port() is 0 when none came.
    explicit PythonServer(const std::string& program, const std::vector<std::string>& args = {});
    ~PythonServer();
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
};

// http.server's file handler over a directory.
std::string HttpFileServerProgram();
// pyftpdlib: anonymous users may write under argument 1 except in argument 2
// (read-only); user "u" with password "secret" has the same home.
std::string FtpServerProgram();
// tests/support/scripted_server.py, run as the program: modes "http"
// (replies file, record folder) and "ftp" (configuration file, record
// file); the script says what each does.
std::string ScriptedServerProgram();

}  // namespace vctest
