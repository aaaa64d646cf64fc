// Virtual files: windows into other files and script strings as files.
#include <gtest/gtest.h>

#include <functional>

#include "core/streams/virtual_names.h"
#include "dos_fixture.h"

namespace dostest {
namespace {

using vctest::WriteFile;

// A command leaves its results on the script stack, where Str(1) or Num(1) picks up the first one.
// A later command can replace them, so the tests copy a generated name into a std::string before
// they go on.
class VirtualFiles : public DosTest {
protected:
    void TearDown() override {
        ResetChunkContainers();
        DosTest::TearDown();
    }
    // Uses stream 9, which no test here opens itself, so it can run while streams 1 and 2 are in
    // use. readbytes without a count takes everything up to the end, and the text is copied before
    // closefile runs.
    std::string ReadAll(const std::string& name) {
        Open(9, name);
        Ok("readbytes", {9});
        std::string data = Str(1);
        Ok("closefile", {9});
        return data;
    }
};

TEST_F(VirtualFiles, WindowsIntoFilesAddUp) {
    WriteFile(File("base.bin"), "0123456789abcdef");
    // Offset 4 and length 8 of the base file give "456789ab". The second window counts from the
    // start of the first, so its offset 2 is byte 6 of the base file and its 3 bytes are "678".
    Ok("definevirtualfile", {File("base.bin"), 4, 8, "part.txt"});
    std::string part = Str(1);
    EXPECT_EQ(ReadAll(part), "456789ab");
    Ok("definevirtualfile", {part, 2, 3, "inner.txt"});
    std::string inner = Str(1);
    EXPECT_EQ(ReadAll(inner), "678");

    struct Case {
        const char* name;
        std::vector<Arg> args;
        vcErrorCode code;
    };
    // The first case misses by one byte: 6 + 3 = 9, but the virtual file is 8 bytes long, even
    // though the base file behind it would have the data.
    const Case cases[] = {
        {"beyond the virtual file", {part, 6, 3, "x"}, ERR_WRONGUSAGE},
        {"length 0", {File("base.bin"), 0, 0, "x"}, ERR_WRONGUSAGE},
        {"negative offset", {File("base.bin"), -1, 2, "x"}, ERR_WRONGUSAGE},
        {"empty file name", {"", 0, 2, "x"}, ERR_WRONGUSAGE},
        {"name too long", {File("base.bin"), 0, 2, std::string(1100, 'n')}, ERR_MEM},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("definevirtualfile", c.args), c.code) << c.name;
    // Virtual files are read only.
    EXPECT_EQ(Call("openfile", {1, part, 1006}), ERR_WRITEFILE);
}

TEST_F(VirtualFiles, StringFilesReadOnlyAndWriteable) {
    // The explicit length 3 keeps the zero byte and the "b" after it; built from the bare literal,
    // the string would end after "a".
    Ok("definevirtualfilefromstring", {std::string("a\0b", 3), "s.bin"});
    std::string readOnly = Str(1);
    Ok("definevirtualfilefromstring", {std::string("a\0b", 3), "s.bin"});
    EXPECT_NE(Str(1), readOnly);  // each definition has its own name
    EXPECT_EQ(ReadAll(readOnly), std::string("a\0b", 3));
    EXPECT_EQ(Call("openfile", {1, readOnly, 1006}), ERR_WRITEFILE);
    EXPECT_EQ(Call("definevirtualfilefromstring", {"x", ""}), ERR_WRONGUSAGE);

    // A writeable file of an empty string grows past its first 65536 bytes.
    Ok("definevirtualfilefromstring", {"", "grow.bin", 1});
    std::string writeable = Str(1);
    Open(1, writeable, 1004);
    std::string block(50000, 'g');
    // The second block takes the file from 50000 to 100000 bytes, so a single write crosses the
    // 65536 boundary.
    for (int i = 0; i < 3; ++i) Ok("writebytes", {1, block});
    Ok("filelength", {1});
    EXPECT_EQ(Num(1), 150000);
    Ok("closefile", {1});
    EXPECT_EQ(ReadAll(writeable), block + block + block);
}

// Whatever writes a writeable string file leaves exactly the new content,
// however much longer the old one was.
TEST_F(VirtualFiles, WritersLeaveExactlyTheNewContentOfAWriteableStringFile) {
    WriteFile(File("new.txt"), "NEW");
    Ok("compressfile", {File("new.txt"), File("new.pak")});
    // The expected bytes come from compressing the same input into an ordinary file, so the
    // CompressFile case needs packing to give the same result each time.
    const std::string packed = vctest::ReadFile(File("new.pak"));
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> write;
        std::string content;
    };
    const Case cases[] = {
        {"StringToFile", [&](const std::string& v) { Ok("stringtofile", {"NEW", v}); }, "NEW"},
        {"StringToFile empty", [&](const std::string& v) { Ok("stringtofile", {"", v}); }, ""},
        {"OpenFile write",
         [&](const std::string& v) {
             Open(1, v, 1006);
             Ok("writebytes", {1, "NEW"});
             Ok("closefile", {1});
         },
         "NEW"},
        {"CompressFile", [&](const std::string& v) { Ok("compressfile", {File("new.txt"), v}); }, packed},
        {"DecompressFile", [&](const std::string& v) { Ok("decompressfile", {File("new.pak"), v}); }, "NEW"},
    };
    for (const Case& c : cases) {
        // The old content has 50 characters and "NEW" has 3, so a writer that failed to cut the
        // file would leave 47 old bytes behind. Each round defines a fresh file, so no case sees
        // what another one wrote.
        Ok("definevirtualfilefromstring", {"ORIGINAL-CONTENT-ORIGINAL-CONTENT-ORIGINAL-CONTENT", "v.txt", 1});
        const std::string name = Str(1);
        c.write(name);
        EXPECT_EQ(ReadAll(name), c.content) << c.what;
        Ok("undefinevirtualstringfile", {name});
    }
}

TEST_F(VirtualFiles, UndefinedNamesStopAtOnceWhileOpenStreamsRead) {
    for (int writeable : {0, 1}) {
        Ok("definevirtualfilefromstring", {"hello world", "h.txt", writeable});
        std::string name = Str(1);
        Open(1, name);
        // Takes "hello " and leaves the stream in the middle of the string, so the later read
        // shows that both the data and the position outlive the name.
        Ok("readbytes", {1, 6});
        Ok("undefinevirtualstringfile", {name});
        EXPECT_EQ(Call("openfile", {2, name}), ERR_READFILE) << writeable;
        EXPECT_EQ(Call("undefinevirtualstringfile", {name}), ERR_WRONGUSAGE);
        // The string itself may go now; the older stream still reads.
        SetGCThreshold(L, 0);
        Ok("readbytes", {1});
        EXPECT_EQ(Str(1), "world") << writeable;
        Ok("closefile", {1});
    }
    // Both definitions must have left the list, although a stream was still open on each when its
    // name was undefined.
    EXPECT_EQ(GetStringFileList(), nullptr);
    EXPECT_EQ(Call("undefinevirtualstringfile", {"plain.txt"}), ERR_WRONGUSAGE);
}

TEST_F(VirtualFiles, GetAssetIsTheNameItself) {
    Ok("getasset", {"pics/a.png"});
    EXPECT_EQ(Str(1), "pics/a.png");
}

}  // namespace
}  // namespace dostest
