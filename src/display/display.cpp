#include "display/display.h"

vcDisplayListState* GetDisplayListState() {
    static vcDisplayListState state;
    return &state;
}

int HasDisplayAdapter() { return GetDisplayListState()->displayAdapter != nullptr; }
