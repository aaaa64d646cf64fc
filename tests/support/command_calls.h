// The command harness: commands called by name on a VM with typed
// arguments, their results read back from the stack.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error_messages.h"
#include "core/vm/api.h"
#include "core/vm/buffer.h"

namespace vctest {

struct Nil {};
// A value kept in the registry by Keep().
struct Kept {
    int ref;
};
struct Pointer {
    void* p;
};
struct Arg {
    enum Kind { NIL, NUMBER, STRING, KEPT, POINTER } kind;
    double number = 0;
    std::string text;
    int ref = 0;
    void* pointer = nullptr;
    Arg(Nil) : kind(NIL) {}
    Arg(double n) : kind(NUMBER), number(n) {}
    Arg(int n) : kind(NUMBER), number(n) {}
    Arg(const char* s) : kind(STRING), text(s) {}
    Arg(std::string s) : kind(STRING), text(std::move(s)) {}
    Arg(Kept k) : kind(KEPT), ref(k.ref) {}
    Arg(Pointer p) : kind(POINTER), pointer(p.p) {}
};

class CommandCaller {
public:
    // Calls the command with the arguments; its results are on the stack
    // from index 1 on. 0 or the error code it ended with.
    vcErrorCode Call(const char* command, const std::vector<Arg>& args = {}) {
        SetStackTop(L, 0);
        PushString(L, command);
        GetTable(L, VM_GLOBALSINDEX);
        for (const Arg& a : args) PushArg(a);
        return ProtectedCall(L, static_cast<int>(args.size()), -1, 0);
    }
    // Call, failing the test unless it succeeds.
    void Ok(const char* command, const std::vector<Arg>& args = {}) {
        vcErrorCode err = Call(command, args);
        ASSERT_EQ(err, 0) << command << ": " << Message(err);
    }

    void PushArg(const Arg& a) {
        switch (a.kind) {
        case Arg::NIL: PushNil(L); break;
        case Arg::NUMBER: PushNumber(L, a.number); break;
        case Arg::STRING: PushLString(L, a.text.data(), a.text.size()); break;
        case Arg::KEPT: GetTableIndexRaw(L, VM_REGISTRYINDEX, a.ref); break;
        case Arg::POINTER: PushLightUserData(L, a.pointer); break;
        }
    }
    // Pops the top value into the registry, for later arguments.
    Kept Keep() { return Kept{CreateRef(L, VM_REGISTRYINDEX)}; }
    // A table kept for later arguments: {name = number, ...}.
    Kept Options(const std::vector<std::pair<const char*, double>>& fields) {
        NewTable(L);
        for (const auto& [name, value] : fields) {
            PushString(L, name);
            PushNumber(L, value);
            SetTableRaw(L, -3);
        }
        return Keep();
    }

    // A table kept for later arguments with values of any kind.
    Kept Fields(const std::vector<std::pair<const char*, Arg>>& fields) {
        NewTable(L);
        for (const auto& [name, value] : fields) {
            PushString(L, name);
            PushArg(value);
            SetTableRaw(L, -3);
        }
        return Keep();
    }
    // A native function kept for later arguments (an event handler, a
    // callback): it runs `body` and returns what body returns.
    Kept Native(std::function<int(vcState*)> body) {
        natives.push_back(std::move(body));
        PushLightUserData(L, &natives.back());
        PushNativeClosure(L, CallNative, 1);
        return Keep();
    }

    std::string Str(int index) {
        size_t n = GetStringLength(L, index);
        const char* s = GetString(L, index);
        return s ? std::string(s, n) : std::string();
    }
    double Num(int index) { return GetNumber(L, index); }

    // The finished message of a code, as the player would show it.
    std::string Message(vcErrorCode code) {
        char text[1024];
        FormatErrorMessage(code, text, sizeof text);
        return text;
    }

    vcState* L = nullptr;

private:
    static int CallNative(vcState* L) {
        auto* body = static_cast<std::function<int(vcState*)>*>(GetUserData(L, UpValueIndex(1)));
        return (*body)(L);
    }
    std::deque<std::function<int(vcState*)>> natives;  // addresses stay put
};

}  // namespace vctest
