/*
 * Builds the output text by calling the script's current "tostring" on each argument in turn.
 */
#include "core/vm/console_text.h"

#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/state.h"

vcErrorCode JoinArgumentsText(vcState* L, std::string* out) {
    const int n = GetStackTop(L);
    for (int i = 1; i <= n; ++i) {
        PushString(L, "tostring");
        GetTable(L, VM_GLOBALSINDEX);
        PushValue(L, i);
        // On an error, out keeps the text of the arguments already joined.
        if (vcErrorCode err = CallFunction(L, 1, 1)) return err;
        size_t length = 0;
        const char* text = CheckLString(L, -1, &length);
        if (i > 1) out->push_back(' ');
        out->append(text, length);
        // Drops the one result, so the stack holds just the n arguments again before the next
        // round.
        SetStackTop(L, -2);
    }
    return 0;
}
