// A fresh VM per test, and a way to run code that may raise.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "core/vm/api.h"
#include "core/vm/errors.h"
#include "core/vm/state.h"

// A VM for the length of a scope, where a test needs no fixture.
struct ScopedVM {
    vcState* L = OpenVM();
    ~ScopedVM() { CloseVM(L); }
};

class VMTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetVMErrorState();
        L = OpenVM();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override {
        if (L) CloseVM(L);
        ResetVMErrorState();
    }

    // 0, or the code of the error that unwound fn; the stack is cut back.
    vcErrorCode Protect(const std::function<void()>& fn) {
        int top = GetStackTop(L);
        vcCallInfo* ci = L->ci;
        vcErrorCode code = RunProtected(
            L, [](vcState*, void* data) { (*static_cast<const std::function<void()>*>(data))(); },
            const_cast<std::function<void()>*>(&fn));
        if (code != 0) {
            L->ci = ci;
            L->base = ci->base;
            SetStackTop(L, top);
        }
        return code;
    }

    vcState* L = nullptr;
};

// A native function that counts its calls in the int its upvalue points at.
inline int CountingFunction(vcState* L) {
    ++*static_cast<int*>(GetUserData(L, UpValueIndex(1)));
    return 0;
}

inline void PushCounter(vcState* L, int* counter) {
    PushLightUserData(L, counter);
    PushNativeClosure(L, CountingFunction, 1);
}
