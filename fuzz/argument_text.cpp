// Script text read by the argument and option readers: "#NAME" references,
// percentages, UTF-8 strings and substrings must never read out of bounds or
// fail with anything but their error codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/runtime/constants.h"
#include "core/runtime/table_fields.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/errors.h"

namespace {

// Feeds one input to the VM's text readers as a constant name, a number, a percentage, a table
// field and a string to cut up. Each input gets a fresh VM with these constants, one numeric and
// one string, and the readers run inside RunProtected; the null name ends the table.
const vcConstantEntry kConstants[] = {
    {"ERR_MEM", nullptr, 1000},
    {"TEXT", "value", 0},
    {nullptr, nullptr, 0},
};

struct Input {
    std::string text;
};

void ReadEverything(vcState* L, void* data) {
    const std::string& text = static_cast<Input*>(data)->text;
    int consumed = 0;
    const char* s = nullptr;
    double n = 0;
    // No length is passed here, unlike the pushes below, which keep zero bytes inside the text.
    LookupConstantName(L, text.c_str(), &consumed, &s, &n);
    NewTable(L);
    PushString(L, "field");
    PushLString(L, text.data(), text.size());
    SetTable(L, -3);
    PushLString(L, text.data(), text.size());
    int top = GetStackTop(L);
    vcErrorCode code = 0;
    TryCheckNumber(L, top, &code);
    size_t length = 0, bytes = 0;
    RunProtected(L, [](vcState* L, void*) { CheckPercentArg(L, GetStackTop(L), 640, 0, nullptr); }, nullptr);
    // The text is on top of the stack and the table holding it as "field" just below, hence the
    // top minus 1.
    RunProtected(L, [](vcState* L, void*) {
        int32_t out = 0;
        GetTableFieldPercent(L, GetStackTop(L) - 1, "field", 1, &out, nullptr);
    }, nullptr);
    SetStackTop(L, top);
    const char* chars = CheckStringArgUTF8(L, top, &length, ENCODING_ISO8859_1, &bytes);
    PushSubString(L, chars, length / 3, length / 2, ENCODING_UTF8);
    // Offset and count add up to the whole string: 10 bytes give 3 and 7, reaching exactly the
    // end.
    PushSubString(L, chars, bytes / 3, bytes - bytes / 3, ENCODING_ISO8859_1);
    RunProtected(L, [](vcState* L, void*) {
        size_t length = 0;
        CheckStringArgUTF8(L, 1, &length, ENCODING_UTF8, nullptr);
    }, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vcState* L = OpenVM();
    if (!L) return 0;
    Input input{std::string(reinterpret_cast<const char*>(data), size)};
    RegisterConstants(L, kConstants, 0);
    PushLString(L, input.text.data(), input.text.size());  // argument 1
    RunProtected(L, ReadEverything, &input);
    CloseVM(L);
    return 0;
}
