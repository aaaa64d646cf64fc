/*
 * Holds the one application icon state and frees node lists, reading each link before its node
 * goes.
 */
#include "libs/icon/image_nodes.h"

#include "platform/memory.h"

vcAppIconState* GetAppIconState() {
    static vcAppIconState state;
    return &state;
}

void FreeImageNodeList(vcImageNode* list) {
    while (list) {
        vcImageNode* next = list->next;
        FreeHostMem(list->pixels);
        FreeHostMem(list);
        list = next;
    }
}
