// The path commands through the command harness: building, the item
// tables, copying and appending, extents and the settings.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors/error_state.h"
#include "core/runtime/memory.h"
#include "core/vm/vm_program.h"
#include "scene/bgpic.h"
#include "text/vector/path_items.h"
#include "text/vector/vector_fixture.h"

namespace vectortest {
namespace {

// The fields of the table at the stack top.
double TableNumber(vcState* L, const char* key) {
    // GetTable swaps the pushed key for its value, and cutting the stack to -2 drops that value
    // again. The table is back on top afterwards, so calls can follow one another without counting
    // stack slots.
    PushString(L, key);
    GetTable(L, -2);
    double v = GetNumber(L, -1);
    SetStackTop(L, -2);
    return v;
}
std::string TableString(vcState* L, const char* key) {
    PushString(L, key);
    GetTable(L, -2);
    const char* s = GetString(L, -1);
    // The text is copied before its value leaves the stack. A field that holds no string reads as
    // "", so a missing key shows up as a failed comparison instead of a null pointer.
    std::string v = s ? s : "";
    SetStackTop(L, -2);
    return v;
}

// Adds the iterator side of pathitems to the shared fixture: Items() keeps the function the
// command returns, and Next() steps it and leaves one item table for TableNumber and TableString.
class PathCommandsTest : public VectorTest {
public:
    // Calls the iterator kept in `iterator`; true with its table on the
    // stack top, false when it returned nothing.
    bool Next(const vctest::Kept& iterator) {
        // Clearing the stack drops the previous item's table, so the result of this call, if there
        // is one, sits at index 1.
        SetStackTop(L, 0);
        PushArg(iterator);
        EXPECT_EQ(ProtectedCall(L, 0, -1, 0), 0);
        return GetStackTop(L) > 0 && GetValueType(L, 1) == VMT_TABLE;
    }
    // The iterator is kept outside the stack because Next() and further commands clear or refill
    // it.
    vctest::Kept Items(const Arg& id) {
        Ok("pathitems", {id});
        return Keep();
    }
};

TEST_F(PathCommandsTest, StartPathTwiceLeavesOneEmptyPath) {
    Ok("startpath", {1});
    Ok("moveto", {1, 5, 5});
    Ok("startpath", {1});
    Ok("ispathempty", {1});
    EXPECT_EQ(Num(1), 1);
    EXPECT_EQ(CountObjectsOfType(OBJTYPE_VECTORPATH), 1);
    // A lineto without a moveto before it is accepted and already makes the path non-empty: the
    // test counts items, not drawn area.
    Ok("lineto", {1, 1, 1});
    Ok("ispathempty", {1});
    EXPECT_EQ(Num(1), 0);
}

TEST_F(PathCommandsTest, AutomaticIdsAndMissingPaths) {
    // With Nil as the number the command picks an id itself and returns it as light user data.
    // That pointer then names the path in later calls.
    Ok("startpath", {Nil{}});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    vctest::Pointer id{GetUserData(L, 1)};
    Ok("moveto", {id, 1, 2});
    Ok("freepath", {id});
    // The two kinds of id fail differently: a freed automatic id gives ERR_FINDARRAY, an unknown
    // number gives ERR_FINDPATH with the number in its message.
    EXPECT_EQ(Call("freepath", {id}), ERR_FINDARRAY);
    EXPECT_EQ(Call("freepath", {7}), ERR_FINDPATH);
    EXPECT_EQ(Message(ERR_FINDPATH), "Could not find path 7!");
    EXPECT_EQ(Call("lineto", {7, 1, 1}), ERR_FINDPATH);
    EXPECT_EQ(Call("getpathextents", {7}), ERR_FINDPATH);
}

// Every command that names a path answers 1393 for one that is gone, so
// the error-code form of a call gets it back as its result.
TEST_F(PathCommandsTest, EveryCommandOnAFreedPathAnswersItsCode) {
    // Each number in rest is used twice: as the constant operand of the assembled program and as
    // the argument of the plain call. For translatepath, {2, 3} becomes LOADK R2 K2 and LOADK R3
    // K3.
    struct Case {
        const char* command;
        std::vector<int> rest;  // arguments after the path number
    } cases[] = {
        {"getpathextents", {}}, {"ispathempty", {}},    {"getcurrentpoint", {}}, {"translatepath", {2, 3}},
        {"clearpath", {}},      {"normalizepath", {}},  {"pathitems", {}},       {"freepath", {}},
        {"drawpath", {0, 0}},   {"moveto", {2, 3}},     {"copypath", {2}},
    };
    Segment();
    // Path 1 is freed once, before the loop. The later cases therefore also show that no command,
    // moveto included, brings the path back.
    Ok("freepath", {1});
    for (const Case& c : cases) {
        // CALLERR command(1, rest...): the code comes back as the result.
        std::string body = "  GETGLOBAL R0 K\"" + std::string(c.command) + "\"\n  LOADK R1 K1\n";
        std::vector<Arg> args{1};
        for (size_t i = 0; i < c.rest.size(); ++i) {
            body += "  LOADK R" + std::to_string(i + 2) + " K" + std::to_string(c.rest[i]) + "\n";
            args.push_back(c.rest[i]);
        }
        // The call operand is the argument count plus one: translatepath has the three arguments
        // 1, 2 and 3, so it is written as CALLERR R0 4 0.
        body += "  CALLERR R0 " + std::to_string(args.size() + 1) + " 0\n  RETURN R0 0\n";
        SetStackTop(L, 0);
        ASSERT_TRUE(vmtest::PushProgram(L, ".function main\n" + body + ".end\n"));
        // The protected call itself must succeed, because CALLERR turns the command's failure into
        // a result instead of raising it.
        ASSERT_EQ(ProtectedCall(L, 0, -1, 0), 0) << c.command;
        ASSERT_GE(GetStackTop(L), 1) << c.command;
        EXPECT_EQ(GetNumber(L, 1), ERR_FINDPATH) << c.command;
        // The plain call raises it.
        EXPECT_EQ(Call(c.command, args), ERR_FINDPATH) << c.command;
        EXPECT_EQ(Message(ERR_FINDPATH), "Could not find path 1!") << c.command;
    }
}

TEST_F(PathCommandsTest, CircleIsOneArcItem) {
    Ok("startpath", {1});
    Ok("addcircletopath", {1, 10, 20, 5});
    vctest::Kept it = Items(1);
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "Arc");
    // The single radius 5 fills both ra and rb, and a whole circle is stored as the sweep from 0
    // to 360 with clockwise set.
    struct Field {
        const char* key;
        double value;
    } fields[] = {{"xc", 10}, {"yc", 20}, {"ra", 5}, {"rb", 5}, {"start", 0}, {"end", 360}, {"clockwise", 1}};
    for (const Field& f : fields) EXPECT_EQ(TableNumber(L, f.key), f.value) << f.key;
    EXPECT_FALSE(Next(it));
    // Asking an exhausted iterator once more must give nothing again, not start over or fail.
    EXPECT_FALSE(Next(it));
}

// The items are added in the order in which they are read back, so each Next() below belongs to
// the matching command above. Relative commands share the type name of the absolute ones and
// differ in the rel field.
TEST_F(PathCommandsTest, EveryItemTypeAsATable) {
    Ok("startpath", {1});
    Ok("relmoveto", {1, 1, 2});
    Ok("lineto", {1, 3, 4});
    Ok("relcurveto", {1, 1, 2, 3, 4, 5, 6});
    Ok("startsubpath", {1});
    Ok("closepath", {1});
    // roundlevel sets all four corners, then the single corners override it and are limited to
    // 0..100: 150 becomes 100 and -5 becomes 0, which gives the 20, 100, 20, 0 checked below.
    Ok("addboxtopath", {1, 1, 2, 30, 40, Fields({{"roundlevel", 20}, {"cornerb", 150}, {"cornerd", -5}})});
    Ok("addarctopath", {1, 1, 2, 3, 4, 10, 20, 0});
    vctest::Kept it = Items(1);
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "MoveTo");
    EXPECT_EQ(TableNumber(L, "rel"), 1);
    EXPECT_EQ(TableNumber(L, "y"), 2);
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "LineTo");
    EXPECT_EQ(TableNumber(L, "rel"), 0);
    EXPECT_EQ(TableNumber(L, "x"), 3);
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "CurveTo");
    EXPECT_EQ(TableNumber(L, "rel"), 1);
    EXPECT_EQ(TableNumber(L, "x1"), 1);
    EXPECT_EQ(TableNumber(L, "y3"), 6);
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "NewSubPath");
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "ClosePath");
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "Box");
    EXPECT_EQ(TableNumber(L, "width"), 30);
    EXPECT_EQ(TableNumber(L, "height"), 40);
    PushString(L, "round");
    GetTable(L, -2);
    const double corners[4] = {20, 100, 20, 0};
    for (int i = 0; i < 4; ++i) {
        // The corner table is indexed from 0. Each value is popped after its check, so index -1 is
        // the corner table again in the next round.
        GetTableIndexRaw(L, -1, i);
        EXPECT_EQ(GetNumber(L, -1), corners[i]) << i;
        SetStackTop(L, -2);
    }
    // Drops the corner table.
    SetStackTop(L, -2);
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "Arc");
    EXPECT_EQ(TableNumber(L, "clockwise"), 0);
    EXPECT_FALSE(Next(it));
}

TEST_F(PathCommandsTest, PathItemsSurvivesAGrowingOrFreedPath) {
    Ok("startpath", {1});
    Ok("moveto", {1, 0, 0});
    vctest::Kept it = Items(1);
    // Each step adds items until the buffer has moved several times.
    int seen = 0;
    // One item is read for every 20 added, so the iterator cannot catch up with the end and the
    // limit of 100 stops the loop. An iterator holding an address into the old buffer would break
    // once the items move.
    while (Next(it) && seen < 100) {
        ++seen;
        for (int i = 0; i < 20; ++i) Ok("lineto", {1, i, seen});
    }
    EXPECT_EQ(seen, 100);
    vctest::Kept second = Items(1);
    ASSERT_TRUE(Next(second));
    Ok("freepath", {1});
    // A path that vanished under its iterator ends the iteration quietly; Next() also checks that
    // the call raised no error.
    EXPECT_FALSE(Next(second));
    Ok("startpath", {1});
    EXPECT_FALSE(Next(second));  // the new path 1 is empty
}

TEST_F(PathCommandsTest, CopyAndAppend) {
    // Equal source and target are refused, here even before this test has built path 1.
    EXPECT_EQ(Call("copypath", {1, 1}), ERR_WRONGUSAGE);
    Segment();
    EXPECT_EQ(Call("appendpath", {1, 1}), ERR_WRONGUSAGE);
    Ok("copypath", {1, 2});
    Ok("copypath", {1, Nil{}});
    ASSERT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
    EXPECT_EQ(Path(2)->writeOffset, Path(1)->writeOffset);
    // The argument order is the reverse of copypath: copypath {1, 2} reads path 1 and writes path
    // 2, while appendpath {2, 1} writes path 2 and reads path 1.
    Ok("appendpath", {2, 1});
    EXPECT_EQ(Path(2)->writeOffset, 2 * Path(1)->writeOffset);
    Ok("startpath", {3});
    Ok("appendpath", {2, 3});  // an empty source changes nothing
    EXPECT_EQ(Path(2)->writeOffset, 2 * Path(1)->writeOffset);
    Ok("appendpath", {3, 1});
    EXPECT_EQ(Path(3)->writeOffset, Path(1)->writeOffset);
    // The comparison runs 4 bytes past writeOffset, so what follows the last item must match as
    // well, and the buffer must have room for it.
    EXPECT_EQ(std::memcmp(Path(3)->items, Path(1)->items, Path(1)->writeOffset + 4), 0);
}

TEST_F(PathCommandsTest, FullBufferKeepsItsItemsWhenMemoryRunsOut) {
    Ok("startpath", {1});
    Ok("moveto", {1, 1, 1});
    // Fill the first 1024 bytes so the next item must grow the buffer.
    while (Path(1)->capacity - Path(1)->writeOffset >= 128) Ok("lineto", {1, 2, 2});
    // Less than 128 bytes are free at this point, which leaves the next lineto no choice but to
    // allocate.
    size_t used = Path(1)->writeOffset;
    // 1 makes the next host allocation fail, and 0 below switches the failure off again.
    FailHostAllocationAt(1);
    EXPECT_EQ(Call("lineto", {1, 3, 3}), ERR_MEM);
    FailHostAllocationAt(0);
    // A failed growth must leave the write position alone; the same lineto then works once memory
    // is back.
    EXPECT_EQ(Path(1)->writeOffset, used);
    Ok("lineto", {1, 3, 3});
}

TEST_F(PathCommandsTest, StrokedAndFilledExtents) {
    // The segment runs from (10, 10) to (50, 10). A width of 4 puts 2 on each side, so y spans
    // 8..12; square and round caps also add 2 at each end, so x spans 8..52. Filling ignores the
    // line width and leaves a box without height.
    struct Case {
        const char* name;
        uint32_t fill;
        int32_t lineWidth;
        int cap;
        Box expected;
    } cases[] = {
        {"butt", FILLNONE, 4, 0, {10, 8, 50, 12}},
        {"square", FILLNONE, 4, 2, {8, 8, 52, 12}},
        {"round", FILLNONE, 4, 1, {8, 8, 52, 12}},
        {"unknown cap is butt", FILLNONE, 4, 5, {10, 8, 50, 12}},
        {"filled", FILLCOLOR, 4, 0, {10, 10, 50, 10}},
    };
    Segment();
    for (const Case& c : cases) {
        GetDrawStyle()->fillStyle = static_cast<int32_t>(c.fill);
        GetDrawStyle()->lineWidth = c.lineWidth;
        Ok("setlinecap", {c.cap});
        EXPECT_EQ(Extents(1), c.expected) << c.name;
    }
}

TEST_F(PathCommandsTest, FilledCircleAndEllipseExtentsAreExact) {
    GetDrawStyle()->fillStyle = FILLCOLOR;
    Ok("startpath", {1});
    Ok("addcircletopath", {1, 30, 30, 10});
    EXPECT_EQ(Extents(1), (Box{20, 20, 40, 40}));
    Ok("startpath", {2});
    Ok("addellipsetopath", {2, 100, 100, 50, 25});
    EXPECT_EQ(Extents(2), (Box{50, 75, 150, 125}));
    Ok("startpath", {3});
    // The end angle is far too large to walk turn by turn, so this call also shows that the work
    // is bounded.
    Ok("addarctopath", {3, 0, 0, 10, 10, 0, 1e300});
    Box huge = Extents(3);
    // Whole turns beyond the first two are dropped: a full circle, its
    // quarter points inside the curves.
    const Box circle{-10, -10, 10, 10};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(huge[i], circle[i], 0.05) << i;
}

TEST_F(PathCommandsTest, TranslateAndNormalize) {
    GetDrawStyle()->fillStyle = FILLCOLOR;
    Ok("startpath", {1});
    Ok("moveto", {1, 10, 20});
    Ok("rellineto", {1, 5, 5});
    Ok("addboxtopath", {1, 30, 40, 10, 10});
    // The bytes are copied out because translatepath changes the items in place.
    std::vector<uint8_t> before(Path(1)->items, Path(1)->items + Path(1)->writeOffset);
    Ok("translatepath", {1, 0, 0});
    EXPECT_EQ(std::vector<uint8_t>(Path(1)->items, Path(1)->items + Path(1)->writeOffset), before);
    Ok("translatepath", {1, 100, 200});
    vctest::Kept it = Items(1);
    ASSERT_TRUE(Next(it));
    // Absolute coordinates move with the path: 10 + 100 = 110 here, and the box below goes from 30
    // to 130.
    EXPECT_EQ(TableNumber(L, "x"), 110);
    EXPECT_EQ(TableNumber(L, "y"), 220);
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableNumber(L, "x"), 5);  // relative: stays
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableNumber(L, "x"), 130);
    Ok("normalizepath", {1});
    // Before normalizing, the path spans (110, 220) to (140, 250): the moveto gives the near
    // corner, the box the far one. Moving the near corner to the origin leaves 30 by 30.
    EXPECT_EQ(Extents(1), (Box{0, 0, 30, 30}));
}

TEST_F(PathCommandsTest, EmptyPathMeasuresZero) {
    Ok("startpath", {1});
    EXPECT_EQ(Extents(1), (Box{0, 0, 0, 0}));
    Ok("getcurrentpoint", {1});
    EXPECT_EQ(Num(1), 0);
    EXPECT_EQ(Num(2), 0);
    // Normalizing a path without items must succeed, although there are no bounds to move.
    Ok("normalizepath", {1});
    Ok("moveto", {1, 4, 5});
    Ok("clearpath", {1});
    Ok("ispathempty", {1});
    EXPECT_EQ(Num(1), 1);
}

TEST_F(PathCommandsTest, TextNeedsATrueTypeFontAndValidText) {
    Ok("startpath", {1});
    // No font has been set yet in this test, so the type check fails before any text is stored.
    EXPECT_EQ(Call("addtexttopath", {1, "A"}), ERR_VFONTTYPE);
    Ok("setfont", {":::default_sans", 20});
    EXPECT_EQ(Call("addtexttopath", {1, "A", Options({{"encoding", 2}})}), ERR_WRONGUSAGE);
    // The string holds the first two bytes of a three-byte UTF-8 sequence and then ends.
    EXPECT_EQ(Call("addtexttopath", {1, "\xE4\xB8", Options({{"encoding", 1}})}), ERR_INVALIDUTF8ARG);
    EXPECT_EQ(Call("addtexttopath", {7, "A"}), ERR_FINDPATH);
    // None of the refused calls may have left a partial item behind.
    Ok("ispathempty", {1});
    EXPECT_EQ(Num(1), 1);
}

TEST_F(PathCommandsTest, TextItemsTakeTheirPaddedLength) {
    Ok("setfont", {":::default_sans", 20});
    // In these cases the text takes its UTF-8 length plus 2, rounded up to a multiple of 4: 6
    // bytes give 8, 7 give 12, and 3 give 8.
    struct Case {
        const char* text;
        int encoding;
        size_t bytesAfterHead;
    } cases[] = {
        {"\xE4\xB8\xAD", 1, 8},      // three bytes
        {"\xF0\x9F\x98\x80", 1, 8},  // four bytes
        {"abcdef", 1, 8},
        {"abcdefg", 1, 12},
        {"\xE9", 0, 4},  // Latin-1 e acute becomes two bytes
    };
    for (const Case& c : cases) {
        Ok("startpath", {1});
        Ok("addtexttopath", {1, c.text, Options({{"encoding", c.encoding}})});
        EXPECT_EQ(Path(1)->writeOffset, PATH_TEXT_HEAD_SIZE + c.bytesAfterHead) << c.text;
    }
    vctest::Kept it = Items(1);
    ASSERT_TRUE(Next(it));
    EXPECT_EQ(TableString(L, "type"), "Text");
    // The path left from the last case was given Latin-1 text, and the item table hands it back as
    // UTF-8.
    EXPECT_EQ(TableString(L, "text"), "\xC3\xA9");
    EXPECT_EQ(TableNumber(L, "size"), 20);
}

TEST_F(PathCommandsTest, TextStopsAtACharacterWithoutGlyph) {
    GetDrawStyle()->fillStyle = FILLCOLOR;
    Ok("setfont", {":::default_sans", 40});
    // The literals are split before the B because B is a hex digit: written together, the escape
    // would swallow it and no longer fit a char.
    const char* texts[] = {"A", "A\xE4\xB8\xAD" "B", "A\xF0\x9F\x98\x80" "B"};
    Box first{};
    for (const char* text : texts) {
        Ok("startpath", {1});
        Ok("moveto", {1, 10, 50});
        Ok("addtexttopath", {1, text, Options({{"encoding", 1}})});
        Box box = Extents(1);
        if (text == texts[0]) first = box;
        // The B after the missing character must not widen the box, so both longer texts measure
        // the same as "A" alone.
        EXPECT_EQ(box, first) << text;
    }
    // Guards against three equal but empty boxes.
    EXPECT_GT(first[2], first[0]);
    EXPECT_LT(first[1], 50);  // glyphs stand on the baseline
    EXPECT_LE(first[3], 50);
}

TEST_F(PathCommandsTest, DashesAndSettings) {
    Ok("setdash", {0, -1});
    Ok("getdash");
    // After -1 as the dash argument, getdash returns that single number and no table.
    EXPECT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(Num(1), -1);
    Ok("setdash", {2, 4, 2});
    Ok("getdash");
    ASSERT_EQ(GetStackTop(L), 2);
    EXPECT_EQ(Num(1), 2);
    // Index 2 is absolute, so the values pushed by these reads can stay on the stack.
    GetTableIndexRaw(L, 2, 0);
    EXPECT_EQ(Num(-1), 4);
    GetTableIndexRaw(L, 2, 1);
    EXPECT_EQ(Num(-1), 2);
    // Joins and caps are cut toward zero and not checked against the known kinds: 7.9 is kept as 7
    // and -2.5 as -2. The miter limit keeps its fraction.
    struct Case {
        const char* set;
        const char* get;
        double value, expected;
    } cases[] = {
        {"setlinejoin", "getlinejoin", 7.9, 7},
        {"setlinecap", "getlinecap", -2.5, -2},
        {"setfillrule", "getfillrule", 1, 1},
        {"setmiterlimit", "getmiterlimit", 2.5, 2.5},
    };
    for (const Case& c : cases) {
        Ok(c.set, {c.value});
        Ok(c.get);
        EXPECT_EQ(Num(1), c.expected) << c.get;
    }
    Ok("forcepathuse", {1});
    EXPECT_EQ(GetVectorState()->forcePathUse, 1);
}

TEST_F(PathCommandsTest, UnknownEngineKeepsTheCurrentOne) {
    Ok("setvectorengine", {"Default"});
    EXPECT_EQ(Call("setvectorengine", {"nosuchengine"}), ERR_FINDPLUGIN);
    // The error message buffer holds the bare name that was not found.
    EXPECT_STREQ(GetErrorState()->messageBuffer, "nosuchengine");
    Segment();
    GetDrawStyle()->lineWidth = 4;
    // The extents still come out right, so an engine is still in place after the failed switch.
    EXPECT_EQ(Extents(1), (Box{10, 8, 50, 12}));
}

}  // namespace
}  // namespace vectortest
