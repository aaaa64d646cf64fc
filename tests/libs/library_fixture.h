// A fresh VM per test with the string and math libraries, commands called by
// name, and tables of cases whose expected results may differ between the
// two encodings.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/libraries.h"
#include "core/text/encoding.h"
#include "core/vm/api.h"
#include "core/vm/command_errors.h"
#include "core/vm/errors.h"
#include "libs/math/math_library.h"
#include "libs/string/string_library.h"
#include "support/command_calls.h"

namespace libtest {

using vctest::Arg;
using vctest::Kept;
using vctest::Nil;

// An expected error code instead of results.
struct Err {
    vcErrorCode code;
};

// One expected result: a number, a string or an error.
struct Out {
    enum Kind { NUMBER, STRING, ERROR } kind;
    double number = 0;
    std::string text;
    Out(double n) : kind(NUMBER), number(n) {}
    Out(int n) : kind(NUMBER), number(n) {}
    Out(const char* s) : kind(STRING), text(s) {}
    Out(std::string s) : kind(STRING), text(std::move(s)) {}
    Out(Err e) : kind(ERROR), number(e.code) {}
};

// A command call and what it gives with the default encoding set to UTF-8
// and to ISO 8859-1 (iso empty: the same as utf8).
struct Case {
    const char* command;
    std::vector<Arg> args;
    std::vector<Out> utf8;
    std::vector<Out> iso = {};
};

// Bytes from a list of values (for strings holding any byte).
inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Type constants as scripts pass them.
inline constexpr int INTEGER = 1, STRING = 3, SHORT = 6, BYTE = 7, FLOAT = 11, DOUBLE = 12;

// A letter of two bytes in UTF-8 and a word holding it.
inline const std::string E_ACUTE = "\xC3\xA9";  // é
inline const std::string HELLO = "h" + E_ACUTE + "llo";

class LibraryTest : public ::testing::Test, public vctest::CommandCaller {
protected:
    void SetUp() override {
        ResetVMErrorState();
        ResetErrorState();
        ResetEncodingState();
        SetLastError(0);
        L = OpenVM();
        ASSERT_NE(L, nullptr);
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenStringLibrary(L), 0);
        SetStackTop(L, 0);
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenMathLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        CloseVM(L);
        FreeLibraryList();
        ResetEncodingState();
    }

public:
    // The results of a finished call against the expected ones.
    void ExpectResults(vcErrorCode err, const std::vector<Out>& expected, const std::string& what) {
        if (expected.size() == 1 && expected[0].kind == Out::ERROR) {
            EXPECT_EQ(err, static_cast<vcErrorCode>(expected[0].number)) << what;
            return;
        }
        ASSERT_EQ(err, 0) << what << ": " << Message(err);
        ASSERT_EQ(GetStackTop(L), static_cast<int>(expected.size())) << what;
        for (size_t i = 0; i < expected.size(); ++i) {
            int index = static_cast<int>(i) + 1;
            const Out& e = expected[i];
            if (e.kind == Out::STRING) {
                EXPECT_EQ(GetValueType(L, index), VMT_STRING) << what << " result " << index;
                EXPECT_EQ(Str(index), e.text) << what << " result " << index;
            } else {
                EXPECT_EQ(GetValueType(L, index), VMT_NUMBER) << what << " result " << index;
                double got = Num(index);
                if (std::isnan(e.number)) EXPECT_TRUE(std::isnan(got)) << what << " result " << index;
                else EXPECT_EQ(got, e.number) << what << " result " << index;
            }
        }
    }

    // Runs every case with the default encoding UTF-8, then ISO 8859-1.
    void RunCases(const std::vector<Case>& cases) {
        for (int encoding : {ENCODING_UTF8, ENCODING_ISO8859_1}) {
            SetDefaultEncoding(encoding);
            for (const Case& c : cases) {
                const std::vector<Out>& expected = encoding == ENCODING_UTF8 || c.iso.empty() ? c.utf8 : c.iso;
                std::string what = std::string(c.command) + (encoding == ENCODING_UTF8 ? " (UTF-8)" : " (ISO)");
                for (const Arg& a : c.args) what += " | " + (a.kind == Arg::STRING ? a.text : std::to_string(a.number));
                ExpectResults(Call(c.command, c.args), expected, what);
            }
        }
        SetDefaultEncoding(ENCODING_UTF8);
    }
};

}  // namespace libtest
