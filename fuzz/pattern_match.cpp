// Subject, pattern and replacement from arbitrary bytes go through the four
// pattern commands in both encodings: every call ends with results or with
// an error code, never outside its strings. Input: a flags byte, then the
// three parts separated by 0xFE bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/runtime/libraries.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "libs/string/string_library.h"

namespace {

// Short parts keep back-tracking patterns within a fuzzer's time.
constexpr size_t kMaxPart = 48;
// Matching back-tracks, so nested repetitions take exponential time by
// design; a few of them are enough to reach every branch.
constexpr int kMaxQuantifiers = 4;

bool TooManyQuantifiers(const std::string& pattern) {
    int count = 0;
    for (char c : pattern)
        if (c == '*' || c == '+' || c == '-' || c == '?') ++count;
    return count > kMaxQuantifiers;
}

void PushCommand(vcState* L, const char* name) {
    PushString(L, name);
    GetTable(L, VM_GLOBALSINDEX);
}

void PushPart(vcState* L, const std::string& s) { PushLString(L, s.data(), s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string parts[3];
    int part = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFE && part < 2) {
            ++part;
        } else if (parts[part].size() < kMaxPart) {
            parts[part].push_back(static_cast<char>(data[i]));
        }
    }
    const std::string& subject = parts[0];
    const std::string& pattern = parts[1];
    const std::string& replacement = parts[2];
    if (TooManyQuantifiers(pattern)) return 0;
    int encoding = data[0] & 1;
    ResetVMErrorState();
    vcState* L = OpenVM();
    if (!L) return 0;
    PushValue(L, VM_GLOBALSINDEX);
    OpenStringLibrary(L);
    SetStackTop(L, 0);

    PushCommand(L, "patternreplacestr");
    PushPart(L, subject);
    PushPart(L, pattern);
    PushPart(L, replacement);
    PushNumber(L, (data[0] & 2) ? 2 : static_cast<double>(subject.size()) + 1);
    PushNumber(L, encoding);
    if (ProtectedCall(L, 5, -1, 0) == 0 && (GetStackTop(L) != 2 || GetValueType(L, 1) != VMT_STRING)) std::abort();
    SetStackTop(L, 0);

    PushCommand(L, (data[0] & 4) ? "patternfindstrshort" : "patternfindstrdirect");
    PushPart(L, subject);
    PushPart(L, pattern);
    PushNumber(L, (data[0] >> 3) % (subject.size() + 2));
    PushNumber(L, encoding);
    ProtectedCall(L, 4, -1, 0);
    SetStackTop(L, 0);

    PushCommand(L, "patternfindstr");
    PushPart(L, subject);
    PushPart(L, pattern);
    PushNumber(L, encoding);
    if (ProtectedCall(L, 3, 1, 0) == 0) {
        // At most one match per position and one at the end.
        for (size_t step = 0; step <= subject.size() + 1; ++step) {
            SetStackTop(L, 1);
            PushValue(L, 1);
            if (ProtectedCall(L, 0, -1, 0) != 0 || GetStackTop(L) == 1) break;
            if (step == subject.size() + 1) std::abort();
        }
    }
    CloseVM(L);
    FreeLibraryList();
    return 0;
}
