// Whole-file commands: line iteration, files as strings, packed files and
// patches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/vm/interp.h"
#include "dos_fixture.h"
#include "libs/dos/dos_files.h"
#include "support/allocation_budget.h"
#include "support/fake_display_adapter.h"
#include "support/fed_fifo.h"
#include "support/file_size_cap.h"
#include "support/python.h"
#include "surface/display_adapter.h"

namespace dostest {
namespace {

using vctest::PythonBytes;
using vctest::ReadFile;
using vctest::RunPython;
using vctest::WriteFile;

// A command that reads a file to its end.
struct WholeFileCommand {
    const char* name;
    // The command's result on the source, as text; "error N" when it failed.
    std::function<std::string(const std::string& source)> run;
    const char* made;  // the file it makes, or null
};

class WholeFiles : public DosTest {
protected:
    std::vector<WholeFileCommand> WholeFileCommands() {
        const auto firstResult = [this](const char* command) {
            return [this, command](const std::string& source) {
                if (vcErrorCode err = Call(command, {source})) return "error " + std::to_string(err);
                return GetValueType(L, 1) == VMT_STRING ? Str(1) : std::to_string(Num(1));
            };
        };
        return {
            {"filetostring", firstResult("filetostring"), nullptr},
            {"md5", firstResult("md5"), nullptr},
            {"crc32", firstResult("crc32"), nullptr},
            {"copyfile",
             [this](const std::string& source) {
                 vcErrorCode err = Call("copyfile", {source, File("out"), "copy"});
                 return err ? "error " + std::to_string(err) : ReadFile(File("out/copy"));
             },
             "out/copy"},
            {"compressfile",
             [this](const std::string& source) {
                 vcErrorCode err = Call("compressfile", {source, File("packed")});
                 return err ? "error " + std::to_string(err) : ReadFile(File("packed"));
             },
             "packed"},
        };
    }
    // Every piece FileLines hands out for the file, in order.
    std::vector<std::string> Lines(const std::string& path) {
        Ok("filelines", {path});
        Kept next = (PushValue(L, 1), Keep());
        std::vector<std::string> lines;
        for (;;) {
            SetStackTop(L, 0);
            PushArg(next);
            EXPECT_EQ(ProtectedCall(L, 0, 1, 0), 0);
            if (GetValueType(L, 1) == VMT_NIL) break;
            lines.push_back(Str(1));
        }
        return lines;
    }
};

TEST_F(WholeFiles, FileLinesComeInPiecesAndKeepNulBytes) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::string a1024(1024, 'a');
    const Case cases[] = {
        {"one\r\ntwo\n\nthree", {"one", "two", "", "three"}},
        {"", {}},
        {"x\n", {"x"}},
        {std::string("n\0ul\n", 5), {std::string("n\0ul", 4)}},
        // A long line in pieces of 1024 bytes; its LF then ends an empty piece.
        {a1024 + "bc\n" + a1024 + "\nz", {a1024, "bc", a1024, "", "z"}},
        // CR bytes count toward the piece and are dropped from it.
        {std::string(1020, 'c') + "\r\r\r\r\r\rdd\n", {std::string(1020, 'c'), "dd"}},
    };
    for (const Case& c : cases) {
        WriteFile(File("l.txt"), c.bytes);
        EXPECT_EQ(Lines(File("l.txt")), c.lines);
    }
    EXPECT_EQ(Call("filelines", {File("missing.txt")}), ERR_READFILE);
}

// A character device tells no size, so only a read tells its end; a line
// it never ends stops at ReadLine's bound with ReadLine's answer.
TEST_F(WholeFiles, FileLinesOfDevicesReadUntilTheirEndOrTheLineBound) {
    const size_t bound = DEVICE_LINE_LIMIT / 1024;  // pieces of a line at the bound
    struct Case {
        const char* device;
        size_t most;            // pieces taken at most
        vcErrorCode end;        // the answer that ended the iteration (0: none)
        size_t fewest, largest; // pieces handed out before it
    };
    const Case cases[] = {{"/dev/zero", bound + 2, ERR_READ, bound, bound + 1},
                          {"/dev/full", bound + 2, ERR_READ, bound, bound + 1},
                          {"/dev/null", 10, 0, 0, 0},
                          {"/dev/urandom", 200, 0, 200, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Ok("filelines", {c.device});
        Kept next = (PushValue(L, 1), Keep());
        size_t pieces = 0;
        vcErrorCode err = 0;
        while (pieces < c.most) {
            SetStackTop(L, 0);
            PushArg(next);
            err = ProtectedCall(L, 0, 1, 0);
            if (err || GetValueType(L, 1) == VMT_NIL) break;
            ++pieces;
        }
        EXPECT_EQ(err, c.end);
        EXPECT_GE(pieces, c.fewest);
        EXPECT_LE(pieces, c.largest);
    }
}

TEST_F(WholeFiles, AnUnfinishedIteratorIsClosedByTheCollector) {
    Ok("definevirtualfilefromstring", {"a\nb\n", "l.txt"});
    std::string name = Str(1);
    vcMemoryFile* file = GetStringFileList();
    ASSERT_NE(file, nullptr);
    Ok("filelines", {name});
    EXPECT_EQ(file->openStreams, 1u);
    // Nothing refers to the iterator now: the collector closes its stream.
    SetStackTop(L, 0);
    SetGCThreshold(L, 0);
    EXPECT_EQ(file->openStreams, 0u);
}

TEST_F(WholeFiles, FileToStringAndBack) {
    std::string data = PythonBytes("bytes(range(256)) * 300");
    Ok("stringtofile", {data, File("s.bin")});
    EXPECT_EQ(ReadFile(File("s.bin")), data);
    Ok("filetostring", {File("s.bin")});
    EXPECT_EQ(Str(1), data);
    EXPECT_EQ(Num(2), data.size());
    Ok("stringtofile", {"", File("empty.bin")});
    Ok("filetostring", {File("empty.bin")});
    EXPECT_EQ(Str(1), "");
    EXPECT_EQ(Num(2), 0);
    EXPECT_EQ(Call("filetostring", {File("missing")}), ERR_READFILE);
    EXPECT_EQ(Call("stringtofile", {"x", File("no/dir/x")}), ERR_WRITEFILE);
}

// Files of /proc report size 0 and sysfs 4096 whatever they hold: what they
// hold is read all the same, to the read that comes back short.
TEST_F(WholeFiles, FilesThatMisstateTheirSizeAreReadWhole) {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(expected.empty());
    Ok("filetostring", {"/proc/self/cmdline"});
    EXPECT_EQ(Str(1), expected);
    EXPECT_EQ(Num(2), expected.size());

    Ok("filetostring", {"/proc/self/stat"});
    EXPECT_EQ(Str(1).rfind(std::to_string(getpid()) + " (", 0), 0u) << Str(1);
    EXPECT_EQ(Str(1).back(), '\n');
    // More than one block of 16384 bytes.
    Ok("filetostring", {"/proc/self/smaps"});
    EXPECT_GT(Num(2), 16384);
    EXPECT_EQ(Str(1).size(), size_t(Num(2)));
    EXPECT_EQ(Str(1).back(), '\n');

    std::ifstream online("/sys/devices/system/cpu/online");
    if (online) {
        std::string line;
        std::getline(online, line);
        Ok("filetostring", {"/sys/devices/system/cpu/online"});
        EXPECT_EQ(Str(1), line + "\n");
    }

    // Every line of a /proc file, and Eof only once a read came back short.
    const std::vector<std::string> lines = Lines("/proc/self/status");
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("Name:", 0), 0u) << lines[0];
    EXPECT_EQ(lines.back().find('\n'), std::string::npos);
    Open(1, "/proc/self/status");
    Ok("eof", {1});
    EXPECT_EQ(Num(1), 0);
    std::vector<std::string> read;
    for (;;) {
        Ok("eof", {1});
        if (Num(1) == 1) break;
        ASSERT_LT(read.size(), lines.size() + 1);
        Ok("readline", {1});
        read.push_back(Str(1));
    }
    // The last line ends with LF: the read after it finds the end.
    ASSERT_EQ(read.size(), lines.size() + 1);
    EXPECT_EQ(read[0], lines[0]);
    EXPECT_EQ(read.back(), "");
    Ok("closefile", {1});
}

// Files of /proc tell no size and those of sysfs a page, whatever they
// hold: every command that reads a file to its end gives what the same
// bytes in a plain file give it, and a copy's last progress call tells
// the size it found.
TEST_F(WholeFiles, PseudoFilesGiveEveryCommandTheirBytes) {
    for (const char* source : {"/proc/version", "/sys/devices/system/cpu/online"}) {
        std::ifstream in(source, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(bytes.empty()) << source;
        WriteFile(File("plain.bin"), bytes);
        // A copy takes the source's protection: /proc's are read-only.
        std::filesystem::remove_all(File("out"));
        for (const WholeFileCommand& c : WholeFileCommands()) {
            const std::string fromFile = c.run(File("plain.bin"));
            ASSERT_EQ(fromFile.rfind("error", 0), std::string::npos) << c.name << ": " << fromFile;
            EXPECT_TRUE(c.run(source) == fromFile) << c.name << " " << source;
        }
        std::vector<std::pair<std::string, std::string>> progress;
        Kept callback = Native([&progress](vcState* L) {
            progress.emplace_back(Field(L, 1, "copied"), Field(L, 1, "filesize"));
            PushNumber(L, 0);
            return 1;
        });
        Ok("copyfile", {source, File("out"), "called", callback});
        EXPECT_TRUE(ReadFile(File("out/called")) == bytes) << source;
        ASSERT_FALSE(progress.empty()) << source;
        EXPECT_EQ(progress.back().first, std::to_string(bytes.size())) << source;
        EXPECT_EQ(progress.back().second, std::to_string(bytes.size())) << source;
    }
}

// Every command that reads a file to its end: a device that never ends
// fails at once and leaves nothing behind, while a FIFO gives the command
// what the same bytes in a plain file give it.
TEST_F(WholeFiles, DevicesThatNeverEndFailAtOnceAndFifosReadWhole) {
    const std::vector<WholeFileCommand> commands = WholeFileCommands();
    const std::string data = PythonBytes("bytes(range(256)) * 150");
    WriteFile(File("plain.bin"), data);
    // Far below what the endless ones would reach.
    vctest::AllocationBudget budget(size_t(64) << 20);
    vctest::FileSizeCap cap(rlim_t(64) << 20);
    for (const WholeFileCommand& c : commands) {
        for (const char* device : {"/dev/zero", "/dev/urandom"}) {
            EXPECT_EQ(c.run(device), "error " + std::to_string(ERR_READ)) << c.name << " " << device;
            if (c.made) {
                EXPECT_NE(access(File(c.made).c_str(), F_OK), 0) << c.name << " " << device;
            }
        }
        const std::string fromFile = c.run(File("plain.bin"));
        ASSERT_EQ(fromFile.rfind("error", 0), std::string::npos) << c.name << ": " << fromFile;
        if (c.made) unlink(File(c.made).c_str());
        unlink(File("fifo").c_str());
        vctest::FedFifo fifo(File("fifo"), data);
        EXPECT_TRUE(c.run(File("fifo")) == fromFile) << c.name;
    }
    EXPECT_EQ(budget.Exceeded(), 0);
}

TEST_F(WholeFiles, CompressFileWritesAZlibStreamBehindItsHead) {
    std::string data = PythonBytes("b''.join(struct.pack('>I', i * 7919) for i in range(20000))");
    WriteFile(File("src.bin"), data);
    Ok("compressfile", {File("src.bin"), File("packed.bin")});
    std::string packed = ReadFile(File("packed.bin"));
    EXPECT_EQ(Num(1), packed.size());
    EXPECT_EQ(packed.substr(0, 8), std::string("VCPK\0\0\0\0", 8));
    std::string check = RunPython("import sys, zlib\nd = open(sys.argv[1], 'rb').read()\n"
                                  "sys.stdout.write(str(zlib.decompress(d[8:]) == open(sys.argv[2], 'rb').read()))",
                                  {File("packed.bin"), File("src.bin")});
    EXPECT_EQ(check, "True");

    Ok("decompressfile", {File("packed.bin"), File("out.bin")});
    EXPECT_EQ(Num(1), data.size());
    EXPECT_EQ(ReadFile(File("out.bin")), data);

    // An empty file packs to the head and an empty zlib stream.
    WriteFile(File("empty.bin"), "");
    Ok("compressfile", {File("empty.bin"), File("packed0.bin")});
    EXPECT_EQ(ReadFile(File("packed0.bin")).substr(8), PythonBytes("zlib.compress(b'')"));
    Ok("decompressfile", {File("packed0.bin"), File("out0.bin")});
    EXPECT_EQ(Num(1), 0);
}

TEST_F(WholeFiles, BadPackedFiles) {
    std::string data = PythonBytes("bytes(range(256)) * 500");
    WriteFile(File("src.bin"), data);
    Ok("compressfile", {File("src.bin"), File("packed.bin")});
    std::string packed = ReadFile(File("packed.bin"));
    struct Case {
        const char* name;
        std::string bytes;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"cut inside the stream", packed.substr(0, packed.size() / 2), ERR_ZLIBDATA},
        {"gzip", "VCPK" + PythonBytes("gzip.compress(b'hello')"), ERR_ZLIBDATA},
        {"plain gzip", PythonBytes("gzip.compress(b'hello')"), ERR_PAKFORMAT},
        {"plain zlib", PythonBytes("zlib.compress(b'hello')"), ERR_PAKFORMAT},
        {"shorter than the magic", "VCP", ERR_READ},
    };
    for (const Case& c : cases) {
        WriteFile(File("bad.bin"), c.bytes);
        EXPECT_EQ(Call("decompressfile", {File("bad.bin"), File("out.bin")}), c.code) << c.name;
    }
    EXPECT_EQ(Call("compressfile", {File("missing"), File("x")}), ERR_READFILE);
    EXPECT_EQ(Call("decompressfile", {File("missing"), File("x")}), ERR_READFILE);
}

TEST_F(WholeFiles, PackingOntoTheSourceIsRefusedAndLeavesIt) {
    std::string data = PythonBytes("bytes(range(256)) * 10");
    WriteFile(File("src.bin"), data);
    for (const char* command : {"compressfile", "decompressfile"}) {
        EXPECT_EQ(Call(command, {File("src.bin"), File("src.bin")}), ERR_WRITEFILE) << command;
        EXPECT_EQ(ReadFile(File("src.bin")), data) << command;
        // Also under another name for the same file.
        EXPECT_EQ(Call(command, {File("src.bin"), dir.path() + "/./src.bin"}), ERR_WRITEFILE) << command;
    }
    Ok("compressfile", {File("src.bin"), File("packed.bin")});
    EXPECT_EQ(Call("decompressfile", {File("packed.bin"), File("packed.bin")}), ERR_WRITEFILE);
    EXPECT_EQ(ReadFile(File("packed.bin")).substr(0, 4), "VCPK");
}

// Progress values ApplyPatch reported, and what its callbacks do.
struct PatchWatch {
    std::vector<int> progress;
    int closeAt = -1;  // closes file 3 at this percentage
    int quitAt = -1;   // asks the player to quit at this percentage
};
PatchWatch* watch = nullptr;

int RecordProgress(vcState* L) {
    PushString(L, "progress");
    GetTable(L, 1);
    int percent = static_cast<int>(GetNumber(L, -1));
    watch->progress.push_back(percent);
    if (percent == watch->closeAt) CloseFileById(L, {3, nullptr});
    if (percent == watch->quitAt) SetQuitRequested(1);
    return 0;
}

// Event passes go to the fake display adapter, which counts them.
class ApplyPatchTest : public WholeFiles {
protected:
    void SetUp() override {
        WholeFiles::SetUp();
        watch = &state;
        SetQuitRequested(0);
        adapter.Install();
    }
    void TearDown() override {
        adapter.Remove();
        SetQuitRequested(0);
        watch = nullptr;
        WholeFiles::TearDown();
    }
    Kept Progress() {
        PushNativeClosure(L, RecordProgress, 0);
        return Keep();
    }
    void OpenThree(const std::string& source, const std::string& patch) {
        WriteFile(File("source.bin"), source);
        WriteFile(File("patch.bin"), patch);
        Open(1, File("source.bin"));
        Open(2, File("patch.bin"));
        Open(3, File("dest.bin"), 1006);
    }
    PatchWatch state;
    vctest::FakeDisplayAdapter adapter;
};

TEST_F(ApplyPatchTest, XorsWithThePatchThenComplements) {
    const std::string source = PythonBytes("bytes(range(200))");
    const std::string patch = PythonBytes("bytes([0x5A] * 150)");
    OpenThree(source, patch);
    Ok("applypatch", {1, 2, 3, Progress()});
    Ok("closefile", {3});
    EXPECT_EQ(ReadFile(File("dest.bin")),
              PythonBytes("bytes([(b ^ 0x5A) if i < 150 else (~b & 0xFF) for i, b in enumerate(range(200))])"));
    std::vector<int> expected;
    for (int p = 1; p <= 100; ++p) expected.push_back(p);
    EXPECT_EQ(state.progress, expected);
    EXPECT_EQ(adapter.Calls(DISPLAYENTRY_HANDLEEVENTS), 200);

    // An empty patch complements every byte; an empty source does nothing.
    OpenThree("\x0F\xF0", "");
    Ok("applypatch", {1, 2, 3});
    Ok("closefile", {3});
    EXPECT_EQ(ReadFile(File("dest.bin")), "\xF0\x0F");
    OpenThree("", "abc");
    Ok("applypatch", {1, 2, 3});
    Ok("closefile", {3});
    EXPECT_EQ(ReadFile(File("dest.bin")), "");
}

TEST_F(ApplyPatchTest, AFileClosedByTheProgressFunctionLivesUntilTheEnd) {
    const std::string source(1000, 'x');
    OpenThree(source, "");
    state.closeAt = 10;
    Ok("applypatch", {1, 2, 3, Progress()});
    // The id was free at once; the command still wrote every byte.
    EXPECT_EQ(Call("closefile", {3}), ERR_FINDFILE);
    EXPECT_EQ(ReadFile(File("dest.bin")), std::string(1000, static_cast<char>(~'x')));
    EXPECT_EQ(state.progress.size(), 100u);
}

TEST_F(ApplyPatchTest, EventPassErrorsAndQuitRequestsEndIt) {
    OpenThree(std::string(100, 'y'), "");
    adapter.results[DISPLAYENTRY_HANDLEEVENTS] = ERR_MEM;
    EXPECT_EQ(Call("applypatch", {1, 2, 3}), ERR_MEM);
    Ok("flushfile", {3});
    EXPECT_EQ(ReadFile(File("dest.bin")).size(), 1u);

    adapter.results[DISPLAYENTRY_HANDLEEVENTS] = 0;
    OpenThree(std::string(100, 'y'), "");
    state.quitAt = 5;
    EXPECT_EQ(Call("applypatch", {1, 2, 3, Progress()}), ERR_USERABORT);
    Ok("flushfile", {3});
    EXPECT_EQ(ReadFile(File("dest.bin")).size(), 5u);

    // A write-only source or a read-only destination is refused first.
    EXPECT_EQ(Call("applypatch", {3, 2, 1}), ERR_WRITEONLY);
    EXPECT_EQ(Call("applypatch", {1, 2, 2}), ERR_READONLY);
}

}  // namespace
}  // namespace dostest
