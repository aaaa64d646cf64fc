/*
 * Checks a doubly linked list whose header words stand in for the nodes before the first and after
 * the last entry. Because of that, insertion and removal need no special case at either end, and a
 * walk stops at a header word whose onward link reads as null. Values runs after the changes to
 * compare both link directions.
 */
#include "core/lists.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// node must stay the first member, since Values casts a vcNode pointer straight to an Item.
struct Item {
    vcNode node;
    int value;
};

std::vector<int> Values(vcList* list) {
    std::vector<int> out;
    for (vcNode* n = list->head; n->succ; n = n->succ) out.push_back(reinterpret_cast<Item*>(n)->value);
    // Walk back too: the predecessor links must mirror the successors.
    std::vector<int> back;
    // Inserting at the front turns the backward walk into forward order, so the two vectors can be
    // compared directly.
    for (vcNode* n = list->tailPred; n->pred; n = n->pred) back.insert(back.begin(), reinterpret_cast<Item*>(n)->value);
    EXPECT_EQ(out, back);
    return out;
}

}  // namespace

TEST(Lists, EmptyListShape) {
    vcList list;
    NewList(&list);
    EXPECT_EQ(list.head, reinterpret_cast<vcNode*>(&list.tail));
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.tailPred, reinterpret_cast<vcNode*>(&list.head));
    EXPECT_TRUE(IsListEmpty(&list));
}

TEST(Lists, RemHeadOnEmptyListLeavesHeaderAlone) {
    vcList list;
    NewList(&list);
    // The copy's pointers still refer to list, so it serves for comparison only and not as a list.
    vcList before = list;
    EXPECT_EQ(RemHead(&list), nullptr);
    EXPECT_EQ(list.head, before.head);
    EXPECT_EQ(list.tail, before.tail);
    EXPECT_EQ(list.tailPred, before.tailPred);
}

TEST(Lists, AddRemoveAndInsert) {
    vcList list;
    NewList(&list);
    Item a{{}, 1}, b{{}, 2}, c{{}, 3}, d{{}, 4}, e{{}, 5}, f{{}, 6};
    AddTail(&list, &b.node);
    AddHead(&list, &a.node);
    AddTail(&list, &c.node);
    EXPECT_EQ(Values(&list), (std::vector<int>{1, 2, 3}));

    Insert(&list, &d.node, &a.node);  // after a real node
    EXPECT_EQ(Values(&list), (std::vector<int>{1, 4, 2, 3}));
    Insert(&list, &e.node, nullptr);  // null: at the head
    EXPECT_EQ(Values(&list), (std::vector<int>{5, 1, 4, 2, 3}));
    Insert(&list, &f.node, &c.node);  // after the last node: appended
    EXPECT_EQ(Values(&list), (std::vector<int>{5, 1, 4, 2, 3, 6}));

    // Remove gets no list: it relinks the node's neighbours, which at the ends are header words.
    Remove(&d.node);
    Remove(&f.node);  // the last node
    Remove(&e.node);  // the first node
    EXPECT_EQ(Values(&list), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(RemHead(&list), &a.node);
    EXPECT_EQ(RemHead(&list), &b.node);
    EXPECT_EQ(RemHead(&list), &c.node);
    EXPECT_TRUE(IsListEmpty(&list));
}

TEST(Lists, InsertAfterTheTailWordAppends) {
    vcList list;
    NewList(&list);
    Item a{{}, 1}, b{{}, 2}, c{{}, 3};
    // Naming the tail word as the predecessor means append: a, then b, then c at the head reads 3,
    // 1, 2.
    vcNode* tailWord = reinterpret_cast<vcNode*>(&list.tail);
    Insert(&list, &a.node, tailWord);  // into an empty list
    Insert(&list, &b.node, tailWord);
    AddHead(&list, &c.node);
    EXPECT_EQ(Values(&list), (std::vector<int>{3, 1, 2}));
}
