// What a user saves is kept: every command that writes a whole file, run by
// the real player into a file-size limit, a full device, a symbolic link
// and a FIFO; what a killed run printed stays in its log; a termination
// signal that cuts a command short ends the script right there; and files
// a script leaves open that cannot be written are named at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/cdxl_writer.h"
#include "support/locked_folder.h"
#include "support/paths.h"
#include "support/pil_images.h"
#include "support/player_run.h"
#include "support/python.h"

namespace {

using vctest::CallLine;
using vctest::MainScript;
using vctest::PlayerResult;
using vctest::ReadFile;
using vctest::RunPlayerBinary;
using vctest::TempDir;
using vctest::WriteFile;

std::string SaveQuoted(const std::string& s) { return "\"" + s + "\""; }

const char kPrintLastError[] =
    "    GETGLOBAL R0 K\"consoleprint\"\n    GETGLOBAL R1 K\"getlasterror\"\n    CALL R1 1 2\n    CALL R0 2 1\n";

// One command that writes a whole file, as script lines that write to
// `target` (a full path).
struct SaveWriter {
    const char* name;
    bool seeks;  // the format patches its header at the end: no FIFO
    std::function<std::string(const std::string& target)> lines;
};

std::string StringToFileLines(const std::string& target) {
    return "    GETGLOBAL R0 K\"stringtofile\"\n    GETGLOBAL R1 K\"filetostring\"\n    LOADK R2 K\"input.bin\"\n"
           "    CALL R1 2 2\n    LOADK R2 K" + SaveQuoted(target) + "\n    CALL R0 3 1\n";
}

std::string CopyFileLines(const std::string& target) {
    const size_t slash = target.rfind('/');
    return CallLine("copyfile", {"\"input.bin\"", SaveQuoted(target.substr(0, slash)),
                                 SaveQuoted(target.substr(slash + 1))});
}

const std::vector<SaveWriter>& SaveWriters() {
    static const std::vector<SaveWriter> writers = {
        {"stringtofile", false, StringToFileLines},
        {"savebrush", false,
         [](const std::string& t) { return CallLine("savebrush", {"1", SaveQuoted(t), "0", "1"}); }},
        {"saveanimgif", false, [](const std::string& t) { return CallLine("saveanim", {"1", SaveQuoted(t)}); }},
        {"saveanimavi", true, [](const std::string& t) { return CallLine("saveanim", {"1", SaveQuoted(t), "1"}); }},
        {"savesample", false, [](const std::string& t) { return CallLine("savesample", {"1", SaveQuoted(t)}); }},
        {"compressfile", false,
         [](const std::string& t) { return CallLine("compressfile", {"\"input.bin\"", SaveQuoted(t)}); }},
        {"decompressfile", false,
         [](const std::string& t) { return CallLine("decompressfile", {"\"packed.bin\"", SaveQuoted(t)}); }},
        {"copyfile", false, CopyFileLines},
    };
    return writers;
}

// Inputs of at least 20 kB each, so a failing device or limit shows while
// the data is written, not only at the close.
void MakeSaveInputs(const TempDir& work) {
    vctest::RunPython(
        "import sys, os, zlib, wave\n"
        "d = sys.argv[1]\n"
        "data = os.urandom(30000)\n"
        "open(d + '/input.bin', 'wb').write(data)\n"
        "open(d + '/packed.bin', 'wb').write(b'VCPK\\0\\0\\0\\0' + zlib.compress(os.urandom(30000)))\n"
        "w = wave.open(d + '/noise.wav', 'wb')\n"
        "w.setnchannels(1); w.setsampwidth(1); w.setframerate(8000); w.writeframes(os.urandom(30000)); w.close()\n",
        {work.path()});
    vctest::RunPil(
        "import os\n"
        "Image.frombytes('RGB', (96, 96), os.urandom(96 * 96 * 3)).save(sys.argv[1] + '/noise.png')\n"
        "frames = [Image.frombytes('RGB', (64, 64), os.urandom(64 * 64 * 3)).quantize() for _ in range(4)]\n"
        "frames[0].save(sys.argv[1] + '/noise.gif', save_all=True, append_images=frames[1:], duration=100)\n",
        {work.path()});
}

// An applet that loads the inputs and runs every writer into the target
// its name gives, printing each writer's error code (0 when it saved).
void WriteSaveApplet(const TempDir& work, const std::function<std::string(const SaveWriter&)>& target,
                     bool fifo = false) {
    std::string body = ".line 1\n" + CallLine("exitonerror", {"0"}) + CallLine("loadbrush", {"1", "\"noise.png\""}) +
                       CallLine("loadanim", {"1", "\"noise.gif\""}) + CallLine("loadsample", {"1", "\"noise.wav\""});
    for (const SaveWriter& w : SaveWriters()) {
        if (fifo && w.seeks) continue;
        body += w.lines(target(w)) + kPrintLastError;
    }
    vctest::WriteWindowlessApplet(work.file("save.vca"), MainScript(body));
}

std::string SavedCodes(const std::string& code, bool fifo = false) {
    std::string out;
    for (const SaveWriter& w : SaveWriters())
        if (!fifo || !w.seeks) out += code + "\n";
    return out;
}

TEST(FileWrites, AFileSizeLimitKeepsEveryOldFileWhole) {
    TempDir work, targets;
    MakeSaveInputs(work);
    std::set<std::string> before;
    for (const SaveWriter& w : SaveWriters()) {
        WriteFile(targets.file(w.name), std::string("the old ") + w.name);
        before.insert(w.name);
    }
    WriteSaveApplet(work, [&](const SaveWriter& w) { return targets.file(w.name); });
    // The limit in a shell that then becomes the player; the player itself
    // must not die by SIGXFSZ.
    const PlayerResult r = RunPlayerBinary({"-c", "ulimit -f 1 && exec \"$0\" \"$@\"", vctest::PlayerPath(),
                                            "-QUIET", "save.vca"},
                                           work.path(), 0, "/bin/sh");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, SavedCodes("1005"));
    for (const SaveWriter& w : SaveWriters())
        EXPECT_EQ(ReadFile(targets.file(w.name)), std::string("the old ") + w.name) << w.name;
    EXPECT_EQ(vctest::DirectoryNames(targets.path()), before) << "no new file is left behind";
}

TEST(FileWrites, AFullDeviceIsReportedAndStaysADevice) {
    TempDir work;
    MakeSaveInputs(work);
    WriteSaveApplet(work, [](const SaveWriter&) { return std::string("/dev/full"); });
    const PlayerResult r = RunPlayerBinary({"-QUIET", "save.vca"}, work.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, SavedCodes("1005"));
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(FileWrites, ALinkStaysALinkAndItsFileGetsTheData) {
    TempDir work, links, real, temp;
    MakeSaveInputs(work);
    for (const SaveWriter& w : SaveWriters()) {
        WriteFile(real.file(w.name), "old");
        ASSERT_EQ(symlink(real.file(w.name).c_str(), links.file(w.name).c_str()), 0);
    }
    WriteSaveApplet(work, [&](const SaveWriter& w) { return links.file(w.name); });
    const PlayerResult r = RunPlayerBinary({"-QUIET", "-TEMPDIR", temp.path(), "save.vca"}, work.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, SavedCodes("0"));
    std::set<std::string> names;
    for (const SaveWriter& w : SaveWriters()) {
        struct stat st {};
        ASSERT_EQ(lstat(links.file(w.name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << w.name;
        EXPECT_GT(ReadFile(real.file(w.name)).size(), 1000u) << w.name;
        names.insert(w.name);
    }
    EXPECT_EQ(ReadFile(real.file("stringtofile")), ReadFile(work.file("input.bin")));
    EXPECT_EQ(vctest::DirectoryNames(real.path()), names);
    // Nothing of the AVI writer's index (or anything else) stays behind.
    EXPECT_EQ(vctest::DirectoryNames(temp.path()), std::set<std::string>{});
}

// Reads a FIFO until its writer is done with it, or until `stop` is set
// while nothing comes (a FIFO nobody writes to any more).
std::string ReadSaveFifo(const std::string& path, const std::atomic<bool>& stop) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    std::string got;
    for (bool ended = false; fd >= 0 && !ended;) {
        struct pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, 50);
        if (ready > 0) {
            char buffer[65536];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, size_t(n));
            // A writer came and went.
            ended = n == 0 && (p.revents & POLLHUP);
        } else {
            ended = stop.load();
        }
    }
    if (fd >= 0) close(fd);
    return got;
}

TEST(FileWrites, AFifoIsWrittenThroughAndStaysAFifo) {
    TempDir work, fifos;
    MakeSaveInputs(work);
    std::atomic<bool> stop{false};
    std::vector<std::string> received(SaveWriters().size());
    std::vector<std::thread> readers;
    for (size_t i = 0; i < SaveWriters().size(); ++i) {
        const SaveWriter& w = SaveWriters()[i];
        if (w.seeks) continue;
        ASSERT_EQ(mkfifo(fifos.file(w.name).c_str(), 0600), 0);
        readers.emplace_back([&, i, path = fifos.file(w.name)] { received[i] = ReadSaveFifo(path, stop); });
    }
    WriteSaveApplet(work, [&](const SaveWriter& w) { return fifos.file(w.name); }, true);
    const PlayerResult r = RunPlayerBinary({"-QUIET", "save.vca"}, work.path());
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, SavedCodes("0", true));
    for (size_t i = 0; i < SaveWriters().size(); ++i) {
        const SaveWriter& w = SaveWriters()[i];
        if (w.seeks) continue;
        struct stat st {};
        ASSERT_EQ(lstat(fifos.file(w.name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << w.name;
        EXPECT_GT(received[i].size(), 1000u) << w.name;
    }
    EXPECT_EQ(received[0], ReadFile(work.file("input.bin")));
}

// A folder that takes no new file while the file in it stays writable: the
// save is written in place, and when it fails the old file comes back.
TEST(FileWrites, AFailedSaveInPlaceLeavesTheOldFile) {
    TempDir work, targets, temp;
    vctest::RunPython("import sys, os\nopen(sys.argv[1], 'wb').write(os.urandom(1 << 20))\n",
                      {work.file("input.bin")});
    const std::string old(3000, 'o');
    WriteFile(targets.file("save.bin"), old);
    vctest::LockedFolder lock(targets.path());
    if (!lock.failure().empty()) GTEST_SKIP() << lock.failure();
    vctest::WriteWindowlessApplet(work.file("save.vca"),
                                  MainScript(".line 1\n" + CallLine("exitonerror", {"0"}) +
                                             StringToFileLines(targets.file("save.bin")) + kPrintLastError));
    const PlayerResult r = RunPlayerBinary({"-c", "ulimit -f 16 && exec \"$0\" \"$@\"", vctest::PlayerPath(),
                                            "-QUIET", "-TEMPDIR", temp.path(), "save.vca"},
                                           work.path(), 0, "/bin/sh");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.out, "1005\n") << r.err;
    EXPECT_TRUE(ReadFile(targets.file("save.bin")) == old) << "the old file changed";
    EXPECT_EQ(vctest::DirectoryNames(targets.path()), std::set<std::string>{"save.bin"});
    EXPECT_EQ(vctest::DirectoryNames(temp.path()), std::set<std::string>{});
}

// Writers that go back to patch their headers (AVI, anim streams, ILBM)
// cannot do so in a FIFO: they say so instead of delivering a broken file.
TEST(FileWrites, WritersThatSeekReportATargetThatCannot) {
    TempDir work, fifos;
    MakeSaveInputs(work);
    struct SeekingWriter {
        const char* name;
        std::string lines;
    };
    const std::vector<SeekingWriter> writers = {
        {"anim.avi", CallLine("saveanim", {"1", SaveQuoted(fifos.file("anim.avi")), "1"})},
        {"stream.avi", CallLine("beginanimstream", {"2", SaveQuoted(fifos.file("stream.avi")), "96", "96", "1"}) +
                           CallLine("writeanimframe", {"2", "1"}) + CallLine("writeanimframe", {"2", "1"}) +
                           CallLine("finishanimstream", {"2"})},
        {"brush.iff", CallLine("savebrush", {"1", SaveQuoted(fifos.file("brush.iff")), "0", "4"})},
    };
    std::atomic<bool> stop{false};
    std::vector<std::string> received(writers.size());
    std::vector<std::thread> readers;
    std::string body = ".line 1\n" + CallLine("exitonerror", {"0"}) + CallLine("loadbrush", {"1", "\"noise.png\""}) +
                       CallLine("loadanim", {"1", "\"noise.gif\""});
    for (size_t i = 0; i < writers.size(); ++i) {
        ASSERT_EQ(mkfifo(fifos.file(writers[i].name).c_str(), 0600), 0);
        readers.emplace_back([&, i] { received[i] = ReadSaveFifo(fifos.file(writers[i].name), stop); });
        body += writers[i].lines + kPrintLastError;
    }
    vctest::WriteWindowlessApplet(work.file("save.vca"), MainScript(body));
    const PlayerResult r = RunPlayerBinary({"-QUIET", "save.vca"}, work.path());
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1005\n1005\n1005\n");
    for (size_t i = 0; i < writers.size(); ++i) {
        struct stat st {};
        ASSERT_EQ(lstat(fifos.file(writers[i].name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << writers[i].name;
        // What went through is the start of the file, headers unpatched.
        EXPECT_GT(received[i].size(), 12u) << writers[i].name;
    }
}

// DumpVideo under a file-size limit: the pictures too large for it are not
// written, the dump goes on with the others and ends with 1005.
TEST(FileWrites, ADumpGoesOnPastPicturesItCannotWriteAndSaysSo) {
    TempDir work, dumps;
    // Plain frames make small pictures, noise frames large ones.
    vctest::CdxlSpec spec;
    spec.width = spec.height = 128;
    spec.depth = 5;
    std::mt19937 random(7);
    for (int n = 0; n < 8; ++n) {
        vctest::CdxlFrame f;
        for (uint16_t i = 0; i < 32; ++i) f.palette.push_back(uint16_t(i * 0x111 & 0xFFF));
        f.pixels.resize(128 * 128);
        for (uint8_t& p : f.pixels) p = n % 2 ? uint8_t(random() % 32) : 3;
        spec.frames.push_back(f);
    }
    WriteFile(work.file("clip.cdxl"), vctest::CdxlFile(spec));
    const std::string body = ".line 1\n" + CallLine("exitonerror", {"0"}) +
                             CallLine("openvideo", {"1", "\"clip.cdxl\""}) +
                             CallLine("dumpvideo", {"1", "0", "0", SaveQuoted(dumps.file("f")), "1"}) +
                             kPrintLastError;
    vctest::WriteWindowlessApplet(work.file("dump.vca"), MainScript(body));
    const PlayerResult r = RunPlayerBinary({"-c", "ulimit -f 16 && exec \"$0\" \"$@\"", vctest::PlayerPath(),
                                            "-QUIET", "dump.vca"},
                                           work.path(), 0, "/bin/sh");
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.out, "1005\n") << r.err;
    const std::set<std::string> written = {"f.wav", "f0.png", "f2.png", "f4.png", "f6.png"};
    EXPECT_EQ(vctest::DirectoryNames(dumps.path()), written);
}

// A script that printed and then waits is killed: its line is in the log,
// a pipe that no terminal flushes.
TEST(FileWrites, AKilledRunKeepsWhatItPrinted) {
    TempDir dir;
    const std::string body = ".line 1\n"
                             "    GETGLOBAL R0 K\"consoleprint\"\n    LOADK R1 K\"hello\"\n    CALL R0 2 1\n" +
                             CallLine("stringtofile", {"\"x\"", "\"printed\""}) +
                             "loop:\n    GETGLOBAL R0 K\"waitevent\"\n    CALL R0 1 1\n    JMP @loop\n";
    vctest::WriteWindowlessApplet(dir.file("a.vca"), MainScript(body));
    vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
    // The file is written after the line was printed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access(dir.file("printed").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
        struct pollfd none = {-1, 0, 0};
        poll(&none, 0, 10);
    }
    player.Signal(SIGTERM);
    const PlayerResult r = player.Finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_EQ(r.out, "hello\n");
}

// The load is cut short by the signal and answers 1003, but the script
// never sees it: the statement after it (on the same line, so no line
// hook comes between) does not run, and the player ends by the signal.
TEST(FileWrites, ASignalInALongLoadEndsTheScriptThere) {
    TempDir dir;
    vctest::RunPil("Image.new('RGB', (3000, 3000), (10, 20, 30)).save(sys.argv[1])", {dir.file("big.png")});
    const std::string body = ".line 1\n" + CallLine("exitonerror", {"0"}) +
                             "    GETGLOBAL R0 K\"consoleprint\"\n    LOADK R1 K\"ready\"\n    CALL R0 2 1\n" +
                             CallLine("loadbrush", {"1", "\"big.png\""}) +
                             CallLine("stringtofile", {"\"after\"", "\"marker\""});
    vctest::WriteWindowlessApplet(dir.file("a.vca"), MainScript(body));
    vctest::PlayerProcess player({"-QUIET", "a.vca"}, dir.path());
    ASSERT_TRUE(player.WaitForOutput("ready\n")) << player.out();
    player.Signal(SIGTERM);
    const PlayerResult r = player.Finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(access(dir.file("marker").c_str(), F_OK), 0) << "a statement ran after the signal";
}

TEST(FileWrites, AnOpenFileThatCannotBeWrittenIsNamedAtTheEnd) {
    TempDir dir;
    const std::string body = ".line 1\n" + CallLine("openfile", {"1", "\"/dev/full\"", "1006"}) +
                             CallLine("writeline", {"1", "\"lost\""}) +
                             CallLine("openfile", {"2", "\"kept.txt\"", "1006"}) +
                             CallLine("writeline", {"2", "\"kept\""});
    vctest::WriteWindowlessApplet(dir.file("a.vca"), MainScript(body));
    const PlayerResult r = RunPlayerBinary({"-QUIET", "a.vca"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "WARNING: Error closing file handle! (/dev/full)\n");
    EXPECT_EQ(ReadFile(dir.file("kept.txt")), "kept\n");
}

}  // namespace
