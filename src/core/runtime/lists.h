// Doubly linked lists with a sentinel header: the header acts as a node at
// both ends, so insertion and removal never test for an empty list.
//
// Walk a list with: for (n = list->head; n->succ; n = n->succ).
#pragma once

// The header's words are read through node pointers (the header's head word
// is the first node's predecessor, its tail word the last node's successor),
// so nodes may alias the header.
struct __attribute__((may_alias)) vcListNode {
    vcListNode* succ;
    vcListNode* pred;
};

// {head, tail (always null), tail predecessor}.
struct __attribute__((may_alias)) vcList {
    vcListNode* head;
    vcListNode* tail;
    vcListNode* tailPred;
};

// Makes the list empty.
void NewList(vcList* list);
void AddHead(vcList* list, vcListNode* node);
void AddTail(vcList* list, vcListNode* node);
// Unlinks the node from whatever list holds it.
void Remove(vcListNode* node);
// Unlinks and returns the first node; null when the list is empty.
vcListNode* RemHead(vcList* list);
// Inserts after `after`; null inserts at the head; the header's tail word
// (a node without successor) appends.
void Insert(vcList* list, vcListNode* node, vcListNode* after);


// A node of a list of named entries: {next, pointer to a name, ...}.
struct vcStringListNode {
    vcStringListNode* next;
    const char* name;
};

// First node whose name equals `name` without regard to case (in the
// current encoding); null when none does.
vcStringListNode* FindStringListNode(vcStringListNode* list, const char* name);
