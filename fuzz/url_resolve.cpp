// Redirect targets from a server: arbitrary bytes split into a base URL
// and a reference (at the first NUL, or in the middle), the reference
// resolved against the base as a redirect is, and every URL taken apart,
// escaped and normalised as a transfer does. Escaping leaves no unsafe
// byte; a URL resolved against itself is resolved for good.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "libs/network/url.h"

namespace {

void TakeApart(const std::string& url) {
    vcUrlParts parts;
    if (SplitUrl(url, &parts) == 0) {
        Check(parts.port >= 1 && parts.port <= 65535 && !parts.path.empty());
        Check(parts.user.size() <= 255 && parts.password.size() <= 255);
    }
    const std::string escaped = EscapeUrl(url);
    for (char c : escaped) Check(c == '%' || !IsUnsafeUrlByte(uint8_t(c)));
    std::string normal;
    if (NormaliseEscapedUrl(escaped, &normal) == 0) {
        std::string again;
        Check(NormaliseEscapedUrl(normal, &again) == 0 && again == normal);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    size_t cut = all.find('\0');
    if (cut == std::string::npos) cut = size / 2;
    const std::string base = all.substr(0, cut);
    const std::string reference = cut < size ? all.substr(cut + 1) : std::string();
    const std::string resolved = ResolveUrlReference(base, reference);
    TakeApart(base);
    TakeApart(reference);
    TakeApart(resolved);
    // A URL resolved against itself loses its dot segments (an empty
    // reference keeps them as written), and then stays as it is.
    vcUrlParts parts;
    if (SplitUrl(resolved, &parts) == 0) {
        const std::string plain = ResolveUrlReference(resolved, resolved);
        Check(ResolveUrlReference(plain, plain) == plain);
    }
    return 0;
}
