/*
 * Checks the stream layer from open to close: the choice between host file, container range,
 * memory file and adapter, then seeks, whole-file loads, copies, line reads and typed integers.
 * Adapter tests register a fake plugin and steer it through fake::State(), whose files, switches
 * and recorded calls outlive a single stream, so the fixture resets them around each test. Host
 * files get position-dependent bytes in a temporary folder, so a read from a wrong offset shows up
 * as wrong content.
 */
#include "core/streams/file_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/runtime/memory.h"
#include "core/streams/dir_stream.h"
#include "core/streams/memory_file.h"
#include "core/streams/virtual_names.h"
#include "fake_adapter.h"
#include "support/noted_termination.h"
#include "support/paths.h"

namespace {

// Resetting on both sides keeps a test independent of what ran before it in the same process and
// leaves nothing registered for the suites that follow.
class FileStreams : public ::testing::Test {
protected:
    void SetUp() override { fake::ResetAll(); }
    void TearDown() override { fake::ResetAll(); }

    // Bytes whose value tells their position.
    static std::string Pattern(size_t n) {
        std::string s(n, 0);
        // The i / 251 term shifts the sequence every 251 bytes; without it the values would repeat
        // every 256. Byte 0 is 0 and byte 256 is (1792 + 1) & 0xFF = 1, so a read that is off by a
        // whole 256 is still noticed.
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return s;
    }

    // Reads from the current position until a read returns 0 and appends only the n bytes
    // received, so short reads do no harm. The stream is left at its end and still belongs to the
    // caller.
    std::string ReadAll(vcFileStream* stream) {
        std::string out;
        char buffer[1000];
        size_t n;
        while ((n = ReadFileStream(stream, buffer, sizeof(buffer))) > 0) out.append(buffer, n);
        return out;
    }
};

TEST_F(FileStreams, ChunkNameReadsItsRangeOfAnIssuedContainer) {
    vctest::TempDir dir;
    std::string container = dir.file("game.vca");
    std::string data = Pattern(8000);
    vctest::WriteFile(container, data);

    char name[1024];
    // The range starts at base plus offset, 5000 + 100 = 5100, and ends at 7148. The container
    // goes on to 8000, so the end seen below is that of the range and not of the file.
    ASSERT_EQ(MakeChunkFileName("logo.png", name, sizeof(name), 100, 2048, 5000, container.c_str()), 1);
    EXPECT_STREQ(GetFileDisplayName(name), "logo.png");
    vcFileStream* stream = OpenFileStream(name, FILESTREAM_READ, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(GetFileStreamSize(stream), 2048);
    EXPECT_EQ(ReadAll(stream), data.substr(5100, 2048));
    EXPECT_TRUE(IsFileStreamAtEnd(stream));
    CloseFileStream(stream);

    // A range inside a container is read-only: both writing modes are refused although the
    // container itself is an ordinary writable file.
    EXPECT_EQ(OpenFileStream(name, FILESTREAM_WRITE, nullptr), nullptr);
    EXPECT_EQ(OpenFileStream(name, FILESTREAM_READWRITE, nullptr), nullptr);
}

TEST_F(FileStreams, ForgedChunkNameOfAnotherFileFailsAsMissing) {
    vctest::TempDir dir;
    std::string secret = dir.file("secret");
    vctest::WriteFile(secret, "private data");
    // The name is put together by hand instead of by MakeChunkFileName. The file behind it exists,
    // so the null results come from the name and not from a missing file.
    std::string forged = ":::chunk0:7*x?" + secret;
    EXPECT_EQ(OpenFileStream(forged.c_str(), FILESTREAM_READ, nullptr), nullptr);
    EXPECT_EQ(OpenDirStream(forged.c_str(), DIRSTREAM_READ, nullptr), nullptr);
}

TEST_F(FileStreams, SeekOnAStreamWithoutRandomAccess) {
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    std::string data = Pattern(50000);
    fake::State().files["stream"] = data;
    fake::State().noSeek = true;

    vcFileStream* plain = OpenFileStream("stream", FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    ASSERT_NE(plain, nullptr);
    char buffer[200];
    ASSERT_EQ(ReadFileStream(plain, buffer, 200), 200u);
    // Without FILESTREAM_EMULATESEEK a real move fails, while asking for the position with a zero
    // offset still works.
    EXPECT_EQ(SeekFileStream(plain, 1000, SEEKMODE_BEGINNING), -1);
    EXPECT_EQ(SeekFileStream(plain, 0, SEEKMODE_CURRENT), 200);  // asks the adapter
    CloseFileStream(plain);

    vcFileStream* stream =
        OpenFileStream("stream", FILESTREAM_READ | FILESTREAM_ADAPTERS | FILESTREAM_EMULATESEEK, nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(ReadFileStream(stream, buffer, 200), 200u);
    // The adapter's byte counter shows how the emulated seek moves: going from 200 to 1000 must
    // read and drop exactly 800 bytes, no more.
    size_t before = fake::State().bytesRead;
    // A successful seek returns the position before the move, here 200, and not the new one.
    EXPECT_EQ(SeekFileStream(stream, 1000, SEEKMODE_BEGINNING), 200);
    EXPECT_EQ(fake::State().bytesRead - before, 800u);
    EXPECT_EQ(ReadStreamByte(stream), static_cast<unsigned char>(data[1000]));

    struct Case {
        int64_t offset;
        int mode;
        int64_t result;
        int64_t landed;  // position after the seek, -1: unchanged
    };
    // Each case starts where the one before it ended, first at 1001: 1001 + 40000 = 41001, then
    // 500, then 500 - 100 = 400. From 400 a step of -401 would land on -1 and is refused. Seeking
    // from the end is refused even with offset 0.
    const Case cases[] = {
        {40000, SEEKMODE_CURRENT, 1001, 41001},  // a long skip goes through the fixed buffer
        {500, SEEKMODE_BEGINNING, 41001, 500},   // backwards: rewind and skip
        {-100, SEEKMODE_CURRENT, 500, 400},
        {-401, SEEKMODE_CURRENT, -1, -1},        // before the start: refused
        {-5, SEEKMODE_BEGINNING, -1, -1},
        {0, SEEKMODE_END, -1, -1},
    };
    // The byte read just above moved the stream from 1000 to 1001.
    int64_t expected = 1001;
    for (const Case& c : cases) {
        EXPECT_EQ(SeekFileStream(stream, c.offset, c.mode), c.result) << c.offset;
        // A refused seek leaves expected alone, so the query that follows proves that the position
        // did not change.
        if (c.landed >= 0) expected = c.landed;
        EXPECT_EQ(SeekFileStream(stream, 0, SEEKMODE_CURRENT), expected) << c.offset;
    }
    // The three refused seeks must not have disturbed the data either: the next byte is still the
    // one at 400.
    EXPECT_EQ(ReadStreamByte(stream), static_cast<unsigned char>(data[400]));
    CloseFileStream(stream);
}

// A target before the start is refused and nothing moves, so the next
// write cannot land on the first bytes; beyond the end still clamps.
TEST_F(FileStreams, SeekBeforeTheStartIsRefusedAndKeepsThePosition) {
    vctest::TempDir dir;
    const std::string hostName = dir.file("w.bin");
    vcMemoryFile* memory = NewMemoryFile("m.bin", nullptr, 0, 1);
    ASSERT_NE(memory, nullptr);
    // The number has to be set before the name is made, since the name finds the file through it.
    memory->selfRef = 11;
    AddStringFile(memory);
    char memoryName[256];
    // With CHUNKNAME_REFERENCE in the place of the offset, the base argument carries the file's
    // selfRef and not a position, and the container name plays no part.
    ASSERT_EQ(MakeChunkFileName("m.bin", memoryName, sizeof memoryName, CHUNKNAME_REFERENCE, 0, memory->selfRef,
                                "unused"),
              1);
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    // The same four bytes that the writers store, so one set of offsets and results fits all three
    // kinds.
    fake::State().files["served"] = "abcd";

    struct Kind {
        const char* what;
        const char* name;
        uint32_t mode;
    };
    const Kind kinds[] = {
        {"host file written", hostName.c_str(), FILESTREAM_WRITE},
        {"memory file written", memoryName, FILESTREAM_WRITE},
        {"adapter stream", "served", FILESTREAM_READ | FILESTREAM_ADAPTERS},
    };
    // Four bytes, standing at 2: -5 lies before the start from every origin.
    for (const Kind& k : kinds) {
        vcFileStream* stream = OpenFileStream(k.name, k.mode, nullptr);
        ASSERT_NE(stream, nullptr) << k.what;
        if (k.mode & FILESTREAM_WRITE) {
            ASSERT_EQ(WriteFileStream(stream, "abcd", 4), 4u);
        }
        // The old position differs by kind, 4 after the write and 0 for the reader, so only
        // success is checked.
        ASSERT_GE(SeekFileStream(stream, 2, SEEKMODE_BEGINNING), 0);
        // INT64_MIN is the edge case for sign handling: its negation does not fit in an int64_t,
        // so code that flips the offset before comparing would go wrong here.
        for (int64_t offset : {int64_t{-5}, int64_t{-100000}, INT64_MIN}) {
            for (int mode : {SEEKMODE_CURRENT, SEEKMODE_BEGINNING, SEEKMODE_END}) {
                EXPECT_EQ(SeekFileStream(stream, offset, mode), -1) << k.what << " " << offset << " " << mode;
                EXPECT_EQ(SeekFileStream(stream, 0, SEEKMODE_CURRENT), 2) << k.what << " " << offset << " " << mode;
            }
        }
        // Beyond the end clamps for a writer; a reader goes on from where it stood.
        if (k.mode & FILESTREAM_WRITE) {
            // The returned 2 is the position before the seek. The target 100 is cut to the size,
            // 4, so the next write appends "e" directly and leaves no gap.
            EXPECT_EQ(SeekFileStream(stream, 100, SEEKMODE_BEGINNING), 2) << k.what;
            EXPECT_EQ(SeekFileStream(stream, 0, SEEKMODE_CURRENT), 4) << k.what;
            EXPECT_EQ(WriteFileStream(stream, "e", 1), 1u);
        } else {
            // The third byte of "abcd" shows that the refused seeks consumed nothing from the
            // adapter.
            EXPECT_EQ(ReadStreamByte(stream), 'c') << k.what;
        }
        CloseFileStream(stream);
    }
    // Checked after the loop because the streams are closed by then, so buffered output has
    // reached the host file.
    EXPECT_EQ(vctest::ReadFile(hostName), "abcde");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory->data), static_cast<size_t>(memory->size)), "abcde");
    // The file leaves the list before it is freed, so that no name can lead to a freed record.
    RemoveStringFile(memory);
    FreeMemoryFile(memory);
}

TEST_F(FileStreams, AdapterChoiceFollowsFlagsAndLists) {
    vctest::TempDir dir;
    std::string hostName = dir.file("both");
    std::string missing = dir.file("missing");
    vctest::WriteFile(hostName, "from host");
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    // The same name exists on both sides with different text, so the content read tells who served
    // the open.
    fake::State().files[hostName] = "from adapter";
    const uint32_t mode = FILESTREAM_READ | FILESTREAM_ADAPTERS;

    struct Case {
        uint32_t flags;
        uint32_t required;
        const char* list;
        const char* name;
        const char* expected;  // null: no stream
    };
    // An adapter flagged FILEADAPTER_REQUIRED is passed over until required is set. The list
    // "inbuilt" keeps plugins out, "plugin" lets them in, and names match without regard to case.
    // A name that the only listed plugin does not have gives no stream.
    const Case cases[] = {
        {0, 0, nullptr, hostName.c_str(), "from adapter"},
        {FILEADAPTER_REQUIRED, 0, nullptr, hostName.c_str(), "from host"},
        {FILEADAPTER_REQUIRED, 1, nullptr, hostName.c_str(), "from adapter"},
        {0, 0, "inbuilt", hostName.c_str(), "from host"},
        {0, 0, "FAKEFS", hostName.c_str(), "from adapter"},
        {0, 0, "fakefs", missing.c_str(), nullptr},
        {0, 0, "plugin", hostName.c_str(), "from adapter"},
    };
    for (const Case& c : cases) {
        // The adapter was registered once, before the loop, yet these changes count for the next
        // open: the registration refers to info itself, which must therefore stay alive while it
        // is in use.
        info.fileAdapterFlags = c.flags;
        info.required = c.required;
        vcFileStream* stream = OpenFileStream(c.name, mode, c.list);
        if (!c.expected) {
            EXPECT_EQ(stream, nullptr);
            continue;
        }
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(ReadAll(stream), c.expected) << c.flags << " " << (c.list ? c.list : "");
        CloseFileStream(stream);
    }
    // A file the only listed plugin refuses is not taken from the host.
    fake::State().files.clear();
    EXPECT_EQ(OpenFileStream(hostName.c_str(), mode, "fakefs"), nullptr);
}

TEST_F(FileStreams, VirtualFilesReachOnlyAdaptersThatServeThem) {
    vctest::TempDir dir;
    std::string container = dir.file("game.vca");
    vctest::WriteFile(container, Pattern(300));
    char name[1024];
    ASSERT_EQ(MakeChunkFileName("pic.png", name, sizeof(name), 10, 20, 100, container.c_str()), 1);
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    // The adapter knows the file by its display name, not by the long chunk name that is opened
    // below.
    fake::State().files["pic.png"] = "adapter view";
    const uint32_t mode = FILESTREAM_READ | FILESTREAM_ADAPTERS;

    vcFileStream* stream = OpenFileStream(name, mode, nullptr);
    ASSERT_NE(stream, nullptr);
    // Without FILEADAPTER_VIRTUALFILES the adapter is passed over although it has a matching file.
    // No adapter name and a size of 20, the length of the range, show that the container was read.
    EXPECT_EQ(GetFileAdapterName(stream), nullptr);
    EXPECT_EQ(GetFileStreamSize(stream), 20);
    CloseFileStream(stream);

    info.fileAdapterFlags = FILEADAPTER_VIRTUALFILES;
    stream = OpenFileStream(name, mode, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(stream), "adapter view");
    const auto& tags = fake::State().lastTags;
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].first, FOPENTAG_FLAGS);
    EXPECT_EQ(tags[1].first, FOPENTAG_CONTAINER);
    EXPECT_EQ(fake::State().lastContainer, container);
    // The adapter gets the absolute place in the container, base 100 plus offset 10, so it needs
    // no knowledge of how the chunk name is built up.
    EXPECT_EQ(tags[2], std::make_pair(uint32_t{FOPENTAG_OFFSET}, uintptr_t{110}));
    EXPECT_EQ(tags[3], std::make_pair(uint32_t{FOPENTAG_SIZE}, uintptr_t{20}));
    EXPECT_EQ(fake::State().lastMode, ADAPTEROPEN_READ);
    CloseFileStream(stream);
}

TEST_F(FileStreams, AdapterNamesCanBeConvertedToLatin1) {
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    // The adapter's key holds the accented letter as the single Latin-1 byte E9, while the name
    // opened below holds it as the two UTF-8 bytes C3 A9.
    fake::State().files["caf\xE9"] = "latin";
    const char* utf8 = "caf\xC3\xA9";
    // Without the flag the name arrives unconverted and matches nothing. Listing only "fakefs"
    // keeps the host out, so null means that the adapter refused.
    EXPECT_EQ(OpenFileStream(utf8, FILESTREAM_READ | FILESTREAM_ADAPTERS, "fakefs"), nullptr);
    vcFileStream* stream =
        OpenFileStream(utf8, FILESTREAM_READ | FILESTREAM_ADAPTERS | FILESTREAM_LATIN1NAME, "fakefs");
    ASSERT_NE(stream, nullptr);
    CloseFileStream(stream);
}

TEST_F(FileStreams, FailedSizeQueryMeansUnknownAndLoadingReadsToTheEnd) {
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    std::string data = Pattern(40000);
    fake::State().files["nosize"] = data;
    fake::State().failStat = true;

    vcFileStream* stream = OpenFileStream("nosize", FILESTREAM_READ | FILESTREAM_ADAPTERS, nullptr);
    ASSERT_NE(stream, nullptr);
    // Unknown is -1 and not 0, so that it cannot be mistaken for an empty file.
    EXPECT_EQ(GetFileStreamSize(stream), -1);
    void* block = nullptr;
    int64_t size = 0;
    // Here the source is an open stream instead of a name, and it stays open: the caller closes it
    // below. The one extra byte asked for is not counted in size.
    EXPECT_EQ(LoadFileIntoMemory(nullptr, nullptr, stream, &block, &size, 0, 1), 0);
    ASSERT_EQ(size, 40000);
    EXPECT_EQ(std::string(static_cast<char*>(block), 40000), data);
    FreeHostMem(block);
    CloseFileStream(stream);
}

TEST_F(FileStreams, LoadFileIntoMemory) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("empty"), "");
    vctest::WriteFile(dir.file("full"), "0123456789");
    struct Case {
        std::string name;
        size_t extra;
        vcErrorCode error;
        std::string content;
    };
    // The extra bytes enlarge the block but not the reported size: "full" with 2 extra still
    // reports 10. An empty file is a success with size 0.
    const Case cases[] = {
        {dir.file("empty"), 0, 0, ""},
        {dir.file("empty"), 4, 0, ""},
        {dir.file("full"), 2, 0, "0123456789"},
        {dir.file("missing"), 0, ERR_READFILE, ""},
    };
    for (const Case& c : cases) {
        void* block = nullptr;
        int64_t size = -1;
        EXPECT_EQ(LoadFileIntoMemory(c.name.c_str(), nullptr, nullptr, &block, &size, 1, c.extra), c.error) << c.name;
        if (c.error) {
            // On failure the block stays null, so there is nothing to free, and the error message
            // holds the file's name.
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(std::string(GetErrorState()->messageBuffer), c.name);
            continue;
        }
        // An empty file must give a real block even with no extra bytes, so callers can tell it
        // from a failed load.
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(size, static_cast<int64_t>(c.content.size()));
        EXPECT_EQ(std::string(static_cast<char*>(block), static_cast<size_t>(size)), c.content);
        FreeHostMem(block);
    }
}

TEST_F(FileStreams, CopyFileContentsRefusesToCopyAFileOntoItself) {
    vctest::TempDir dir;
    std::string source = dir.file("src.bin");
    std::string data = Pattern(40000);
    vctest::WriteFile(source, data);

    EXPECT_EQ(CopyFileContents(source.c_str(), nullptr, dir.file("copy.bin").c_str(), nullptr), 0);
    EXPECT_EQ(vctest::ReadFile(dir.file("copy.bin")), data);

    // The path differs as text but leads to the same file, so comparing names alone would miss it.
    // The source being intact afterwards shows that the refusal comes before the destination is
    // emptied.
    std::string sameByOtherName = dir.path() + "/./src.bin";
    EXPECT_EQ(CopyFileContents(source.c_str(), nullptr, sameByOtherName.c_str(), nullptr), ERR_WRITEFILE);
    EXPECT_EQ(vctest::ReadFile(source), data);

    // Nor onto the container of a linked file it reads.
    char name[1024];
    ASSERT_EQ(MakeChunkFileName("part", name, sizeof(name), 0, 100, 10, source.c_str()), 1);
    // Opening the container for writing would destroy the very bytes that the chunk name still has
    // to deliver. The same chunk copies well to another file below.
    EXPECT_EQ(CopyFileContents(name, nullptr, source.c_str(), nullptr), ERR_WRITEFILE);
    EXPECT_EQ(vctest::ReadFile(source), data);
    EXPECT_EQ(CopyFileContents(name, nullptr, dir.file("part").c_str(), nullptr), 0);
    EXPECT_EQ(vctest::ReadFile(dir.file("part")), data.substr(10, 100));

    // The code tells which side failed: ERR_READFILE for the source, ERR_WRITEFILE for the
    // destination.
    EXPECT_EQ(CopyFileContents(dir.file("missing").c_str(), nullptr, dir.file("x").c_str(), nullptr), ERR_READFILE);
    EXPECT_EQ(CopyFileContents(source.c_str(), nullptr, dir.file("no/such/dir").c_str(), nullptr), ERR_WRITEFILE);
}

// A line holds at most the limit's bytes, its LF among them: one that
// needs more fails however it is read, and one that never ends (a device)
// fails once it reaches the limit, as it does when a signal is noted.
TEST_F(FileStreams, ALineLongerThanTheLimitFails) {
    vctest::TempDir dir;
    struct Case {
        std::string bytes;  // of a file; empty: /dev/zero
        uint64_t limit;
        vcErrorCode error;
        std::string line;
    };
    // The delimiter counts: "abc" plus LF fills a limit of 4, while "abcd" plus LF needs 5 and
    // fails. A last line without LF is returned as it is. The pair of 5000 letters tests the same
    // edge at 5001 and 5000 with a longer line.
    const Case cases[] = {
        {"abc\nd", 4, 0, "abc\n"},
        {"abcd\n", 4, ERR_MEM, ""},
        {"abc", 4, 0, "abc"},
        {"\n", 1, 0, "\n"},
        {std::string(5000, 'x') + "\n", 5001, 0, std::string(5000, 'x') + "\n"},
        {std::string(5000, 'x') + "\n", 5000, ERR_MEM, ""},
        {"", size_t(3) << 20, ERR_MEM, ""},
        // A device's line stops at its own bound, below the limit.
        {"", STREAM_STRING_LIMIT, ERR_READ, ""},
    };
    for (const Case& c : cases) {
        std::string path = "/dev/zero";
        if (!c.bytes.empty()) {
            path = dir.file("lines.txt");
            vctest::WriteFile(path, c.bytes);
        }
        vcFileStream* in = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
        ASSERT_NE(in, nullptr) << path;
        char* buffer = nullptr;
        // The odd start value for length shows whether the call really sets it.
        size_t capacity = 0, length = 99;
        EXPECT_EQ(ReadStreamDelimited(in, &buffer, &capacity, '\n', c.limit, &length), c.error) << c.line.size();
        if (!c.error) {
            EXPECT_TRUE(std::string(buffer, length) == c.line) << c.line.size();
        }
        // The buffer may not grow past the bound on its way, so doubling must stop at the limit;
        // for the device the smaller of the two bounds applies.
        EXPECT_LE(capacity, c.bytes.empty() ? std::min(c.limit, DEVICE_LINE_LIMIT) : c.limit);
        {
            // The scope ends the noted signal before the next case. The abort wins even where the
            // first read already reached the end of the file, as with "abc".
            vctest::NotedTermination noted;
            EXPECT_EQ(ReadStreamDelimited(in, &buffer, &capacity, '\n', c.limit, &length), ERR_USERABORT);
        }
        // Both calls share this buffer, which the second may reuse or grow, so it is freed once,
        // also after an error.
        FreeHostMem(buffer);
        CloseFileStream(in);
    }
}

TEST_F(FileStreams, TypedReadsAndWritesRoundTrip) {
    vctest::TempDir dir;
    std::string path = dir.file("typed.bin");
    vcFileStream* out = OpenFileStream(path.c_str(), FILESTREAM_WRITE, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(WriteStreamBE16(out, 0x1234), 0);
    EXPECT_NE(WriteStreamLE16(out, 0x1234), 0);
    EXPECT_NE(WriteStreamBE32(out, 0x89ABCDEF), 0);
    EXPECT_NE(WriteStreamLE32(out, 0x89ABCDEF), 0);
    EXPECT_NE(WriteStreamBE16(out, 0xFFFE), 0);
    EXPECT_EQ(WriteFileString(out, "end"), 3u);
    CloseFileStream(out);
    // The literal is split before "end" because \xFE followed by an e would be read as one longer
    // hex escape. The length is 2 + 2 + 4 + 4 + 2 + 3 = 17.
    EXPECT_EQ(vctest::ReadFile(path), std::string("\x12\x34\x34\x12\x89\xAB\xCD\xEF\xEF\xCD\xAB\x89\xFF\xFE" "end", 17));

    vcFileStream* in = OpenFileStream(path.c_str(), FILESTREAM_READ, nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ReadStreamBE16U(in), 0x1234);
    EXPECT_EQ(ReadStreamLE16(in), 0x1234);
    EXPECT_EQ(ReadStreamBE32(in), 0x89ABCDEFu);
    EXPECT_EQ(ReadStreamLE32(in), 0x89ABCDEFu);
    // The bytes FF FE, written as 0xFFFE, come back as -2 because this reader is the signed one.
    EXPECT_EQ(ReadStreamBE16(in), -2);
    SeekFileStream(in, -1, SEEKMODE_END);
    // One byte left: the missing one reads as all bits set.
    EXPECT_EQ(ReadStreamBE16U(in), 0xFFFF);
    CloseFileStream(in);
}

}  // namespace
