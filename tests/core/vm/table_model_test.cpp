// Random table operations checked against a std::map, with collections in
// between, so rehash, traversal and the collector are exercised together.
#include <map>
#include <random>
#include <string>
#include <variant>

#include "core/vm/gc.h"
#include "vm_fixture.h"

namespace {

using Key = std::variant<double, std::string>;
using TableModelTest = VMTest;

// The string goes in through c_str(), so a key with a zero byte inside would be cut short and no
// longer match the model; the keys made here have none.
void PushKey(vcState* L, const Key& k) {
    if (std::holds_alternative<double>(k)) PushNumber(L, std::get<double>(k));
    else PushString(L, std::get<std::string>(k).c_str());
}

TEST_F(TableModelTest, RandomOperationsMatchAMap) {
    // A constant seed gives the same sequence on each run, so a failing step can be reached again.
    std::mt19937 rng(1234);
    std::map<Key, double> model;
    NewTable(L);  // 1
    auto randomKey = [&]() -> Key {
        switch (rng() % 4) {
            case 0: return double(rng() % 64 + 1);            // array candidates
            // The cast to int comes before the subtraction because rng() is unsigned: 5 - 1000
            // would wrap to a huge number instead of giving -995.
            case 1: return double(int(rng() % 2000) - 1000);  // sparse and negative
            case 2: return double(rng() % 100) + 0.5;         // non-integers
            default: return "k" + std::to_string(rng() % 300);
        }
    };
    for (int step = 0; step < 20000; step++) {
        Key k = randomKey();
        unsigned op = rng() % 10;
        // Half the steps write, three in ten remove, one in ten reads, and the rest may collect.
        if (op < 5) {
            double v = double(step);
            PushKey(L, k);
            PushNumber(L, v);
            SetTableRaw(L, 1);
            model[k] = v;
        } else if (op < 8) {
            PushKey(L, k);
            PushNil(L);
            SetTableRaw(L, 1);
            model.erase(k);
        } else if (op < 9) {
            PushKey(L, k);
            GetTableRaw(L, 1);
            auto it = model.find(k);
            if (it == model.end()) EXPECT_EQ(GetValueType(L, -1), VMT_NIL);
            else EXPECT_EQ(GetNumber(L, -1), it->second);
            SetStackTop(L, 1);
        } else if (step % 50 == 0) {
            // Needs op 9 and a step divisible by 50, so about 40 of the 20000 steps collect.
            FullCollect(L);
        }
        ASSERT_EQ(GetStackTop(L), 1);
    }
    size_t visited = 0;
    PushNil(L);
    while (GetNextEntry(L, 1)) {
        Key k;
        // The type is tested first because GetString converts a number in its stack slot, and the
        // next GetNextEntry needs the key unchanged.
        if (GetValueType(L, -2) == VMT_NUMBER) k = GetNumber(L, -2);
        else k = std::string(GetString(L, -2));
        auto it = model.find(k);
        ASSERT_NE(it, model.end());
        EXPECT_EQ(GetNumber(L, -1), it->second);
        visited++;
        SetStackTop(L, -2);
    }
    // The loop shows only that visited keys are in the model; the count catches entries the
    // traversal left out.
    EXPECT_EQ(visited, model.size());
}

}  // namespace
