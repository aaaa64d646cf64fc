// Bounded copies, appends and path joins never write beyond the size they
// are given: the buffer is allocated at exactly that size, so any overrun
// hits AddressSanitizer. Input: one size byte, then "dest\0part".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/streams/paths.h"
#include "core/text/strings_bounded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t bufSize = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t nul = rest.find('\0');
    std::string dest = rest.substr(0, nul);
    std::string part = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    part = part.c_str();  // up to its first NUL

    std::vector<char> buf(bufSize ? bufSize : 1);
    char* b = buf.data();
    CopyStringBounded(b, bufSize, dest.c_str());
    AppendStringBounded(b, bufSize, part.c_str());
    if (bufSize) JoinPath(b, part.c_str(), bufSize);
    if (bufSize) FindFilePart(b);

    // An unterminated destination: AppendStringBounded must terminate it.
    std::memset(b, 'x', buf.size());
    AppendStringBounded(b, bufSize, part.c_str());
    FindFilePart(dest.c_str());
    return 0;
}
