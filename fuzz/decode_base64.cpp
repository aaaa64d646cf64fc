// Base64 text from arbitrary bytes: decoding stays inside a block as long as
// the text; what decodes encodes and decodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/dos/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::string decoded(size, '\0');
    size_t count = 0;
    if (DecodeBase64(text, decoded.data(), nullptr, size, &count) != 0) return 0;
    if (count > size / 4 * 3) std::abort();
    decoded.resize(count);
    std::string encoded(4 * ((count + 2) / 3), '\0');
    uint64_t written = 0;
    if (EncodeBase64(nullptr, nullptr, encoded.data(), decoded.data(), count, &written, 1) != 0) std::abort();
    if (written != encoded.size()) std::abort();
    std::string again(encoded.size(), '\0');
    size_t againCount = 0;
    if (DecodeBase64(encoded.data(), again.data(), nullptr, encoded.size(), &againCount) != 0) std::abort();
    again.resize(againCount);
    if (again != decoded) std::abort();
    return 0;
}
