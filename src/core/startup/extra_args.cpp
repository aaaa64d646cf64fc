/*
 * Keeps the options that the table does not know in a linked list whose nodes own copies of name
 * and value, apart from the parsed text. New nodes go in at the tail, so the list keeps the order
 * given.
 */
#include <cstring>

#include "core/runtime/memory.h"
#include "core/startup/options.h"

vcErrorCode AppendExtraArg(vcExtraArgList* list, const char* name, size_t length, const char* value) {
    auto* arg = static_cast<vcExtraArg*>(AllocHostMem(sizeof(vcExtraArg), 1));
    if (!arg) return ERR_MEM;
    arg->name = CopyHostText(name, length);
    if (!arg->name || SetExtraArgValue(arg, value) != 0) {
        FreeHostMem(arg->name);
        FreeHostMem(arg);
        return ERR_MEM;
    }
    if (list->tail) list->tail->next = arg;
    else list->head = arg;
    list->tail = arg;
    return 0;
}

vcErrorCode SetExtraArgValue(vcExtraArg* arg, const char* value) {
    if (!value) return 0;
    // The copy comes before the old value is freed, so a failed allocation leaves the argument
    // unchanged.
    char* copy = CopyHostText(value, std::strlen(value));
    if (!copy) return ERR_MEM;
    FreeHostMem(arg->value);
    arg->value = copy;
    return 0;
}

void FreeExtraArgs(vcExtraArgList* list) {
    for (vcExtraArg* a = list->head; a;) {
        vcExtraArg* next = a->next;
        FreeHostMem(a->name);
        FreeHostMem(a->value);
        FreeHostMem(a);
        a = next;
    }
    list->head = list->tail = nullptr;
}
