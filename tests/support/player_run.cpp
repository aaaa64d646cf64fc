#include "support/player_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/paths.h"
#include "vcapplet/vcapplet.h"
#include "vcasm/vcasm.h"

namespace vctest {

void WriteScriptApplet(const std::string& path, const std::string& assembly, const std::string& source,
                       bool packed) {
    vcAsmResult chunk = AssembleVcb(assembly, source);
    ASSERT_TRUE(chunk.ok()) << chunk.ErrorText();
    vcapplet::Applet applet;
    applet.sections.push_back(vcapplet::Version(8, 0));
    applet.sections.push_back(vcapplet::IncludeSection{27, {{1, 1000, 0, source, source}}, std::nullopt});
    applet.sections.push_back(vcapplet::Script(chunk.bytes));
    applet.packed = packed;
    ASSERT_TRUE(vcapplet::WriteBytes(path, vcapplet::BuildApplet(applet).bytes));
}

PlayerResult RunPlayerBinary(const std::vector<std::string>& args, const std::string& workDir, int fileLimit) {
    PlayerResult r;
    std::string outPath = workDir + "/.stdout", errPath = workDir + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The player gets none of the test's descriptors.
        close_range(3, ~0u, 0);
        if (fileLimit > 0) {
            struct rlimit limit = {rlim_t(fileLimit), rlim_t(fileLimit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        std::string player = PlayerPath();
        std::vector<char*> argv;
        argv.push_back(player.data());
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(player.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

}  // namespace vctest
