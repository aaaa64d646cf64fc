// Table and value commands over 0-based lists, and Sort.
#include <algorithm>
#include <random>

#include "libs/system/list_sort.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_fixture.h"

namespace systest {
namespace {

// Runs the table, sort and value commands through Call and Ok on the state L, then checks error
// codes, stack results, or lists held in Kept handles. Kept lets a list outlive the command that
// changed it, so in-place work can be read back by ListText. The native callbacks below act as
// compare functions and visitors. They report through the globals gNilArguments and gVisited, so a
// test that checks one of these sets it to zero before the measured call.
class Tables : public SystemTest {};

// Asks whether the second value is less than the first: 3 against 1 answers 1, and equal values
// answer 0 both ways, which keeps the order strict.
int Descending(vcState* L) {
    PushNumber(L, IsLessThan(L, 2, 1, 1) ? 1 : 0);
    return 1;
}

// Passing even this plain ascending order changes the result for {"b", "", "a"}, because with a
// function the empty string is sorted like any other entry.
int StringsAscending(vcState* L) {
    PushNumber(L, IsLessThan(L, 1, 2, 1));
    return 1;
}

// Always "before"; counts calls that were handed anything but two values.
int gNilArguments = 0;
// Says yes for (a, b) and for (b, a) alike, so no order can satisfy it. A nil argument would mean
// that the sort had read an index outside the list.
int AlwaysBefore(vcState* L) {
    if (GetValueType(L, 1) == VMT_NIL || GetValueType(L, 2) == VMT_NIL) ++gNilArguments;
    PushNumber(L, 1);
    return 1;
}

int Raises(vcState* L) { return RaiseError(L, ERR_ASSERTFAILED); }

TEST_F(Tables, SortOrdersListsInPlace) {
    struct Case {
        std::vector<Arg> list;
        vcCommandFn compare;
        std::string sorted;
    };
    const Case cases[] = {
        {{3, 1, 2}, nullptr, "1,2,3"},
        {{3, 1, 2}, Descending, "3,2,1"},
        {{5}, nullptr, "5"},
        {{2, 1}, nullptr, "1,2"},
        {{"pear", "apple", "fig"}, nullptr, "apple,fig,pear"},
        // Without a function the list ends at the empty string.
        {{"b", "", "a"}, nullptr, "b,,a"},
        {{"b", "", "a"}, StringsAscending, ",a,b"},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1}, nullptr, "-1,0,1,2,3,4,5,6,7,8,9"},
        // Three entries are done by the median step alone.
        {{3, 1, 2}, AlwaysBefore, "1,2,3"},
    };
    for (const Case& c : cases) {
        // The same handle goes to the command and to ListText, so the check sees the sorted list
        // itself and not a returned copy.
        Kept list = List(c.list);
        std::vector<Arg> args = {list};
        // A null compare is left out altogether, so the command gets one argument and uses its own
        // order.
        if (c.compare) args.push_back(Native(c.compare));
        Ok("sort", args);
        EXPECT_EQ(ListText(list), c.sorted);
    }
}

TEST_F(Tables, SortRefusesAnOrderThatContradictsItself) {
    // Each length is above three, since a list of three is finished by the median step before the
    // contradiction can show.
    for (int n : {4, 5, 40}) {
        std::vector<Arg> values;
        for (int i = 0; i < n; ++i) values.push_back(i);
        gNilArguments = 0;
        EXPECT_EQ(Call("sort", {List(values), Native(AlwaysBefore)}), ERR_SORTFUNC) << n;
        EXPECT_EQ(gNilArguments, 0) << "read past the list of " << n;
    }
}

TEST_F(Tables, SortPassesErrorsOn) {
    EXPECT_EQ(Call("sort", {List({3, 1, 2}), Native(Raises)}), ERR_ASSERTFAILED);
    // A number and a string have no common order; the test asks only for some error, not for a
    // particular code.
    EXPECT_NE(Call("sort", {List({3, "a", 2})}), 0);
    EXPECT_EQ(Call("sort", {List({3, 1}), 5}), ERR_FUNCEXPECTED);
    EXPECT_EQ(Call("sort", {5}), ERR_TABEXPECTED);
}

TEST_F(Tables, SortAgreesWithStdSortOnRandomLists) {
    // The fixed seed gives the same lists on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n : {2, 3, 17, 1000}) {
        std::vector<double> numbers;
        std::vector<std::string> words;
        std::vector<Arg> numberArgs, wordArgs;
        for (int i = 0; i < n; ++i) {
            // Values run from -50.5 to 48.5. With 100 possible values, the list of 1000 must hold
            // duplicates.
            numbers.push_back(static_cast<double>(random() % 100) - 50.5);
            // Two letters give 676 possible words, so 1000 of them must repeat too. No word is
            // empty, which would end the list early when sorting without a function.
            words.push_back(std::string(1, char('a' + random() % 26)) + char('a' + random() % 26));
            numberArgs.push_back(numbers.back());
            wordArgs.push_back(words.back());
        }
        std::sort(numbers.begin(), numbers.end());
        std::sort(words.begin(), words.end());
        // The Arg vectors still hold the unsorted order; std::sort above touched only the plain
        // vectors.
        Kept numberList = List(numberArgs), wordList = List(wordArgs), viaFunction = List(numberArgs);
        Ok("sort", {numberList});
        Ok("sort", {wordList});
        Ok("sort", {viaFunction, Native(Descending)});
        std::string expectNumbers, expectWords, expectDescending;
        for (int i = 0; i < n; ++i) {
            auto text = [](double v) {
                char b[32];
                snprintf(b, sizeof b, "%g", v);
                return std::string(b);
            };
            expectNumbers += (i ? "," : "") + text(numbers[i]);
            expectWords += (i ? "," : "") + words[i];
            // Reads the ascending numbers backwards. Equal numbers print the same text, so their
            // order among themselves cannot matter.
            expectDescending += (i ? "," : "") + text(numbers[n - 1 - i]);
        }
        EXPECT_EQ(ListText(numberList), expectNumbers) << n;
        EXPECT_EQ(ListText(wordList), expectWords) << n;
        EXPECT_EQ(ListText(viaFunction), expectDescending) << n;
    }
}

// Lines a file reader makes are not interned; they sort by their bytes
// among interned strings, equal ones side by side.
TEST_F(Tables, SortOrdersLooseStringsByTheirBytes) {
    // Includes pairs where one string is the start of the other, such as "fig" and "fig2", so the
    // shorter must come first.
    const std::vector<std::string> words = {"pear", "apple", "pear", std::string(90, 'z'), "fig", "apple",
                                            std::string(90, 'z') + "a", "fig2", std::string(200, 'b')};
    std::vector<std::string> sorted = words;
    std::sort(sorted.begin(), sorted.end());
    for (vcCommandFn compare : {static_cast<vcCommandFn>(nullptr), StringsAscending}) {
        for (int looseFirst = 0; looseFirst < 2; ++looseFirst) {
            SetStackTop(L, 0);
            NewTable(L);
            for (size_t i = 0; i < words.size(); ++i) {
                // With looseFirst 1 the even places are loose, both "pear" entries among them,
                // while both "apple" entries (1 and 5) are interned. With 0 it is the other way
                // round, so each pass has one pair of equal loose strings.
                if ((i % 2 == 0) == (looseFirst == 1)) PushLooseString(L, words[i].data(), words[i].size());
                else PushLString(L, words[i].data(), words[i].size());
                SetTableIndexRaw(L, -2, int(i));
            }
            Kept list = Keep();
            std::vector<Arg> args = {list};
            if (compare) args.push_back(Native(compare));
            Ok("sort", args);
            SetStackTop(L, 0);
            // Puts the list at stack index 1, where the loop below expects it.
            GetTableIndexRaw(L, VM_REGISTRYINDEX, list.ref);
            for (size_t i = 0; i < sorted.size(); ++i) {
                GetTableIndexRaw(L, 1, int(i));
                EXPECT_EQ(std::string(GetString(L, -1), GetStringLength(L, -1)), sorted[i])
                    << i << (compare ? " by function" : "");
                if (i > 0 && sorted[i] == sorted[i - 1]) {
                    // The previous entry lands on top of the current one, so -1 and -2 are the two
                    // equal neighbours.
                    GetTableIndexRaw(L, 1, int(i) - 1);
                    EXPECT_TRUE(IsRawEqual(L, -1, -2)) << i;
                    SetStackTop(L, -2);
                }
                // Drops the entry but keeps the list, so the stack does not grow with each pass.
                SetStackTop(L, 1);
            }
        }
    }
}

TEST_F(Tables, PlainQuickSortStopsAtAContradictingOrder) {
    // Supplies the operations QuickSortList works through, without any real data: Swap does
    // nothing, and each entry claims to come before the pivot.
    struct Liar {
        bool Before(int, int) { return true; }
        void SetPivot(int) {}
        bool BeforePivot(int i) {
            maxIndex = std::max(maxIndex, i);
            return true;
        }
        bool PivotBefore(int j) {
            minIndex = std::min(minIndex, j);
            return false;
        }
        void Swap(int, int) {}
        int maxIndex = 0, minIndex = 99;
    } liar;
    EXPECT_EQ(QuickSortList(liar, 0, 9), ERR_SORTFUNC);
    // Index 9 is the last of the range, so the scan got to the end and did not ask about index 10.
    EXPECT_EQ(liar.maxIndex, 9);
}

TEST_F(Tables, InsertRemoveAndJoin) {
    Kept a = List({10, 20});
    Ok("insertitem", {a, "x", 1});
    EXPECT_EQ(ListText(a), "10,x,20");
    Ok("insertitem", {a, 30});
    // Position 7 is beyond the four entries present; the text below shows 40 directly after 30,
    // with no gap.
    Ok("insertitem", {a, 40, 7});
    Ok("insertitem", {a, 5, 0});
    EXPECT_EQ(ListText(a), "5,10,x,20,30,40");

    Kept b = List({10, 20, 30});
    ExpectResults(Call("removeitem", {b, 1}), {20}, "removeitem at 1");
    EXPECT_EQ(ListText(b), "10,30");
    ExpectResults(Call("removeitem", {b}), {30}, "removeitem last");
    EXPECT_EQ(ListText(b), "10");
    Ok("removeitem", {b});
    // Removing from an empty list is no error; it just gives no results.
    ExpectResults(Call("removeitem", {b}), {}, "removeitem of an empty list");

    // Note that listitems counts 4 for {1, 2, "", 4}: the empty string does not end the list here,
    // as it does for sort without a function.
    RunCases({
        {"concat", {List({"a", 2, "c"}), "-"}, {"a-2-c"}},
        {"concat", {List({"a", 2, "c"}), "-", 1, 1}, {"2"}},
        {"concat", {List({"a", "b"})}, {"ab"}},
        {"concat", {List({})}, {""}},
        {"concat", {List({"a", List({}), "c"}), "-"}, {Err{ERR_STRINGEXPECTED}}},
        {"listitems", {List({1, 2, "", 4})}, {4}},
        {"tableitems", {List({1, 2, 3})}, {3}},
        {"istableempty", {List({})}, {1}},
        {"istableempty", {List({0})}, {0}},
    });
}

TEST_F(Tables, PackUnpackAndIteration) {
    Ok("pack");
    Kept empty = Keep();
    EXPECT_EQ(ListText(empty), "");
    Ok("pack", {7, "b"});
    Kept packed = Keep();
    EXPECT_EQ(ListText(packed), "7,b");
    ExpectResults(Call("unpack", {List({1, "x", 3})}), {1, "x", 3}, "unpack");

    // Given an index, ipairs acts as its own iterator: it moves one on and returns that index with
    // its value, so -1 leads to entry 0.
    ExpectResults(Call("ipairs", {List({5, 6}), -1}), {0, 5}, "ipairs first");
    ExpectResults(Call("ipairs", {List({5, 6}), 0}), {1, 6}, "ipairs second");
    ExpectResults(Call("ipairs", {List({5, 6}), 1}), {}, "ipairs end");
    // Without an index it returns what a loop needs: the function, the list and the start value
    // -1.
    Ok("ipairs", {List({5})});
    EXPECT_EQ(GetStackTop(L), 3);
    EXPECT_EQ(GetNativeFunction(L, 1), CmdIPairs);
    EXPECT_EQ(Num(3), -1);
    Ok("pairs", {List({5})});
    EXPECT_EQ(GetNativeFunction(L, 1), CmdNextItem);
    ExpectResults(Call("nextitem", {List({5})}), {0, 5}, "nextitem");
    // After the last key nextitem returns a single nil, whereas ipairs at its end returns nothing.
    Ok("nextitem", {List({5}), 0});
    EXPECT_EQ(GetStackTop(L), 1);
    EXPECT_EQ(GetValueType(L, 1), VMT_NIL);
}

// Counts calls in StopAtThree but adds up the passed values in AddUserData.
int gVisited = 0;
// Visits list entries; answers "stop" at the value 3.
int StopAtThree(vcState* L) {
    ++gVisited;
    if (GetNumber(L, 2) == 3) {
        PushString(L, "stop");
        return 1;
    }
    // No result lets the walk go on; a returned value ends it and becomes the result of the
    // command.
    return 0;
}
int AddUserData(vcState* L) {
    gVisited += static_cast<int>(GetNumber(L, 3));
    return 0;
}

TEST_F(Tables, ForEachWalksAndStops) {
    gVisited = 0;
    ExpectResults(Call("foreachi", {List({1, 2, 3, 4}), Native(StopAtThree)}), {"stop"}, "foreachi");
    EXPECT_EQ(gVisited, 3);
    gVisited = 0;
    Kept gap = List({1, 2});
    ExpectResults(Call("foreachi", {gap, Native(StopAtThree)}), {}, "foreachi without a stop");
    EXPECT_EQ(gVisited, 2);
    gVisited = 0;
    ExpectResults(Call("foreach", {List({3, 3}), Native(StopAtThree)}), {"stop"}, "foreach");
    EXPECT_EQ(gVisited, 1);
    gVisited = 0;
    Ok("foreach", {List({1, 2, 3}), Native(AddUserData), 10});
    // Three entries, each handing the extra argument 10 to the visitor, add up to 30.
    EXPECT_EQ(gVisited, 30);
    EXPECT_EQ(Call("foreach", {List({1}), Native(Raises)}), ERR_ASSERTFAILED);
}

TEST_F(Tables, CopyTableDeepAndShallow) {
    NewTable(L);
    PushNumber(L, 0);
    NewTable(L);
    PushNumber(L, 0);
    PushString(L, "inner");
    SetTableRaw(L, -3);
    // Stores the inner table as entry 0 of the outer one, giving {0: {0: "inner"}}.
    SetTableRaw(L, -3);
    Kept nested = Keep();
    Ok("copytable", {nested});
    Kept deep = Keep();
    Ok("copytable", {nested, 1});
    Kept shallow = Keep();
    // Gives the identity of the table at entry 0, then pops both pushed values so the stack is as
    // high as before.
    auto inner = [&](Kept t) {
        GetTableIndexRaw(L, VM_REGISTRYINDEX, t.ref);
        GetTableIndexRaw(L, -1, 0);
        const void* p = GetPointer(L, -1);
        SetStackTop(L, -3);
        return p;
    };
    EXPECT_NE(inner(deep), inner(nested));
    EXPECT_EQ(inner(shallow), inner(nested));

    // A table that holds itself never ends deep; one level is fine.
    NewTable(L);
    PushString(L, "self");
    // The table lies just below the key, so -2 copies the table and makes it its own "self" entry.
    PushValue(L, -2);
    SetTableRaw(L, -3);
    Kept loop = Keep();
    EXPECT_EQ(Call("copytable", {loop}), ERR_STACK);
    Ok("copytable", {loop, 1});
}

int IsTwelve(vcState* L) {
    PushNumber(L, 12);
    return 1;
}

TEST_F(Tables, ValuesTypesAndMetatables) {
    RunCases({
        {"iif", {1, "a", "b"}, {"a"}},
        {"iif", {0, "a", "b"}, {"b"}},
        {"iif", {"", "a", "b"}, {"b"}},
        {"iif", {"x", "a", "b"}, {"a"}},
        {"iif", {Nil{}, "a", "b"}, {"b"}},
        {"iif", {List({}), 1, 2}, {Err{ERR_WRONGDTYPE}}},
        {"gettype", {Nil{}}, {0}},
        {"gettype", {1}, {2}},
        {"gettype", {"s"}, {3}},
        {"gettype", {List({})}, {4}},
        {"gettype", {Native(IsTwelve)}, {5}},
        {"gettype", {Pointer{this}}, {9}},
        {"isnil", {Nil{}}, {1}},
        {"isnil", {0}, {0}},
        {"haveitem", {List({}), "x"}, {0}},
        {"rawequal", {1, 1}, {1}},
        {"rawequal", {List({}), List({})}, {0}},
    });
    PushBoolean(L, 1);
    Kept yes = Keep();
    ExpectResults(Call("gettype", {yes}), {-1}, "gettype of a boolean");

    NewTable(L);
    PushString(L, "name");
    PushNumber(L, 1);
    SetTableRaw(L, -3);
    Kept named = Keep();
    ExpectResults(Call("haveitem", {named, "Name"}), {1}, "haveitem lowers the key");

    Kept t = List({});
    Kept meta = List({});
    Ok("setmetatable", {t, meta});
    Ok("getmetatable", {t});
    // The lambda pops what it pushes and index 1 counts from the bottom, so the check holds
    // whichever argument is evaluated first.
    EXPECT_EQ(GetPointer(L, 1), [&] {
        GetTableIndexRaw(L, VM_REGISTRYINDEX, meta.ref);
        const void* p = GetPointer(L, -1);
        SetStackTop(L, -2);
        return p;
    }());
    EXPECT_EQ(Call("setmetatable", {t, 5}), ERR_TABLEORNIL);
    // Once this field is set, getmetatable returns its value instead of the table, and
    // setmetatable refuses even nil.
    Ok("rawset", {meta, "__metatable", "locked"});
    ExpectResults(Call("getmetatable", {t}), {"locked"}, "protected metatable");
    EXPECT_EQ(Call("setmetatable", {t, Nil{}}), ERR_PROTMETATABLE);
    ExpectResults(Call("rawget", {meta, "__metatable"}), {"locked"}, "rawget");

    char block[16];
    Ok("increasepointer", {Pointer{block}, 4});
    EXPECT_EQ(GetPointer(L, 1), block + 4);
    Ok("decreasepointer", {Pointer{block + 4}, 3});
    EXPECT_EQ(GetPointer(L, 1), block + 1);
}

}  // namespace
}  // namespace systest
