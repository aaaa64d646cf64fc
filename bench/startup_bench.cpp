// Start-up of a small applet in-process: configuration, the 24 libraries,
// the applet read, script preparation, preload, the script's first (and
// only) instruction, and shutdown. The applet's main function returns at
// once, so the figure is the player's own cost around one instruction.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/startup/run_player.h"
#include "vcapplet/vcapplet.h"
#include "vcasm/vcasm.h"

namespace {

struct SmallApplet {
    std::string dir;
    std::string path;
    SmallApplet() {
        char templ[] = "/tmp/vcbench.XXXXXX";
        dir = mkdtemp(templ);
        path = dir + "/small.vca";
        vcAsmResult chunk = AssembleVcb(".function main vararg\n.line 1\n    RETURN R0 1\n.end\n");
        vcapplet::Applet applet;
        applet.sections.push_back(vcapplet::Version(8, 0));
        applet.sections.push_back(vcapplet::Script(chunk.bytes));
        vcapplet::WriteBytes(path, vcapplet::BuildApplet(applet).bytes);
    }
    ~SmallApplet() {
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
};

void BM_RunPlayerSmallApplet(benchmark::State& state) {
    SmallApplet applet;
    std::string program = "vellacort", quiet = "-QUIET", noChdir = "-NOCHDIR";
    for (auto _ : state) {
        char* argv[] = {program.data(), quiet.data(), noChdir.data(), applet.path.data(), nullptr};
        int status = RunPlayer(4, argv);
        if (status != 0) state.SkipWithError("the player failed");
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_RunPlayerSmallApplet)->Unit(benchmark::kMicrosecond);

}  // namespace
