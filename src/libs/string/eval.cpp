/*
 * Computes an expression while reading it, without building a tree. NextToken loads one token into
 * the shared vcEvalState, Operand takes a value or a prefix operator, and Evaluate applies binary
 * operators for as long as their left priority exceeds its limit. Operand and Evaluate expect the
 * current token to be loaded already and, on success, leave the first token they didn't use, which
 * is how EvaluateExpression notices leftover text. Errors are returned straight up through the
 * recursion.
 */
#include "libs/string/eval.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "core/text/number_literal.h"
#include "core/vm/args.h"
#include "libs/math/math_bits.h"

namespace {

// Starts at 256 so that no value clashes with a single-character token, which is its own byte. The
// order up to TK_NOT must match kWords, because NextToken adds the word's index to TK_SHL.
enum : int {
    TK_SHL = 256,
    TK_SHR,
    TK_CONCAT,
    TK_NE,
    TK_LE,
    TK_GE,
    TK_AND,
    TK_OR,
    TK_NOT,
    TK_NUMBER,
};

// Tried in this order; an entry only counts when no name character follows.
const char* const kWords[] = {"<<", ">>", "..", "<>", "<=", ">=", "and", "or", "not"};

struct vcEvalState {
    int token;
    const char* cursor;
    const char* end;
    // Set only for TK_NUMBER, and overwritten by the next number read.
    double value;
    const char* names;
    const double* values;
    int nesting;
};

// Lies between "*" and "^": -2^2 is -(2^2), or -4, while -2*3 negates the 2 first.
constexpr int PRIORITY_UNARY = 12;

// left is compared with the caller's limit, and right becomes the limit for the right operand.
// Equal values group to the left, so 10-4-3 is 3; a smaller right groups to the right, so 2^3^2 is
// 2^9, or 512.
struct vcBinaryOp {
    int token;
    int left;
    int right;
};

const vcBinaryOp kBinaryOps[] = {
    {TK_OR, 1, 1},     {TK_AND, 2, 2},    {'=', 3, 3},  {TK_NE, 3, 3}, {'<', 3, 3},  {TK_LE, 3, 3},
    {'>', 3, 3},       {TK_GE, 3, 3},     {TK_CONCAT, 5, 4}, {'|', 6, 6}, {'~', 7, 7}, {'&', 8, 8},
    {TK_SHL, 9, 9},    {TK_SHR, 9, 9},    {'+', 10, 10}, {'-', 10, 10}, {'*', 11, 11}, {'/', 11, 11},
    {'\\', 11, 11},    {'%', 11, 11},     {'^', 14, 13},
};

const vcBinaryOp* FindBinaryOp(int token) {
    for (const vcBinaryOp& op : kBinaryOps)
        if (op.token == token) return &op;
    return nullptr;
}

// The text at p equals the word without regard to case and no name
// character follows it.
bool WordAt(const char* p, const char* end, const char* word, size_t length) {
    // The length is tested first so that the comparison can't run past the text.
    if (static_cast<size_t>(end - p) < length || strncasecmp(p, word, length) != 0) return false;
    return p + length == end || !IsEvalNameChar(p[length]);
}

vcErrorCode NextToken(vcEvalState* es) {
    while (es->cursor < es->end && (*es->cursor == ' ' || *es->cursor == '\t')) ++es->cursor;
    const char* p = es->cursor;
    // The cursor stays on a NUL byte, so one in the middle of the text is later told apart from
    // the real end.
    if (p >= es->end || *p == '\0') {
        es->token = 0;
        return 0;
    }
    if ((*p >= '0' && *p <= '9') || *p == '$') {
        int consumed = 0;
        vcErrorCode err = 0;
        // The parser gets no length and relies on the NUL after the text.
        es->value = ParseNumberLiteral(p, &consumed, &err);
        if (err) return err;
        es->cursor += consumed;
        es->token = TK_NUMBER;
        return 0;
    }
    for (size_t i = 0; i < sizeof kWords / sizeof kWords[0]; ++i) {
        size_t length = std::strlen(kWords[i]);
        if (WordAt(p, es->end, kWords[i], length)) {
            es->cursor += length;
            es->token = TK_SHL + static_cast<int>(i);
            return 0;
        }
    }
    // Comes after the operator words, so a variable called "and" is never reached. With duplicate
    // names the first one wins; i keeps names and values in step.
    if (es->names) {
        const char* name = es->names;
        for (size_t i = 0; *name; ++i) {
            size_t length = std::strlen(name);
            if (WordAt(p, es->end, name, length)) {
                es->cursor += length;
                es->value = es->values[i];
                es->token = TK_NUMBER;
                return 0;
            }
            name += length + 1;
        }
    }
    // Unsigned, so bytes above 127 don't turn negative. Characters without a meaning aren't
    // rejected here: they fail in Operand or remain as leftover text.
    es->token = static_cast<unsigned char>(*p);
    ++es->cursor;
    return 0;
}

// A negative value keeps its two's complement bits; 2^31 and above are
// taken unsigned.
uint32_t ToWord(double v) { return ToUInt32Saturated(v); }

// Both operands are already computed, so "and" and "or" don't skip the right side: 0 and 1/0 still
// gives ERR_ZERODIVISION. a is passed by value, which lets Evaluate give its own a as the output.
vcErrorCode Apply(int op, double a, double b, double* out) {
    switch (op) {
    // The result is one of the operands rather than a plain 1: 3 or 5 is 3, and 3 and 5 is 5.
    case TK_OR: *out = a == 0 ? b : a; return 0;
    case TK_AND: *out = (a != 0 && b != 0) ? b : 0; return 0;
    case '=': *out = a == b; return 0;
    case TK_NE: *out = a != b; return 0;
    case '<': *out = a < b; return 0;
    case TK_LE: *out = a <= b; return 0;
    case '>': *out = a > b; return 0;
    case TK_GE: *out = a >= b; return 0;
    case TK_CONCAT: return ERR_WRONGOPCST;
    case '|': *out = ToWord(a) | ToWord(b); return 0;
    case '~': *out = ToWord(a) ^ ToWord(b); return 0;
    case '&': *out = ToWord(a) & ToWord(b); return 0;
    case TK_SHL: *out = ShiftWordLeft(ToWord(a), ToWord(b)); return 0;
    case TK_SHR: *out = ShiftWordRight(ToWord(a), ToWord(b)); return 0;
    case '+': *out = a + b; return 0;
    case '-': *out = a - b; return 0;
    case '*': *out = a * b; return 0;
    case '/':
        if (b == 0) return ERR_ZERODIVISION;
        *out = a / b;
        return 0;
    case '\\': {
        // Zero is tested after the conversion, since the integer is what divides. A divisor of -1
        // is handled apart because the lowest int32_t divided by -1 overflows; negating it as a
        // double gives 2147483648.
        int32_t x = ToInt32Saturated(a), y = ToInt32Saturated(b);
        if (y == 0) return ERR_ZERODIVISION;
        *out = y == -1 ? -static_cast<double>(x) : x / y;
        return 0;
    }
    case '%': {
        // The remainder takes the sign of the left side, so -7 % 3 is -1. A divisor of -1 is again
        // kept away from the integer operation, which would overflow for the lowest int32_t.
        int32_t x = ToInt32Saturated(a), y = ToInt32Saturated(b);
        if (y == 0) return ERR_ZERODIVISION;
        *out = y == -1 ? 0 : x % y;
        return 0;
    }
    default: *out = std::pow(a, b); return 0;  // '^'
    }
}

vcErrorCode Evaluate(vcEvalState* es, int limit, double* out);

// One level deeper: a parenthesis, a unary operator or the right side of "^".
vcErrorCode Nested(vcEvalState* es, int limit, double* out) {
    // Bounds the native stack used by input such as a long run of "(" or "-".
    if (++es->nesting > EVAL_MAXNESTING) return ERR_STACK;
    vcErrorCode err = Evaluate(es, limit, out);
    --es->nesting;
    return err;
}

vcErrorCode Operand(vcEvalState* es, double* out) {
    // Remembered because NextToken replaces es->token before the operator is applied.
    int token = es->token;
    switch (token) {
    case '-':
    case TK_NOT:
    case '~': {
        if (vcErrorCode err = NextToken(es)) return err;
        double v;
        if (vcErrorCode err = Nested(es, PRIORITY_UNARY, &v)) return err;
        *out = token == '-' ? -v : token == TK_NOT ? (v == 0 ? 1 : 0) : static_cast<double>(~ToWord(v));
        return 0;
    }
    case '(': {
        if (vcErrorCode err = NextToken(es)) return err;
        // The limit -1 is below every left priority, so everything up to the closing parenthesis
        // is taken.
        if (vcErrorCode err = Nested(es, -1, out)) return err;
        if (es->token != ')') return ERR_UNMPARENTHESES;
        return NextToken(es);
    }
    case TK_NUMBER:
        *out = es->value;
        return NextToken(es);
    default:
        return ERR_VALUEEXPECTED;
    }
}

// For 2+3*4, "+" calls Evaluate with limit 10; there "*" with 11 still binds and returns 12, and
// the outer loop adds 2 to get 14.
vcErrorCode Evaluate(vcEvalState* es, int limit, double* out) {
    double a;
    if (vcErrorCode err = Operand(es, &a)) return err;
    for (const vcBinaryOp* op; (op = FindBinaryOp(es->token)) != nullptr && op->left > limit;) {
        if (vcErrorCode err = NextToken(es)) return err;
        double b;
        vcErrorCode err = op->token == '^' ? Nested(es, op->right, &b) : Evaluate(es, op->right, &b);
        if (err) return err;
        if ((err = Apply(op->token, a, b, &a))) return err;
    }
    *out = a;
    return 0;
}

}  // namespace

int IsEvalNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '!';
}

vcErrorCode EvaluateExpression(const char* text, size_t length, const char* names, const double* values,
                               double* result) {
    vcEvalState es = {0, text, text + length, 0, names, values, 0};
    // Evaluate needs its first token loaded beforehand.
    if (vcErrorCode err = NextToken(&es)) return err;
    if (vcErrorCode err = Evaluate(&es, -1, result)) return err;
    // Anything before the end of the text is left over, a NUL byte included.
    if (es.token != 0 || es.cursor != es.end) return ERR_SYNTAXERROR;
    return 0;
}
