// Replays fuzz seeds and a bounded number of deterministic mutations of
// them through LLVMFuzzerTestOneInput, for compilers without libFuzzer.
// Usage: fuzz_x [-runs=N] [seed file or directory]...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Gathers the seeds named on the command line in memory, replays each one unchanged, then feeds
// mutated copies to the target, taking the seeds in turn. One generator with a fixed start value
// drives all mutations, so each run's edits depend on those before it and on the order of the
// seeds. A target reports a finding by aborting, so the closing line prints only if none did.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void AddFile(const std::filesystem::path& p, std::vector<std::string>& seeds) {
    std::ifstream in(p, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Works on its own copy, so the stored seed stays intact. The 1 to 8 edits build on each other,
// and one that needs more bytes than are left changes nothing but still counts.
std::string Mutate(std::string s, std::mt19937& rng) {
    int steps = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < steps; ++i) {
        switch (rng() % 5) {
        case 0:  // flip a byte
            if (!s.empty()) s[rng() % s.size()] = static_cast<char>(rng());
            break;
        case 1:  // insert a byte
            s.insert(s.begin() + static_cast<long>(s.empty() ? 0 : rng() % (s.size() + 1)), static_cast<char>(rng()));
            break;
        case 2:  // cut the tail
            if (!s.empty()) s.resize(rng() % s.size());
            break;
        case 3:  // erase a range
            if (s.size() > 1) {
                size_t at = rng() % s.size();
                // The length is limited by what follows the start: with 10 bytes and a start of 7,
                // it erases 1 to 3.
                s.erase(at, 1 + rng() % (s.size() - at));
            }
            break;
        default:  // extreme values in 4 bytes
            if (s.size() >= 4) {
                // Leaves room for all four bytes: a 6-byte string allows starts 0 to 2.
                size_t at = rng() % (s.size() - 3);
                uint32_t v = (rng() & 1) ? 0xFFFFFFFFu : 0x7FFFFFFFu;
                std::memcpy(&s[at], &v, 4);
            }
            break;
        }
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 1000;
    std::vector<std::string> seeds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-runs=", 6) == 0) {
            runs = std::strtol(argv[i] + 6, nullptr, 10);
            continue;
        }
        if (argv[i][0] == '-') continue;  // other libFuzzer flags mean nothing here
        std::error_code ec;
        if (std::filesystem::is_directory(argv[i], ec)) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i], ec))
                if (e.is_regular_file()) AddFile(e.path(), seeds);
        } else if (std::filesystem::exists(argv[i], ec)) {
            AddFile(argv[i], seeds);
        }
    }
    // Without a seed, one empty input stands in, which also keeps the modulo below from dividing
    // by zero.
    if (seeds.empty()) seeds.emplace_back();
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    std::mt19937 rng(12345);
    for (long i = 0; i < runs; ++i) {
        std::string m = Mutate(seeds[static_cast<size_t>(i) % seeds.size()], rng);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(m.data()), m.size());
    }
    std::printf("fuzz smoke: %zu seeds, %ld mutations, no crash\n", seeds.size(), runs);
    return 0;
}
