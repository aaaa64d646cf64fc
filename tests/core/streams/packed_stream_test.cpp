/*
 * Round-trip and failure tests for InflatePackedStream, fed with streams that vcapplet::PackStream
 * builds: four magic bytes, a four-byte word, then zlib data. Cases that go from file to file run
 * through InflateFile, which writes the packed bytes into a temporary directory, inflates them
 * into a second file and reads that back. The cases with a memory block, an open source stream or
 * no destination call the function directly. Besides the bytes, the checks cover the returned
 * error and the counts of unpacked and consumed bytes.
 */
#include "core/streams/packed_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors/error_state.h"
#include "core/streams/file_stream.h"
#include "support/noted_termination.h"
#include "support/paths.h"
#include "vcapplet/vcapplet.h"

namespace {

const char kVCPK[4] = {'V', 'C', 'P', 'K'};

// The seed is fixed, so the same n gives the same text on every run. The uint32_t product wraps
// modulo 2^32, which is well defined, and the remainder 0 to 6 maps to the letters 'a' to 'g'.
std::string Payload(size_t n) {
    std::string s;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char>((x >> 16) % 7 + 'a'));  // compressible but not trivial
    }
    return s;
}

// The counts start at -1 so that a call which leaves them unset cannot pass for one that reported
// 0, which is the right unpacked count for an empty payload.
struct Inflated {
    vcErrorCode err;
    std::string data;
    int64_t unpacked = -1, consumed = -1;
};

// Calls that share a dir also share both file names, so out.bin may still hold the output of an
// earlier call. It is read only after a success, and data stays empty on an error.
Inflated InflateFile(const vctest::TempDir& dir, const std::string& packed, const char* magic = kVCPK,
                     int64_t offset = 0) {
    std::string source = dir.file("packed.bin"), dest = dir.file("out.bin");
    vctest::WriteFile(source, packed);
    Inflated r;
    r.err = InflatePackedStream(magic, source.c_str(), dest.c_str(), nullptr, offset, &r.unpacked, &r.consumed,
                                nullptr, 0);
    if (!r.err) r.data = vctest::ReadFile(dest);
    return r;
}

TEST(PackedStream, InflatesToAFile) {
    vctest::TempDir dir;
    // Size 0 still packs to a head and an empty zlib stream, so unpacked is 0 there while consumed
    // is not.
    for (size_t n : {size_t{0}, size_t{1}, size_t{16384}, size_t{200000}}) {
        std::string data = Payload(n);
        std::string packed = vcapplet::PackStream("VCPK", data);
        Inflated r = InflateFile(dir, packed);
        ASSERT_EQ(r.err, 0) << n;
        EXPECT_EQ(r.data, data) << n;
        EXPECT_EQ(r.unpacked, static_cast<int64_t>(n));
        EXPECT_EQ(r.consumed, static_cast<int64_t>(packed.size()));
    }
}

// Inflating stops at a termination signal, before the first block.
TEST(PackedStream, ATerminationSignalStopsInflating) {
    vctest::TempDir dir;
    const std::string packed = vcapplet::PackStream("VCPK", std::string(1 << 20, 'z'));
    {
        // The signal lives only in this block. The same packed data must inflate completely
        // afterwards, which shows that the abort leaves nothing behind.
        vctest::NotedTermination signal;
        EXPECT_EQ(InflateFile(dir, packed).err, ERR_USERABORT);
    }
    EXPECT_EQ(InflateFile(dir, packed).data.size(), size_t(1) << 20);
}

TEST(PackedStream, MagicsAndReservedWord) {
    vctest::TempDir dir;
    std::string data = Payload(100);
    for (const char* magic : {"VCPK", "PLPK"}) {
        EXPECT_EQ(InflateFile(dir, vcapplet::PackStream(magic, data), magic).data, data) << magic;
    }
    // The explicit length 4 keeps the NUL in the std::string, which would otherwise end after
    // "VCZ". In the const char* argument the literal's own terminator is the fourth magic byte.
    EXPECT_EQ(InflateFile(dir, vcapplet::PackStream(std::string("VCZ\0", 4), data), "VCZ").data, data);
    std::string packed = vcapplet::PackStream("VCPK", data);
    // Bytes 4 to 7 are the word behind the magic. Any value there must be accepted.
    packed.replace(4, 4, "\x01\x02\x03\x04");
    EXPECT_EQ(InflateFile(dir, packed).data, data);
}

TEST(PackedStream, TrailingDataAndOffsets) {
    vctest::TempDir dir;
    std::string data = Payload(5000);
    std::string packed = vcapplet::PackStream("VCPK", data);
    // "prefix" is 6 bytes long, so offset 6 lands on the magic. The consumed count starts there
    // and leaves out both the prefix and the 14 trailing bytes.
    Inflated r = InflateFile(dir, "prefix" + packed + "trailing bytes", kVCPK, 6);
    ASSERT_EQ(r.err, 0);
    EXPECT_EQ(r.data, data);
    EXPECT_EQ(r.consumed, static_cast<int64_t>(packed.size()));
}

TEST(PackedStream, Errors) {
    std::string good = vcapplet::PackStream("VCPK", Payload(50000));
    std::string corrupt = good;
    // Offset 20 lies 12 bytes into the zlib data, so the magic still matches and the error has to
    // come from inflating.
    corrupt[20] = static_cast<char>(corrupt[20] ^ 0x55);
    corrupt[21] = static_cast<char>(corrupt[21] ^ 0x55);
    struct Case {
        const char* what;
        std::string bytes;
        vcErrorCode expected;
    };
    const Case cases[] = {
        {"shorter than the magic", "VC", ERR_READ},
        {"other magic", vcapplet::PackStream("PLPK", "x"), ERR_PAKFORMAT},
        {"plain zlib", good.substr(8), ERR_PAKFORMAT},
        {"cut inside the stream", good.substr(0, good.size() / 2), ERR_ZLIBDATA},
        {"head only", good.substr(0, 8), ERR_ZLIBDATA},
        {"damaged", corrupt, ERR_ZLIBDATA},
    };
    vctest::TempDir dir;
    for (const Case& c : cases) EXPECT_EQ(InflateFile(dir, c.bytes).err, c.expected) << c.what;

    // The cases above left their errors behind; clearing them ties the message checked below to
    // this one call.
    ResetErrorState();
    std::string missing = dir.file("missing");
    EXPECT_EQ(InflatePackedStream(kVCPK, missing.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0),
              ERR_READFILE);
    EXPECT_EQ(std::string(GetErrorState()->messageBuffer), missing);
    vctest::WriteFile(dir.file("p"), good);
    std::string badDest = dir.file("no/such/dir/out");
    // The source is intact here, so the error can only come from the destination, whose
    // directories do not exist.
    EXPECT_EQ(InflatePackedStream(kVCPK, dir.file("p").c_str(), badDest.c_str(), nullptr, 0, nullptr, nullptr,
                                  nullptr, 0),
              ERR_WRITEFILE);
}

TEST(PackedStream, MemoryDestinationStopsWhenFull) {
    vctest::TempDir dir;
    std::string data = Payload(100000);
    std::string source = dir.file("p");
    vctest::WriteFile(source, vcapplet::PackStream("VCPK", data));
    struct Case {
        size_t capacity;
        size_t filled;
    };
    const Case cases[] = {{2048, 2048}, {16384, 16384}, {100000, 100000}, {150000, 100000}};
    for (const Case& c : cases) {
        // Payload yields only 'a' to 'g', so a '#' marks a byte that was not written. A full block
        // ends the call with 0, not with an error: capacity 2048 receives the first 2048 bytes,
        // while capacity 150000 keeps 50000 marks at its end.
        std::string block(c.capacity, '#');
        ASSERT_EQ(InflatePackedStream(kVCPK, source.c_str(), nullptr, nullptr, 0, nullptr, nullptr, block.data(),
                                      block.size()),
                  0)
            << c.capacity;
        EXPECT_EQ(block.substr(0, c.filled), data.substr(0, c.filled)) << c.capacity;
        EXPECT_EQ(block.substr(c.filled), std::string(c.capacity - c.filled, '#')) << c.capacity;
    }
}

TEST(PackedStream, OpenSourceStreamAndNoDestination) {
    vctest::TempDir dir;
    std::string packed = vcapplet::PackStream("VCPK", Payload(3000));
    vctest::WriteFile(dir.file("p"), "xy" + packed + "next");
    vcFileStream* s = OpenFileStream(dir.file("p").c_str(), FILESTREAM_READ, nullptr);
    ASSERT_NE(s, nullptr);
    // With an open stream, reading starts at its current position, here behind "xy", while the
    // offset argument stays 0. The stream remains the caller's to close.
    SeekFileStream(s, 2, SEEKMODE_BEGINNING);
    int64_t consumed = 0;
    EXPECT_EQ(InflatePackedStream(kVCPK, nullptr, nullptr, s, 0, nullptr, &consumed, nullptr, 0), 0);
    EXPECT_EQ(consumed, static_cast<int64_t>(packed.size()));
    CloseFileStream(s);
}

}  // namespace
