// A fresh VM with the string, math and system libraries per test, lists
// built and read back from the test, native functions as arguments, and a
// fake clock whose sleep advances it (no test sleeps).
#pragma once

#include <string>
#include <vector>

#include "core/host/time.h"
#include "core/runtime/object_registry.h"
#include "display/events/system_clock.h"
#include "libs/library_fixture.h"
#include "libs/system/system_library.h"

namespace systest {

using libtest::Err;
using libtest::Out;
using vctest::Arg;
using vctest::Kept;
using vctest::Nil;
using vctest::Pointer;

// The time the fake clock shows, the sleeps asked of it, and what a sleep
// runs meanwhile (a handler) and answers.
struct FakeClock {
    static inline vcTimeVal now = {1000000, 0};
    static inline std::vector<int32_t> sleeps;
    static inline void (*duringSleep)(vcState* L) = nullptr;
    static inline vcErrorCode sleepResult = 0;
    static inline double startTime = 1000000.0;

    static void Reset() {
        now = {1000000, 0};
        sleeps.clear();
        duringSleep = nullptr;
        sleepResult = 0;
        startTime = 1000000.0;
    }
    static void Advance(int32_t ms) {
        vcTimeVal step = {static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000) * 1000u};
        AddTime(&now, &step);
    }
    static int Now(vcTimeVal* out) {
        *out = now;
        return 0;
    }
    static vcErrorCode Sleep(vcState* L, int32_t ms) {
        sleeps.push_back(ms);
        if (duringSleep) duringSleep(L);
        Advance(ms);
        return sleepResult;
    }
    static double Start() { return startTime; }
    static void Install() {
        Reset();
        vcSystemClock clock = {Now, Sleep, Start, nullptr};
        SetSystemClock(&clock);
    }
};

class SystemTest : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        FreeObjectRegistry();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSystemLibrary(L), 0);
        SetStackTop(L, 0);
        FakeClock::Install();
    }
    void TearDown() override {
        FreeSystemLibraryData(L);
        FreeObjectRegistry();
        SetSystemClock(nullptr);
        ResetSystemLibState();
        LibraryTest::TearDown();
    }

public:
    // A list t[0], t[1], ... of the values, kept for later arguments.
    Kept List(const std::vector<Arg>& values) {
        NewTable(L);
        for (size_t i = 0; i < values.size(); ++i) {
            PushArg(values[i]);
            SetTableIndexRaw(L, -2, static_cast<int>(i));
        }
        return Keep();
    }
    // The entries t[0] ... up to the first Nil, joined by ",".
    std::string ListText(Kept list) {
        GetTableIndexRaw(L, VM_REGISTRYINDEX, list.ref);
        std::string text;
        for (int i = 0;; ++i) {
            GetTableIndexRaw(L, -1, i);
            if (GetValueType(L, -1) == VMT_NIL) {
                SetStackTop(L, -3);
                return text;
            }
            if (i) text += ",";
            text += GetString(L, -1);
            SetStackTop(L, -2);
        }
    }
    Kept Native(vcCommandFn fn) {
        PushNativeClosure(L, fn, 0);
        return Keep();
    }
    // Field of the table at the stack index, as text ("" for Nil).
    std::string FieldText(int index, const char* key) {
        PushString(L, key);
        GetTableRaw(L, index < 0 ? index - 1 : index);
        std::string text = GetValueType(L, -1) == VMT_NIL ? "" : GetString(L, -1);
        SetStackTop(L, -2);
        return text;
    }
};

}  // namespace systest
