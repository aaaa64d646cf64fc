/*
 * Runs small assembled listings through the interpreter and checks the error code first, then the
 * results on the VM stack and any message detail. Single instructions are covered by a table of
 * cases, while longer tests follow calls, closures, loops and metatables. In the listings the two
 * counts of CALL are one more than its arguments and its results, the count of RETURN is one more
 * than its values, and 0 means as many as there are. Natives registered as globals give the
 * listings what they can't do themselves, such as setting a metatable.
 */
#include <cmath>

#include "core/vm/gc.h"
#include "core/vm/testing.h"
#include "interp_fixture.h"

namespace {

struct ExecuteCase {
    const char* name;
    const char* body;     // main's instructions; the result is returned in R0
    vcErrorCode code;     // expected error, 0 for none
    int type;             // expected result type when no error
    double number;
    const char* text;
};

// "cond" compares with the given test and returns 1 when the jump is taken.
#define COMPARE(test) "LOADK R0 K0\n" test "\nJMP @yes\nRETURN R0 2\nyes: LOADK R0 K1\nRETURN R0 2"

// Arithmetic takes nil as 0 and numeric strings as numbers. DIVINT and MOD truncate toward zero: 7
// by -2 gives -3, and -7 mod 3 gives -1. Bit operations work on unsigned 32-bit values: -1 shifted
// right by 28 leaves 15, and 5000000000 saturates at 4294967295. The summing loop jumps to FORLOOP
// first, which steps before it tests, so a start of 0 and a limit of 10 add up 1 to 10, or 55. A
// nil limit counts as 0: from -3 the body runs for -2, -1 and 0.
const ExecuteCase kExecuteCases[] = {
    {"add", "LOADK R0 K2\nADD R0 R0 K3\nRETURN R0 2", 0, VMT_NUMBER, 5, nullptr},
    {"divint_negative", "LOADK R0 K7\nDIVINT R0 R0 K-2\nRETURN R0 2", 0, VMT_NUMBER, -3, nullptr},
    {"divint_truncates", "LOADK R0 K7.9\nDIVINT R0 R0 K2\nRETURN R0 2", 0, VMT_NUMBER, 3, nullptr},
    {"mod_sign_of_dividend", "LOADK R0 K-7\nMOD R0 R0 K3\nRETURN R0 2", 0, VMT_NUMBER, -1, nullptr},
    {"mod_zero", "LOADK R0 K7\nMOD R0 R0 K0\nRETURN R0 2", ERR_ZERODIVISION, 0, 0, nullptr},
    {"div_zero", "LOADK R0 K7\nDIV R0 R0 K0\nRETURN R0 2", ERR_ZERODIVISION, 0, 0, nullptr},
    {"divint_min_by_minus_one", "LOADK R0 K-2147483648\nDIVINT R0 R0 K-1\nRETURN R0 2", 0, VMT_NUMBER,
     -2147483648.0, nullptr},
    {"lsh_31", "LOADK R0 K1\nLSH R0 R0 K31\nRETURN R0 2", 0, VMT_NUMBER, 2147483648.0, nullptr},
    {"lsh_32", "LOADK R0 K1\nLSH R0 R0 K32\nRETURN R0 2", 0, VMT_NUMBER, 0, nullptr},
    {"rsh_fills_zero", "LOADK R0 K-1\nRSH R0 R0 K28\nRETURN R0 2", 0, VMT_NUMBER, 15, nullptr},
    {"and_negative", "LOADK R0 K-1\nAND R0 R0 K255\nRETURN R0 2", 0, VMT_NUMBER, 255, nullptr},
    {"bnot_zero", "LOADK R0 K0\nBNOT R0 R0\nRETURN R0 2", 0, VMT_NUMBER, 4294967295.0, nullptr},
    {"or_saturates", "LOADK R0 K5000000000\nOR R0 R0 K0\nRETURN R0 2", 0, VMT_NUMBER, 4294967295.0, nullptr},
    {"xor", "LOADK R0 K12\nXOR R0 R0 K10\nRETURN R0 2", 0, VMT_NUMBER, 6, nullptr},
    {"pow", "LOADK R0 K2\nPOW R0 R0 K10\nRETURN R0 2", 0, VMT_NUMBER, 1024, nullptr},
    {"nil_plus_one", "LOADNIL R0 R0\nADD R0 R0 K1\nRETURN R0 2", 0, VMT_NUMBER, 1, nullptr},
    {"string_plus_one", "LOADK R0 K\"10\"\nADD R0 R0 K1\nRETURN R0 2", 0, VMT_NUMBER, 11, nullptr},
    {"bad_string_plus_one", "LOADK R0 K\"abc\"\nADD R0 R0 K1\nRETURN R0 2", ERR_WRONGOP, 0, 0, nullptr},
    {"table_plus_one", "NEWTABLE R0\nADD R0 R0 K1\nRETURN R0 2", ERR_WRONGOP, 0, 0, nullptr},
    {"unm_nil", "LOADNIL R0 R0\nUNM R0 R0\nRETURN R0 2", 0, VMT_NUMBER, -0.0, nullptr},
    {"eq_number_string", COMPARE("EQ 1 K1 K\"1\""), ERR_NUMSTRCMP, 0, 0, nullptr},
    {"eq_table_number", "NEWTABLE R1\n" COMPARE("EQ 1 R1 K1"), ERR_WRONGOP, 0, 0, nullptr},
    {"eq_nil_zero", COMPARE("EQ 1 Knil K0"), 0, VMT_NUMBER, 1, nullptr},
    {"eq_nil_empty", COMPARE("EQ 1 Knil K\"\""), 0, VMT_NUMBER, 1, nullptr},
    {"eq_two_tables", "NEWTABLE R1\nNEWTABLE R2\n" COMPARE("EQ 1 R1 R2"), 0, VMT_NUMBER, 0, nullptr},
    {"lt_nil_one", COMPARE("LT 1 Knil K1"), 0, VMT_NUMBER, 1, nullptr},
    {"lt_nil_minus_one", COMPARE("LT 1 Knil K-1"), 0, VMT_NUMBER, 0, nullptr},
    {"lt_nil_nil", COMPARE("LT 1 Knil Knil"), 0, VMT_NUMBER, 0, nullptr},
    {"le_nil_nil", COMPARE("LE 1 Knil Knil"), 0, VMT_NUMBER, 1, nullptr},
    {"lt_string_nil", COMPARE("LT 1 K\"a\" Knil"), 0, VMT_NUMBER, 0, nullptr},
    {"lt_number_string", COMPARE("LT 1 K1 K\"2\""), ERR_NUMSTRCMP, 0, 0, nullptr},
    {"lt_strings", COMPARE("LT 1 K\"abc\" K\"abd\""), 0, VMT_NUMBER, 1, nullptr},
    {"le_strings_embedded_nul", COMPARE("LE 1 K\"a\\0b\" K\"a\""), 0, VMT_NUMBER, 0, nullptr},
    {"not_zero", "LOADK R0 K0\nNOT R0 R0\nRETURN R0 2", 0, VMT_NUMBER, 1, nullptr},
    {"not_empty_string", "LOADK R0 K\"\"\nNOT R0 R0\nRETURN R0 2", 0, VMT_NUMBER, 1, nullptr},
    {"not_string_zero", "LOADK R0 K\"0\"\nNOT R0 R0\nRETURN R0 2", 0, VMT_NUMBER, 0, nullptr},
    {"not_table", "NEWTABLE R0\nNOT R0 R0\nRETURN R0 2", 0, VMT_NUMBER, 0, nullptr},
    {"test_nul_string_is_false",
     "LOADK R1 K\"\\0x\"\nLOADK R0 K0\nTEST R2 R1 1\nJMP @t\nRETURN R0 2\nt: LOADK R0 K1\nRETURN R0 2", 0,
     VMT_NUMBER, 0, nullptr},
    {"loadbool_skips", "LOADBOOL R0 7 1\nLOADK R0 K1\nRETURN R0 2", 0, VMT_NUMBER, 7, nullptr},
    {"loadnil_range", "LOADK R0 K1\nLOADK R1 K1\nLOADNIL R0 R1\nRETURN R1 2", 0, VMT_NIL, 0, nullptr},
    {"missing_field", "NEWTABLE R0\nGETTABLE R0 R0 K\"colour\"\nRETURN R0 2", ERR_FIELDINIT, 0, 0, nullptr},
    {"missing_global_is_nil", "GETGLOBAL R0 K\"nothing\"\nRETURN R0 2", 0, VMT_NIL, 0, nullptr},
    {"global_roundtrip", "LOADK R0 K3\nSETGLOBAL R0 K\"g\"\nLOADK R0 K0\nGETGLOBAL R0 K\"g\"\nRETURN R0 2", 0,
     VMT_NUMBER, 3, nullptr},
    {"index_non_table", "LOADK R0 K1\nGETTABLE R0 R0 K\"x\"\nRETURN R0 2", ERR_TABLEDECLA, 0, 0, nullptr},
    {"concat_nil_number", "LOADK R0 K\"a\"\nLOADNIL R1 R1\nLOADK R2 K1.5\nCONCAT R0 R0 R2\nRETURN R0 2", 0,
     VMT_STRING, 0, "a1.5"},
    {"concat_numbers", "LOADK R1 K1\nLOADK R2 K2\nCONCAT R0 R1 R2\nRETURN R0 2", 0, VMT_STRING, 0, "12"},
    {"concat_table", "LOADK R1 K1\nNEWTABLE R2\nCONCAT R0 R1 R2\nRETURN R0 2", ERR_CONCAT, 0, 0, nullptr},
    {"newtable_hash_too_big", "NEWTABLE R0 0 25\nRETURN R0 2", ERR_TABLEOVERFLOW, 0, 0, nullptr},
    {"setlist_zero_based",
     "NEWTABLE R0\nLOADK R1 K\"a\"\nLOADK R2 K\"b\"\nLOADK R3 K\"c\"\nSETLIST R0 2\nGETTABLE R0 R0 K0\nRETURN R0 2",
     0, VMT_STRING, 0, "a"},
    {"forloop_sum",
     "LOADK R3 K0\nLOADK R0 K0\nLOADK R1 K10\nLOADK R2 K1\nJMP @t\nb: ADD R3 R3 R0\nt: FORLOOP R0 @b\nRETURN R3 2", 0,
     VMT_NUMBER, 55, nullptr},
    {"forloop_nil_limit",
     "LOADK R3 K0\nLOADK R0 K-3\nLOADNIL R1 R1\nLOADK R2 K1\nJMP @t\nb: ADD R3 R3 K1\nt: FORLOOP R0 @b\nRETURN R3 2",
     0, VMT_NUMBER, 3, nullptr},
    {"forloop_needs_number", "LOADNIL R0 R0\nLOADK R1 K1\nLOADK R2 K1\nFORLOOP R0 0\nRETURN R0 2",
     ERR_VALUEEXPECTED, 0, 0, nullptr},
};

class ExecuteTest : public InterpTest, public ::testing::WithParamInterface<ExecuteCase> {};

TEST_P(ExecuteTest, Row) {
    const ExecuteCase& c = GetParam();
    vcErrorCode code = Run(Main(c.body));
    ASSERT_EQ(code, c.code) << c.body;
    if (c.code != 0) return;
    ASSERT_EQ(GetValueType(L, -1), c.type);
    if (c.type == VMT_NUMBER) {
        EXPECT_EQ(GetNumber(L, -1), c.number);
        // Comparison alone can't tell -0.0 from 0, and negating nil has to give -0.0.
        EXPECT_EQ(std::signbit(GetNumber(L, -1)), std::signbit(c.number));
    }
    if (c.type == VMT_STRING) {
        EXPECT_STREQ(GetString(L, -1), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ExecuteTest, ::testing::ValuesIn(kExecuteCases),
                         [](const ::testing::TestParamInfo<ExecuteCase>& info) {
                             // Becomes part of the test name, so names must be unique and made of
                             // letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(InterpTest, MissingFieldNamesTheKey) {
    EXPECT_EQ(Run(Main("NEWTABLE R0\nGETTABLE R0 R0 K\"colour\"\nRETURN R0 2")), ERR_FIELDINIT);
    EXPECT_EQ(MessageBuffer(), "\"colour\"");
    EXPECT_EQ(Run(Main("NEWTABLE R0\nGETTABLE R0 R0 K2.5\nRETURN R0 2")), ERR_FIELDINIT);
    EXPECT_EQ(MessageBuffer(), "2.5");
}

TEST_F(InterpTest, IndexingANumberNamesTheVariable) {
    // The name is traced back to the GETGLOBAL that filled R0; the register itself holds only nil.
    EXPECT_EQ(Run(Main("GETGLOBAL R0 K\"speed\"\nGETTABLE R0 R0 K\"x\"\nRETURN R0 2")), ERR_TABLEDECLA);
    EXPECT_EQ(MessageBuffer(), "speed{}");
}

// A chain of tables, each the "__index" of the one before; the key sits in
// the last one.
void PushIndexChain(vcState* L, int length) {
    PushEmptyTable(L);
    PushString(L, "x");
    PushNumber(L, 99);
    SetTable(L, -3);
    for (int i = 0; i < length; i++) {
        PushEmptyTable(L);             // the new head
        PushEmptyTable(L);             // its metatable
        PushString(L, "__index");
        // At -4 lies the previous head, under the new head, its metatable and the key.
        PushValue(L, -4);
        SetTable(L, -3);
        SetValueMetaTable(L, -2);
        // Drops the previous head, now reachable through the metatable, so one table is left on
        // the stack however long the chain.
        RemoveValue(L, -2);
    }
}

TEST_F(InterpTest, IndexChains) {
    struct Row {
        int length;
        vcErrorCode code;
    };
    // A chain of length n makes the lookup visit n + 1 tables: 99 links means 100 tables and still
    // works, one more link is an error rather than an endless walk.
    for (Row row : {Row{50, 0}, Row{99, 0}, Row{100, ERR_INTERNAL1}, Row{150, ERR_INTERNAL1}}) {
        PushString(L, "chain");
        PushIndexChain(L, row.length);
        SetTable(L, VM_GLOBALSINDEX);
        vcErrorCode code = Run(Main("GETGLOBAL R0 K\"chain\"\nGETTABLE R0 R0 K\"x\"\nRETURN R0 2"));
        EXPECT_EQ(code, row.code) << row.length;
        if (code == 0) {
            EXPECT_EQ(GetNumber(L, -1), 99);
        } else {
            EXPECT_EQ(MessageBuffer(), "#1");
        }
    }
}

int SetMetaTableCommand(vcState* L) {
    // Expects (t, metatable): the metatable has to be on top of the stack, the table at index 1.
    SetValueMetaTable(L, 1);
    return 0;
}

int RecordNewIndex(vcState* L) {
    // (t, key, value): stores value * 2 raw.
    PushValue(L, 2);
    PushNumber(L, GetNumber(L, 3) * 2);
    // Must be raw: the key is still absent, so an ordinary store would call this function again
    // without end.
    SetTableRaw(L, 1);
    return 0;
}

TEST_F(InterpTest, NewIndexFunctionSeesNewKeysOnly) {
    SetGlobalFunction("setmetatable", SetMetaTableCommand);
    SetGlobalFunction("doubler", RecordNewIndex);
    const char* text = R"(
.function main
  NEWTABLE R0
  NEWTABLE R1
  GETGLOBAL R2 K"doubler"
  SETTABLE R1 K"__newindex" R2
  GETGLOBAL R2 K"setmetatable"
  MOVE R3 R0
  MOVE R4 R1
  CALL R2 3 1
  SETTABLE R0 K"a" K5      ; new key: through the function
  SETTABLE R0 K"a" K7      ; existing key: stored as it is
  SETTABLE R0 K"b" K1
  GETTABLE R2 R0 K"a"
  GETTABLE R3 R0 K"b"
  ADD R2 R2 R3
  RETURN R2 2
.end
)";
    ASSERT_EQ(Run(text), 0);
    // The first store of a leaves 10, the second replaces it with a plain 7; b is new, so its 1 is
    // doubled to 2.
    EXPECT_EQ(GetNumber(L, -1), 7 + 2);
}

TEST_F(InterpTest, VarargsArriveAsTableWithN) {
    const char* text = R"(
.function main
  CLOSURE R0 f
  LOADK R1 K10
  LOADK R2 K20
  LOADK R3 K30
  CALL R0 4 0
  RETURN R0 0
.function f params=1 vararg
  GETTABLE R2 R1 K"n"
  GETTABLE R3 R1 K0
  GETTABLE R4 R1 K1
  RETURN R0 6
.end
.end
)";
    ASSERT_EQ(Run(text, -1), 0);
    // f returns R0 to R4: the fixed 10, the table itself and the three fields read from it. Two
    // extra arguments give n = 2, stored from index 0.
    ASSERT_EQ(GetStackTop(L), 5);
    EXPECT_EQ(GetNumber(L, 1), 10);   // the fixed parameter
    EXPECT_EQ(GetValueType(L, 2), VMT_TABLE);
    EXPECT_EQ(GetNumber(L, 3), 2);    // n
    EXPECT_EQ(GetNumber(L, 4), 20);
    EXPECT_EQ(GetNumber(L, 5), 30);
}

TEST_F(InterpTest, ClosuresShareUpvalues) {
    // The MOVE after each CLOSURE isn't run as a copy: it names the register to capture, so both
    // functions share R0. Two calls of inc raise R0 to 2 through the open upvalue. CLOSE R0 then
    // gives the upvalue its own storage, and the third call makes that 3 while the register stays
    // at 2.
    const char* text = R"(
.function main
  LOADK R0 K0
  CLOSURE R1 inc
  MOVE R0 R0
  CLOSURE R2 get
  MOVE R0 R0
  MOVE R3 R1
  CALL R3 1 1
  MOVE R3 R1
  CALL R3 1 1
  CLOSE R0
  MOVE R3 R1
  CALL R3 1 1
  MOVE R3 R2
  CALL R3 1 2
  ADD R3 R3 R0      ; R0 saw the first two increments before it was closed
  RETURN R3 2
.function inc upvalues=1
  GETUPVAL R0 U0
  ADD R0 R0 K1
  SETUPVAL R0 U0
  RETURN R0 1
.end
.function get upvalues=1
  GETUPVAL R0 U0
  RETURN R0 2
.end
.end
)";
    ASSERT_EQ(Run(text), 0);
    EXPECT_EQ(GetNumber(L, -1), 3 + 2);
}

TEST_F(InterpTest, GenericLoopOverIterator) {
    // An iterator returning nil at once ends the loop without running the body.
    const char* text = R"(
.function main
  LOADK R0 K0
  CLOSURE R1 iter
  LOADNIL R2 R3
  TFORPREP R1 @t
b: ADD R0 R0 K1
t: TFORLOOP R1 0
  JMP @b
  RETURN R0 2
.function iter
  RETURN R0 1
.end
.end
)";
    // iter returns no values, which the loop reads as nil; TFORLOOP then skips the JMP that leads
    // back to the body.
    ASSERT_EQ(Run(text), 0);
    EXPECT_EQ(GetNumber(L, -1), 0);
}

TEST_F(InterpTest, GenericLoopCountsDown) {
    // iter(s, c) returns c - 1 until 0, then nil.
    const char* text = R"(
.function main
  LOADK R0 K0       ; below the loop's registers: the call clobbers those above
  CLOSURE R1 iter
  LOADNIL R2 R2
  LOADK R3 K4
  TFORPREP R1 @t
b: ADD R0 R0 R3
t: TFORLOOP R1 0
  JMP @b
  RETURN R0 2
.function iter params=2
  EQ 1 R1 K1
  JMP @stop
  SUB R2 R1 K1
  RETURN R2 2
stop:
  RETURN R0 1
.end
.end
)";
    ASSERT_EQ(Run(text), 0);
    // The first result goes into R3, which is also passed to the next call: 4 gives 3, 3 gives 2,
    // 2 gives 1, and 1 gives nothing, which ends the loop. The starting 4 isn't added, as TFORPREP
    // goes to the call first.
    EXPECT_EQ(GetNumber(L, -1), 3 + 2 + 1);
}

TEST_F(InterpTest, GenericLoopOverATableStepsWithTheGlobalNext) {
    // A loop over a three-entry table (values 1, 2, 4) returns the sum of the
    // values it saw and how many steps ran the body; "calls" counts the steps
    // of a script-defined "next", which ends the loop at once.
    struct Case {
        const char* name;
        const char* prelude;  // sets up the global "next"
        double sum;
        double visits;
        double calls;
    };
    // The cases share one VM and its globals, so their order matters: the last one has to clear
    // the next that the case before it installed.
    const Case cases[] = {
        {"no next", "", 1 + 2 + 4, 3, 0},
        {"next not a function", "LOADK R2 K5\n  SETGLOBAL R2 K\"next\"\n", 1 + 2 + 4, 3, 0},
        {"script next", "CLOSURE R2 mynext\n  SETGLOBAL R2 K\"next\"\n", 0, 0, 1},
        {"no next again", "LOADNIL R2 R2\n  SETGLOBAL R2 K\"next\"\n", 1 + 2 + 4, 3, 0},
    };
    for (const Case& c : cases) {
        // TFORPREP finds a table in place of a function and sets up the traversal itself, with the
        // step in R2, the table in R3 and the key in R4. A global next is used only if it is a
        // function; otherwise the built-in step takes over. TFORLOOP delivers the key to R4 and
        // the value to R5. The totals in R0 and R1 lie below these registers, out of the call's
        // way.
        std::string text = std::string(R"(
.function main
  LOADK R0 K0
  SETGLOBAL R0 K"calls"
  )") + c.prelude + R"(
  LOADK R0 K0       ; sum
  LOADK R1 K0       ; visits
  NEWTABLE R2
  SETTABLE R2 K1 K1
  SETTABLE R2 K"b" K2
  SETTABLE R2 K"c" K4
  LOADNIL R3 R4
  TFORPREP R2 @t
b: ADD R0 R0 R5
  ADD R1 R1 K1
t: TFORLOOP R2 0 1
  JMP @b
  RETURN R0 3
.function mynext params=2
  GETGLOBAL R2 K"calls"
  ADD R2 R2 K1
  SETGLOBAL R2 K"calls"
  LOADNIL R2 R2
  RETURN R2 2
.end
.end
)";
        ASSERT_EQ(Run(text, 2), 0) << c.name;
        EXPECT_EQ(GetNumber(L, -2), c.sum) << c.name;
        EXPECT_EQ(GetNumber(L, -1), c.visits) << c.name;
        EXPECT_EQ(GlobalNumber("calls"), c.calls) << c.name;
        // The step made for the first loop survives a collection for the next.
        FullCollect(L);
    }
}

TEST_F(InterpTest, TraversalStepEndsWithNilAlone) {
    // (t, nil) gives the first pair, (t, last key) nil alone; a non-table is
    // refused like any table argument.
    CreateTable(L, 0, 0);
    PushString(L, "k");
    PushNumber(L, 9);
    SetTable(L, -3);
    PushNativeClosure(L, TableTraversalStep, 0);
    PushValue(L, -2);
    ASSERT_EQ(ProtectedCall(L, 1, -1, 0), 0);
    ASSERT_EQ(GetStackTop(L), 3);
    EXPECT_STREQ(GetString(L, 2), "k");
    EXPECT_EQ(GetNumber(L, 3), 9);
    SetStackTop(L, 1);
    PushNativeClosure(L, TableTraversalStep, 0);
    PushValue(L, 1);
    PushString(L, "k");
    ASSERT_EQ(ProtectedCall(L, 2, -1, 0), 0);
    ASSERT_EQ(GetStackTop(L), 2);
    EXPECT_EQ(GetValueType(L, 2), VMT_NIL);
    SetStackTop(L, 0);
    PushNativeClosure(L, TableTraversalStep, 0);
    PushNumber(L, 1);
    EXPECT_EQ(ProtectedCall(L, 1, 0, 0), ERR_TABEXPECTED);
}

TEST_F(InterpTest, MethodCallsPassTheObject) {
    // SELF puts the method in R1 and the object in R2, so CALL with a count of 2 passes the object
    // as R0 of twice; 21 times 2 gives 42.
    const char* text = R"(
.function main
  NEWTABLE R0
  SETTABLE R0 K"v" K21
  CLOSURE R1 twice
  SETTABLE R0 K"twice" R1
  SELF R1 R0 K"twice"
  CALL R1 2 2
  RETURN R1 2
.function twice params=1
  GETTABLE R1 R0 K"v"
  MUL R1 R1 K2
  RETURN R1 2
.end
.end
)";
    ASSERT_EQ(Run(text), 0);
    EXPECT_EQ(GetNumber(L, -1), 42);
}

TEST_F(InterpTest, SetlistOnNonTableEndsActivationQuietly) {
    SetGlobalFunction("setmetatable", SetMetaTableCommand);
    // R0 holds the number 1 when SETLIST runs. The function ends there without an error: its
    // caller gets nil, and the global after is never set.
    ASSERT_EQ(Run(Main("LOADK R0 K1\nLOADK R1 K2\nSETLIST R0 0\nLOADK R0 K\"after\"\nSETGLOBAL R0 K\"after\"\n"
                       "RETURN R0 2")),
              0);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
    EXPECT_EQ(GlobalNumber("after"), 0);
}

TEST_F(InterpTest, OpcodesAboveTheTableDoNothing) {
    // The word decodes to no defined instruction and is stepped over, so R0 keeps its 5.
    ASSERT_EQ(Run(Main("LOADK R0 K5\n.word 0x0000003F\nRETURN R0 2")), 0);
    EXPECT_EQ(GetNumber(L, -1), 5);
}

}  // namespace

namespace {

// Two tables "a" (value 1) and "b" (value 2) sharing a metatable whose
// operators work on their "v" fields.
double FieldV(vcState* L, int index) {
    // A plain number stands for itself, which lets one operand of an operator be a constant, as in
    // 5 + b.
    if (GetValueType(L, index) != VMT_TABLE) return GetNumber(L, index);
    PushString(L, "v");
    // Works only with a positive index: the pushed key would shift a negative one. The raw read
    // keeps metamethods out.
    GetTableRaw(L, index);
    double v = GetNumber(L, -1);
    SetStackTop(L, -2);
    return v;
}

int MetaAdd(vcState* L) {
    PushNumber(L, FieldV(L, 1) + FieldV(L, 2));
    return 1;
}
int MetaLt(vcState* L) {
    PushNumber(L, FieldV(L, 1) < FieldV(L, 2));
    return 1;
}
int MetaEq(vcState* L) {
    PushNumber(L, FieldV(L, 1) == FieldV(L, 2));
    return 1;
}
int MetaConcat(vcState* L) {
    PushString(L, "joined");
    return 1;
}
int MetaUnm(vcState* L) {
    PushNumber(L, -10 * FieldV(L, 1));
    return 1;
}

// Installs the metatable and the three tables before each test, then empties the stack; from there
// on the globals keep them alive. There is no __le and no __sub, and the tests rely on their
// absence.
class MetaTest : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        NewTable(L);
        const struct {
            const char* name;
            vcCommandFn fn;
        } events[] = {{"__add", MetaAdd}, {"__lt", MetaLt}, {"__eq", MetaEq}, {"__concat", MetaConcat},
                      {"__unm", MetaUnm}};
        for (const auto& e : events) {
            PushString(L, e.name);
            PushNativeClosure(L, e.fn, 0);
            SetTable(L, -3);
        }
        for (const char* name : {"a", "b", "c"}) {
            PushString(L, name);
            NewTable(L);
            PushString(L, "v");
            // a and c hold the same value in different tables, which is what separates __eq from
            // identity.
            PushNumber(L, name[0] == 'b' ? 2 : 1);
            SetTable(L, -3);
            // On the stack lie the metatable, the name and the new table, so -3 is the metatable;
            // this copy is taken off again when it is set.
            PushValue(L, -3);
            SetValueMetaTable(L, -2);
            SetTable(L, VM_GLOBALSINDEX);
        }
        SetStackTop(L, 0);
    }

    double Eval(const char* op) {
        std::string body = std::string("GETGLOBAL R1 K\"a\"\nGETGLOBAL R2 K\"b\"\nGETGLOBAL R3 K\"c\"\n") + op;
        EXPECT_EQ(Run(Main(body)), 0) << op;
        return GetNumber(L, -1);
    }
};

TEST_F(MetaTest, OperatorsUseMetamethods) {
    EXPECT_EQ(Eval("ADD R0 R1 R2\nRETURN R0 2"), 3);
    EXPECT_EQ(Eval("ADD R0 K5 R2\nRETURN R0 2"), 7);  // the metamethod of the right operand
    EXPECT_EQ(Eval("UNM R0 R2\nRETURN R0 2"), -20);
    EXPECT_EQ(Eval(COMPARE("LT 1 R1 R2")), 1);
    EXPECT_EQ(Eval(COMPARE("LT 1 R2 R1")), 0);
    EXPECT_EQ(Eval(COMPARE("LE 1 R1 R2")), 1);   // no "__le": not (b < a)
    EXPECT_EQ(Eval(COMPARE("LE 1 R1 R3")), 1);
    EXPECT_EQ(Eval(COMPARE("LE 1 R2 R1")), 0);
    EXPECT_EQ(Eval(COMPARE("EQ 1 R1 R3")), 1);   // different tables, "__eq" says equal
    EXPECT_EQ(Eval(COMPARE("EQ 1 R1 R2")), 0);
    EXPECT_EQ(Run(Main("GETGLOBAL R1 K\"a\"\nLOADK R2 K\"x\"\nCONCAT R0 R1 R2\nRETURN R0 2")), 0);
    EXPECT_STREQ(GetString(L, -1), "joined");
    EXPECT_EQ(Run(Main("GETGLOBAL R1 K\"a\"\nSUB R0 R1 K1\nRETURN R0 2")), ERR_WRONGOP);
}

TEST_F(InterpTest, SelfWithNonStringKeyEndsActivationQuietly) {
    // SELF takes string keys only; the number 1 ends the function at once, and the caller gets
    // nil, not 7.
    ASSERT_EQ(Run(Main("NEWTABLE R1\nSELF R2 R1 K1\nLOADK R0 K7\nRETURN R0 2")), 0);
    EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
}

}  // namespace

namespace {

TEST_F(InterpTest, RaisedErrorsRecordTheLine) {
    const char* text = R"(
.function main
.line 6
  LOADK R0 K1
  CLOSURE R1 f
.line 7
  CALL R1 1 1
  RETURN R0 1
.function f line=20
.line 21
  LOADK R0 K1
.line 22
  DIV R0 R0 K0
  RETURN R0 1
.end
.end
)";
    EXPECT_EQ(Run(text), ERR_ZERODIVISION);
    EXPECT_EQ(GetVMErrorState()->errorLine, 22);
}

}  // namespace

namespace {

TEST_F(InterpTest, LessThanCollatesAndLessEqualComparesBytes) {
    // In UTF-8 mode "é" sorts with "e", before "f"; its bytes sort after "f".
    EXPECT_EQ(Run(Main(COMPARE("LT 1 K\"\\xC3\\xA9\" K\"f\""))), 0);
    EXPECT_EQ(GetNumber(L, -1), 1);
    EXPECT_EQ(Run(Main(COMPARE("LE 1 K\"\\xC3\\xA9\" K\"f\""))), 0);
    // The first byte, C3, is greater than 66 for f, so é is below f yet not below or equal to it.
    EXPECT_EQ(GetNumber(L, -1), 0);
}

}  // namespace
