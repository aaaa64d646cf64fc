// A fresh VM and interpreter per test, assembled programs and a few native
// functions registered as globals.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/error_state.h"
#include "core/runtime/runtime_attrs.h"
#include "core/text/encoding.h"
#include "core/vm/command_errors.h"
#include "core/vm/interp.h"
#include "vm_fixture.h"
#include "vm_program.h"

// "main" with the given body lines.
inline std::string Main(std::string_view body) { return ".function main\n" + std::string(body) + "\n.end\n"; }

class InterpTest : public VMTest {
protected:
    void SetUp() override {
        ResetInterpState();
        ResetRuntimeAttrs();
        ResetErrorState();
        ResetEncodingState();
        SetLastError(0);
        VMTest::SetUp();
    }
    void TearDown() override {
        VMTest::TearDown();
        ResetInterpState();
        ResetRuntimeAttrs();
    }

    // Runs the assembled main function protected; 0 or the error code. The
    // results stay on the stack (nresults of them, all with -1).
    vcErrorCode Run(std::string_view text, int nresults = 1) {
        SetStackTop(L, 0);
        if (!vmtest::PushProgram(L, text)) return 1;
        return ProtectedCall(L, 0, nresults, 0);
    }

    void SetGlobalFunction(const char* name, vcCommandFn fn) {
        PushString(L, name);
        PushNativeClosure(L, fn, 0);
        SetTable(L, VM_GLOBALSINDEX);
    }

    double GlobalNumber(const char* name) {
        PushString(L, name);
        GetTable(L, VM_GLOBALSINDEX);
        double n = GetNumber(L, -1);
        SetStackTop(L, -2);
        return n;
    }

    std::string MessageBuffer() { return GetErrorState()->messageBuffer; }
};
