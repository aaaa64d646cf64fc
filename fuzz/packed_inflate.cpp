// Packed streams (packed files, .vcz applets, linked plugins) over
// arbitrary bytes: unpacked with nothing kept, into a small memory block
// and into a file; and the bytes packed and unpacked again, which gives
// them back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/streams/file_stream.h"
#include "core/streams/packed_stream.h"
#include "fuzz_check.h"
#include "fuzz_files.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzzfiles::WriteInput(data, size, "packed");
    const std::string out = fuzzfiles::Dir().Path("unpacked");
    int64_t unpacked = -1, consumed = -1;
    const vcErrorCode dropped = InflatePackedStream("VCPK", file.c_str(), nullptr, nullptr, 0, nullptr, &consumed,
                                                    nullptr, 0);
    if (!dropped) Check(consumed >= 8 && uint64_t(consumed) <= size);
    uint8_t block[4096];
    InflatePackedStream("VCPK", file.c_str(), nullptr, nullptr, 0, nullptr, nullptr, block, sizeof block);
    if (!InflatePackedStream("VCPK", file.c_str(), out.c_str(), nullptr, 0, &unpacked, nullptr, nullptr, 0))
        Check(unpacked == int64_t(ReadAll(out).size()));

    const std::string packed = fuzzfiles::Dir().Path("repacked");
    int64_t packedSize = 0;
    Check(WritePackedStream("VCPK", file.c_str(), packed.c_str(), nullptr, &packedSize) == 0);
    Check(InflatePackedStream("VCPK", packed.c_str(), out.c_str(), nullptr, 0, &unpacked, nullptr, nullptr, 0) == 0);
    const std::vector<uint8_t> back = ReadAll(out);
    Check(back.size() == size && (size == 0 || std::memcmp(back.data(), data, size) == 0));
    return 0;
}
