// Strings built by appending: every result equals any string of its bytes
// (long ones are shared strings outside the string table, short ones the
// interned string), works as a table key like it, the shorter strings of a
// block read back right after longer ones were written over their
// terminators, and text handed out stays put.
#include <cstring>
#include <string>
#include <vector>

#include "core/vm/gc.h"
#include "core/vm/string.h"
#include "core/vm/testing.h"
#include "interp_fixture.h"

namespace {

// Replaces the string on the top by itself .. piece.
void Append(vcState* L, const std::string& piece) {
    PushLString(L, piece.data(), piece.size());
    ConcatValues(L, 2);
}

std::string TopText(vcState* L, int index = -1) { return std::string(GetString(L, index), GetStringLength(L, index)); }

class StringTest : public InterpTest {};

TEST_F(StringTest, AppendsGiveAStringEqualToAnyOfTheirBytes) {
    // Every tenth prefix is kept on the stack; all are checked at the end,
    // when most of them have lost their terminator to longer ones.
    ASSERT_TRUE(CheckStackSpace(L, 60));
    std::string expected = "start";
    PushString(L, expected.c_str());
    std::vector<std::string> kept;
    for (int i = 0; i < 400; i++) {
        std::string piece = i % 7 == 0 ? std::string("\0z", 2) : std::string(1, char('a' + i % 26));
        Append(L, piece);
        expected += piece;
        if (i % 10 == 0) {
            kept.push_back(expected);
            PushValue(L, -1);
            InsertValue(L, 1);
        }
    }
    EXPECT_EQ(TopText(L), expected);
    for (size_t k = 0; k < kept.size(); k++) {
        int index = int(kept.size() - k);
        EXPECT_EQ(GetStringLength(L, index), kept[k].size());
        EXPECT_EQ(TopText(L, index), kept[k]);
        EXPECT_EQ(GetString(L, index)[kept[k].size()], '\0');
        // The same bytes pushed again are an equal string.
        PushLString(L, kept[k].data(), kept[k].size());
        EXPECT_TRUE(IsRawEqual(L, index, -1));
        SetStackTop(L, -2);
    }
}

TEST_F(StringTest, TextHandedOutIsNotWrittenOver) {
    PushString(L, std::string(70, 'a').c_str());
    Append(L, "b");
    Append(L, "c");  // a block with room from here on
    const char* text = GetString(L, -1);
    PushValue(L, -1);
    Append(L, "dd");
    Append(L, "e");
    EXPECT_EQ(std::strlen(text), 72u);
    EXPECT_EQ(std::string(text), std::string(70, 'a') + "bc");
    EXPECT_EQ(TopText(L), std::string(70, 'a') + "bcdde");
}

TEST_F(StringTest, AnEqualStringMadeEarlierIsEqual) {
    std::string q80(80, 'q');
    PushString(L, (q80 + "end").c_str());
    PushString(L, std::string(78, 'q').c_str());
    Append(L, "q");
    Append(L, "q");  // q80, written last into a block with room
    PushValue(L, -1);
    Append(L, "end");
    EXPECT_TRUE(IsRawEqual(L, 1, -1));
    SetStackTop(L, -2);
    // The block still ends after q80.
    EXPECT_EQ(std::string(GetString(L, -1)), q80);
    PushValue(L, -1);
    PushString(L, "");
    ConcatValues(L, 2);
    EXPECT_TRUE(IsRawEqual(L, -1, -2));
    Append(L, "x");
    EXPECT_EQ(TopText(L), q80 + "x");
}

// Short results of appending are interned as before: one object per bytes.
TEST_F(StringTest, ShortAppendsAreTheInternedStringOfTheirBytes) {
    PushString(L, "ab");
    Append(L, "cd");
    PushString(L, "abcd");
    EXPECT_EQ(IndexToSlot(L, -1)->v.gc, IndexToSlot(L, -2)->v.gc);
    PushString(L, std::string(62, 'e').c_str());
    Append(L, "f");
    PushString(L, (std::string(62, 'e') + "f").c_str());
    EXPECT_EQ(IndexToSlot(L, -1)->v.gc, IndexToSlot(L, -2)->v.gc);
}

// What a script does with strings means the same for a long string grown
// by appends as for the interned string of its bytes: equal, as long, the
// same table key both ways, found by traversal, kept through collections.
TEST_F(StringTest, LongAppendedStringsMeanWhatTheirBytesMean) {
    ASSERT_TRUE(CheckStackSpace(L, 10));
    const std::string text = std::string(300, 'k') + std::string("\0end", 4);
    auto grown = [&](int index) {  // pushes text made by appends, then grows the copy at index
        PushString(L, "");
        for (char c : text) Append(L, std::string(1, c));
        if (index) {
            PushValue(L, index);
            Append(L, "more");
            SetStackTop(L, -2);
        }
    };
    grown(0);                                     // 1: appended
    PushLString(L, text.data(), text.size());     // 2: interned
    ASSERT_FALSE(IndexToSlot(L, 2)->v.gc == IndexToSlot(L, 1)->v.gc);
    grown(1);                                     // 3: appended again, then 1's block grew on
    EXPECT_TRUE(IsRawEqual(L, 1, 2));
    EXPECT_TRUE(IsRawEqual(L, 2, 1));
    EXPECT_TRUE(IsRawEqual(L, 1, 3));
    EXPECT_EQ(GetStringLength(L, 1), text.size());
    EXPECT_EQ(TopText(L, 1), text);
    PushLString(L, text.data(), text.size() - 1);  // one byte shorter
    EXPECT_FALSE(IsRawEqual(L, 1, -1));
    std::string other = text;
    other[150] = 'j';
    PushLString(L, other.data(), other.size());   // same length, other bytes
    EXPECT_FALSE(IsRawEqual(L, 1, -1));
    SetStackTop(L, 3);

    struct Case {
        const char* name;
        int setWith, getWith;  // stack slots of the key strings
    } cases[] = {{"set appended, get interned", 1, 2},
                 {"set interned, get appended", 2, 1},
                 {"set appended, get another appended", 1, 3}};
    for (const Case& c : cases) {
        NewTable(L);  // 4
        PushValue(L, c.setWith);
        PushNumber(L, 7);
        SetTableRaw(L, 4);
        PushValue(L, c.getWith);
        GetTableRaw(L, 4);
        EXPECT_EQ(GetNumber(L, -1), 7) << c.name;
        SetStackTop(L, 4);
        // Setting again through the other string replaces the one entry.
        PushValue(L, c.getWith);
        PushNumber(L, 8);
        SetTableRaw(L, 4);
        int entries = 0;
        PushNil(L);
        while (GetNextEntry(L, 4)) {
            ++entries;
            EXPECT_TRUE(IsRawEqual(L, -2, 2)) << c.name;
            EXPECT_EQ(GetNumber(L, -1), 8) << c.name;
            SetStackTop(L, -2);
        }
        EXPECT_EQ(entries, 1) << c.name;
        // Traversal goes on from an appended key.
        PushValue(L, c.getWith);
        EXPECT_EQ(GetNextEntry(L, 4), 0) << c.name;
        SetStackTop(L, 3);
    }
    // Kept through collections; the interned one found again by its bytes.
    FullCollect(L);
    FullCollect(L);
    EXPECT_EQ(TopText(L, 1), text);
    EXPECT_TRUE(IsRawEqual(L, 1, 2));
    PushLString(L, text.data(), text.size());
    EXPECT_EQ(IndexToSlot(L, -1)->v.gc, IndexToSlot(L, 2)->v.gc);
}

// Loose strings (the lines file readers make) are in no string table, yet
// mean what their bytes mean: equal to the interned and the appended string
// of their bytes, the same table key both ways, ordered by their bytes,
// kept while reached and freed when not.
TEST_F(StringTest, LooseStringsMeanWhatTheirBytesMean) {
    ASSERT_TRUE(CheckStackSpace(L, 10));
    const std::string texts[] = {"", "line", std::string("a\0b", 3), std::string(63, 'm'), std::string(64, 'm'),
                                 std::string(200, 'w') + "end"};
    for (const std::string& text : texts) {
        SetStackTop(L, 0);
        const uint32_t tableCount = L->g->strings.count;
        PushLooseString(L, text.data(), text.size());  // 1: loose
        EXPECT_EQ(L->g->strings.count, tableCount) << text.size();
        EXPECT_TRUE(IndexToSlot(L, 1)->v.gc->type == VMT_STRING);
        EXPECT_FALSE(IsInternedString(ToString(IndexToSlot(L, 1)))) << text.size();
        PushLString(L, text.data(), text.size());      // 2: interned
        PushString(L, "");
        for (char c : text) Append(L, std::string(1, c));  // 3: appended
        PushLooseString(L, text.data(), text.size());  // 4: another loose one
        EXPECT_EQ(TopText(L, 1), text);
        EXPECT_EQ(GetString(L, 1)[text.size()], '\0');
        for (int other = 2; other <= 4; other++) {
            EXPECT_TRUE(IsRawEqual(L, 1, other)) << text.size() << " beside " << other;
            EXPECT_TRUE(IsRawEqual(L, other, 1)) << text.size() << " beside " << other;
            EXPECT_FALSE(IsLessThan(L, 1, other, 0)) << text.size() << " beside " << other;
        }
        // Other bytes of the same length, and one more byte, differ.
        std::string changed = text.empty() ? "x" : "x" + text.substr(1);
        PushLooseString(L, changed.data(), changed.size());
        EXPECT_FALSE(IsRawEqual(L, 1, -1)) << text.size();
        EXPECT_NE(IsLessThan(L, 1, -1, 0), IsLessThan(L, -1, 1, 0)) << text.size();
        PushLString(L, (text + "+").data(), text.size() + 1);
        EXPECT_FALSE(IsRawEqual(L, -1, 1)) << text.size();
        EXPECT_TRUE(IsLessThan(L, 1, -1, 0)) << text.size();
        SetStackTop(L, 4);

        // Keys: set through one kind, get and replace through another.
        const int kinds[][2] = {{1, 2}, {2, 1}, {1, 4}, {3, 1}};
        for (const auto& kind : kinds) {
            NewTable(L);  // 5
            PushValue(L, kind[0]);
            PushNumber(L, 7);
            SetTableRaw(L, 5);
            PushValue(L, kind[1]);
            GetTableRaw(L, 5);
            EXPECT_EQ(GetNumber(L, -1), 7) << text.size() << " set " << kind[0] << " get " << kind[1];
            SetStackTop(L, 5);
            PushValue(L, kind[1]);
            PushNumber(L, 8);
            SetTableRaw(L, 5);
            int entries = 0;
            PushNil(L);
            while (GetNextEntry(L, 5)) {
                ++entries;
                EXPECT_TRUE(IsRawEqual(L, -2, 1));
                EXPECT_EQ(GetNumber(L, -1), 8);
                SetStackTop(L, -2);
            }
            EXPECT_EQ(entries, 1) << text.size();
            // Traversal goes on from a loose key.
            PushValue(L, 1);
            EXPECT_EQ(GetNextEntry(L, 5), 0) << text.size();
            SetStackTop(L, 4);
        }
        // Kept through collections while reached.
        FullCollect(L);
        EXPECT_EQ(TopText(L, 1), text);
        EXPECT_TRUE(IsRawEqual(L, 1, 2));
    }
    // Unreached ones go with the next collection.
    SetStackTop(L, 0);
    FullCollect(L);
    const size_t before = L->g->bytesInUse;
    for (int i = 0; i < 1000; i++) {
        std::string text = "line " + std::to_string(i) + std::string(size_t(i % 90), '-');
        PushLooseString(L, text.data(), text.size());
        SetStackTop(L, 0);
    }
    EXPECT_GT(L->g->bytesInUse, before + 1000 * sizeof(vcString));
    FullCollect(L);
    EXPECT_EQ(L->g->bytesInUse, before);
}

// A script compares a loose string with constants, with another loose
// string and with itself taken back from a table, orders it, and uses it as
// a key, as it would the interned string of its bytes. `line` stands for
// what a file reader hands over; `body` sets R1 to 1 or 0 by its test
// (which skips the jump when it holds) or leaves a number in R1.
std::string gLooseLine;

TEST_F(StringTest, ScriptsTellLooseStringsByTheirBytes) {
    SetGlobalFunction("readline", [](vcState* L) {
        PushLooseString(L, gLooseLine.data(), gLooseLine.size());
        return 1;
    });
    const std::string longLine(100, 'q'), pooledEdge(127, 'p'), unpooled(300, 'u');
    auto k = [](const std::string& text) { return "K\"" + text + "\""; };
    const struct {
        std::string line;
        std::string body;
        double result;
    } cases[] = {
        {"alpha", "EQ 0 R0 K\"alpha\"", 1},
        {"alpha", "EQ 0 K\"alpha\" R0", 1},
        {"alpha", "EQ 0 R0 K\"alphA\"", 0},
        {"alpha", "EQ 0 R0 K\"alph\"", 0},
        {"alpha", "EQ 1 R0 K\"alpha\"", 0},  // ~=
        {"alpha", "EQ 1 K\"alphA\" R0", 1},
        {"alpha", "EQ 0 R0 R2", 1},           // two loose strings of one line
        {"alpha", "LT 0 R0 K\"alpha\"", 0},
        {"alpha", "LE 0 R0 K\"alpha\"", 1},
        {"alpha", "LE 0 K\"alpha\" R0", 1},
        {"alpha", "LT 0 R0 K\"alphb\"", 1},
        {"alpha", "LT 0 K\"alph\" R0", 1},
        {"alpha", "LT 0 R0 K\"alph\"", 0},
        {"alpha", "LT 0 R0 R2", 0},
        {"", "EQ 0 R0 K\"\"", 1},
        {longLine, "EQ 0 R0 " + k(longLine), 1},
        {longLine, "EQ 1 " + k(longLine + "q") + " R0", 1},
        {pooledEdge, "EQ 0 R0 " + k(pooledEdge), 1},
        {unpooled, "EQ 0 R0 " + k(unpooled), 1},
        {unpooled, "LT 0 R0 " + k(unpooled + " "), 1},
        // Keys: set with the constant, get with the line, and the other way.
        {"alpha", "NEWTABLE R3\nSETTABLE R3 K\"alpha\" K5\nGETTABLE R1 R3 R0", 5},
        {"alpha", "NEWTABLE R3\nSETTABLE R3 R0 K6\nGETTABLE R1 R3 K\"alpha\"", 6},
        {unpooled, "NEWTABLE R3\nSETTABLE R3 " + k(unpooled) + " K5\nGETTABLE R1 R3 R0", 5},
        {unpooled, "NEWTABLE R3\nSETTABLE R3 R0 K6\nGETTABLE R1 R3 " + k(unpooled), 6},
        // One line sets, another replaces: one entry.
        {"alpha", "NEWTABLE R3\nSETTABLE R3 R0 K5\nSETTABLE R3 R2 K6\nGETTABLE R1 R3 K\"alpha\"", 6},
        // Kept in a table, taken back and then used as a key.
        {"alpha", "NEWTABLE R3\nSETTABLE R3 K1 R0\nGETTABLE R4 R3 K1\nSETTABLE R3 R4 K7\n"
                  "GETTABLE R1 R3 K\"alpha\"", 7},
        {longLine, "NEWTABLE R3\nSETTABLE R3 K1 R0\nGETTABLE R4 R3 K1\nSETTABLE R3 " + k(longLine) +
                       " K8\nGETTABLE R1 R3 R4", 8},
        // Joined with more text, the result is the string of its bytes.
        {"alpha", "MOVE R3 R0\nLOADK R4 K\"!\"\nCONCAT R3 R3 R4\nEQ 0 R3 K\"alpha!\"", 1},
        {longLine, "MOVE R3 R0\nLOADK R4 K\"!\"\nCONCAT R3 R3 R4\nEQ 0 R3 " + k(longLine + "!"), 1},
        {"alpha", "MOVE R3 R0\nMOVE R4 R2\nCONCAT R3 R3 R4\nEQ 0 R3 K\"alphaalpha\"", 1},
    };
    for (const auto& c : cases) {
        gLooseLine = c.line;
        const std::string program = "GETGLOBAL R0 K\"readline\"\nCALL R0 1 2\nGETGLOBAL R2 K\"readline\"\n"
                                    "CALL R2 1 2\nLOADK R1 K0\n" + c.body +
                                    "\nJMP @no\nLOADK R1 K1\nno: RETURN R1 2";
        ASSERT_EQ(Run(Main(program)), 0) << c.body;
        EXPECT_EQ(GetNumber(L, -1), c.result) << c.line.size() << ": " << c.body;
    }
}

// Many keys, so lookups walk hash chains: every key set through one kind of
// string is found, and replaced, through the other.
TEST_F(StringTest, LooseAndInternedKeysHashAlike) {
    constexpr int kKeys = 300;
    auto text = [](int i) { return "key " + std::to_string(i) + std::string(size_t(i % 150), 'k'); };
    enum Kind { INTERNED, LOOSE };
    auto push = [&](Kind kind, int i) {
        const std::string t = text(i);
        if (kind == LOOSE) PushLooseString(L, t.data(), t.size());
        else PushLString(L, t.data(), t.size());
    };
    const Kind orders[][2] = {{INTERNED, LOOSE}, {LOOSE, INTERNED}, {LOOSE, LOOSE}};
    for (const auto& order : orders) {
        SetStackTop(L, 0);
        NewTable(L);  // 1
        for (int i = 0; i < kKeys; i++) {
            push(order[0], i);
            PushNumber(L, i);
            SetTableRaw(L, 1);
        }
        for (int i = 0; i < kKeys; i++) {
            push(order[1], i);
            GetTableRaw(L, 1);
            EXPECT_EQ(GetNumber(L, -1), i) << order[0] << order[1] << " " << i;
            SetStackTop(L, 1);
            push(order[1], i);
            PushNumber(L, -i);
            SetTableRaw(L, 1);
        }
        int entries = 0;
        PushNil(L);
        // Bounded, so a broken table cannot keep it going.
        while (entries <= kKeys && GetNextEntry(L, 1)) {
            ++entries;
            SetStackTop(L, -2);
        }
        SetStackTop(L, 1);
        EXPECT_EQ(entries, kKeys) << order[0] << order[1];
        push(order[1], 7);
        GetTableRaw(L, 1);
        EXPECT_EQ(GetNumber(L, -1), -7) << order[0] << order[1];
    }
}

struct ScriptCase {
    const char* name;
    const char* body;  // main's instructions; R0 holds "42" and 71 blanks, R2 a blank
    vcErrorCode code;
    double number;
};

// R1 keeps R0's old value while R0 grows by R2 (joined in R3..R4); the
// second time R0 grows in place, so R1 loses its terminator.
#define GROW "MOVE R1 R0\nMOVE R3 R0\nMOVE R4 R2\nCONCAT R0 R3 R4\n"
#define GROW2 GROW GROW
const ScriptCase kScriptCases[] = {
    {"number_from_a_shorter_string", GROW2 "ADD R0 R1 K1\nRETURN R0 2", 0, 43},
    {"the_longer_string_is_no_number", "LOADK R2 K\"x\"\n" GROW2 "ADD R0 R0 K1\nRETURN R0 2", ERR_WRONGOP, 0},
    {"prefix_is_less", GROW2 "LOADK R3 K0\nLT 1 R1 R0\nJMP @y\nRETURN R3 2\ny: LOADK R3 K1\nRETURN R3 2", 0, 1},
    {"longer_is_not_less", GROW2 "LOADK R3 K0\nLT 1 R0 R1\nJMP @y\nRETURN R3 2\ny: LOADK R3 K1\nRETURN R3 2", 0, 0},
    {"keys_of_both_lengths", GROW2
     "NEWTABLE R3\nSETTABLE R3 R1 K1\nSETTABLE R3 R0 K2\nGETTABLE R4 R3 R1\nGETTABLE R5 R3 R0\n"
     "MUL R4 R4 K10\nADD R0 R4 R5\nRETURN R0 2",
     0, 12},
};

TEST_F(StringTest, ShorterStringsOfABlockBehaveAsBefore) {
    for (const ScriptCase& c : kScriptCases) {
        std::string program = std::string(".function main\nLOADK R0 K\"42") + std::string(70, ' ') +
                              "\"\nLOADK R1 K\" \"\nCONCAT R0 R0 R1\nLOADK R2 K\" \"\n" + c.body + "\n.end\n";
        vcErrorCode code = Run(program);
        EXPECT_EQ(code, c.code) << c.name;
        if (code == 0) {
            EXPECT_EQ(GetNumber(L, -1), c.number) << c.name;
        }
    }
}

TEST_F(StringTest, ScriptEqualityOfAppendedStringsGoesByTheirBytes) {
    // R0 grows by "x" twice from 70 blanks; EQ against a constant.
    const std::string blanks(70, ' ');
    struct Case {
        std::string constant;
        double equal;
    } cases[] = {{blanks + "xx", 1}, {blanks + "xy", 0}, {blanks + "x", 0}, {blanks + "xx ", 0}};
    for (const Case& c : cases) {
        std::string program = ".function main\nLOADK R0 K\"" + blanks +
                              "\"\nLOADK R1 K\"x\"\nCONCAT R0 R0 R1\nCONCAT R0 R0 R1\n"
                              "LOADK R2 K0\nEQ 0 R0 K\"" + c.constant + "\"\nJMP @no\nLOADK R2 K1\n"
                              "no: RETURN R2 2\n.end\n";
        ASSERT_EQ(Run(program), 0) << c.constant.size();
        EXPECT_EQ(GetNumber(L, -1), c.equal) << c.constant.size();
    }
}

TEST_F(StringTest, BlocksGoWithTheirStrings) {
    FullCollect(L);
    size_t before = L->g->bytesInUse;
    PushString(L, std::string(100, 'a').c_str());
    for (int i = 0; i < 2000; i++) Append(L, "b");
    EXPECT_GT(L->g->bytesInUse, before + 2000);
    SetStackTop(L, 0);
    // Each collection halves the string table while it is mostly empty; the
    // blocks go at once.
    for (int i = 0; i < 10; i++) FullCollect(L);
    EXPECT_LT(L->g->bytesInUse, before + 2048);
}

TEST_F(StringTest, LongStringsStayOneObjectPerContentAcrossCollections) {
    // Lengths 4096 apart share their place in the length index, so dropping
    // some moves the others.
    auto length = [](int k) { return 100 + 4096 * k; };
    auto text = [&](int k, char c) { return std::string(size_t(length(k)), c); };
    auto kept = [](int k) { return k % 10 != 0; };
    NewTable(L);  // 1: kept strings by k
    for (int round = 0; round < 3; round++) {
        for (int k = 0; k <= 40; k++) {
            PushString(L, text(k, 'a').c_str());
            if (kept(k)) SetTableIndexRaw(L, 1, k + 1);
            else SetStackTop(L, 1);
            if (k % 7 == 0) {
                // A second string of the length: both get hashes.
                PushString(L, text(k, 'b').c_str());
                SetTableIndexRaw(L, 1, -k - 1);
            }
        }
        FullCollect(L);
    }
    // A kept string as a key, found through an equal string made now.
    GetTableIndexRaw(L, 1, 4);
    PushNumber(L, 7);
    SetTableRaw(L, 1);
    PushString(L, text(3, 'a').c_str());
    GetTableRaw(L, 1);
    EXPECT_EQ(GetNumber(L, -1), 7);
    SetStackTop(L, 1);
    for (int k = 0; k <= 40; k++) {
        if (!kept(k)) continue;
        PushString(L, text(k, 'a').c_str());
        GetTableIndexRaw(L, 1, k + 1);
        EXPECT_TRUE(IsRawEqual(L, -1, -2)) << k;
        if (k % 7 == 0) {
            PushString(L, text(k, 'b').c_str());
            GetTableIndexRaw(L, 1, -k - 1);
            EXPECT_TRUE(IsRawEqual(L, -1, -2)) << k;
        }
        SetStackTop(L, 1);
    }
    // Everything goes; then each length is made afresh.
    SetStackTop(L, 0);
    FullCollect(L);
    for (int k = 0; k <= 40; k++) {
        PushString(L, text(k, 'a').c_str());
        PushString(L, text(k, 'a').c_str());
        EXPECT_TRUE(IsRawEqual(L, -1, -2)) << k;
        SetStackTop(L, 0);
    }
}

// The bytes of a test string of that length: every byte value differs from
// its neighbours, NULs and high bytes included.
std::string ShortStringVariant(size_t length, size_t changed) {
    std::string s(length, '\0');
    for (size_t i = 0; i < length; i++) s[i] = char(i * 37 + 0xF0);
    if (changed < length) s[changed] = char(s[changed] ^ 0x01);
    return s;
}

TEST_F(StringTest, StringsFoundByTheirKeyHashAsKeysLikeThePlainHash) {
    // Lengths around the word and tail steps of the table key, and past the
    // long-string limit, where the key is the hash itself.
    const size_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 15, 16, 17, 31, 32, 33, 40, 62, 63, 64, 65};
    NewTable(L);  // 1: each length's string as the key of its length
    for (size_t length : lengths) {
        std::string base = ShortStringVariant(length, length);
        PushLString(L, base.data(), base.size());  // 2: keeps it while collections run
        vcString* s = InternString(L, base.data(), base.size());
        // One byte changed anywhere is another string.
        for (size_t at = 0; at < length; at++) {
            std::string other = ShortStringVariant(length, at);
            vcString* o = InternString(L, other.data(), other.size());
            EXPECT_NE(o, s) << length << " at " << at;
            EXPECT_EQ(InternString(L, other.data(), other.size()), o) << length << " at " << at;
            EXPECT_EQ(std::string(StringData(o), o->length), other);
        }
        // Not yet a key: looking it up finds nothing.
        PushValue(L, 2);
        GetTableRaw(L, 1);
        EXPECT_EQ(GetValueType(L, -1), VMT_NIL) << length;
        SetStackTop(L, 2);
        PushNumber(L, double(length));
        SetTableRaw(L, 1);
        // As a key it has the hash the plain path gives, so tables place
        // and order it as ever.
        EXPECT_EQ(s->hash, HashStringBytes(base.data(), base.size())) << length;
        EXPECT_FALSE(s->flags & (STRING_NOHASH | STRING_UNHASHED)) << length;
        SetStackTop(L, 1);
    }
    // The variants go; the keys stay one object each and are found.
    FullCollect(L);
    for (size_t length : lengths) {
        std::string base = ShortStringVariant(length, length);
        PushLString(L, base.data(), base.size());
        GetTableRaw(L, 1);
        EXPECT_EQ(GetNumber(L, -1), double(length)) << length;
        SetStackTop(L, 1);
        std::string other = ShortStringVariant(length, 0);
        if (length == 0) continue;
        PushLString(L, other.data(), other.size());
        GetTableRaw(L, 1);
        EXPECT_EQ(GetValueType(L, -1), VMT_NIL) << length;
        SetStackTop(L, 1);
    }
}

TEST_F(StringTest, PooledShortStringsCountAndFailAsTheirOwnAllocation) {
    // The edges of each record size, and long strings beside them.
    const size_t lengths[] = {1, 15, 16, 31, 32, 47, 48, 62, 63, 64, 100};
    for (size_t length : lengths) {
        SetStackTop(L, 0);
        FullCollect(L);
        std::string text = ShortStringVariant(length, length);
        size_t before = L->g->bytesInUse;
        int32_t buckets = L->g->strings.size;
        vcFailAllocationsAfter(L, 0);
        vcErrorCode code = Protect([&] { InternString(L, text.data(), text.size()); });
        vcFailAllocationsAfter(L, -1);
        EXPECT_EQ(code, ERR_MEM) << length;
        EXPECT_EQ(L->g->bytesInUse, before) << length;
        // As many bytes as a block of its own; the table may grow beside it.
        PushLString(L, text.data(), text.size());
        size_t table = size_t(L->g->strings.size - buckets) * sizeof(vcGCObject*);
        EXPECT_EQ(L->g->bytesInUse, before + table + sizeof(vcString) + length + 1) << length;
        EXPECT_EQ(TopText(L), text) << length;
        SetStackTop(L, 0);
        FullCollect(L);
        PushLString(L, text.data(), text.size());
        EXPECT_EQ(TopText(L), text) << length;
    }
    // Records freed by a collection are reused with their new bytes: rounds
    // that empty two slabs (one stays), draw on the one kept only, and need
    // it and fresh ones.
    SetStackTop(L, 0);
    const int counts[] = {2000, 2000, 100, 3000, 0, 2000};
    for (int round = 0; round < int(std::size(counts)); round++) {
        // A round's strings live in a table until the collection after it.
        NewTable(L);
        for (int i = 0; i < counts[round]; i++) {
            std::string text = "r" + std::to_string(round) + "-" + std::to_string(i);
            PushLString(L, text.data(), text.size());
            EXPECT_EQ(TopText(L), text);
            SetTableIndexRaw(L, 1, i);
        }
        for (int i = 0; i < counts[round]; i++) {
            GetTableIndexRaw(L, 1, i);
            EXPECT_EQ(TopText(L), "r" + std::to_string(round) + "-" + std::to_string(i));
            SetStackTop(L, 1);
        }
        SetStackTop(L, 0);
        FullCollect(L);
    }
}

TEST_F(StringTest, TheTableCountsTheBucketsItsRulesGiveWhateverArrayItKeeps) {
    // Growths and collections in a row that keep, reuse, regrow and rehash
    // the bucket array, and growths refused on a kept array and on a new
    // one: the size follows the rules, the bytes counted besides its buckets
    // stay those of the strings alone, and every string is found.
    SetStackTop(L, 0);
    for (int i = 0; i < 8; i++) FullCollect(L);
    const size_t word = sizeof(vcGCObject*);
    auto others = [&] { return L->g->bytesInUse - size_t(vcStringTableSize(L)) * word; };
    const size_t base = others();
    std::vector<std::pair<std::string, vcString*>> made;
    size_t madeBytes = 0;
    auto intern = [&] {
        // A string whose growth of the table is refused is made all the same.
        made.push_back({"t" + std::to_string(made.size()), nullptr});
        madeBytes += sizeof(vcString) + made.back().first.size() + 1;
        made.back().second = InternString(L, made.back().first.data(), made.back().first.size());
    };
    enum TableStep { GROWN, COLLECTED, REFUSED };
    const TableStep steps[] = {GROWN,     GROWN,     COLLECTED, REFUSED, GROWN, GROWN,
                              COLLECTED, COLLECTED, REFUSED,   GROWN,   COLLECTED};
    for (size_t k = 0; k < std::size(steps); k++) {
        L->g->gcThreshold = SIZE_MAX;
        int32_t size = vcStringTableSize(L);
        if (steps[k] == GROWN) {
            while (vcStringTableSize(L) == size) intern();
            EXPECT_EQ(vcStringTableSize(L), 2 * size) << k;
        } else if (steps[k] == REFUSED) {
            while (L->g->strings.count < uint32_t(size)) intern();
            // The string's record is the next allocation, the buckets the one after.
            vcFailAllocationsAfter(L, 1);
            EXPECT_EQ(Protect([&] { intern(); }), ERR_MEM) << k;
            vcFailAllocationsAfter(L, -1);
            EXPECT_EQ(vcStringTableSize(L), size) << k;
            made.back().second = InternString(L, made.back().first.data(), made.back().first.size());
        } else {
            FullCollect(L);
            made.clear();
            madeBytes = 0;
            int32_t expected = L->g->strings.count < uint32_t(size / 4) ? size / 2 : size;
            EXPECT_EQ(vcStringTableSize(L), expected) << k;
            if (k == 2) {
                EXPECT_LT(expected, size);
            }
        }
        EXPECT_EQ(others(), base + madeBytes) << k;
        for (auto& [text, s] : made) EXPECT_EQ(InternString(L, text.data(), text.size()), s) << k;
    }
}

TEST_F(StringTest, FailedAppendLeavesTheStringsIntact) {
    std::string base(90, 'm');
    for (int failAfter = 0; failAfter < 3; failAfter++) {
        SetStackTop(L, 0);
        PushString(L, "3");
        PushString(L, base.c_str());
        Append(L, "1");
        Append(L, "2");  // in place from here on
        int done = 0;
        vcFailAllocationsAfter(L, failAfter);
        vcErrorCode code = Protect([&] {
            for (int i = 0; i < 3; i++) {
                PushValue(L, 1);
                ConcatValues(L, 2);
                done++;
            }
        });
        vcFailAllocationsAfter(L, -1);
        EXPECT_EQ(code, ERR_MEM) << failAfter;
        // The appends that were made stand; the failed one changed nothing.
        const std::string made = base + "12" + std::string(size_t(done), '3');
        EXPECT_EQ(std::string(GetString(L, 1)), "3") << failAfter;
        EXPECT_EQ(std::string(GetString(L, 2)), made) << failAfter;
        PushValue(L, 2);
        Append(L, "4");
        EXPECT_EQ(TopText(L), made + "4") << failAfter;
        EXPECT_EQ(std::string(GetString(L, 2)), made) << failAfter;
    }
    SetStackTop(L, 0);
    FullCollect(L);
}

// The bytes that fill a body in the tests below.
std::string BodyText(size_t length) {
    std::string text(length, '\0');
    for (size_t i = 0; i < length; i++) text[i] = i % 5 == 0 ? '\0' : char('a' + i % 23);
    return text;
}

// Pushes the string finished from a body of `capacity` bytes holding text.
void PushFromBody(vcState* L, size_t capacity, const std::string& text) {
    vcString* body = NewStringBody(L, capacity);
    std::memcpy(StringBodyBytes(body), text.data(), text.size());
    PushNil(L);
    SetString(IndexToSlot(L, -1), FinishStringBody(L, body, text.size()));
}

TEST_F(StringTest, ABodyFilledInPlaceIsTheInternedStringOfItsBytes) {
    struct Case {
        const char* name;
        size_t capacity, length;
        bool equalMadeFirst;  // an equal string exists before the body is finished
    } cases[] = {
        {"empty", 16, 0, false},
        {"short, filled", 20, 20, false},
        {"short, partly filled", 300, 10, true},
        {"long, only one of its length", 70000, 70000, false},
        {"long, an equal one made first", 4000, 4000, true},
        {"long, partly filled", 1 << 20, 70001, false},
    };
    ASSERT_TRUE(CheckStackSpace(L, 4));
    for (const Case& c : cases) {
        SetStackTop(L, 0);
        FullCollect(L);
        std::string text = BodyText(c.length);
        if (c.equalMadeFirst) PushLString(L, text.data(), text.size());
        PushFromBody(L, c.capacity, text);
        EXPECT_EQ(TopText(L), text) << c.name;
        EXPECT_EQ(GetString(L, -1)[text.size()], '\0') << c.name;
        PushLString(L, text.data(), text.size());
        EXPECT_TRUE(IsRawEqual(L, -1, -2)) << c.name;
        if (c.equalMadeFirst) {
            EXPECT_TRUE(IsRawEqual(L, 1, -1)) << c.name;
        }
        // As a table key, found through the equal string.
        NewTable(L);
        PushValue(L, -3);
        PushNumber(L, 5);
        SetTableRaw(L, -3);
        PushValue(L, -2);
        GetTableRaw(L, -2);
        EXPECT_EQ(GetNumber(L, -1), 5) << c.name;
        // A different string of the same length stays different.
        if (!text.empty()) {
            std::string other = text;
            other[other.size() / 2] ^= 1;
            PushLString(L, other.data(), other.size());
            EXPECT_FALSE(IsRawEqual(L, -1, 2)) << c.name;
        }
    }
}

TEST_F(StringTest, BodiesGiveTheirMemoryBack) {
    SetStackTop(L, 0);
    FullCollect(L);
    size_t before = L->g->bytesInUse;
    FreeStringBody(L, NewStringBody(L, 100000));
    EXPECT_EQ(L->g->bytesInUse, before);
    PushFromBody(L, 100000, BodyText(1000));
    SetStackTop(L, 0);
    FullCollect(L);
    EXPECT_EQ(L->g->bytesInUse, before);
}

}  // namespace
