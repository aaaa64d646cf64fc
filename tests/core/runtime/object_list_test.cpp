// Object lists with their index: whatever records join, leave or change
// their id, and however their keys collide, every lookup answers as a walk
// of the list from its head does, and the list keeps its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/runtime/object_registry.h"
#include "core/runtime/record_index.h"

namespace {

struct Record : vcObjectHeader {
    int payload;
};

// The reference answer: the first record from the head with this id. UINT32_MAX as the type
// accepts a record of any type.
vcObjectHeader* WalkFind(const vcObjectList& list, uint32_t type, vcObjectId id) {
    for (vcObjectHeader* h = list.head; h; h = h->next)
        if (GetObjectHeaderId(h) == id && (type == UINT32_MAX || h->type == type)) return h;
    return nullptr;
}

class ObjectListTest : public ::testing::Test {
public:
    void SetUp() override {
        FreeObjectRegistry();
        ASSERT_EQ(RegisterObjectList(&list), 0);
    }
    void TearDown() override {
        // The list is cleared while its records still exist; they are owned by the records vector,
        // which is destroyed after TearDown.
        ClearObjectList(&list);
        FreeObjectRegistry();
    }

    // Makes a record without listing it. The records vector owns it until the fixture ends, so the
    // address of an unlinked record is not handed to a new one, and its old automatic id must find
    // nothing.
    Record* Make(uint32_t type, int32_t number, int automatic) {
        records.push_back(std::make_unique<Record>());
        Record* r = records.back().get();
        SetObjectHeaderId(r, type, number, automatic);
        if (automatic) automaticIds.push_back(GetObjectHeaderId(r));
        return r;
    }
    void Append(Record* r) {
        AppendObjectToList(&list, r);
        order.push_back(r);
    }
    // Keeps order in step with the list. Removal goes by address, so a record that is not in order
    // leaves the vector as it was.
    void Unlink(vcObjectHeader* r) {
        UnlinkObjectFromList(&list, r);
        order.erase(std::remove(order.begin(), order.end(), r), order.end());
    }

    // Order, tail and every lookup against a walk: numbers 0..40, every
    // automatic id ever made (also of records gone), and a pointer no
    // record ever had.
    void ExpectListMatchesWalk(const char* step) {
        std::vector<vcObjectHeader*> walked;
        for (vcObjectHeader* h = list.head; h; h = h->next) walked.push_back(h);
        EXPECT_EQ(walked, order) << step;
        EXPECT_EQ(list.tail, order.empty() ? nullptr : order.back()) << step;
        // Lookups stop at the first match only while no id is shared.
        int shared = 0;
        // Counts each record that has an earlier one with the same id, and counts it once: three
        // records numbered 5 give 2.
        for (size_t i = 0; i < walked.size(); ++i)
            for (size_t k = 0; k < i; ++k)
                if (GetObjectHeaderId(walked[k]) == GetObjectHeaderId(walked[i])) {
                    ++shared;
                    break;
                }
        // While the index is marked broken, sharedIds is not held to the walk's count.
        if (!list.byId.broken) {
            EXPECT_EQ(list.sharedIds, shared) << step;
        }
        std::vector<vcObjectId> ids = automaticIds;
        for (int32_t n = 0; n <= 40; ++n) ids.push_back({n, nullptr});
        int never = 0;
        ids.push_back({0, &never});
        for (const vcObjectId& id : ids) {
            EXPECT_EQ(FindObjectInList(&list, id), WalkFind(list, UINT32_MAX, id)) << step << " id " << id.number;
            // Two types may share an id, so the first record with the id can be of the wrong type
            // and the search has to go on past it.
            for (uint32_t type : {uint32_t(OBJTYPE_BRUSH), uint32_t(OBJTYPE_SAMPLE)})
                EXPECT_EQ(FindObject(type, id), WalkFind(list, type, id)) << step << " id " << id.number;
            if (id.pointer) {
                const vcObjectHeader* h = WalkFind(list, UINT32_MAX, id);
                EXPECT_EQ(GetObjectTypeByPointer(id.pointer), h ? int(h->type) : -1) << step;
            }
        }
    }

    vcObjectList list;
    std::vector<std::unique_ptr<Record>> records;
    std::vector<vcObjectHeader*> order;
    std::vector<vcObjectId> automaticIds;
};

TEST_F(ObjectListTest, LookupsAnswerAsAWalkWhateverTheListGoesThrough) {
    struct Step {
        const char* what;
        void (*run)(ObjectListTest* t);
    };
    // The steps build on one another: each starts from the list that the one before it left, so
    // their order matters.
    const Step steps[] = {
        {"numbers and automatic ids of two types", [](ObjectListTest* t) {
             // A third of the records are automatic; the others share the numbers 0 to 36. For
             // example, i = 5 is a sample numbered 5 and i = 79 a brush numbered 5, so looking for
             // brush 5 has to pass over the sample.
             for (int i = 0; i < 300; ++i)
                 t->Append(t->Make(i % 5 == 0 ? OBJTYPE_SAMPLE : OBJTYPE_BRUSH, i % 37, i % 3 == 0));
         }},
        {"heads, tails and middles unlinked", [](ObjectListTest* t) {
             t->Unlink(t->list.head);
             t->Unlink(t->list.tail);
             // Unlink shortens order under the loop, so a step of 4 takes what stood at places 0,
             // 5, 10 and so on.
             for (size_t i = 0; i < t->order.size(); i += 4) t->Unlink(t->order[i]);
         }},
        {"unlinked while the list is walked", [](ObjectListTest* t) {
             int n = 0;
             for (vcObjectHeader* h = t->list.head; h;) {
                 // The link is read first, as unlinking may change it. The records at places 1, 4,
                 // 7 and so on are the ones that go.
                 vcObjectHeader* next = h->next;
                 if (n++ % 3 == 1) t->Unlink(h);
                 h = next;
             }
         }},
        {"a record that is not listed leaves nothing", [](ObjectListTest* t) {
             // Listed records may carry number 5 too, and their index entries must survive the
             // unlinking of a stranger with the same id.
             Record* stray = t->Make(OBJTYPE_BRUSH, 5, 0);
             UnlinkObjectFromList(&t->list, stray);
         }},
        {"numbers freed by taking the record's own address", [](ObjectListTest* t) {
             for (vcObjectHeader* h = t->list.head; h; h = h->next)
                 if (h->idNumber && h->idNumber % 2 == 0) {
                     // The id of a listed record is also its key in the index, so the change goes
                     // through the list; writing the header alone would leave the index on the old
                     // number. The links stay as they are, so the walk can go on.
                     SetListedObjectId(&t->list, h, {0, h});
                     t->automaticIds.push_back({0, h});
                 }
         }},
        {"numbers used again", [](ObjectListTest* t) {
             for (int32_t n = 0; n <= 40; n += 2) t->Append(t->Make(OBJTYPE_BRUSH, n, 0));
         }},
        {"records with an id seen before unlinked, so every id is unique", [](ObjectListTest* t) {
             for (vcObjectHeader* h = t->list.head; h;) {
                 vcObjectHeader* next = h->next;
                 // Only records ahead of h are compared, so the first holder of an id stays. The
                 // break is needed because h has left the list and the inner loop would no longer
                 // meet it.
                 for (vcObjectHeader* e = t->list.head; e != h; e = e->next)
                     if (GetObjectHeaderId(e) == GetObjectHeaderId(h)) {
                         t->Unlink(h);
                         break;
                     }
                 h = next;
             }
         }},
        {"taken from the head until empty", [](ObjectListTest* t) {
             while (TakeFirstObject(&t->list)) t->order.erase(t->order.begin());
             EXPECT_EQ(t->list.byId.capacity, 0u);
         }},
        {"filled again", [](ObjectListTest* t) {
             for (int i = 0; i < 50; ++i) t->Append(t->Make(OBJTYPE_BRUSH, i, i % 2));
         }},
    };
    for (const Step& s : steps) {
        s.run(this);
        ExpectListMatchesWalk(s.what);
    }
}

// The list keeps the last id it found on one record alone: each change
// right after such a lookup must be seen by the next lookup of that id.
TEST_F(ObjectListTest, AnIdFoundAloneIsFoundAgainAsTheListNowIs) {
    Append(Make(OBJTYPE_BRUSH, 5, 0));
    Append(Make(OBJTYPE_SAMPLE, 6, 0));
    struct Step {
        const char* what;
        int32_t id;
        void (*change)(ObjectListTest* t);
    };
    // Starting from 5 6, the ids in the list become 5 6 5, then 6 5, 6 7, 6 6, 6, 6 6, 6, none,
    // and 6 again. The id in each row is the one its change affects, and it is looked up both
    // before and after.
    const Step steps[] = {
        {"a second record with the id", 5, [](ObjectListTest* t) { t->Append(t->Make(OBJTYPE_BRUSH, 5, 0)); }},
        {"the first of the two unlinked", 5, [](ObjectListTest* t) { t->Unlink(t->order[0]); }},
        {"the one left renumbered", 5, [](ObjectListTest* t) { SetListedObjectId(&t->list, t->order.back(), {7, nullptr}); }},
        {"another record renumbered to the id", 6,
         [](ObjectListTest* t) { SetListedObjectId(&t->list, t->order.back(), {6, nullptr}); }},
        {"a record with the id unlinked", 6, [](ObjectListTest* t) { t->Unlink(t->order.back()); }},
        {"the id given again", 6, [](ObjectListTest* t) { t->Append(t->Make(OBJTYPE_BRUSH, 6, 0)); }},
        {"taken from the head", 6, [](ObjectListTest* t) {
             TakeFirstObject(&t->list);
             t->order.erase(t->order.begin());
         }},
        {"cleared", 6, [](ObjectListTest* t) {
             ClearObjectList(&t->list);
             t->order.clear();
         }},
        {"filled again", 6, [](ObjectListTest* t) { t->Append(t->Make(OBJTYPE_SAMPLE, 6, 0)); }},
    };
    for (const Step& s : steps) {
        const vcObjectId id{s.id, nullptr};
        // Beyond checking the answer, this lookup gives the list the chance to remember the id
        // just before the change. Without it no stale answer could show up below.
        ASSERT_EQ(FindObjectInList(&list, id), WalkFind(list, UINT32_MAX, id)) << s.what << ", before";
        s.change(this);
        EXPECT_EQ(FindObjectInList(&list, id), WalkFind(list, UINT32_MAX, id)) << s.what;
        EXPECT_EQ(FindObject(OBJTYPE_BRUSH, id), WalkFind(list, OBJTYPE_BRUSH, id)) << s.what;
        ExpectListMatchesWalk(s.what);
    }
}

TEST_F(ObjectListTest, AListWhoseIndexRanOutOfMemoryWalksAndHealsWhenEmpty) {
    for (int i = 0; i < 20; ++i) Append(Make(OBJTYPE_BRUSH, i, i % 2));
    // As AddIndexEntry leaves it when it cannot grow.
    ClearRecordIndex(&list.byId);
    list.byId.broken = 1;
    // The numbers in use are the even ones from 0 to 18, so 7 is new. Unlinking place 3 shifts the
    // rest down, and place 5 then holds the record numbered 6, which takes its own address as id.
    Append(Make(OBJTYPE_BRUSH, 7, 0));
    Unlink(order[3]);
    SetListedObjectId(&list, order[5], {0, order[5]});
    automaticIds.push_back({0, order[5]});
    ExpectListMatchesWalk("broken");
    while (!order.empty()) Unlink(order.back());
    // Unlinking the last record has to clear the mark: with nothing listed, an empty index is
    // complete again and can be filled normally.
    EXPECT_EQ(list.byId.broken, 0);
    for (int i = 0; i < 5; ++i) Append(Make(OBJTYPE_BRUSH, i, 0));
    EXPECT_GT(list.byId.capacity, 0u);
    ExpectListMatchesWalk("whole again");
}

// Keys that share their low bits collide into one run: entries found,
// removed and found again in every order, across the end of the table.
TEST(RecordIndexTest, CollidingKeysStayFoundAsEntriesComeAndGo) {
    struct Case {
        const char* what;
        uint64_t (*key)(int i);
    };
    // In the second case the keys differ only in their upper 32 bits. In the third the low words
    // are 0xFFFFFFF0 to 0xFFFFFFF2: in a table of 512 slots chosen by the low bits, the homes
    // would be 496 to 498, so a run of more than 16 would wrap to slot 0. In the last, entries
    // differ by value alone.
    const Case cases[] = {
        {"distinct keys", [](int i) { return MixIndexKey(uint64_t(i), 0); }},
        {"one home slot", [](int i) { return (uint64_t(i) << 32) | 5; }},
        {"homes at the table's end", [](int i) { return (uint64_t(i) << 32) | uint64_t(0xFFFFFFF0u + (i % 3)); }},
        {"one key for all", [](int) { return uint64_t(42); }},
    };
    for (const Case& c : cases) {
        vcRecordIndex index;
        // The numbers themselves are not read; the address of each element serves as the value of
        // one index entry.
        std::vector<int> values(200);
        std::vector<bool> present(values.size());
        auto check = [&](const char* phase) {
            for (size_t i = 0; i < values.size(); ++i) {
                // Key and value must both match: with one key for all, a removed entry has to be
                // missed although others under that key remain.
                const vcIndexSlot* s = FindIndexEntry(&index, c.key(int(i)), &values[i]);
                EXPECT_EQ(s != nullptr, bool(present[i])) << c.what << ", " << phase << ", entry " << i;
            }
        };
        for (size_t i = 0; i < values.size(); ++i) {
            ASSERT_TRUE(AddIndexEntry(&index, c.key(int(i)), &values[i]));
            present[i] = true;
        }
        check("all added");
        for (size_t i = 0; i < values.size(); i += 3) {
            RemoveIndexEntry(&index, c.key(int(i)), &values[i]);
            present[i] = false;
        }
        check("every third removed");
        // The form of the loop gives 199 down to 0 without the unsigned i wrapping below zero.
        // Entries 0, 3, 6 and so on were removed above and are removed again here, which must
        // change nothing.
        for (size_t i = values.size(); i-- > 0;) {
            RemoveIndexEntry(&index, c.key(int(i)), &values[i]);
            present[i] = false;
            if (i % 50 == 0) check("removed from the end");
        }
        // A second removal that was counted would show up here. An index that has become empty
        // must also have given back its table.
        EXPECT_EQ(index.count, 0u) << c.what;
        EXPECT_EQ(index.capacity, 0u) << c.what;
    }
}

}  // namespace
