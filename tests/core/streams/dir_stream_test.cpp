/*
 * Tests directory streams and path queries over their possible sources: the host file system, a
 * chunk inside a container file, a directory adapter, and a file adapter that recognises a path
 * through Stat. A stream is opened on a path, then listed, rewound, examined or asked for its
 * path, and closed. A stream may also open on something that is a file; examining it works, while
 * listing calls refuse or find nothing. Dates are converted through local time, so the fixture
 * pins the time zone to UTC and resets the fake adapter state.
 */
#include "core/streams/dir_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "fake_adapter.h"
#include "support/paths.h"

namespace {

// 2002-11-04 10:30:00 UTC, the date of every virtual file.
constexpr int64_t VIRTUAL_DATE_UTC = 1036405800;
// 2014-03-05 06:07:08 UTC.
constexpr time_t FILE_DATE_UTC = 1393999628;

class DirStreams : public ::testing::Test {
protected:
    void SetUp() override {
        fake::ResetAll();
        const char* tz = getenv("TZ");
        // Remembers whether TZ was set at all, since an unset variable and an empty one must be
        // restored differently. The text is copied because the setenv below may invalidate the
        // pointer from getenv.
        hadTz_ = tz != nullptr;
        if (tz) oldTz_ = tz;
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the new zone now; not all of its conversion functions reread
        // TZ themselves.
        tzset();
    }
    void TearDown() override {
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        fake::ResetAll();
    }

    // dir/{a.txt (10 bytes), sub/}, a.txt dated FILE_DATE_UTC.
    void MakeTree(const vctest::TempDir& dir) {
        vctest::WriteFile(dir.file("a.txt"), "0123456789");
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
        // Access and modification time get the same value. This comes after the file is written,
        // because writing would move the modification time again.
        struct utimbuf times = {FILE_DATE_UTC, FILE_DATE_UTC};
        ASSERT_EQ(utime(dir.file("a.txt").c_str(), &times), 0);
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

TEST_F(DirStreams, ListsAHostDirectory) {
    vctest::TempDir dir;
    MakeTree(dir);
    vcDirStream* stream = OpenDirStream(dir.path().c_str(), DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr);
    ASSERT_NE(stream, nullptr);
    int native = 0;
    EXPECT_EQ(GetDirStreamNative(stream, &native), 0);
    EXPECT_EQ(native, 1);

    std::map<std::string, std::pair<uint32_t, int64_t>> seen;
    const char* name = nullptr;
    // Neither 0 nor 1, so a call that fails to set the flag shows up in the comparisons.
    uint32_t isDirectory = 9;
    vcFileInfo info;
    while (NextDirStreamEntry(stream, 0, &name, &isDirectory, &info)) {
        EXPECT_EQ(info.isDirectory, isDirectory);
        // A directory's own size depends on the file system, so it is recorded as 0.
        seen[name] = {isDirectory, isDirectory ? 0 : info.size};
        if (std::string(name) == "a.txt") {
            EXPECT_EQ(info.modifyTime, FILE_DATE_UTC);
        }
    }
    // Just a.txt and sub: the entries for the directory itself and its parent are not reported.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen["a.txt"], std::make_pair(0u, int64_t{10}));
    EXPECT_EQ(seen["sub"].first, 1u);

    EXPECT_EQ(RewindDirStream(stream, 0), 0);
    // The outputs are optional; with null for all three the call still advances and reports an
    // entry.
    EXPECT_EQ(NextDirStreamEntry(stream, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ExamineDirStream(stream, &info), 0);
    EXPECT_EQ(info.isDirectory, 1u);
    char path[1024];
    EXPECT_EQ(GetDirStreamPath(stream, path, sizeof(path)), 1);
    char resolved[4096];
    // The stream reports the resolved path, which can differ from the one opened when the
    // temporary directory is reached through a symbolic link.
    ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
    EXPECT_STREQ(path, resolved);
    EXPECT_EQ(GetDirAdapterName(stream), nullptr);
    CloseDirStream(stream);

    EXPECT_EQ(OpenDirStream(dir.file("missing").c_str(), DIRSTREAM_READ, nullptr), nullptr);
    // The directory exists, but naming a plugin rules out the host, and no such plugin is
    // registered.
    EXPECT_EQ(OpenDirStream(dir.path().c_str(), DIRSTREAM_READ, "someplugin"), nullptr);
}

TEST_F(DirStreams, AHostFileIsNoDirectory) {
    vctest::TempDir dir;
    MakeTree(dir);
    vcDirStream* stream = OpenDirStream(dir.file("a.txt").c_str(), DIRSTREAM_READ, nullptr);
    // Opening succeeds on a plain file. The mismatch surfaces later: asking for the native handle
    // or rewinding gives an error, and the listing ends at once with 0.
    ASSERT_NE(stream, nullptr);
    int native = 5;
    EXPECT_EQ(GetDirStreamNative(stream, &native), ERR_NOTADIR);
    EXPECT_EQ(NextDirStreamEntry(stream, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(RewindDirStream(stream, 0), ERR_REWINDDIR);
    vcFileInfo info;
    EXPECT_EQ(ExamineDirStream(stream, &info), 0);
    EXPECT_EQ(info.size, 10);
    EXPECT_EQ(info.modifyTime, FILE_DATE_UTC);
    CloseDirStream(stream);
}

TEST_F(DirStreams, PathInfoOfAHostFile) {
    vctest::TempDir dir;
    MakeTree(dir);
    vcPathInfo info;
    ASSERT_EQ(GetPathInfo(dir.file("a.txt").c_str(), &info, 1), 1);
    EXPECT_EQ(info.type, 0u);
    EXPECT_EQ(info.size, 10);
    // Seconds, minutes, hours, day, month counted from 0, year: 06:07:08 on 5 March 2014 becomes
    // 8, 7, 6, 5, 2, 2014.
    const uint32_t expected[6] = {8, 7, 6, 5, 2, 2014};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(info.modifyDate.fields[i], expected[i]) << i;
        EXPECT_EQ(info.accessDate.fields[i], expected[i]) << i;
        // The third date matches as well, so it is not the inode change time, which utime cannot
        // set and which would be the time of this run.
        EXPECT_EQ(info.thirdDate.fields[i], expected[i]) << i;
    }
    char resolved[4096];
    ASSERT_NE(realpath(dir.file("a.txt").c_str(), resolved), nullptr);
    EXPECT_STREQ(info.fullPath, resolved);
    EXPECT_STREQ(info.comment, "");
    EXPECT_EQ(GetPathInfo(dir.file("missing").c_str(), &info, 1), 0);
}

TEST_F(DirStreams, ChunkNameIsAVirtualFileWithTheFixedDate) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("game.vca"), std::string(8000, 'x'));
    char name[1024];
    ASSERT_EQ(MakeChunkFileName("gfx/logo.png", name, sizeof(name), 100, 2048, 5000, dir.file("game.vca").c_str()), 1);

    vcDirStream* stream = OpenDirStream(name, DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr);
    ASSERT_NE(stream, nullptr);
    vcFileInfo info;
    EXPECT_EQ(ExamineDirStream(stream, &info), 0);
    EXPECT_EQ(info.isDirectory, 0u);
    // The size is the 2048 given for the chunk, not the 8000 bytes of the container.
    EXPECT_EQ(info.size, 2048);
    EXPECT_EQ(info.protection, 15u);
    EXPECT_EQ(info.modifyTime, VIRTUAL_DATE_UTC);
    EXPECT_EQ(info.accessTime, VIRTUAL_DATE_UTC);
    EXPECT_EQ(info.changeTime, VIRTUAL_DATE_UTC);
    int native = 0;
    EXPECT_EQ(GetDirStreamNative(stream, &native), ERR_NOTADIR);
    // The error text carries the full generated name, not the short logo.png.
    EXPECT_STREQ(GetErrorState()->messageBuffer, name);
    EXPECT_EQ(NextDirStreamEntry(stream, 0, nullptr, nullptr, nullptr), 0);
    char path[1024];
    ASSERT_EQ(GetDirStreamPath(stream, path, sizeof(path)), 1);
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The reported path is the working directory plus the last part of the name; the gfx directory
    // is dropped.
    EXPECT_EQ(std::string(path), std::string(cwd) + "/logo.png");
    CloseDirStream(stream);

    vcPathInfo pathInfo;
    ASSERT_EQ(GetPathInfo(name, &pathInfo, 1), 1);
    EXPECT_EQ(pathInfo.size, 2048);
    // 10:30:00 on 4 November 2002, in the same field order, with November as 10 because months
    // start at 0.
    const uint32_t date[6] = {0, 30, 10, 4, 10, 2002};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pathInfo.modifyDate.fields[i], date[i]) << i;
}

TEST_F(DirStreams, DirectoryAdapterListsAndCannotRewindWithoutTheEntryPoint) {
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_DIRADAPTER), 0);
    fake::State().dirEntries = {"one.txt", "two/"};

    EXPECT_EQ(OpenDirStream("fake:", DIRSTREAM_READ, nullptr), nullptr);  // adapters not asked for
    vcDirStream* stream = OpenDirStream("fake:", DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(GetDirAdapterName(stream), "fakefs");
    const char* name = nullptr;
    uint32_t isDirectory = 9;
    ASSERT_EQ(NextDirStreamEntry(stream, 0, &name, &isDirectory, nullptr), 1);
    EXPECT_STREQ(name, "one.txt");
    EXPECT_EQ(isDirectory, 0u);  // type 2 is a file
    ASSERT_EQ(NextDirStreamEntry(stream, 0, &name, &isDirectory, nullptr), 1);
    EXPECT_EQ(isDirectory, 1u);
    EXPECT_EQ(NextDirStreamEntry(stream, 0, &name, &isDirectory, nullptr), 0);
    // MakeAdapter fills in no rewind function, so the stream reports missing plugin support
    // instead of pretending to start over.
    EXPECT_EQ(RewindDirStream(stream, 0), ERR_PLUGINSUPPORT);
    vcFileInfo fileInfo;
    EXPECT_EQ(ExamineDirStream(stream, &fileInfo), 0);
    EXPECT_EQ(fileInfo.isDirectory, 1u);
    int native = 7;
    EXPECT_EQ(GetDirStreamNative(stream, &native), 0);
    // The call succeeds because this is a directory, but 0 tells that it is not a host one; the
    // host listing gave 1.
    EXPECT_EQ(native, 0);
    CloseDirStream(stream);

    // With this flag set, an open that names no adapter no longer reaches the plugin, so the same
    // call that worked above now finds nothing.
    info.dirAdapterFlags = DIRADAPTER_REQUIRED;
    EXPECT_EQ(OpenDirStream("fake:", DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr), nullptr);
}

TEST_F(DirStreams, FileAdapterStatRecognisesAPath) {
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    fake::State().files["archive/x.bin"] = "12345";
    // No directory adapter is registered. The fake's Stat knows the path, and that alone is enough
    // for the open to succeed.
    vcDirStream* stream = OpenDirStream("archive/x.bin", DIRSTREAM_READ | DIRSTREAM_ADAPTERS, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(GetDirAdapterName(stream), "fakefs");
    vcFileInfo fileInfo;
    EXPECT_EQ(ExamineDirStream(stream, &fileInfo), 0);
    EXPECT_EQ(fileInfo.isDirectory, 0u);
    EXPECT_EQ(fileInfo.size, 5);
    EXPECT_STREQ(fileInfo.comment, "served");
    int native = 0;
    EXPECT_EQ(GetDirStreamNative(stream, &native), ERR_NOTADIR);
    EXPECT_STREQ(GetErrorState()->messageBuffer, "archive/x.bin");
    // Eight bytes hold seven characters and the ending zero, which archive fills exactly.
    char path[8];
    EXPECT_EQ(GetDirStreamPath(stream, path, sizeof(path)), 1);
    EXPECT_STREQ(path, "archive");
    CloseDirStream(stream);
}

TEST_F(DirStreams, AdapterRecordConversionCutsCommentsAndReadsLocalDates) {
    std::string longComment(300, 'c');
    vcAdapterFileInfo record = {};
    record.type = 2;
    // The size is joined from two 32-bit halves: 1 in the high one and 5 in the low one give
    // 4294967301.
    record.sizeHigh = 1;
    record.sizeLow = 5;
    record.protection = 0x1001;
    record.modifyDate = {{8, 7, 6, 5, 2, 2014}};
    // Midnight on 1 January 2000, which is 946684800 under the fixture's UTC; another zone would
    // shift it.
    record.accessDate = {{0, 0, 0, 1, 0, 2000}};
    record.comment = longComment.c_str();
    record.name = "entry";
    record.passThrough[0] = 11;
    record.passThrough[1] = 22;
    vcFileInfo info = {};
    ConvertAdapterFileInfo(&record, &info);
    EXPECT_EQ(info.isDirectory, 0u);
    EXPECT_EQ(info.size, (int64_t{1} << 32) + 5);
    EXPECT_EQ(info.protection, 0x1001u);
    // Of the 300 characters 255 are kept; a path query, tested below, keeps 79.
    EXPECT_EQ(std::string(info.comment), longComment.substr(0, 255));
    EXPECT_EQ(info.modifyTime, FILE_DATE_UTC);
    EXPECT_EQ(info.accessTime, 946684800);
    // The record's third date was left all zero, and the result is a plain 0 rather than a
    // computed time.
    EXPECT_EQ(info.changeTime, 0);
    EXPECT_EQ(info.passThrough[1], 22u);
    EXPECT_STREQ(info.path, "entry");
    record.type = 1;
    ConvertAdapterFileInfo(&record, &info);
    EXPECT_EQ(info.isDirectory, 1u);
}

TEST_F(DirStreams, PathInfoFromAnAdapterCutsTheCommentTo79) {
    // Static, so that the lambda can use it without a capture; a lambda with captures would not
    // convert to the plain function pointer that Stat needs.
    static std::string longComment(300, 'k');
    vcPluginInfo info = fake::MakeAdapter("fakefs");
    info.Stat = [](const char* path, int32_t, vcAdapterFileInfo* record, vcTagItem*) -> int32_t {
        record->type = 1;
        record->name = path;
        record->comment = longComment.c_str();
        record->thirdDate = {{1, 2, 3, 4, 5, 2006}};
        return 1;
    };
    ASSERT_EQ(RegisterAdapter(&info, PLUGINCAPS_FILEADAPTER), 0);
    vcPathInfo pathInfo;
    // The last argument 1 lets adapters answer. The same path with 0 goes to the host alone and
    // fails.
    ASSERT_EQ(GetPathInfo("anything", &pathInfo, 1), 1);
    EXPECT_EQ(pathInfo.type, 1u);
    EXPECT_EQ(std::string(pathInfo.comment), longComment.substr(0, 79));
    EXPECT_STREQ(pathInfo.fullPath, "anything");
    EXPECT_EQ(pathInfo.thirdDate.fields[5], 2006u);
    EXPECT_EQ(GetPathInfo("anything", &pathInfo, 0), 0);  // the host has no such path
}

}  // namespace
