/*
 * Sets and reads program-wide words through variadic lists of tags. SetRuntimeAttrs and
 * GetRuntimeAttrs walk the pairs and hand each to SetOne or GetOne, which try the built-in tags
 * first and then offer the tag to the registered handlers, in order of registration, until one
 * returns nonzero. All of it shares one static state without a lock.
 */
#include "core/runtime/runtime_attrs.h"

#include <cstdarg>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"

namespace {

struct vcTagHandlerNode {
    vcTagHandlerNode* next;
    vcTagSetHandler setHandler;
    vcTagGetHandler getHandler;
};

struct vcRuntimeAttrState {
    vcRuntimeAttrs attrs = {0, 0, 0, 1, 0};
    vcTagHandlerNode* tagSetHandlers = nullptr;
    vcTagHandlerNode* tagGetHandlers = nullptr;
};

vcRuntimeAttrState& AttrState() {
    static vcRuntimeAttrState state;
    return state;
}

// Each node carries one handler and a null for the other kind, since both lists share the node
// type. A handler added twice gets two nodes.
int AppendHandler(vcTagHandlerNode** list, vcTagSetHandler set, vcTagGetHandler get) {
    auto* node = static_cast<vcTagHandlerNode*>(AllocHostMem(sizeof(vcTagHandlerNode), 1));
    if (!node) return ERR_MEM;
    node->setHandler = set;
    node->getHandler = get;
    while (*list) list = &(*list)->next;
    *list = node;
    return 0;
}

void FreeHandlers(vcTagHandlerNode** list) { FreeHostList(*list); }

// 1 when the tag was taken.
int SetOne(void* context, uint32_t tag, uint32_t value) {
    vcRuntimeAttrState& state = AttrState();
    vcRuntimeAttrs& a = state.attrs;
    switch (tag) {
    case RTATTR_QUIET: a.quietFlag = value; return 1;
    case RTATTR_PRELOAD: a.preloadActive = value; return 1;
    // Only zero or nonzero matters, not the size: from depth 0, the values 1, 5 and 0 leave 1.
    case RTATTR_CALLBACKDEPTH:
        if (value) ++a.callbackDepth;
        else --a.callbackDepth;
        return 1;
    case RTATTR_EXITONERROR: a.exitOnError = value; return 1;
    case RTATTR_SCRIPTPOSITIONS: a.scriptPositionsValid = value; return 1;
    default: break;
    }
    // Built-in tags have returned by now, so a handler cannot override them. Null handlers are
    // passed over.
    for (vcTagHandlerNode* n = state.tagSetHandlers; n; n = n->next) {
        if (n->setHandler && n->setHandler(context, tag, value)) return 1;
    }
    return 0;
}

int GetOne(void* context, uint32_t tag, uint32_t* result) {
    vcRuntimeAttrState& state = AttrState();
    const vcRuntimeAttrs& a = state.attrs;
    switch (tag) {
    case RTATTR_QUIET: *result = a.quietFlag; return 1;
    case RTATTR_PRELOAD: *result = a.preloadActive; return 1;
    case RTATTR_CALLBACKDEPTH: *result = a.callbackDepth; return 1;
    case RTATTR_EXITONERROR: *result = a.exitOnError; return 1;
    default: break;
    }
    for (vcTagHandlerNode* n = state.tagGetHandlers; n; n = n->next) {
        if (n->getHandler && n->getHandler(context, tag, result)) return 1;
    }
    return 0;
}

}  // namespace

vcRuntimeAttrs* GetRuntimeAttrState() { return &AttrState().attrs; }

int SetRuntimeAttrs(void* context, ...) {
    va_list args;
    va_start(args, context);
    int taken = 0;
    for (;;) {
        uint32_t tag = va_arg(args, uint32_t);
        // Tag 0 has no value after it, so it is tested before the next va_arg. Without a handler
        // for tag 99, the list RTATTR_QUIET, 1, 99, 7, 0 returns 1.
        if (!tag) break;
        uint32_t value = va_arg(args, uint32_t);
        taken += SetOne(context, tag, value);
    }
    va_end(args);
    return taken;
}

int GetRuntimeAttrs(void* context, ...) {
    va_list args;
    va_start(args, context);
    int answered = 0;
    for (;;) {
        uint32_t tag = va_arg(args, uint32_t);
        if (!tag) break;
        uint32_t* result = va_arg(args, uint32_t*);
        // A null address is still taken from the list, which keeps the following pairs aligned,
        // but it counts as unanswered.
        if (result) answered += GetOne(context, tag, result);
    }
    va_end(args);
    return answered;
}

int AddTagSetHandler(vcTagSetHandler handler) {
    return AppendHandler(&AttrState().tagSetHandlers, handler, nullptr);
}

int AddTagGetHandler(vcTagGetHandler handler) {
    return AppendHandler(&AttrState().tagGetHandlers, nullptr, handler);
}

void ResetRuntimeAttrs() {
    vcRuntimeAttrState& state = AttrState();
    FreeHandlers(&state.tagSetHandlers);
    FreeHandlers(&state.tagGetHandlers);
    state.attrs = {0, 0, 0, 1, 0};
}
