// Gradient settings from option tables: fractions, stop lists and codes.
#include "brush/gradient_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/applet/gradient.h"
#include "core/errors/error_state.h"
#include "core/vm/api.h"
#include "core/vm/errors.h"

namespace {

// Option tables are built on a real VM stack and read into a gradient, whose fields and error
// codes are then checked. A test passes Read a callback that adds entries through Field and Stops;
// Read makes the table, sets its style, runs the callback and calls the reader inside a protected
// call. The resulting gradient stays in the fixture for the test to inspect.
class GradientOptions : public ::testing::Test {
protected:
    void SetUp() override {
        // Error state outlives a single test, so it is reset here; otherwise a message left by an
        // earlier test could satisfy the check on the message buffer.
        ResetVMErrorState();
        ResetErrorState();
        L = OpenVM();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override { CloseVM(L); }

    // Needs the table on top of the stack: with key and value pushed above it, the table is at -3.
    // The set pops both, leaving the table on top for the next call.
    void Field(const char* key, double value) {
        PushString(L, key);
        PushNumber(L, value);
        SetTableRaw(L, -3);
    }
    // "gradientcolors" = {c0, p0, c1, p1, ...}; fill may add more entries.
    void Stops(int pairs, const std::function<void()>& more = [] {}) {
        // The key stays below the new list until the last set, which stores the list in the table
        // beneath. Colours take the even indices from 0, positions the odd ones.
        PushString(L, "gradientcolors");
        NewTable(L);
        for (int i = 0; i < pairs; ++i) {
            PushNumber(L, 0x010101 * i);
            SetTableIndexRaw(L, -2, 2 * i);
            // Steps of 1/64 keep even the 65th pair in range, at exactly 1.0, so that case can
            // fail only by its count.
            PushNumber(L, i / 64.0);
            SetTableIndexRaw(L, -2, 2 * i + 1);
        }
        // Runs with the list on top, so it can overwrite an entry or append one at index 2 *
        // pairs.
        more();
        SetTableRaw(L, -3);
    }

    // Reads a table that fill builds into a default gradient of the style.
    vcErrorCode Read(uint32_t style, const std::function<void()>& fill) {
        // Starts from defaults on each call, so nothing carries over from an earlier Read in the
        // same test.
        gradient = {};
        InitGradientOptions(&gradient, 0);
        struct Job {
            GradientOptions* self;
            uint32_t style;
            const std::function<void()>* fill;
            vcErrorCode result;
        } job{this, style, &fill, 0};
        // A reader may raise a VM error instead of returning a code; the protected call turns that
        // into a code, which takes precedence over job.result.
        const vcErrorCode raised = ProtectedNativeCall(
            L,
            [](vcState* L1) -> int {
                auto* j = static_cast<Job*>(GetUserData(L1, 1));
                NewTable(L1);
                PushString(L1, "gradientstyle");
                PushNumber(L1, j->style);
                SetTableRaw(L1, -3);
                (*j->fill)();
                const int top = GetStackTop(L1);
                j->result = ReadGradientOptions(L1, -1, &j->self->gradient, 0, 0);
                EXPECT_EQ(GetStackTop(L1), top);  // the readers leave the stack as it was
                return 0;
            },
            &job);
        return raised ? raised : job.result;
    }

    vcState* L = nullptr;
    vcGradient gradient{};
};

TEST_F(GradientOptions, FractionsAreReadOnlyForRoundStyles) {
    // The same out-of-range centre is an error for style 3 but is ignored for style 2, which keeps
    // the default 0.5.
    EXPECT_EQ(Read(3, [&] { Field("gradientcenterx", 1.5); }), ERR_WRONGUSAGE);
    ASSERT_EQ(Read(2, [&] { Field("gradientcenterx", 1.5); }), 0);
    EXPECT_EQ(gradient.centerX, 0.5);
    ASSERT_EQ(Read(4, [&] {
                  Field("gradientcenterx", 0.25);
                  Field("gradientbalance", 1.0);
                  Field("gradientangle", 30);
                  Field("gradientstartcolor", 0xFF0000);
              }),
              0);
    EXPECT_EQ(gradient.style, 4u);
    EXPECT_EQ(gradient.centerX, 0.25);
    // Not in the table, so the default stays.
    EXPECT_EQ(gradient.centerY, 0.5);
    EXPECT_EQ(gradient.balance, 1.0);
    EXPECT_EQ(gradient.angle, 30);
    EXPECT_EQ(gradient.startColor, 0xFF0000u);
}

TEST_F(GradientOptions, StopListsAreCheckedPairByPair) {
    struct Case {
        const char* name;
        int pairs;
        std::function<void(vcState*)> more;
        vcErrorCode code;
    };
    // Two pairs fill indices 0 to 3. Index 4 therefore adds a third colour with no position, while
    // 3 and 2 replace the second pair's position and colour.
    const Case cases[] = {
        {"one pair", 1, [](vcState*) {}, ERR_WRONGUSAGE},
        {"64 pairs", 64, [](vcState*) {}, 0},
        {"65 pairs", 65, [](vcState*) {}, ERR_INTERNAL},
        {"no position", 2, [](vcState* L) { PushNumber(L, 7); SetTableIndexRaw(L, -2, 4); }, ERR_MISSINGPARAMTR},
        {"position 1.5", 2, [](vcState* L) { PushNumber(L, 1.5); SetTableIndexRaw(L, -2, 3); }, ERR_WRONGUSAGE},
        {"colour text", 2, [](vcState* L) { PushString(L, "red"); SetTableIndexRaw(L, -2, 2); }, ERR_NUMTABLEARG},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(2, [&] { Stops(c.pairs, [&] { c.more(L); }); }), c.code) << c.name;
    ASSERT_EQ(Read(2, [&] { Stops(3); }), 0);
    EXPECT_EQ(gradient.stopCount, 3u);
    EXPECT_EQ(gradient.stops[2].color, 0x020202u);
    EXPECT_EQ(gradient.stops[2].position, 2 / 64.0);
    EXPECT_EQ(Read(2, [&] { Field("gradientcolors", 5); }), ERR_TABEXPECTED);
    // The message carries the name of the option that should have been a table.
    EXPECT_EQ(std::string(GetErrorState()->messageBuffer), "gradientcolors");
}

}  // namespace
