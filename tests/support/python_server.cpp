/*
 * Starts a python3 server as a child process, learns its port from the first line it prints, and
 * terminates it on destruction. The functions at the end return program texts to pass to the
 * constructor; they bind to port 0 or hand over to a script.
 */
#include "support/python_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/paths.h"
#include "support/python.h"

namespace vctest {

PythonServer::PythonServer(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    // Close-on-exec keeps the pipe out of other programs the test starts; dup2() makes a copy
    // without that flag for the server.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        std::vector<std::string> copies = {kDebianPython, "-c", program};
        copies.insert(copies.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kDebianPython, argv.data());
        _exit(127);
    }
    close(fds[1]);
    output_ = fds[0];
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        // End of file here means the server exited before it gave a port.
        if (read(output_, &c, 1) != 1) break;
        line += c;
    }
    // Only a complete line counts, as a cut-off number would be a wrong port.
    if (line.find('\n') != std::string::npos) port_ = std::atoi(line.c_str());
}

PythonServer::~PythonServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    // The read end stays open until the server is gone, so its later output does not meet a closed
    // pipe.
    if (output_ >= 0) close(output_);
}

std::string HttpFileServerProgram() {
    // Port 0 lets the kernel choose a free one. The flush matters because Python buffers output to
    // a pipe, and serve_forever() does not return.
    return "import sys, functools, http.server\n"
           "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
           "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
           "print(server.server_address[1], flush=True)\n"
           "server.serve_forever()\n";
}

std::string FtpServerProgram() {
    return "import sys, logging, warnings\n"
           "warnings.simplefilter('ignore')\n"
           "logging.disable(logging.CRITICAL)\n"
           "from pyftpdlib.authorizers import DummyAuthorizer\n"
           "from pyftpdlib.handlers import FTPHandler\n"
           "from pyftpdlib.servers import FTPServer\n"
           "authorizer = DummyAuthorizer()\n"
           "authorizer.add_anonymous(sys.argv[1], perm='elradfmw')\n"
           "authorizer.override_perm('anonymous', sys.argv[2], perm='elr', recursive=True)\n"
           "authorizer.add_user('u', 'secret', sys.argv[1], perm='elradfmw')\n"
           "FTPHandler.authorizer = authorizer\n"
           "server = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
           "print(server.address[1], flush=True)\n"
           "server.serve_forever()\n";
}

std::string ScriptedServerProgram() {
    std::string path = SourceDir() + "/tests/support/scripted_server.py";
    // The script sees the caller's arguments from sys.argv[1] on, and the name '__main__' makes
    // its main block run.
    return "import runpy, sys\nrunpy.run_path(" + std::string("'") + path + "', run_name='__main__')\n";
}

}  // namespace vctest
