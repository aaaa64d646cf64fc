/*
 * Runs short python3 programs and returns what they print, as expected bytes for tests.
 * RunPython() does the process work, and the other two functions build program text for it. The
 * list version passes its results as lines of hex, so that no byte of a result can be taken for a
 * separator.
 */
#include "support/python.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vctest {

std::string RunPython(const std::string& program, const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return "";
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<std::string> copies = {kDebianPython, "-c", program};
        copies.insert(copies.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kDebianPython, argv.data());
        _exit(127);
    }
    // Otherwise the read loop below would never see end of file.
    close(pipeFds[1]);
    std::string out;
    char buffer[65536];
    // Output is drained before waitpid(), since a child blocked on a full pipe would never exit.
    for (;;) {
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    bool ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(ok) << "python3 failed on: " << program;
    return out;
}

namespace {

constexpr const char* kImports = "import sys, struct, zlib, gzip, base64, hashlib, math\n";

// Takes lowercase digits only, as Python's hex() writes them: 'c' gives 12.
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

std::string PythonBytes(const std::string& expression) {
    return RunPython(std::string(kImports) + "sys.stdout.buffer.write(" + expression + ")");
}

std::vector<std::string> PythonBytesList(const std::vector<std::string>& expressions) {
    std::string program = kImports;
    for (const std::string& e : expressions) program += "print((" + e + ").hex())\n";
    std::string out = RunPython(program);
    std::vector<std::string> results;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string bytes;
        // "0aff" becomes the two bytes 0x0A and 0xFF; an empty line gives an empty result.
        for (size_t i = start; i + 1 < end; i += 2)
            bytes.push_back(static_cast<char>(HexValue(out[i]) << 4 | HexValue(out[i + 1])));
        results.push_back(bytes);
        start = end + 1;
    }
    if (results.size() != expressions.size()) ADD_FAILURE() << "python3 gave " << results.size() << " results";
    // Callers may index by expression even after a failure; absent results are empty.
    results.resize(expressions.size());
    return results;
}

}  // namespace vctest
