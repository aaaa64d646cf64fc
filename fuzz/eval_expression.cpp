// Expressions from arbitrary bytes: Eval gives a number or one of its error
// codes, with any nesting (deep nesting is refused, never a crash).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors/error_codes.h"
#include "libs/string/eval.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    static const char names[] = "x\0Long_Name$!\0";
    static const double values[] = {3, -1.5};
    double result = 0;
    vcErrorCode err = EvaluateExpression(text.c_str(), text.size(), names, values, &result);
    switch (err) {
    case 0:
    case ERR_SYNTAXERROR:
    case ERR_VALUEEXPECTED:
    case ERR_ZERODIVISION:
    case ERR_UNMPARENTHESES:
    case ERR_WRONGOPCST:
    case ERR_STACK:
        return 0;
    default:
        std::abort();
    }
}
