/*
 * Exercises a doubly linked list with an embedded header and a singly linked list of names. The
 * doubly linked cases build nodes on the stack, change the list and compare the order with Values,
 * which walks it both ways. The header itself serves as the sentinel at both ends, so an empty
 * list points into its own header. The name lookups ignore case, in UTF-8 and, after a mode
 * switch, in ISO 8859-1.
 */
#include "core/runtime/lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/text/encoding.h"

namespace {

// The node must stay the first member, because Values casts a node pointer straight to Item.
struct Item {
    vcListNode node;
    int value;
};

std::vector<int> Values(vcList* list) {
    std::vector<int> out;
    // The end is a node whose succ is null, not a null pointer: the last item's succ points at
    // list.tail, which is null and reads as the succ of a sentinel.
    for (vcListNode* n = list->head; n->succ; n = n->succ) out.push_back(reinterpret_cast<Item*>(n)->value);
    // Walk back too: the predecessor links must mirror the successors.
    std::vector<int> back;
    for (vcListNode* n = list->tailPred; n->pred; n = n->pred) back.insert(back.begin(), reinterpret_cast<Item*>(n)->value);
    EXPECT_EQ(out, back);
    return out;
}

}  // namespace

TEST(Lists, EmptyListShape) {
    vcList list;
    NewList(&list);
    EXPECT_EQ(list.head, reinterpret_cast<vcListNode*>(&list.tail));
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.tailPred, reinterpret_cast<vcListNode*>(&list.head));
}

TEST(Lists, RemHeadOnEmptyListLeavesHeaderAlone) {
    vcList list;
    NewList(&list);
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

    Remove(&d.node);
    Remove(&f.node);  // the last node
    Remove(&e.node);  // the first node
    EXPECT_EQ(Values(&list), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(RemHead(&list), &a.node);
    EXPECT_EQ(RemHead(&list), &b.node);
    EXPECT_EQ(RemHead(&list), &c.node);
    EXPECT_EQ(list.tailPred, reinterpret_cast<vcListNode*>(&list.head));
}

TEST(Lists, InsertAfterTheTailWordAppends) {
    vcList list;
    NewList(&list);
    Item a{{}, 1}, b{{}, 2}, c{{}, 3};
    // This address is what the last node's succ holds. Given as the node to insert after, it means
    // append, even when the list has no nodes yet.
    vcListNode* tailWord = reinterpret_cast<vcListNode*>(&list.tail);
    Insert(&list, &a.node, tailWord);  // into an empty list
    Insert(&list, &b.node, tailWord);
    AddHead(&list, &c.node);
    EXPECT_EQ(Values(&list), (std::vector<int>{3, 1, 2}));
}

TEST(Lists, FindStringListNodeIgnoresCase) {
    // The nodes are built from last to first because each one takes the address of its successor;
    // the list runs a, b2, b, c.
    vcStringListNode c{nullptr, "Gamma"};
    vcStringListNode b{&c, "beta"};
    vcStringListNode b2{&b, nullptr};  // a node without a name is passed over
    vcStringListNode a{&b2, "ALPHA"};
    struct Case { const char* name; vcStringListNode* expected; };
    const Case cases[] = {
        {"alpha", &a}, {"BETA", &b}, {"gamma", &c}, {"delta", nullptr}, {"alph", nullptr},
    };
    for (const Case& k : cases) EXPECT_EQ(FindStringListNode(&a, k.name), k.expected) << k.name;
    EXPECT_EQ(FindStringListNode(nullptr, "alpha"), nullptr);
}

TEST(Lists, FindStringListNodeInEitherEncoding) {
    vcStringListNode latin1{nullptr, "B\xC4R"};   // "BÄR" in ISO 8859-1
    vcStringListNode utf8{nullptr, "B\xC3\x84R"};  // "BÄR" in UTF-8
    EXPECT_EQ(FindStringListNode(&utf8, "b\xC3\xA4r"), &utf8);
    // The mode outlives the call, so the reset at the end keeps later tests from reading their
    // strings as ISO 8859-1.
    SetUtf8Mode(0);
    EXPECT_EQ(FindStringListNode(&latin1, "b\xE4r"), &latin1);
    ResetEncodingState();
}
