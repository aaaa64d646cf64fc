// Stored tables and functions: the bytes of both forms, round trips, and
// crafted files that must fail cleanly.
#include <gtest/gtest.h>

#include "core/vm/vm_program.h"
#include "dos_fixture.h"
#include "support/python.h"

namespace dostest {
namespace {

using vctest::PythonBytes;
using vctest::PythonBytesList;
using vctest::ReadFile;
using vctest::WriteFile;

// A script function that returns its argument times 6, plus an upvalue-free
// constant string, so a reloaded copy can be told apart from nothing.
const char* kTimesSix =
    ".function main params=1\n"
    "    MUL R1 R0 K6\n"
    "    RETURN R1 2\n"
    ".end\n";

// Fixture that builds tables on the VM stack, stores them through file 1 and reads crafted or
// stored bytes back through file 2. The helpers are public because the captureless lambdas in
// ItemBytes call them through a Serialise pointer.
class Serialise : public DosTest {
public:
    // table[key] = value for a number or string key, on the table at the top.
    void SetNumber(const Arg& key, double value) {
        // Key and value go on top of the table, which puts it at -3 for SetTable. Both are popped
        // again, so calls can follow one another on the same table.
        PushArg(key);
        PushNumber(L, value);
        SetTable(L, -3);
    }
    void SetString(const Arg& key, const std::string& value) {
        PushArg(key);
        // The length is passed along, so NUL bytes inside the value are kept.
        PushLString(L, value.data(), value.size());
        SetTable(L, -3);
    }
    // Writes the kept table or function with the command and returns the bytes.
    std::string Stored(const char* command, Kept value, std::vector<Arg> extra = {}) {
        Open(1, File("t.bin"), 1006);
        // The arguments in extra follow the file id and the value: first the form (1 for text, 0
        // or none for binary), then for tables a 1 that keeps the text on a single line.
        std::vector<Arg> args = {1, value};
        args.insert(args.end(), extra.begin(), extra.end());
        vcErrorCode err = Call(command, args);
        EXPECT_EQ(err, 0) << command << ": " << Message(err);
        // Closed before the file is read, so that bytes still buffered for it are on disk.
        Ok("closefile", {1});
        return ReadFile(File("t.bin"));
    }
    // Reads the file's bytes back with the command; the result is at 1.
    vcErrorCode ReadBack(const char* command, const std::string& bytes) {
        WriteFile(File("r.bin"), bytes);
        Open(2, File("r.bin"));
        // The code is returned unchecked, since many callers expect a failure. File 2 stays open
        // afterwards.
        return Call(command, {2});
    }
    double Field(int table, const Arg& key) {
        // The key is pushed before the table is looked up, so table must be a positive index; a
        // negative one would count from the key.
        PushArg(key);
        GetTable(L, table);
        double n = GetNumber(L, -1);
        // Pops the value, so the stack is as it was before the call.
        SetStackTop(L, -2);
        return n;
    }
    std::string FieldString(int table, const Arg& key) {
        PushArg(key);
        GetTable(L, table);
        std::string s = Str(-1);
        SetStackTop(L, -2);
        return s;
    }
    Kept EmptyTable() {
        NewTable(L);
        return Keep();
    }
};

TEST_F(Serialise, EmptyTableInBothForms) {
    EXPECT_EQ(Stored("writetable", EmptyTable()), Bytes({0x56, 0x43, 0x54, 0x30, 0x00}));
    // The text form is VCT1, the length of the base64 text as eight hex digits, then the whole
    // binary form in base64, its own VCT0 included. Here 5 bytes give 8 characters, hence
    // 00000008.
    EXPECT_EQ(Stored("writetable", EmptyTable(), {1}), "VCT100000008VkNUMAA=");
    EXPECT_EQ(Stored("writetable", EmptyTable(), {1}),
              "VCT1" + std::string("00000008") + PythonBytes("base64.b64encode(b'VCT0\\0')"));
}

// Checks the binary items against bytes packed by Python. A type byte leads each item: 2 for a
// big-endian double, 3 for a string after its 4-byte length, 4 for a nested table; 0 ends a table.
// No table here holds more than one pair, so the order of traversal cannot change the bytes.
TEST_F(Serialise, ItemBytes) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture and get the fixture as their
        // argument. The table to fill is at the top of the stack.
        void (*fill)(Serialise*);
        const char* python;  // the item stream after "VCT0"
    };
    const Case cases[] = {
        {"number pair", [](Serialise* t) { t->SetNumber(1, 1); }, "b'\\x02' + struct.pack('>d', 1) + b'\\x02' + struct.pack('>d', 1) + b'\\0'"},
        {"empty string value", [](Serialise* t) { t->SetString("k", ""); },
         "b'\\x03' + struct.pack('>I', 1) + b'k\\x03' + struct.pack('>I', 0) + b'\\0'"},
        {"string with NUL", [](Serialise* t) { t->SetString(2.5, std::string("a\0b", 3)); },
         "b'\\x02' + struct.pack('>d', 2.5) + b'\\x03' + struct.pack('>I', 3) + b'a\\0b\\0'"},
        {"boolean dropped",
         [](Serialise* t) {
             // A boolean value drops the whole pair, key included, which leaves just the end byte.
             PushString(t->L, "b");
             PushBoolean(t->L, 1);
             SetTable(t->L, -3);
         },
         "b'\\0'"},
        {"handle as 0",
         [](Serialise* t) {
             // Unlike a boolean, a handle keeps its pair: the key is written and the value becomes
             // the number 0.
             PushString(t->L, "h");
             PushLightUserData(t->L, t);
             SetTable(t->L, -3);
         },
         "b'\\x03' + struct.pack('>I', 1) + b'h\\x02' + struct.pack('>d', 0) + b'\\0'"},
        {"nested",
         [](Serialise* t) {
             PushString(t->L, "n");
             NewTable(t->L);
             // The inner table is at the top here, so SetNumber fills it; the SetTable after it
             // then stores it in the outer one. Two end bytes follow, one per table.
             t->SetNumber(-1.0, 3);
             SetTable(t->L, -3);
         },
         "b'\\x03' + struct.pack('>I', 1) + b'n\\x04\\x02' + struct.pack('>d', -1) + b'\\x02' + "
         "struct.pack('>d', 3) + b'\\0\\0'"},
    };
    std::vector<std::string> expressions;
    for (const Case& c : cases) expressions.push_back(std::string("b'VCT0' + ") + c.python);
    std::vector<std::string> expected = PythonBytesList(expressions);
    for (size_t i = 0; i < std::size(cases); ++i) {
        NewTable(L);
        cases[i].fill(this);
        EXPECT_EQ(Stored("writetable", Keep()), expected[i]) << cases[i].name;
    }
}

TEST_F(Serialise, TablesRoundTripInBothForms) {
    std::string big(100000, 'z');
    for (int text : {0, 1}) {
        NewTable(L);
        SetNumber(1, 10);
        SetString("name", std::string("v\0w", 3));
        SetString("big", big);
        PushString(L, "inner");
        NewTable(L);
        SetNumber("x", -2.25);
        SetTable(L, -3);
        PushString(L, "f");
        // A script function as a table value must come back callable, not just present.
        ASSERT_TRUE(vmtest::PushProgram(L, kTimesSix));
        SetTable(L, -3);
        Kept table = Keep();
        // Two tables one after the other come back one after the other.
        Open(1, File("two.bin"), 1006);
        // The first read must stop exactly at the end of its table, or the second one would start
        // at the wrong offset.
        Ok("writetable", {1, table, text});
        Ok("writetable", {1, EmptyTable(), text});
        Ok("closefile", {1});
        Open(2, File("two.bin"));
        Ok("readtable", {2});
        EXPECT_EQ(Field(1, 1), 10) << text;
        EXPECT_EQ(FieldString(1, "name"), std::string("v\0w", 3));
        EXPECT_EQ(FieldString(1, "big"), big);
        PushString(L, "inner");
        GetTable(L, 1);
        // The inner table took the place of its key at index 2, above the outer table at 1.
        EXPECT_EQ(Field(2, "x"), -2.25);
        SetStackTop(L, 1);
        PushString(L, "f");
        GetTable(L, 1);
        PushNumber(L, 7);
        ASSERT_EQ(ProtectedCall(L, 1, 1, 0), 0);
        // 7 times 6, computed by the reloaded function.
        EXPECT_EQ(Num(-1), 42);
        Ok("readtable", {2});
        ASSERT_EQ(GetValueType(L, 1), VMT_TABLE);
        // Nothing may be left over behind the second table.
        Ok("eof", {2});
        EXPECT_EQ(Num(1), 1);
    }
}

TEST_F(Serialise, TextFormLines) {
    NewTable(L);
    SetString("s", std::string(200, 'q'));
    Kept table = Keep();
    std::string lines = Stored("writetable", table, {1});
    std::string single = Stored("writetable", table, {1, 1});
    EXPECT_EQ(single.find('\n'), std::string::npos);
    // Skips the 4 bytes of magic and the 8 hex digits. The binary form has 216 bytes: 4 of magic,
    // 6 for the key, 205 for the value and 1 for the end. That makes 288 base64 characters, or
    // four lines of 72.
    std::string body = lines.substr(12);
    EXPECT_EQ(body.find('\n'), 72u);
    EXPECT_EQ(std::stoul(lines.substr(4, 8), nullptr, 16), body.size());
    // Switches the text written from here on to CR LF, so the two LF-based forms have to be stored
    // before it.
    Ok("usecarriagereturn", {1});
    std::string crlf = Stored("writetable", table, {1});
    EXPECT_EQ(crlf.substr(12).find("\r\n"), 72u);
    // The count covers the line ends, so every form reads back the same.
    for (const std::string& form : {lines, single, crlf}) {
        ASSERT_EQ(ReadBack("readtable", form), 0);
        EXPECT_EQ(FieldString(1, "s"), std::string(200, 'q'));
    }
}

TEST_F(Serialise, FunctionsInBothForms) {
    for (int text : {0, 1}) {
        ASSERT_TRUE(vmtest::PushProgram(L, kTimesSix));
        std::string bytes = Stored("writefunction", Keep(), {text});
        EXPECT_EQ(bytes.substr(0, 4), text ? "VCF1" : "VCF0");
        ASSERT_EQ(ReadBack("readfunction", bytes), 0);
        PushNumber(L, 5);
        ASSERT_EQ(ProtectedCall(L, 1, 1, 0), 0);
        EXPECT_EQ(Num(-1), 30) << text;
    }
    // A native closure has no script code to store, so the command refuses it.
    PushNativeClosure(L, [](vcState*) { return 0; }, 0);
    Kept native = Keep();
    Open(1, File("n.bin"), 1006);
    EXPECT_EQ(Call("writefunction", {1, native}), ERR_NOVCFUNC);
}

TEST_F(Serialise, LongKeysAndWrongMagics) {
    // A key may have up to 256 bytes. The limit applies on reading: Stored expects the write of
    // 257 bytes to succeed, and ReadBack then fails.
    for (size_t length : {size_t{256}, size_t{257}}) {
        NewTable(L);
        SetNumber(std::string(length, 'k'), 1);
        std::string bytes = Stored("writetable", Keep());
        EXPECT_EQ(ReadBack("readtable", bytes), length == 256 ? 0 : ERR_WRONGUSAGE) << length;
    }
    std::string table = Stored("writetable", EmptyTable());
    EXPECT_EQ(ReadBack("readfunction", table), ERR_READFUNC);
    ASSERT_TRUE(vmtest::PushProgram(L, kTimesSix));
    std::string function = Stored("writefunction", Keep());
    EXPECT_EQ(ReadBack("readtable", function), ERR_READTABLE);
    EXPECT_EQ(Message(ERR_READTABLE), "Cannot find Vellacort table at this offset!");
}

TEST_F(Serialise, WriteErrors) {
    NewTable(L);
    PushBoolean(L, 1);
    PushNumber(L, 1);
    SetTable(L, -3);
    Kept booleanKey = Keep();
    Open(1, File("w.bin"), 1006);
    // A boolean key is an error, while a boolean value is silently left out, as ItemBytes shows.
    EXPECT_EQ(Call("writetable", {1, booleanKey}), ERR_WRONGUSAGE);
    // A table that holds itself nests until the VM stack is full.
    NewTable(L);
    PushString(L, "self");
    // The copy of the table lies under the key "self" at -2, so the table becomes its own value.
    PushValue(L, -2);
    SetTable(L, -3);
    Kept self = Keep();
    EXPECT_EQ(Call("writetable", {1, self}), ERR_STACK);
    EXPECT_EQ(Call("writetable", {1, self, 1}), ERR_STACK);
    // The same file is opened a second time for reading while file 1 still writes it, which gives
    // both wrong directions without closing anything.
    Open(2, File("w.bin"));
    EXPECT_EQ(Call("writetable", {2, EmptyTable()}), ERR_READONLY);
    EXPECT_EQ(Call("readtable", {1}), ERR_WRITEONLY);
}

TEST_F(Serialise, CraftedFilesFailCleanly) {
    struct Case {
        // Also compared in the loop below: renaming "garbage chunk" there or here alone breaks its
        // exception.
        const char* name;
        const char* command;
        const char* python;
        vcErrorCode code;
    };
    const Case cases[] = {
        {"text form claiming a 1000-byte string in 20 bytes", "readtable",
         "b'VCT1' + b'%08x' % len(base64.b64encode(b'VCT0\\x02' + struct.pack('>d', 1) + b'\\x03' + "
         "struct.pack('>I', 1000) + b'x' * 20)) + base64.b64encode(b'VCT0\\x02' + struct.pack('>d', 1) + b'\\x03' + "
         "struct.pack('>I', 1000) + b'x' * 20)",
         ERR_READ},
        {"binary string claiming 4 GB", "readtable",
         "b'VCT0\\x02' + struct.pack('>d', 1) + b'\\x03' + struct.pack('>I', 0xFFFFFFF0) + b'x' * 20", ERR_READ},
        {"text count beyond the file", "readtable", "b'VCT1ffffffffVkNUMAA='", ERR_READ},
        {"function record beyond the file", "readfunction", "b'VCF0' + struct.pack('>I', 99999) + b'abc'", ERR_READ},
        {"text function beyond the file", "readfunction", "b'VCF100001000abcd'", ERR_READ},
        {"cut item stream", "readtable", "b'VCT0\\x02\\x3f\\xf0'", ERR_READ},
        {"unknown key type", "readtable", "b'VCT0\\x07'", ERR_FILEFORMAT},
        {"unknown value type", "readtable", "b'VCT0\\x02' + struct.pack('>d', 1) + b'\\x01'", ERR_FILEFORMAT},
        {"bad base64", "readtable", "b'VCT100000008VkNU-AA='", ERR_BADBASE64},
        {"text form of a function magic", "readtable",
         "b'VCT100000008' + base64.b64encode(b'VCF0\\0')", ERR_READTABLE},
        {"garbage chunk", "readfunction", "b'VCF0' + struct.pack('>I', 8) + b'\\x1bVCBxxxx'", ERR_READ},
        {"text in text", "readtable",
         "b'VCT1%08x' % len(base64.b64encode(b'VCT100000008VkNUMAA=')) + base64.b64encode(b'VCT100000008VkNUMAA=')", 0},
        {"nested too deep", "readtable", "b'VCT0' + (b'\\x02' + struct.pack('>d', 1) + b'\\x04') * 2000", ERR_STACK},
    };
    // Python computes the counts and base64 texts, so a case is wrong just where its name says. In
    // the first one the outer count and the base64 are right and the string length inside is
    // false.
    std::vector<std::string> expressions;
    for (const Case& c : cases) expressions.push_back(c.python);
    std::vector<std::string> files = PythonBytesList(expressions);
    for (size_t i = 0; i < std::size(cases); ++i) {
        vcErrorCode err = ReadBack(cases[i].command, files[i]);
        // A case listed with ERR_READ may end with another code just for the garbage chunk, and
        // then within 1198 to 1205. The exact comparison below is skipped for it.
        if (cases[i].code == ERR_READ && err != ERR_READ) {
            // The chunk loader reports its own code for a bad chunk.
            EXPECT_TRUE(std::string(cases[i].name) == "garbage chunk" && err >= 1198 && err <= 1205)
                << cases[i].name << ": " << err;
            continue;
        }
        EXPECT_EQ(err, cases[i].code) << cases[i].name;
    }
}

}  // namespace
}  // namespace dostest
