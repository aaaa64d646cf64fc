// Eval and Val.
#include <cstring>
#include <memory>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/text/number_literal.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/errors.h"
#include "libs/string/eval.h"
#include "libs/string/string_commands.h"

namespace {

struct HostMemFree {
    void operator()(void* p) const { FreeHostMem(p); }
};

bool IsValidName(const char* name, size_t length) {
    if (length < 1 || length > EVAL_MAXNAME) return false;
    char c = name[0];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    for (size_t i = 1; i < length; ++i)
        if (!IsEvalNameChar(name[i])) return false;
    return true;
}

[[noreturn]] void RaiseTableExpected(vcState* L) {
    SetErrorArgIndex(2);
    RaiseError(L, ERR_TABEXPECTED);
}

// Pushes entry i of the list at listIndex; false (nothing pushed) at the
// first Nil. An entry that is not a table raises the table-expected error.
bool PushVariable(vcState* L, int listIndex, int i) {
    GetTableIndexRaw(L, listIndex, i);
    if (GetValueType(L, -1) == VMT_NIL) {
        SetStackTop(L, -2);
        return false;
    }
    if (GetValueType(L, -1) != VMT_TABLE) RaiseTableExpected(L);
    return true;
}

// Field "name" of the entry on the top, pushed; null when it is absent.
// Fields are read raw, so no metamethod runs script code between the passes.
const char* PushName(vcState* L, size_t* length) {
    PushString(L, "name");
    GetTableRaw(L, -2);
    if (GetValueType(L, -1) == VMT_NIL) return nullptr;
    return CheckStringField(L, -1, length, "name");
}

}  // namespace

int CmdVal(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    const char* s = CheckLString(L, 1, nullptr);
    int consumed = 0;
    vcErrorCode err = 0;
    double value = ParseNumberLiteral(s, &consumed, &err);
    PushNumber(L, err ? 0 : value);
    PushNumber(L, err ? 0 : consumed);
    return 2;
}

int CmdEval(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    size_t length;
    const char* text = CheckLString(L, 1, &length);
    std::unique_ptr<char, HostMemFree> names;
    std::unique_ptr<double, HostMemFree> values;
    if (GetStackTop(L) >= 2 && GetValueType(L, 2) != VMT_NIL) {
        CheckTable(L, 2);
        SetStackTop(L, 2);
        PushString(L, "variables");
        GetTableRaw(L, 2);
        int type = GetValueType(L, 3);
        if (type != VMT_NIL && type != VMT_TABLE) RaiseTableExpected(L);
        if (type == VMT_TABLE) {
            // First pass: check every entry and measure the names.
            size_t total = 0;
            int count = 0;
            for (; PushVariable(L, 3, count); ++count) {
                size_t nameLength;
                const char* name = PushName(L, &nameLength);
                if (!name || !IsValidName(name, nameLength)) return ERR_WRONGUSAGE;
                total += nameLength + 1;
                SetStackTop(L, 3);
            }
            names.reset(static_cast<char*>(AllocHostMem(total + 1, 0)));
            values.reset(static_cast<double*>(AllocHostMem(sizeof(double) * (count > 0 ? count : 1), 0)));
            if (!names || !values) return ERR_MEM;
            // Second pass: nothing ran in between (raw reads call no script
            // code), so the names are those measured.
            char* at = names.get();
            for (int i = 0; i < count; ++i) {
                PushVariable(L, 3, i);
                size_t nameLength;
                const char* name = PushName(L, &nameLength);
                if (!name || nameLength + 1 > total - static_cast<size_t>(at - names.get())) return ERR_WRONGUSAGE;
                std::memcpy(at, name, nameLength + 1);
                at += nameLength + 1;
                SetStackTop(L, -2);
                PushString(L, "value");
                GetTableRaw(L, -2);
                values.get()[i] = GetValueType(L, -1) == VMT_NIL ? 0 : CheckNumberField(L, -1, "value");
                SetStackTop(L, 3);
            }
            *at = '\0';
        }
    }
    double result;
    if (vcErrorCode err = EvaluateExpression(text, length, names.get(), values.get(), &result)) return err;
    PushNumber(L, result);
    return 1;
}
