// The dos fixture with the memblock library opened as well: blocks meet
// files and string files in the same VM.
#pragma once

#include "libs/dos/dos_fixture.h"
#include "libs/memblock/memblock.h"
#include "libs/memblock/memblock_library.h"

namespace memtest {

using dostest::Arg;
using dostest::Bytes;
using dostest::Kept;
using dostest::Nil;

// Type and byte-order constants as scripts pass them.
enum { INTEGER = 1, STRING = 3, SHORT = 6, BYTE = 7, FLOAT = 11, DOUBLE = 12 };
enum { BIG = 0, NATIVE = 1, LITTLE = 2 };

class MemblockTest : public dostest::DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenMemblockLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        FreeAllMemblocks(L);
        DosTest::TearDown();
    }

public:
    // The whole block as a string (blocks of known size).
    std::string BlockBytes(double id) {
        Ok("getmemstring", {id});
        return Str(1);
    }
    // A block holding exactly these bytes.
    void Block(double id, const std::string& bytes) {
        Ok("allocmem", {id, static_cast<double>(bytes.size())});
        for (size_t i = 0; i < bytes.size(); ++i)
            Ok("poke", {id, static_cast<double>(i), static_cast<double>(static_cast<uint8_t>(bytes[i])), BYTE});
    }
    // A list t[0], t[1], ... of the arguments.
    Kept List(const std::vector<Arg>& values) {
        NewTable(L);
        for (size_t i = 0; i < values.size(); ++i) {
            PushArg(values[i]);
            SetTableIndexRaw(L, -2, static_cast<int>(i));
        }
        return Keep();
    }
    // t[0 .. n-1] of the table at stack index 1.
    std::vector<double> ListAt1(int n) {
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            GetTableIndexRaw(L, 1, i);
            out.push_back(GetNumber(L, -1));
            SetStackTop(L, -2);
        }
        return out;
    }
    // The console output of a call.
    std::string Printed(const char* command, const std::vector<Arg>& args, vcErrorCode* code = nullptr) {
        testing::internal::CaptureStdout();
        vcErrorCode err = Call(command, args);
        std::string out = testing::internal::GetCapturedStdout();
        if (code) *code = err;
        else EXPECT_EQ(err, 0) << Message(err);
        return out;
    }
};

}  // namespace memtest
