// Message formatting with outside text: registered names, catalog texts and
// message-buffer contents must never act as a format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/errors/error_messages.h"
#include "core/errors/error_names.h"
#include "core/errors/error_state.h"
#include "core/errors/message_text.h"

namespace {

std::string catalogText;

const char* FromCatalog(void*, int32_t, const char*) { return catalogText.c_str(); }

}  // namespace

// Input: three texts split at the first two NULs: a name, a catalog text and
// the message buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string parts[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = i < 2 ? input.find('\0', at) : std::string::npos;
        parts[i] = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    FreeErrorNames();
    ResetErrorState();
    SetErrorString(parts[2].c_str());
    SetErrorArgIndex(int32_t(size));
    vcErrorCode named = RegisterErrorName(parts[0].c_str());

    char out[64];
    FormatErrorMessage(named, out, sizeof out);
    FormatErrorMessage(ERR_ERRORCALLED, out, sizeof out);
    FormatErrorMessage(ERR_READFILE, out, sizeof out);
    catalogText = parts[1];
    SetMessageCatalog(FromCatalog, nullptr);
    FormatErrorMessage(ERR_UNKNOWNCMD, out, sizeof out);
    FormatMessageText(out, 1, parts[1].c_str(), parts[2].c_str(), -1);
    SetMessageCatalog(nullptr, nullptr);
    FreeErrorNames();
    return 0;
}
