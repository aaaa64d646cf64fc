/*
 * Checks streams over memory, reached by two kinds of name: a chunk name that carries the selfRef
 * of a listed string file, and a memory spec that only OpenFileStreamNative accepts. The tests act
 * through the ordinary stream calls and then look into the vcMemoryFile record to see what was
 * stored. A string file gets its selfRef and enters the list before it is opened, and it leaves
 * the list before it is freed or detached.
 */
#include "core/streams/memory_file.h"

#include <gtest/gtest.h>

#include <string>

#include "core/streams/file_stream.h"
#include "core/streams/virtual_names.h"
#include "fake_adapter.h"

namespace {

class MemoryFiles : public ::testing::Test {
protected:
    void SetUp() override { fake::ResetAll(); }
    void TearDown() override { fake::ResetAll(); }

    // Opens a defined string file through its ":::chunkS" name.
    vcFileStream* OpenStringFile(vcMemoryFile* file, uint32_t mode) {
        char name[256];
        EXPECT_EQ(MakeChunkFileName("text.txt", name, sizeof(name), CHUNKNAME_REFERENCE, 0, file->selfRef, "unused"), 1);
        return OpenFileStream(name, mode, nullptr);
    }
};

TEST_F(MemoryFiles, SeekClampsToTheSizeAndReturnsTheOldPosition) {
    std::string data(100, 'x');
    vcMemoryFileSpec spec;
    MakeMemoryFileName(&spec, data.data(), data.size());
    // The address of the spec itself is passed as the name, so the spec must exist while the open
    // runs.
    vcFileStream* stream = OpenFileStreamNative(reinterpret_cast<const char*>(&spec), FILESTREAM_READ, nullptr);
    ASSERT_NE(stream, nullptr);
    struct Case {
        int64_t offset;
        int mode;
        int64_t result;
        int64_t position;
    };
    // Each case goes on from the position before it: 150 is cut to the size 100, then 100 - 10 =
    // 90 and 90 + 5 = 95. A step of -200 would end at -105 and is refused.
    const Case cases[] = {
        {40, SEEKMODE_BEGINNING, 0, 40},
        {150, SEEKMODE_BEGINNING, 40, 100},
        {-10, SEEKMODE_END, 100, 90},
        {5, SEEKMODE_CURRENT, 90, 95},
        {-200, SEEKMODE_CURRENT, -1, 95},  // before the start: refused, position kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeekFileStream(stream, c.offset, c.mode), c.result) << c.offset;
        EXPECT_EQ(stream->position, c.position) << c.offset;
    }
    CloseFileStream(stream);
}

TEST_F(MemoryFiles, WritePastCapacityGrowsInSteps) {
    vcMemoryFile* file = NewMemoryFile("big", nullptr, 65536, 1);
    ASSERT_NE(file, nullptr);
    file->selfRef = 7;
    AddStringFile(file);
    vcFileStream* stream = OpenStringFile(file, FILESTREAM_READWRITE);
    ASSERT_NE(stream, nullptr);
    // The position is not clamped, because the file already has a size of 65536 and opening for
    // update does not empty it.
    EXPECT_EQ(SeekFileStream(stream, 65530, SEEKMODE_BEGINNING), 0);
    EXPECT_EQ(WriteFileStream(stream, "0123456789", 10), 10u);
    // The write ends at 65530 + 10 = 65540, only 4 bytes past the old size, yet the capacity goes
    // up to 131072. The size counts just the bytes in use.
    EXPECT_EQ(file->capacity, 131072);
    EXPECT_EQ(file->size, 65540);
    EXPECT_EQ(GetFileStreamSize(stream), 65540);
    // The data pointer is taken from the record again after the write, since growing may have
    // moved the block.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file->data) + 65530, 10), "0123456789");
    CloseFileStream(stream);
    RemoveStringFile(file);
    FreeMemoryFile(file);
}

// Writing creates or empties, as with host files; a whole-file write shows
// nothing until it finishes well, and a failed or dropped one keeps the
// old content.
TEST_F(MemoryFiles, WritingEmptiesAndWholeFileWritesCommitOnlyOnSuccess) {
    const std::string original = "ORIGINAL-CONTENT";
    enum End { CLOSE, FINISH_OK, FINISH_FAILED };
    struct Case {
        const char* what;
        uint32_t mode;
        End end;
        const char* content;  // after the end
    };
    const Case cases[] = {
        {"write", FILESTREAM_WRITE, CLOSE, "NEW"},
        {"write, finished", FILESTREAM_WRITE, FINISH_OK, "NEW"},
        {"whole-file write", FILESTREAM_WRITE | FILESTREAM_REPLACE, FINISH_OK, "NEW"},
        {"whole-file write failed", FILESTREAM_WRITE | FILESTREAM_REPLACE, FINISH_FAILED, "ORIGINAL-CONTENT"},
        {"whole-file write dropped", FILESTREAM_WRITE | FILESTREAM_REPLACE, CLOSE, "ORIGINAL-CONTENT"},
        {"update keeps the rest", FILESTREAM_READWRITE, CLOSE, "NEWGINAL-CONTENT"},
    };
    for (const Case& c : cases) {
        vcMemoryFile* file = NewMemoryFile("v.txt", original.data(), static_cast<int64_t>(original.size()), 1);
        ASSERT_NE(file, nullptr);
        file->selfRef = 9;
        AddStringFile(file);
        // Opened before the writer, so it can show what others see while a whole-file write is
        // under way.
        vcFileStream* reader = OpenStringFile(file, FILESTREAM_READ);
        vcFileStream* stream = OpenStringFile(file, c.mode);
        ASSERT_NE(stream, nullptr) << c.what;
        EXPECT_EQ(WriteFileStream(stream, "NEW", 3), 3u) << c.what;
        // FILESTREAM_WRITE starts from nothing, so the stream holds 3 bytes. An update overwrites
        // the first 3 of 16 and keeps the size.
        EXPECT_EQ(GetFileStreamSize(stream), (c.mode & FILESTREAM_WRITE) ? 3 : 16) << c.what;
        if (c.mode & FILESTREAM_REPLACE) {
            // Others still read the old content meanwhile.
            char head[8] = {};
            EXPECT_EQ(ReadFileStream(reader, head, 8), 8u);
            EXPECT_EQ(std::string(head, 8), "ORIGINAL") << c.what;
        }
        if (c.end == CLOSE) {
            // Closing without finishing is enough for a plain write or an update, but it drops a
            // whole-file write.
            CloseFileStream(stream);
        } else {
            const vcErrorCode err = c.end == FINISH_OK ? 0 : ERR_WRITE;
            // Finishing also ends the stream, so no close follows it. It hands back the error it
            // was given, and an error makes a whole-file write keep the old content.
            EXPECT_EQ(FinishFileStream(stream, err), err) << c.what;
        }
        EXPECT_EQ(std::string(reinterpret_cast<char*>(file->data), static_cast<size_t>(file->size)), c.content)
            << c.what;
        CloseFileStream(reader);
        RemoveStringFile(file);
        FreeMemoryFile(file);
    }
}

TEST_F(MemoryFiles, ReadOnlyStringFileRefusesWriteModes) {
    vcMemoryFile* file = NewMemoryFile("ro", "abc", 3, 0);
    ASSERT_NE(file, nullptr);
    file->selfRef = 3;
    AddStringFile(file);
    EXPECT_EQ(OpenStringFile(file, FILESTREAM_WRITE), nullptr);
    EXPECT_EQ(OpenStringFile(file, FILESTREAM_READWRITE), nullptr);
    vcFileStream* stream = OpenStringFile(file, FILESTREAM_READ);
    ASSERT_NE(stream, nullptr);
    // The refused write returns 0 and does not move the position, so the next read still gets the
    // first byte.
    EXPECT_EQ(WriteStreamByte(stream, 'x'), 0);
    EXPECT_EQ(ReadStreamByte(stream), 'a');
    CloseFileStream(stream);
    RemoveStringFile(file);
    FreeMemoryFile(file);
}

TEST_F(MemoryFiles, MemoryNamesOpenOnlyForNativeCallersAndReadOnly) {
    const char data[] = "hello";
    vcMemoryFileSpec spec;
    // The size of 5 leaves out the literal's closing zero; the zeroed buffer below supplies the
    // one that the string comparison needs.
    MakeMemoryFileName(&spec, data, 5);
    const char* name = reinterpret_cast<const char*>(&spec);
    // A script string with this prefix never turns into a pointer.
    EXPECT_EQ(OpenFileStream(name, FILESTREAM_READ, nullptr), nullptr);
    EXPECT_EQ(OpenFileStreamNative(name, FILESTREAM_WRITE, nullptr), nullptr);
    EXPECT_EQ(OpenFileStreamNative(name, FILESTREAM_READWRITE, nullptr), nullptr);

    vcFileStream* stream = OpenFileStreamNative(name, FILESTREAM_READ, nullptr);
    ASSERT_NE(stream, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(ReadFileStream(stream, buffer, 3), 3u);
    EXPECT_FALSE(IsFileStreamAtEnd(stream));
    // Asking for 10 with 2 bytes left gives a short read and not an error; only after it does the
    // stream count as ended.
    EXPECT_EQ(ReadFileStream(stream, buffer + 3, 10), 2u);
    EXPECT_TRUE(IsFileStreamAtEnd(stream));
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(ReadStreamByte(stream), -1);
    vcFileInfo info;
    EXPECT_EQ(ExamineFileStream(stream, &info), 1);
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.protection, 15u);
    EXPECT_STREQ(info.path, "Unnamed");
    EXPECT_EQ(CloseFileStream(stream), 1);
}

TEST_F(MemoryFiles, StreamsKeepADetachedFileUntilTheLastCloses) {
    vcMemoryFile* file = NewMemoryFile("held", "abcdef", 6, 1);
    ASSERT_NE(file, nullptr);
    file->selfRef = 5;
    AddStringFile(file);
    vcFileStream* first = OpenStringFile(file, FILESTREAM_READ);
    vcFileStream* second = OpenStringFile(file, FILESTREAM_READ);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(file->openStreams, 2u);
    // The owner lets go: the name no longer opens, the streams still read.
    RemoveStringFile(file);
    // Detaching instead of freeing leaves the record to the two open streams, since freeing it
    // here would take the data from under them.
    DetachMemoryFile(file);
    // This must come before the last close, because the helper still reads selfRef from the
    // record.
    EXPECT_EQ(OpenStringFile(file, FILESTREAM_READ), nullptr);
    CloseFileStream(first);
    char bytes[6];
    EXPECT_EQ(ReadFileStream(second, bytes, 6), 6u);
    EXPECT_EQ(std::string(bytes, 6), "abcdef");
    // The last close frees the record (a leak or a second free shows under ASan).
    CloseFileStream(second);
}

}  // namespace
