/*
 * Checks the host file layer: opening by name or as a byte range of a container, reading, writing,
 * seeking and the size and end reports. Most tests make a file with known bytes, drive one handle
 * through a sequence of calls and compare the position or the bytes left on disk. Pipes, FIFOs and
 * proc files get tests of their own, because their size or position cannot be had in the usual
 * way. The remaining tests cover how names are converted, resolved and refused.
 */
#include "core/host/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/host/program_path.h"
#include "support/paths.h"

namespace {

// Each byte holds its own offset modulo 256, so a byte that was read tells where it came from:
// offset 190 holds 190, offset 256 holds 0.
std::string Bytes(size_t n, size_t start = 0) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((start + i) & 0xFF));
    return s;
}

}  // namespace

TEST(HostFile, UpdateNeverTruncatesAndCreatesMissingFiles) {
    vctest::TempDir dir;
    std::string existing = dir.file("keep.bin");
    vctest::WriteFile(existing, "hello world");
    vcHostFile* f = OpenHostFile(existing.c_str(), HOSTFILE_READWRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetHostFileSize(f), 11);
    EXPECT_EQ(CloseHostFile(f), 1);
    EXPECT_EQ(vctest::ReadFile(existing), "hello world");

    std::string missing = dir.file("new.bin");
    f = OpenHostFile(missing.c_str(), HOSTFILE_READWRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetHostFileSize(f), 0);
    EXPECT_STRNE(f->path, "");  // resolved once the open made the file
    EXPECT_EQ(WriteHostFile(f, "abc", 3), 3u);
    CloseHostFile(f);
    EXPECT_EQ(vctest::ReadFile(missing), "abc");

    // Read-only opens never create; write opens empty the file.
    EXPECT_EQ(OpenHostFile(dir.file("none").c_str(), 0), nullptr);
    EXPECT_EQ(OpenHostFile(dir.file("none").c_str(), HOSTFILE_READ), nullptr);
    // Neither refused open may leave an empty file behind.
    EXPECT_NE(access(dir.file("none").c_str(), F_OK), 0);
    f = OpenHostFile(existing.c_str(), HOSTFILE_WRITE);
    ASSERT_NE(f, nullptr);
    // The old content is gone as soon as the file is open, before anything is written.
    EXPECT_EQ(GetHostFileSize(f), 0);
    CloseHostFile(f);
    EXPECT_EQ(vctest::ReadFile(existing), "");
}

TEST(HostFile, UpdateInterleavesReadsAndWrites) {
    vctest::TempDir dir;
    std::string name = dir.file("rw.bin");
    vctest::WriteFile(name, "0123456789");
    vcHostFile* f = OpenHostFile(name.c_str(), HOSTFILE_READWRITE);
    ASSERT_NE(f, nullptr);
    char buf[4] = {};
    EXPECT_EQ(ReadHostFile(f, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "012");
    // C streams demand a positioning call between a read and a following write. The caller makes
    // none here, so the host layer must handle the switch. The read ended at 3, "ab" replaces
    // bytes 3 and 4, and the next character comes from 5.
    EXPECT_EQ(WriteHostFile(f, "ab", 2), 2u);
    EXPECT_EQ(GetCharHostFile(f), '5');
    EXPECT_EQ(PutCharHostFile(f, 'z'), 1);  // in the middle: size stays
    EXPECT_EQ(GetHostFileSize(f), 10);
    SeekHostFile(f, 0, HOSTSEEK_END);
    EXPECT_EQ(PutCharHostFile(f, '!'), 1);  // at the end: size grows by one
    EXPECT_EQ(GetHostFileSize(f), 11);
    // The end is reported on arrival, without a failed read first as with feof.
    EXPECT_EQ(IsHostFileEof(f), 1);
    EXPECT_EQ(FlushHostFile(f), 1);
    CloseHostFile(f);
    EXPECT_EQ(vctest::ReadFile(name), "012ab5z789!");
}

// A seek to where a reader stands moves nothing; like any seek it lets a
// reader at the end see what was appended since.
TEST(HostFile, SeekToTheSamePlaceKeepsReadingOn) {
    vctest::TempDir dir;
    const std::string name = dir.file("grow.bin");
    vctest::WriteFile(name, "abcdef");
    vcHostFile* f = OpenHostFile(name.c_str(), HOSTFILE_READ);
    ASSERT_NE(f, nullptr);
    char got[8] = {};
    ASSERT_EQ(ReadHostFile(f, got, 2), 2u);
    // SeekHostFile returns the position held before the move, so a seek by 0 from the current
    // place serves as a query.
    EXPECT_EQ(SeekHostFile(f, 0, HOSTSEEK_CURRENT), 2);
    ASSERT_EQ(ReadHostFile(f, got, 2), 2u);
    EXPECT_EQ(std::string(got, 2), "cd");
    EXPECT_EQ(SeekHostFile(f, 4, HOSTSEEK_BEGINNING), 4);
    // Two bytes remain from position 4 of 6; a short read returns their count and is no error.
    ASSERT_EQ(ReadHostFile(f, got, 8), 2u);
    EXPECT_EQ(std::string(got, 2), "ef");
    EXPECT_EQ(ReadHostFile(f, got, 8), 0u);
    // Appends through a separate stream, so the open reader has already met the end at 6 when the
    // file grows to 8 bytes.
    FILE* more = std::fopen(name.c_str(), "ab");
    ASSERT_NE(more, nullptr);
    std::fputs("gh", more);
    std::fclose(more);
    SeekHostFile(f, 0, HOSTSEEK_CURRENT);
    ASSERT_EQ(ReadHostFile(f, got, 8), 2u);
    EXPECT_EQ(std::string(got, 2), "gh");
    CloseHostFile(f);
}

TEST(HostFile, SeekClamping) {
    vctest::TempDir dir;
    std::string name = dir.file("s.bin");
    vctest::WriteFile(name, Bytes(50));
    // The field position is where the handle must stand after the seek; result is what the call
    // returns, the place before the move (5) or -1 when refused. With 50 bytes, -6 from 5 and -51
    // from the end both come to -1 and are refused, while -10 from the end gives 40.
    struct Case { uint32_t flags; int64_t offset; int mode; int64_t position; int64_t result; };
    const Case cases[] = {
        {HOSTFILE_READ, 80, HOSTSEEK_BEGINNING, 80, 5},   // reading may pass the end
        {HOSTFILE_READWRITE, 80, HOSTSEEK_BEGINNING, 50, 5},  // writing may not
        // Nothing lies before the start: refused, nothing moves.
        {HOSTFILE_READ, -10, HOSTSEEK_BEGINNING, 5, -1},
        {HOSTFILE_READWRITE, -6, HOSTSEEK_CURRENT, 5, -1},
        {HOSTFILE_READWRITE, -51, HOSTSEEK_END, 5, -1},
        {HOSTFILE_READ, INT64_MIN, HOSTSEEK_END, 5, -1},
        {HOSTFILE_READ, -10, HOSTSEEK_END, 40, 5},
        // Past what the system can position at: refused, nothing moves.
        {HOSTFILE_READ, INT64_MAX, HOSTSEEK_END, 5, -1},
        {HOSTFILE_READWRITE, INT64_MAX, HOSTSEEK_END, 50, 5},
    };
    for (const Case& c : cases) {
        // A fresh handle for each case keeps one seek from affecting the next. The first seek
        // returns 0, the old position, and puts the handle at 5.
        vcHostFile* f = OpenHostFile(name.c_str(), c.flags);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(SeekHostFile(f, 5, HOSTSEEK_BEGINNING), 0);
        // With INT64_MAX from the end, the sum with the size does not fit in 64 bits. A reader is
        // refused and stays at 5, while an update handle is held at the file's end, 50, as for any
        // target past it.
        EXPECT_EQ(SeekHostFile(f, c.offset, c.mode), c.result);
        EXPECT_EQ(f->position, c.position) << c.flags << " " << c.offset << " " << c.mode;
        CloseHostFile(f);
    }
    vcHostFile* f = OpenHostFile(name.c_str(), HOSTFILE_READ);
    SeekHostFile(f, 80, HOSTSEEK_BEGINNING);
    char buf[8];
    // A position past the end is legal for a reader, but there is nothing to read from it.
    EXPECT_EQ(ReadHostFile(f, buf, sizeof buf), 0u);
    EXPECT_EQ(GetCharHostFile(f), -1);
    CloseHostFile(f);
}

TEST(HostFile, LinkedRangeReads) {
    vctest::TempDir dir;
    std::string container = dir.file("container.bin");
    const std::string data = Bytes(300);
    vctest::WriteFile(container, data);
    // 95 bytes at offset 100.
    vcHostFile* f = OpenHostFileRange(":::chunk-test", container.c_str(), 100, 95, HOSTFILE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->path, ":::chunk-test");
    // The size is that of the range, not the 300 bytes of the container.
    EXPECT_EQ(GetHostFileSize(f), 95);
    EXPECT_EQ(GetCharHostFile(f), 100);  // position 0 is the range start

    char buf[128];
    SeekHostFile(f, 90, HOSTSEEK_BEGINNING);
    // From position 90 of 95 only 5 bytes remain; they lie at 100 + 90 = 190 to 194 in the
    // container.
    EXPECT_EQ(ReadHostFile(f, buf, 100), 5u);  // cut at the end of the range
    EXPECT_EQ(std::string(buf, 5), data.substr(190, 5));
    EXPECT_EQ(IsHostFileEof(f), 1);
    // The container goes on with byte 195 here, which must not show through the end of the range.
    EXPECT_EQ(GetCharHostFile(f), -1);
    EXPECT_EQ(ReadHostFile(f, buf, 10), 0u);

    // The expected first byte is 100 plus the position, as the range starts at container offset
    // 100; -1 stands for the end of the range.
    struct Case { int64_t offset; int mode; int64_t position; int firstByte; };
    const Case cases[] = {
        {200, HOSTSEEK_BEGINNING, 95, -1},  // beyond the end lands at the end
        {-50, HOSTSEEK_BEGINNING, 0, 100},  // before the range: refused, stays at its start
        {-500, HOSTSEEK_END, 0, 100},
        {-5, HOSTSEEK_END, 90, 190},
        {10, HOSTSEEK_CURRENT, 10, 110},
    };
    for (const Case& c : cases) {
        // The cases share one handle, so each starts from 0. A refused seek therefore shows up as
        // position 0 and byte 100.
        SeekHostFile(f, 0, HOSTSEEK_BEGINNING);
        SeekHostFile(f, c.offset, c.mode);
        EXPECT_EQ(f->position, c.position) << c.offset << " " << c.mode;
        EXPECT_EQ(GetCharHostFile(f), c.firstByte) << c.offset << " " << c.mode;
    }
    EXPECT_EQ(WriteHostFile(f, "x", 1), 0u);
    vcFileInfo info;
    EXPECT_EQ(StatHostFile(f, &info), 1);
    EXPECT_EQ(info.size, 95);
    // Compares addresses: the info refers to the handle's own path instead of a copy.
    EXPECT_EQ(info.path, f->path);
    CloseHostFile(f);
}

TEST(HostFile, LinkedRangeRefusals) {
    vctest::TempDir dir;
    std::string container = dir.file("c.bin");
    vctest::WriteFile(container, Bytes(10));
    const char* c = container.c_str();
    // A range can only be read, so both writing modes are refused.
    EXPECT_EQ(OpenHostFileRange(":::chunk", c, 0, 5, HOSTFILE_WRITE), nullptr);
    EXPECT_EQ(OpenHostFileRange(":::chunk", c, 0, 5, HOSTFILE_READWRITE), nullptr);
    EXPECT_EQ(OpenHostFileRange(":::chunk", c, -1, 5, 0), nullptr);
    EXPECT_EQ(OpenHostFileRange(":::chunk", c, 0, -1, 0), nullptr);
    // Start plus length would overflow a signed 64-bit offset, so the bounds have to be checked
    // without forming that sum.
    EXPECT_EQ(OpenHostFileRange(":::chunk", c, INT64_MAX, 1, 0), nullptr);
    EXPECT_EQ(OpenHostFileRange(":::chunk", dir.file("missing").c_str(), 0, 5, 0), nullptr);
    // A linked name never reaches the file system as it is.
    EXPECT_EQ(OpenHostFile(":::chunk:0:5?x", 0), nullptr);

    // An empty container: a record without a stream that reads nothing.
    vcHostFile* f = OpenHostFileRange(":::chunk", "", 0, 5, 0);
    ASSERT_NE(f, nullptr);
    char buf[4];
    EXPECT_EQ(ReadHostFile(f, buf, 4), 0u);
    EXPECT_EQ(GetCharHostFile(f), -1);
    vcFileInfo info;
    EXPECT_EQ(StatHostFile(f, &info), 1);
    // The size still comes from the requested length, although reading yields nothing.
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(CloseHostFile(f), 1);
}

TEST(HostFile, NamesWithBackslashesAndProgDir) {
    vctest::TempDir dir;
    mkdir(dir.file("a").c_str(), 0755);
    vctest::WriteFile(dir.file("a/b.txt"), "AB");
    // The name holds one backslash. Linux takes that as an ordinary character, so the open works
    // only if it is converted to a slash.
    std::string dosName = dir.path() + "/a\\b.txt";
    vcHostFile* f = OpenHostFile(dosName.c_str(), 0);
    ASSERT_NE(f, nullptr);
    char real[4096];
    // The handle keeps the resolved path, so the expected one is resolved too, in case the
    // temporary directory lies behind a symlink.
    ASSERT_NE(realpath(dir.file("a/b.txt").c_str(), real), nullptr);
    EXPECT_STREQ(f->path, real);
    CloseHostFile(f);

    // PROGDIR: names the directory of the running program.
    char progDir[4096];
    ASSERT_EQ(GetProgramDirPath(progDir, sizeof progDir, 1), 1);
    char exe[4096];
    ASSERT_EQ(GetProgramDir(exe, sizeof exe, 1), 1);
    // GetProgramDir fills in the full path of the executable, and the offset skips the directory
    // and its slash: "/x/prog" with directory "/x" gives "PROGDIR:prog".
    std::string progName = std::string("PROGDIR:") + (exe + std::strlen(progDir) + 1);
    f = OpenHostFile(progName.c_str(), 0);
    ASSERT_NE(f, nullptr) << progName;
    EXPECT_STREQ(f->path, exe);
    CloseHostFile(f);
}

TEST(HostFile, RefusesTooLongNamesAndDirectories) {
    std::string longName = "/tmp/" + std::string(1100, 'a');
    EXPECT_EQ(OpenHostFile(longName.c_str(), HOSTFILE_READWRITE), nullptr);
    // A name that does not fit yields null, not a shortened name that could mean another file.
    char buf[VC_HOST_NAME_SIZE];
    EXPECT_EQ(ConvertPathToHost(longName.c_str(), buf, sizeof buf, 1), nullptr);
    vctest::TempDir dir;
    // The system lets a directory be opened for reading, so the refusal has to come from the host
    // layer.
    EXPECT_EQ(OpenHostFile(dir.path().c_str(), 0), nullptr);
}

TEST(HostFile, PipeHasUnknownSize) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "data", 4), 4);
    // With the write end closed, the read below ends after four bytes instead of waiting for more.
    close(fds[1]);
    std::string name = "/proc/self/fd/" + std::to_string(fds[0]);
    vcHostFile* f = OpenHostFile(name.c_str(), 0);
    ASSERT_NE(f, nullptr);
    // -1 stands for an unknown size, which differs from an empty file's 0.
    EXPECT_EQ(GetHostFileSize(f), -1);
    // The answer is 1 although four bytes still wait, so on a pipe it says nothing about remaining
    // data.
    EXPECT_EQ(IsHostFileEof(f), 1);
    char buf[8];
    EXPECT_EQ(ReadHostFile(f, buf, sizeof buf), 4u);
    CloseHostFile(f);
    close(fds[0]);
}

TEST(HostFile, AProcFileTellsItsSizeOnlyByARead) {
    vcHostFile* f = OpenHostFile("/proc/self/status", HOSTFILE_READ);
    ASSERT_NE(f, nullptr);
    // The system reports size 0 for such files although they have content, so that 0 must not be
    // taken as empty.
    EXPECT_EQ(GetHostFileSize(f), -1);
    EXPECT_EQ(IsHostFileEof(f), 0);
    char first[5] = {};
    ASSERT_EQ(ReadHostFile(f, first, 5), 5u);
    EXPECT_EQ(std::string(first, 5), "Name:");
    EXPECT_EQ(SeekHostFile(f, 0, HOSTSEEK_CURRENT), 5);
    EXPECT_EQ(IsHostFileEof(f), 0);
    // One mebibyte is far more than the file holds, so this read runs into the end.
    std::string rest(1 << 20, '\0');
    const size_t n = ReadHostFile(f, rest.data(), rest.size());
    ASSERT_GT(n, 100u);
    EXPECT_EQ(IsHostFileEof(f), 1);
    // The size is known once the end was met: the 5 bytes read first plus the n after them.
    EXPECT_EQ(GetHostFileSize(f), int64_t(n) + 5);
    CloseHostFile(f);

    // An empty file is at its end at once, as before.
    vctest::TempDir dir;
    // The system reports 0 here too, but this file really is empty, and the two cases must be told
    // apart.
    vctest::WriteFile(dir.file("empty"), "");
    f = OpenHostFile(dir.file("empty").c_str(), HOSTFILE_READ);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetHostFileSize(f), 0);
    EXPECT_EQ(IsHostFileEof(f), 1);
    EXPECT_EQ(GetCharHostFile(f), -1);
    CloseHostFile(f);
}

TEST(HostFile, APipeCannotSeekButTellsWhereItIs) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string name = "/proc/self/fd/" + std::to_string(fds[1]);
    vcHostFile* f = OpenHostFile(name.c_str(), HOSTFILE_WRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteHostFile(f, "header", 6), 6u);
    // The handle counts its own bytes, so a query works where the system cannot position. Asking
    // for the end gives the same place.
    EXPECT_EQ(SeekHostFile(f, 0, HOSTSEEK_CURRENT), 6);
    EXPECT_EQ(SeekHostFile(f, 0, HOSTSEEK_END), 6);
    // A real move is refused, and the write after it must continue at 6 as if nothing had
    // happened.
    EXPECT_EQ(SeekHostFile(f, 2, HOSTSEEK_BEGINNING), -1);
    EXPECT_EQ(f->position, 6);
    EXPECT_EQ(WriteHostFile(f, "!", 1), 1u);
    // Comes before the read so that bytes still held by the handle reach the pipe. Success is 0
    // here, whereas CloseHostFile returns 1.
    EXPECT_EQ(FinishHostFile(f), 0);
    close(fds[1]);
    char got[16] = {};
    EXPECT_EQ(read(fds[0], got, sizeof got), 7);
    EXPECT_EQ(std::string(got, 7), "header!");
    close(fds[0]);
}

TEST(HostPath, GetFullPath) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("x.txt"), "x");
    char real[4096];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    char out[4096];
    EXPECT_EQ(GetFullPath(dir.file("x.txt").c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(real) + "/x.txt");
    // A path that does not exist is still a success and comes back unchanged when it is absolute;
    // a relative one is put behind the current directory.
    EXPECT_EQ(GetFullPath("/no/such/file", out, sizeof out), 1);
    EXPECT_STREQ(out, "/no/such/file");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(GetFullPath("no-such-name", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(cwd) + "/no-such-name");
    char small[8];
    // The path needs 14 bytes with its terminator. On failure the buffer is left empty, not
    // holding a cut path.
    EXPECT_EQ(GetFullPath("/no/such/file", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

TEST(HostFile, KindsOfNamesAreToldWithoutWaiting) {
    vctest::TempDir dir;
    vctest::WriteFile(dir.file("plain"), "x");
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string name;
        int kind;
    };
    const Case cases[] = {
        {dir.file("plain"), HOSTFILEKIND_REGULAR},
        {dir.file("fifo"), HOSTFILEKIND_OTHER},  // no writer: an ordinary open would block
        {dir.path(), HOSTFILEKIND_OTHER},
        {"/dev/null", HOSTFILEKIND_OTHER},
        {dir.file("missing"), HOSTFILEKIND_NONE},
    };
    // An ordinary open of the FIFO would make this test hang, not fail.
    for (const Case& c : cases) EXPECT_EQ(GetHostFileKind(c.name.c_str()), c.kind) << c.name;
    // Reading a FIFO nobody writes to ends at once instead of waiting.
    vcHostFile* f = OpenHostFile(dir.file("fifo").c_str(), HOSTFILE_READ);
    ASSERT_NE(f, nullptr);
    char c;
    EXPECT_EQ(ReadHostFile(f, &c, 1), 0u);
    CloseHostFile(f);
}
