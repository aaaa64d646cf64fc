// Files as scripts use them: opening, typed values in either byte order,
// characters, strings, lines, positions and the mode checks.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/streams/fake_adapter.h"
#include "core/streams/file_stream.h"
#include "core/vm/state.h"
#include "dos_fixture.h"
#include "libs/dos/dos_commands.h"
#include "libs/dos/dos_library.h"
#include "support/allocation_budget.h"
#include "support/fed_fifo.h"
#include "support/noted_termination.h"
#include "support/python.h"

namespace dostest {
namespace {

using vctest::PythonBytesList;
using vctest::ReadFile;
using vctest::WriteFile;

class FileCommands : public DosTest {
protected:
    void TearDown() override {
        DosTest::TearDown();
        fake::ResetAll();
    }
    // Runs one write command on a new file and returns the file's bytes.
    std::string Written(const char* command, std::vector<Arg> args) {
        std::string path = File("w.bin");
        Open(1, path, 1006);
        args.insert(args.begin(), Arg(1));
        vcErrorCode err = Call(command, args);
        EXPECT_EQ(err, 0) << command << ": " << Message(err);
        Ok("closefile", {1});
        return ReadFile(path);
    }
};

struct WriteCase {
    const char* command;
    std::vector<Arg> args;
    const char* python;  // the expected bytes
};

TEST_F(FileCommands, TypedWritesInBothByteOrders) {
    const WriteCase cases[] = {
        {"writeint", {3e9}, "struct.pack('>i', 2**31 - 1)"},
        {"writeint", {3e9, 1}, "struct.pack('<i', 2**31 - 1)"},
        {"writeint", {-1}, "struct.pack('>i', -1)"},
        {"writeint", {-7.9}, "struct.pack('>i', -7)"},
        {"writeint", {-1e12}, "struct.pack('>i', -2**31)"},
        {"writeshort", {0x12345}, "struct.pack('>H', 0x2345)"},
        {"writeshort", {-2, 1}, "struct.pack('<h', -2)"},
        {"writebyte", {300}, "struct.pack('B', 300 % 256)"},
        {"writefloat", {1, 4}, "struct.pack('>f', 1.0)"},
        {"writefloat", {0.1, 4, 1}, "struct.pack('<f', 0.1)"},
        {"writefloat", {0.1}, "struct.pack('>d', 0.1)"},
        {"writefloat", {-2.5, 8, 1}, "struct.pack('<d', -2.5)"},
        {"writechr", {0xE9, 1}, "'\\u00e9'.encode('utf-8')"},
        {"writechr", {0x1F600}, "'\\U0001F600'.encode('utf-8')"},
        {"writechr", {0xE9, 0}, "bytes([0xE9])"},
        {"writestring", {"abc", 2}, "b'ab'"},
        {"writestring", {"\xC3\xA9t\xC3\xA9", 2, 1}, "'\\u00e9t'.encode('utf-8')"},
        {"writebytes", {std::string("a\0b", 3)}, "b'a\\0b'"},
        {"writeline", {"x"}, "b'x\\n'"},
    };
    std::vector<std::string> expressions;
    for (const WriteCase& c : cases) expressions.push_back(c.python);
    std::vector<std::string> expected = PythonBytesList(expressions);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const WriteCase& c = cases[i];
        EXPECT_EQ(Written(c.command, c.args), expected[i]) << c.command << " " << c.python;
    }
    Ok("usecarriagereturn", {1});
    EXPECT_EQ(Written("writeline", {"x"}), Bytes({0x78, 0x0D, 0x0A}));
    EXPECT_EQ(Written("writeline", {std::string("a\0b", 3)}), Bytes({0x61, 0x0D, 0x0A}));
}

struct ReadCase {
    const char* python;  // the file's bytes
    const char* command;
    std::vector<Arg> args;
    double value;
};

TEST_F(FileCommands, TypedReadsInBothByteOrders) {
    const ReadCase cases[] = {
        {"b'\\xff\\xff'", "readshort", {}, 65535},
        {"struct.pack('<H', 513)", "readshort", {1}, 513},
        {"b'\\xff\\xff\\xff\\xff'", "readint", {}, -1},
        {"struct.pack('<i', -123456)", "readint", {1}, -123456},
        {"struct.pack('>f', 0.1)", "readfloat", {4}, static_cast<double>(0.1f)},
        {"struct.pack('<d', 1e300)", "readfloat", {8, 1}, 1e300},
        {"struct.pack('>d', -0.5)", "readfloat", {}, -0.5},
        {"b'\\xe9'", "readbyte", {}, 0xE9},
        {"'\\ufeff\\u20ac'.encode('utf-8')", "readchr", {1}, 0x20AC},
        {"'\\u20ac'.encode('utf-8')", "readchr", {0}, 0xE2},
    };
    std::vector<std::string> expressions;
    for (const ReadCase& c : cases) expressions.push_back(c.python);
    std::vector<std::string> files = PythonBytesList(expressions);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ReadCase& c = cases[i];
        WriteFile(File("r.bin"), files[i]);
        Open(1, File("r.bin"));
        std::vector<Arg> args = c.args;
        args.insert(args.begin(), Arg(1));
        ASSERT_EQ(Call(c.command, args), 0) << c.python;
        EXPECT_EQ(Num(1), c.value) << c.python;
    }
}

struct FailCase {
    const char* name;
    std::string bytes;
    const char* command;
    std::vector<Arg> args;
    vcErrorCode code;
};

TEST_F(FileCommands, ReadErrors) {
    const FailCase cases[] = {
        {"byte at the end", "", "readbyte", {}, ERR_READ},
        {"short int", "abc", "readint", {}, ERR_READ},
        {"float of 3 bytes", "abcdefgh", "readfloat", {3}, ERR_WRONGUSAGE},
        {"cut character", "\xE2\x82", "readchr", {1}, ERR_READ},
        {"bad character", "\xE2\x28\xA1", "readchr", {1}, ERR_INVALIDUTF8},
        {"overlong character", "\xC0\xAF", "readchr", {1}, ERR_INVALIDUTF8},
        {"bytes past the end", "abc", "readbytes", {4}, ERR_READ},
    };
    for (const FailCase& c : cases) {
        WriteFile(File("r.bin"), c.bytes);
        Open(1, File("r.bin"));
        std::vector<Arg> args = c.args;
        args.insert(args.begin(), Arg(1));
        EXPECT_EQ(Call(c.command, args), c.code) << c.name;
    }
}

TEST_F(FileCommands, LinesDropCarriageReturnsAndEndAtTheEnd) {
    struct LineCase {
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::string longLine(3000, 'q');
    const LineCase cases[] = {
        {"a\r\nb", {"a", "b", ""}},
        {"", {"", ""}},
        {"x\n\ny\n", {"x", "", "y", ""}},
        {"c\rr\r\n", {"cr", ""}},
        // A CR just after a line end belongs to the next line; one sixteen
        // bytes on is still found.
        {"ab\n\rcd\r\nef\n", {"ab", "cd", "ef", ""}},
        {"0123456789abcdef0123\r456\nz", {"0123456789abcdef0123456", "z"}},
        {longLine + "\n" + std::string("n\0l", 3), {longLine, std::string("n\0l", 3)}},
    };
    vcPluginInfo adapter = fake::MakeAdapter("fake");
    ASSERT_EQ(RegisterAdapter(&adapter, PLUGINCAPS_FILEADAPTER), 0);
    for (const LineCase& c : cases) {
        // The same bytes from a file on disk, a string file, a window into
        // a larger file and a file adapter.
        WriteFile(File("lines.txt"), c.bytes);
        Ok("definevirtualfilefromstring", {c.bytes, "lines.txt"});
        std::vector<std::string> names = {File("lines.txt"), Str(1), "fake.txt"};
        fake::State().files["fake.txt"] = c.bytes;
        if (!c.bytes.empty()) {
            WriteFile(File("padded.txt"), "pad" + c.bytes + "pad\n");
            Ok("definevirtualfile", {File("padded.txt"), 3, static_cast<double>(c.bytes.size()), "w.txt"});
            names.push_back(Str(1));
        }
        for (const std::string& name : names) {
            Open(1, name);
            for (const std::string& expected : c.lines) {
                ASSERT_EQ(Call("readline", {1}), 0);
                EXPECT_EQ(Str(1), expected) << name;
            }
            Ok("eof", {1});
            EXPECT_EQ(Num(1), 1);
        }
    }
}

// A line that never ends: a character device's line fails with 1009 once
// it is longer than any real line (its memory never grows beyond that), and
// a termination signal stops it between pieces, while lines of a device
// that gives them, of a FIFO and of a plain file read whole, longer ones
// too.
TEST_F(FileCommands, ALineThatNeverEndsFailsAndASignalStopsIt) {
    for (const char* device : {"/dev/zero", "/dev/full"}) {
        Open(1, device);
        vctest::AllocationBudget budget(DEVICE_LINE_LIMIT);
        EXPECT_EQ(Call("readline", {1}), ERR_READ) << device;
        EXPECT_EQ(budget.Exceeded(), 0) << device;
        // The memory the failed line took is given back.
        EXPECT_EQ(GetDosLibState()->lineCapacity, 0u);
    }
    {
        Open(2, "/dev/urandom");
        vctest::AllocationBudget budget(DEVICE_LINE_LIMIT);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(Call("readline", {2}), 0);
        EXPECT_EQ(budget.Exceeded(), 0);
        Ok("closefile", {2});
    }
    {
        vctest::NotedTermination noted;
        EXPECT_EQ(Call("readline", {1}), ERR_USERABORT);
    }
    Ok("closefile", {1});

    const std::string longLine(300000, 'q');
    vctest::FedFifo fifo(File("fifo"), "a\r\n" + longLine + "\nz");
    // Longer than a device's line may be.
    const std::string longerLine(DEVICE_LINE_LIMIT + 1, 'w');
    vctest::FedFifo longFifo(File("longfifo"), longerLine + "\n");
    WriteFile(File("long.txt"), "x\n" + longerLine);
    struct Source {
        std::string name;
        std::vector<std::string> lines;
    };
    const Source sources[] = {{File("fifo"), {"a", longLine, "z"}},
                              {File("longfifo"), {longerLine, ""}},
                              {File("long.txt"), {"x", longerLine}},
                              {"/dev/null", {""}}};
    for (const Source& source : sources) {
        Open(1, source.name);
        for (const std::string& expected : source.lines) {
            ASSERT_EQ(Call("readline", {1}), 0) << source.name;
            EXPECT_TRUE(Str(1) == expected) << source.name;
        }
        Ok("eof", {1});
        EXPECT_EQ(Num(1), 1) << source.name;
        Ok("closefile", {1});
    }
}

TEST_F(FileCommands, LinesAcrossTheStreamBufferKeepPositions) {
    // Lines of every length up to past a read buffer (the default one, and
    // the larger one of a large file read only), some with CR bytes, read
    // in a row: each one's text and the position after it, with a seek
    // back, a byte read between lines and a write before a read on the way.
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<double> ends;
    for (int i = 0; i < 400; i++) {
        const size_t extra = i % 50 == 7 ? 5000 : i == 333 ? 70000 : 0;
        std::string line(size_t(i * 37 % 300) + extra, char('a' + i % 26));
        std::string raw = line;
        if (i % 9 == 4) raw.insert(raw.size() / 2, "\r");
        if (i % 13 == 6) raw += "\r";
        bytes += raw + "\n";
        lines.push_back(line);
        ends.push_back(double(bytes.size()));
    }
    WriteFile(File("edges.txt"), bytes);
    // Read only, with a collection due at every line (the line then leaves
    // the stream's buffer before the push), and in update mode.
    struct LinePass {
        double mode;
        bool collecting;
    };
    for (LinePass pass : {LinePass{1005, false}, LinePass{1005, true}, LinePass{1004, false}}) {
        auto readLine = [&]() -> vcErrorCode {
            if (!pass.collecting) return Call("readline", {1});
            SetStackTop(L, 0);
            PushNumber(L, 1);
            L->g->gcThreshold = 0;
            int results = CmdReadLine(L);
            EXPECT_NE(L->g->gcThreshold, 0u);
            return results == 1 ? 0 : results;
        };
        std::vector<std::string> expected = lines;
        Open(1, File("edges.txt"), pass.mode);
        for (size_t i = 0; i < lines.size(); i++) {
            if (i == 150) {
                // Back to the start of line 140, then on from there.
                Ok("seek", {1, ends[139]});
                for (size_t k = 140; k < i; k++) {
                    ASSERT_EQ(readLine(), 0) << k;
                    EXPECT_EQ(Str(-1), expected[k]) << k;
                }
            }
            if (i == 200) {
                Ok("readbyte", {1});
                EXPECT_EQ(Num(1), expected[i][0]);
                expected[i].erase(0, 1);
            }
            if (i == 301 && pass.mode == 1004) {
                // Over the line's first byte, then the rest of it.
                Ok("writebytes", {1, "Q"});
                expected[i].erase(0, 1);
            }
            ASSERT_EQ(readLine(), 0) << i;
            EXPECT_EQ(Str(-1), expected[i]) << i;
            Ok("filepos", {1});
            EXPECT_EQ(Num(1), ends[i]) << i;
        }
        Ok("eof", {1});
        EXPECT_EQ(Num(1), 1);
        Ok("closefile", {1});
    }
}

TEST_F(FileCommands, SeekAndPositions) {
    WriteFile(File("s.bin"), "0123456789");
    Open(1, File("s.bin"));
    Ok("seek", {1, -1});  // #EOF with the default mode
    Ok("filepos", {1});
    double position = Num(1);
    Ok("filelength", {1});
    EXPECT_EQ(position, Num(1));
    EXPECT_EQ(Call("readbyte", {1}), ERR_READ);
    Ok("eof", {1});
    EXPECT_EQ(Num(1), 1);

    Ok("seek", {1, -1, 2});  // one byte before the end
    Ok("readbyte", {1});
    EXPECT_EQ(Num(1), '9');
    Ok("seek", {1, 3});
    Ok("seek", {1, 2, 0});
    Ok("readbytes", {1, 2});
    EXPECT_EQ(Str(1), "56");
    Ok("eof", {1});
    EXPECT_EQ(Num(1), 0);
    EXPECT_EQ(Call("seek", {1, 0, 7}), ERR_SEEKFILE);
}

// A seek before the start fails and leaves the position, so the next line
// follows the last one instead of overwriting the first.
TEST_F(FileCommands, SeekBeforeTheStartFailsAndKeepsThePosition) {
    Ok("definevirtualfilefromstring", {"", "v.txt", 1});
    const std::string files[] = {File("lines.txt"), Str(1)};
    for (const std::string& name : files) {
        Open(2, name, 1006);
        Ok("writeline", {2, "ab"});
        for (double position : {-5.0, -100000.0}) {
            for (double origin : {0, 1, 2}) {
                EXPECT_EQ(Call("seek", {2, position, origin}), ERR_SEEKFILE) << position << " " << origin;
                EXPECT_EQ(Message(ERR_SEEKFILE), "Could not seek file!");
                Ok("filepos", {2});
                EXPECT_EQ(Num(1), 3) << position << " " << origin;
            }
        }
        Ok("writeline", {2, "cd"});
        Ok("closefile", {2});
        Ok("filetostring", {name});
        EXPECT_EQ(Str(1), "ab\ncd\n") << name;
    }
}

TEST_F(FileCommands, StringsWithAndWithoutByteOrderMark) {
    const std::string text = "\xEF\xBB\xBF\xC3\xA4\x62\x63";
    WriteFile(File("u.txt"), text);
    Open(1, File("u.txt"));
    Ok("readstring", {1, 0, 1});
    EXPECT_EQ(Str(1), "\xC3\xA4\x62\x63");
    Open(1, File("u.txt"));
    Ok("readstring", {1, 0, 0});
    EXPECT_EQ(Str(1), text);
    Open(1, File("u.txt"));
    Ok("readstring", {1, 2, 1});  // two characters, the mark skipped
    EXPECT_EQ(Str(1), "\xC3\xA4\x62");
    Ok("readbytes", {1});
    EXPECT_EQ(Str(1), "c");
    Ok("readbytes", {1});
    EXPECT_EQ(Str(1), "");
    Ok("readstring", {1, -5});
    EXPECT_EQ(Str(1), "");
}

TEST_F(FileCommands, WriteStringLengths) {
    Open(1, File("w.txt"), 1006);
    EXPECT_EQ(Call("writestring", {1, "abc", 4}), ERR_STRTOOSHORT);
    EXPECT_EQ(Call("writestring", {1, "\xC3", 0, 1}), ERR_INVALIDUTF8ARG);
    EXPECT_EQ(Call("writechr", {1, 0x110000, 1}), ERR_WRONGUSAGE);
}

TEST_F(FileCommands, ModesAndIds) {
    WriteFile(File("m.bin"), "data");
    Open(1, File("m.bin"));
    EXPECT_EQ(Call("writebyte", {1, 1}), ERR_READONLY);
    Open(2, File("n.bin"), 1006);
    EXPECT_EQ(Call("readbyte", {2}), ERR_WRITEONLY);
    EXPECT_EQ(Call("readline", {2}), ERR_WRITEONLY);
    // Positions and sizes are no reads.
    Ok("filelength", {2});

    EXPECT_EQ(Call("readbyte", {7}), ERR_FINDFILE);
    EXPECT_EQ(Message(ERR_FINDFILE), "Could not find file handle 7!");
    EXPECT_EQ(Call("openfile", {3, File("m.bin"), 1003}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("openfile", {3, ""}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("setiomode", {2}), ERR_WRONGUSAGE);

    // The "adapter" option names who may serve the file.
    NewTable(L);
    PushString(L, "adapter");
    PushString(L, "nosuchadapter");
    SetTable(L, -3);
    Kept onlyAdapter = Keep();
    EXPECT_EQ(Call("openfile", {3, File("m.bin"), 1005, onlyAdapter}), ERR_READFILE);
    EXPECT_EQ(Call("openfile", {3, File("m.bin"), 1005, "x"}), ERR_TABEXPECTED);

    EXPECT_EQ(Call("openfile", {3, File("missing.bin")}), ERR_READFILE);
    EXPECT_EQ(Message(ERR_READFILE), "Cannot read file missing.bin !");
    EXPECT_EQ(Call("openfile", {3, File("no/such/dir.bin"), 1006}), ERR_WRITEFILE);

    // An automatic id is the record's address; a reused number closes the old file.
    Ok("openfile", {Nil{}, File("m.bin")});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    Kept automatic = (PushValue(L, 1), Keep());
    Ok("readbytes", {automatic});
    EXPECT_EQ(Str(1), "data");
    Ok("closefile", {automatic});
    EXPECT_EQ(Call("closefile", {automatic}), ERR_FINDARRAY);

    Open(1, File("other.bin"), 1006);
    Ok("writebyte", {1, 65});
    Ok("closefile", {1});
    EXPECT_EQ(ReadFile(File("other.bin")), "A");
}

TEST_F(FileCommands, UpdateModeKeepsTheFileAndUnbufferedWritesShowAtOnce) {
    WriteFile(File("u.bin"), "abcdef");
    Open(1, File("u.bin"), 1004);
    Ok("seek", {1, 2});
    Ok("writebytes", {1, "XY"});
    Ok("setiomode", {1});
    Ok("writebytes", {1, "Z"});
    // Visible to another reader before the file is closed or flushed.
    EXPECT_EQ(ReadFile(File("u.bin")), "abXYZf");
    Ok("seek", {1, 0});
    Ok("readbytes", {1});
    EXPECT_EQ(Str(1), "abXYZf");
}

// Data that only the flush or the close could not write is reported: a
// small write sits in the buffer until then.
TEST_F(FileCommands, AFullDiskIsReportedByFlushCloseAndStringToFile) {
    struct Case {
        const char* write;
        std::vector<Arg> args;
    };
    const Case cases[] = {
        {"writeline", {1, "hello"}},
        {"writeint", {1, 7}},
        {"writestring", {1, "hello"}},
    };
    for (const Case& c : cases) {
        Open(1, "/dev/full", 1006);
        Ok(c.write, c.args);
        EXPECT_EQ(Call("flushfile", {1}), ERR_WRITE) << c.write;
        Ok(c.write, c.args);
        EXPECT_EQ(Call("closefile", {1}), ERR_CLOSEFILE) << c.write;
        EXPECT_EQ(Message(ERR_CLOSEFILE), "Error closing file handle!");
        EXPECT_EQ(Call("closefile", {1}), ERR_FINDFILE) << "closed all the same";
    }
    EXPECT_EQ(Call("stringtofile", {"hello", "/dev/full"}), ERR_WRITE);
    // Opening onto the id of a file that cannot be closed answers the close
    // error and opens nothing; the old file is gone all the same.
    Open(1, "/dev/full", 1006);
    Ok("writeline", {1, "lost"});
    EXPECT_EQ(Call("openfile", {1, File("next.txt"), 1006}), ERR_CLOSEFILE);
    EXPECT_FALSE(std::filesystem::exists(File("next.txt")));
    EXPECT_EQ(Call("closefile", {1}), ERR_FINDFILE);
    // Files that take their data still answer 0.
    Open(1, File("ok.txt"), 1006);
    Ok("writeline", {1, "fine"});
    Ok("flushfile", {1});
    Ok("closefile", {1});
}

}  // namespace
}  // namespace dostest
