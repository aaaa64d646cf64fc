// The "filters" option table and the order in which a layer's filters run,
// seen through a recording driver table.
#include "scene/layer_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "brush/brush_fixture.h"
#include "core/errors/error_messages.h"

namespace brushtest {
namespace {

// A script value to build on the stack: a number, a string or a table whose
// keys are names or list indices.
struct Value;
using Key = std::variant<const char*, int>;
// The vector inside the variant names Value before the type is complete, which std::vector allows.
// The constructors are left implicit so that nested braces in the tests turn into scripts' tables
// without naming a type at each level.
struct Value {
    std::variant<double, std::string, std::vector<std::pair<Key, Value>>> v;
    Value(double n) : v(n) {}
    // Without an int overload a literal 0 would fit both the double and the pointer constructor
    // and be ambiguous.
    Value(int n) : v(double(n)) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::vector<std::pair<Key, Value>> t) : v(std::move(t)) {}
};
using Tbl = std::vector<std::pair<Key, Value>>;

// Leaves exactly one new value on the stack, whatever the depth of nesting. The recursion relies
// on this: after an item is pushed, its table is always directly below it.
void Push(vcState* L, const Value& value) {
    if (const double* n = std::get_if<double>(&value.v)) return PushNumber(L, *n);
    if (const std::string* s = std::get_if<std::string>(&value.v)) return PushString(L, s->c_str());
    NewTable(L);
    for (const auto& [key, item] : std::get<Tbl>(value.v)) {
        Push(L, item);
        if (const int* index = std::get_if<int>(&key)) {
            // The item is on top, so its table is at -2.
            SetTableIndexRaw(L, -2, *index);
        } else {
            // A raw set wants the key below the value, but the value was pushed first. The key is
            // therefore pushed on top and moved under it, which leaves the table at -3.
            PushString(L, std::get<const char*>(key));
            InsertValue(L, -2);
            SetTableRaw(L, -3);
        }
    }
}

// Filter entries as a list from index 0.
Value List(std::vector<Value> items) {
    // Indices start at 0, so error messages that count entries do too: the second entry is field
    // 1.
    Tbl t;
    for (size_t i = 0; i < items.size(); ++i) t.push_back({int(i), items[i]});
    return Value(t);
}

// Drivers are plain functions and cannot carry a reference to a test's own list, so the record is
// a global and has to be cleared before each run.
std::vector<int> ran;
// The slot is a template argument, giving each slot a function of its own. It notes its number in
// ran and returns it too, so a caller's result tells which driver ran last.
template <int Slot>
int32_t Record(const vcLayerFilter&, vcBitMap*, vcBitMap*, vcBitMap*, int32_t, int32_t) {
    ran.push_back(Slot);
    return Slot;
}
// Expands 0, 1, 2 and so on in order, so that the recorder at index n of the driver table is the
// one that reports n.
template <int... Slots>
vcLayerFilterDrivers Recorders(std::integer_sequence<int, Slots...>) {
    return {{Record<Slots>...}};
}

class LayerFilters : public BrushTest {
protected:
    // The driver table is shared by the whole process. Recorders left in it would stand in for the
    // real filters in every later test.
    void TearDown() override {
        *GetLayerFilterDrivers() = DefaultLayerFilterDrivers();
        BrushTest::TearDown();
    }
    // ParseFilterTable on {filters = value}.
    vcErrorCode Parse(const Value& filters, vcLayerFilter slots[LAYERFILTER_COUNT]) {
        // Slots go back to their defaults first, so nothing from an earlier Parse into the same
        // array can satisfy an expectation.
        InitLayerFilters(slots);
        // With the stack emptied, the options table lands at index 1, the index handed to the
        // parser below.
        SetStackTop(L, 0);
        Push(L, Tbl{{"filters", filters}});
        vcErrorCode err = 0;
        int changed = 0;
        ParseFilterTable(L, 1, slots, &changed, &err);
        // The parser must leave only the table on the stack, after an error as well as after
        // success.
        EXPECT_EQ(GetStackTop(L), 1);
        // The changed flag is checked only on success; nothing is expected of it after an error.
        if (!err) {
            EXPECT_EQ(changed, 1);
        }
        return err;
    }
};

TEST_F(LayerFilters, EntriesFillTheirSlotsWithDefaultsForWhatIsNotGiven) {
    vcLayerFilter s[LAYERFILTER_COUNT];
    ASSERT_EQ(Parse(List({Tbl{{"name", "BLUR"}},
                          Tbl{{"name", "Tint"}, {"priority", 300}, {"args", List({0x00FF00})}},
                          Tbl{{"name", "sepiatone"}, {"args", List({"50%"})}},
                          Tbl{{"name", "waterripple"}, {"args", List({8, 2, 1, 0.25})}},
                          Tbl{{"name", "swirl"}, {"disable", 1}}}),
                    s),
              0);
    // Names match in any letter case: "BLUR" and "Tint" find their slots as "swirl" does.
    EXPECT_TRUE(s[LAYERFILTER_BLUR].enabled);
    EXPECT_EQ(s[LAYERFILTER_BLUR].floatArgs[0], 5.0f);
    EXPECT_TRUE(s[LAYERFILTER_TINT].enabled);
    // 300 - 256 = 44 is what is stored.
    EXPECT_EQ(s[LAYERFILTER_TINT].priority, 300 & 0xFF);  // the low byte
    EXPECT_EQ(s[LAYERFILTER_TINT].intArgs[0], 0x00FF00);
    EXPECT_EQ(s[LAYERFILTER_TINT].intArgs[1], 128);  // default level
    EXPECT_EQ(s[LAYERFILTER_SEPIATONE].intArgs[0], 127);  // 50 % of 255
    const vcLayerFilter& ripple = s[LAYERFILTER_WATERRIPPLE];
    // Arguments are taken by position but stored by type: the first three fill intArgs, and the
    // fourth, 0.25, becomes floatArgs[0]. The missing fifth keeps its default in floatArgs[1].
    EXPECT_EQ(std::vector<int32_t>(ripple.intArgs, ripple.intArgs + 3), (std::vector<int32_t>{8, 2, 1}));
    EXPECT_EQ(ripple.floatArgs[0], 0.25f);
    EXPECT_EQ(ripple.floatArgs[1], 0.5f);  // default centre y
    // A disabled entry is still a valid one: its name is looked up, but the slot stays off.
    EXPECT_FALSE(s[LAYERFILTER_SWIRL].enabled);
    EXPECT_FALSE(HasRealtimeFilters(s) && !s[LAYERFILTER_WATERRIPPLE].enabled);
    EXPECT_TRUE(HasRealtimeFilters(s));  // the water ripple

    // A disabled swirl alone leaves the layer without real-time filters.
    ASSERT_EQ(Parse(List({Tbl{{"name", "swirl"}, {"disable", 1}}}), s), 0);
    EXPECT_FALSE(HasLayerFilters(s));
    EXPECT_FALSE(HasRealtimeFilters(s));
    // A later entry for the same filter wins.
    ASSERT_EQ(Parse(List({Tbl{{"name", "blur"}, {"args", List({2})}}, Tbl{{"name", "blur"}, {"args", List({7})}}}),
                    s),
              0);
    EXPECT_EQ(s[LAYERFILTER_BLUR].floatArgs[0], 7.0f);
}

// Each slot alone, and none: any slot makes filters, only the pixel
// movers make real-time ones.
TEST_F(LayerFilters, EachSlotAloneCountsAsItsKind) {
    // The slots expected to count as real-time. A new filter of that kind has to be added here, or
    // its pass of the loop below fails.
    const int realtime[] = {LAYERFILTER_PIXELATE, LAYERFILTER_SWIRL, LAYERFILTER_WATERRIPPLE, LAYERFILTER_XFLIP,
                            LAYERFILTER_YFLIP};
    vcLayerFilter s[LAYERFILTER_COUNT];
    InitLayerFilters(s);
    EXPECT_FALSE(HasLayerFilters(s));
    EXPECT_FALSE(HasRealtimeFilters(s));
    for (int slot = 0; slot < LAYERFILTER_COUNT; ++slot) {
        // Reset on each pass, so that exactly one slot is on.
        InitLayerFilters(s);
        s[slot].enabled = 1;
        EXPECT_TRUE(HasLayerFilters(s)) << "slot " << slot;
        const bool moves = std::find(std::begin(realtime), std::end(realtime), slot) != std::end(realtime);
        // Compared with 1 and 0, so the function has to return exactly 1 for yes, not just
        // something nonzero.
        EXPECT_EQ(HasRealtimeFilters(s), moves ? 1 : 0) << "slot " << slot;
    }
}

TEST_F(LayerFilters, BadTablesGiveTheirErrorsNamingWhatIsWrong) {
    struct Case {
        const char* what;
        Value filters;
        vcErrorCode code;
        const char* named;
    };
    // Where named is set, the message must contain that text as well. In the nameless entry's row
    // a good entry comes first, so "field 1!" shows both that the right entry is blamed and that
    // counting starts at 0.
    const Case cases[] = {
        {"a string", Value("blur"), ERR_TABEXPECTED2, "\"filters\""},
        {"an entry that is no table", List({Value(3)}), ERR_TABEXPECTED2, "\"filters\""},
        {"an entry without a name", List({Tbl{{"name", "blur"}}, Tbl{{"priority", 3}}}), ERR_NOFILTERNAME,
         "field 1!"},
        {"a name that is no string", List({Tbl{{"name", 5}}}), ERR_STRTABLEARG, nullptr},
        {"an unknown filter", List({Tbl{{"name", "fuzz"}}}), ERR_UNKNOWNFILTER, "\"fuzz\""},
        {"a priority that is no number", List({Tbl{{"name", "blur"}, {"priority", "high"}}}), ERR_NUMTABLEARG,
         nullptr},
        {"an argument that is no number", List({Tbl{{"name", "blur"}, {"args", List({"wide"})}}}), ERR_NUMTABLEARG,
         nullptr},
    };
    for (const Case& c : cases) {
        vcLayerFilter s[LAYERFILTER_COUNT];
        EXPECT_EQ(Parse(c.filters, s), c.code) << c.what;
        if (c.named) {
            EXPECT_NE(Message(c.code).find(c.named), std::string::npos) << c.what << ": " << Message(c.code);
        }
    }
    // Through a command's options the error ends the command.
    Ok("createbrush", {1, 4, 4, 0xFF0000});
    // The options table is built on an empty stack and then kept as a value that Call can pass
    // along as an ordinary argument.
    SetStackTop(L, 0);
    Push(L, Tbl{{"filters", "blur"}});
    const Kept options = Keep();
    EXPECT_EQ(Call("displaybrush", {1, 0, 0, options}), ERR_TABEXPECTED2);
    // The message is compared whole here, while the loop above looks only for the quoted part.
    EXPECT_EQ(Message(ERR_TABEXPECTED2), "Subtable expected in table \"filters\"!");
}

TEST_F(LayerFilters, HigherPrioritiesRunFirstAndEqualOnesInSlotOrder) {
    *GetLayerFilterDrivers() = Recorders(std::make_integer_sequence<int, LAYERFILTER_COUNT>());
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint8_t>> enabled;  // slot, priority
        int realtimeOnly;
        std::vector<int> order;
    };
    // The equal pair lists tint first but expects sepiatone first, so slot order decides, not the
    // order of enabling. Priority 0 still runs. In the real-time row blur has the highest
    // priority, 9, and is left out all the same.
    const Case cases[] = {
        {"10 and 200", {{LAYERFILTER_BLUR, 10}, {LAYERFILTER_INVERT, 200}}, 0, {LAYERFILTER_INVERT, LAYERFILTER_BLUR}},
        {"equal priorities", {{LAYERFILTER_TINT, 0}, {LAYERFILTER_SEPIATONE, 0}}, 0,
         {LAYERFILTER_SEPIATONE, LAYERFILTER_TINT}},
        {"255 and 0", {{LAYERFILTER_QUANTIZE, 0}, {LAYERFILTER_GAMMA, 255}}, 0,
         {LAYERFILTER_GAMMA, LAYERFILTER_QUANTIZE}},
        {"real-time only", {{LAYERFILTER_BLUR, 9}, {LAYERFILTER_YFLIP, 1}, {LAYERFILTER_PIXELATE, 1}}, 1,
         {LAYERFILTER_PIXELATE, LAYERFILTER_YFLIP}},
        {"none", {}, 0, {}},
    };
    for (const Case& c : cases) {
        vcLayerFilter s[LAYERFILTER_COUNT];
        InitLayerFilters(s);
        for (auto [slot, priority] : c.enabled) s[slot].enabled = 1, s[slot].priority = priority;
        // Drops the slots recorded by the previous row.
        ran.clear();
        const int32_t result = ApplyLayerFilters(s, nullptr, nullptr, nullptr, 1, 1, c.realtimeOnly);
        EXPECT_EQ(ran, c.order) << c.what;
        // The recorders return their slot, so the last slot in the expected order is also the
        // expected result; with nothing enabled it is 0.
        EXPECT_EQ(result, c.order.empty() ? 0 : c.order.back()) << c.what;  // the last one's result
    }
}

}  // namespace
}  // namespace brushtest
