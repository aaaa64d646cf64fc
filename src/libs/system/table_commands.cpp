// Commands over 0-based lists and tables: lengths, insert and remove,
// joining, packing, traversal and iteration, copies and Sort. A list is the
// run t[0], t[1], ... up to the first Nil.
#include <cmath>
#include <string>
#include <vector>

#include "core/runtime/runtime_attrs.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/switch_arg.h"
#include "libs/system/list_sort.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_library.h"

namespace {

bool IsEmptyString(vcState* L, int index) {
    return GetValueType(L, index) == VMT_STRING && GetStringLength(L, index) == 0;
}

// Calls the function at `function` with the values at the top (nargs of
// them) in protected mode, one result, with the callback depth raised.
vcErrorCode CallForEachFunction(vcState* L, int nargs) {
    // ProtectedCall hands an error back as a code instead of unwinding past this function, so the
    // second SetRuntimeAttrs call still runs after a failing callback.
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 1u, 0u);
    vcErrorCode err = ProtectedCall(L, nargs, 1, 0);
    SetRuntimeAttrs(nullptr, RTATTR_CALLBACKDEPTH, 0u, 0u);
    return err;
}

// Pushes a deep copy of the table at `source` (an absolute index): table
// values are copied, keys are not, metatables neither. A table that holds
// itself runs out of stack: ERR_STACK.
vcErrorCode PushDeepCopy(vcState* L, int source) {
    // Five slots cover one level: the copy, the current key and value, and the duplicates of both
    // pushed for SetTableRaw. Each nested table asks for its own five.
    if (!CheckStackSpace(L, 5)) return ERR_STACK;
    NewTable(L);
    int copy = GetStackTop(L);
    PushNil(L);
    while (GetNextEntry(L, source)) {
        int value = GetStackTop(L);
        if (GetValueType(L, value) == VMT_TABLE) {
            // The nested copy takes over the value's slot, so the code below handles plain and
            // table values alike. Nothing remembers tables already copied: one reachable through
            // two keys becomes two separate copies.
            if (vcErrorCode err = PushDeepCopy(L, value)) return err;
            ReplaceValue(L, value);
        }
        PushValue(L, value - 1);
        PushValue(L, value);
        SetTableRaw(L, copy);
        // Drops the value but keeps the original key, which GetNextEntry needs to find the next
        // entry.
        SetStackTop(L, value - 1);
    }
    return 0;
}

// A comparison function's answer: True, or a number whose integer part is
// not 0.
bool IsBeforeResult(vcState* L, int index) {
    if (GetValueType(L, index) == VMT_BOOLEAN) return GetBoolean(L, index) != 0;
    // Fractions between -1 and 1 count as False: 0.5 means not before, while 1 and -1 both mean
    // before.
    double r = GetNumber(L, index);
    return r >= 1.0 || r <= -1.0;
}

// The list of the table at `table`, compared by the function at index 2 or
// by the VM's less-than; the pivot waits in its own stack slot.
struct vcTableListAccess {
    // Every comparison leaves the stack as it found it. PushFunction must come first, because the
    // call expects the function below its two operands; without a function it pushes nothing and
    // Compare works on the operands alone. The table and pivot indices must be absolute, since
    // values are pushed on top of them.
    vcState* L;
    bool function;
    int pivot;
    int table;

    bool Compare() {
        bool before;
        if (function) {
            // The call replaces function and operands with one result, so one value is popped
            // here; the less-than branch still has both operands to pop.
            CallFunction(L, 2, 1);
            before = IsBeforeResult(L, -1);
            SetStackTop(L, -2);
        } else {
            before = IsLessThan(L, -2, -1, 1) != 0;
            SetStackTop(L, -3);
        }
        return before;
    }
    void PushFunction() {
        if (function) PushValue(L, 2);
    }
    bool Before(int a, int b) {
        PushFunction();
        GetTableIndexRaw(L, table, a);
        GetTableIndexRaw(L, table, b);
        return Compare();
    }
    void SetPivot(int m) {
        GetTableIndexRaw(L, table, m);
        ReplaceValue(L, pivot);
    }
    bool BeforePivot(int i) {
        PushFunction();
        GetTableIndexRaw(L, table, i);
        PushValue(L, pivot);
        return Compare();
    }
    bool PivotBefore(int j) {
        PushFunction();
        PushValue(L, pivot);
        GetTableIndexRaw(L, table, j);
        return Compare();
    }
    void Swap(int a, int b) {
        GetTableIndexRaw(L, table, a);
        GetTableIndexRaw(L, table, b);
        // The old t[b] is on top, so it goes to a first; the old t[a] below it then goes to b.
        SetTableIndexRaw(L, table, a);
        SetTableIndexRaw(L, table, b);
    }
};

// A list of numbers alone sorts as plain doubles: the same steps and the
// same order as through the table, without the VM in between. False (the
// table untouched) when an entry is not a number.
bool SortNumberList(vcState* L, int n, vcErrorCode* err) {
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        GetTableIndexRaw(L, 1, i);
        bool number = GetValueType(L, -1) == VMT_NUMBER;
        values[static_cast<size_t>(i)] = GetNumber(L, -1);
        SetStackTop(L, -2);
        // The table is written only after all n entries have proved to be numbers, so the caller
        // can still sort a mixed list through the table.
        if (!number) return false;
    }
    vcPlainListAccess<double> access{values.data()};
    *err = QuickSortList(access, 0, n - 1);
    // The values go back whatever *err says, and the result is True. The caller then has to return
    // *err and not start a second sort.
    for (int i = 0; i < n; ++i) {
        PushNumber(L, values[static_cast<size_t>(i)]);
        SetTableIndexRaw(L, 1, i);
    }
    return true;
}

}  // namespace

// Counts by probing t[0], t[1], ... at each call, so the cost grows with the list. With entries at
// 0, 1 and 3 the result is 2, as the gap at 2 ends the run. With stopAtEmptyString set, an empty
// string ends it as well.
int CountListItems(vcState* L, int index, int stopAtEmptyString) {
    int n = 0;
    for (;; ++n) {
        GetTableIndexRaw(L, index, n);
        bool end = GetValueType(L, -1) == VMT_NIL || (stopAtEmptyString && IsEmptyString(L, -1));
        SetStackTop(L, -2);
        if (end) return n;
    }
}

int CmdListItems(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    PushNumber(L, CountListItems(L, 1, 0));
    return 1;
}

// Counts every key, not just the list part: a table with entries at 0, 5 and "x" gives 3 here but
// 1 in CmdListItems.
int CmdTableItems(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    double count = 0;
    PushNil(L);
    while (GetNextEntry(L, 1)) {
        ++count;
        SetStackTop(L, -2);
    }
    PushNumber(L, count);
    return 1;
}

int CmdIsTableEmpty(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    PushNil(L);
    bool empty = !GetNextEntry(L, 1);
    // A found entry leaves a key and a value on the stack, the end of the traversal leaves
    // neither; cutting back to the table evens out both cases.
    SetStackTop(L, 1);
    PushNumber(L, empty ? 1 : 0);
    return 1;
}

int CmdInsertItem(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    CheckTable(L, 1);
    int32_t pos = OptInteger(L, 3, -1);
    int n = CountListItems(L, 1, 0);
    // A missing, negative or too large position appends.
    if (pos < 0 || pos > n) pos = n;
    // Shifts from the end downwards so that no item is overwritten before it has moved. With 3
    // items and position 1, t[2] goes to 3, then t[1] to 2, and slot 1 is free for the new item.
    for (int i = n; i > pos; --i) {
        GetTableIndexRaw(L, 1, i - 1);
        SetTableIndexRaw(L, 1, i);
    }
    PushValue(L, 2);
    SetTableIndexRaw(L, 1, pos);
    return 0;
}

int CmdRemoveItem(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    CheckTable(L, 1);
    int32_t pos = OptInteger(L, 2, -1);
    int n = CountListItems(L, 1, 0);
    if (n == 0) return 0;
    if (pos < 0 || pos > n - 1) pos = n - 1;
    // The removed item stays on the stack under the shifting below and becomes the command's
    // result. An empty list has returned earlier with no result.
    GetTableIndexRaw(L, 1, pos);
    for (int i = pos; i < n - 1; ++i) {
        GetTableIndexRaw(L, 1, i + 1);
        SetTableIndexRaw(L, 1, i);
    }
    // After the shift the last item exists twice; Nil in slot n - 1 ends the list one earlier.
    PushNil(L);
    SetTableIndexRaw(L, 1, n - 1);
    return 1;
}

int CmdConcat(vcState* L) {
    CheckArgCount(L, 1, 4, 0, 0);
    CheckTable(L, 1);
    size_t sepLength = 0;
    const char* sep = OptLString(L, 2, "", &sepLength);
    int32_t first = OptInteger(L, 3, 0);
    int32_t last = OptInteger(L, 4, 0);
    // 0, also the default, stands for the end of the list: 3 items give 2. An empty list gives -1,
    // so the loop doesn't run and the result is an empty string.
    if (last == 0) last = CountListItems(L, 1, 0) - 1;
    std::string text;
    // The 64-bit counter can step past a last index of INT32_MAX without overflowing.
    for (int64_t i = first; i <= last; ++i) {
        GetTableIndexRaw(L, 1, static_cast<int>(i));
        int type = GetValueType(L, -1);
        if (type != VMT_STRING && type != VMT_NUMBER) return ERR_STRINGEXPECTED;
        text.append(GetString(L, -1), GetStringLength(L, -1));
        SetStackTop(L, -2);
        if (i < last) text.append(sep, sepLength);
    }
    PushLString(L, text.data(), text.size());
    return 1;
}

// A Nil argument leaves a gap: 7, Nil, 9 fills slots 0 and 2, and CountListItems then sees a list
// of one item.
int CmdPack(vcState* L) {
    int n = GetStackTop(L);
    CreateTable(L, 0, 0);
    for (int i = 0; i < n; ++i) {
        PushValue(L, i + 1);
        SetTableIndexRaw(L, -2, i);
    }
    return 1;
}

int CmdUnpack(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    int n = CountListItems(L, 1, 0);
    // Each item becomes a result of its own, so the stack must have room for all n before the
    // first push.
    if (!CheckStackSpace(L, n)) return ERR_STACK;
    for (int i = 0; i < n; ++i) GetTableIndexRaw(L, 1, i);
    return n;
}

int CmdNextItem(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    return TableTraversalStep(L);
}

// Hands a generic for loop its three values: iterator, table and a Nil start key. The iterator is
// looked up by name in the globals at each call, so whatever is stored there at that moment drives
// the loop.
int CmdPairs(vcState* L) {
    CheckArgCount(L, 1, 1, 0, 0);
    CheckTable(L, 1);
    PushString(L, "nextitem");
    GetTableRaw(L, VM_GLOBALSINDEX);
    PushValue(L, 1);
    PushNil(L);
    return 3;
}

// Serves as its own iterator. Called with the table alone it returns itself, the table and -1; the
// loop then calls it with table and index, and the first step turns -1 into 0. Returning no values
// at the first Nil ends the loop.
int CmdIPairs(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    CheckTable(L, 1);
    int type = GetValueType(L, 2);
    if (type == VMT_NONE || type == VMT_NIL) {
        PushString(L, "ipairs");
        GetTableRaw(L, VM_GLOBALSINDEX);
        PushValue(L, 1);
        PushNumber(L, -1);
        return 3;
    }
    // Adding in 64 bits keeps an index of INT32_MAX from overflowing; the next line ends the loop
    // there.
    int64_t next = int64_t(ToInt32Saturated(CheckNumber(L, 2))) + 1;
    if (next > INT32_MAX) return 0;
    PushNumber(L, static_cast<double>(next));
    GetTableIndexRaw(L, 1, static_cast<int>(next));
    if (GetValueType(L, -1) == VMT_NIL) return 0;
    return 2;
}

int CmdForEach(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    CheckTable(L, 1);
    CheckFunction(L, 2);
    // Must be read before SetStackTop pads the stack to 3, after which a missing argument looks
    // like a Nil one. The padding fixes the slots: key at 4, value at 5.
    bool userData = GetStackTop(L) >= 3;
    SetStackTop(L, 3);
    PushNil(L);
    while (GetNextEntry(L, 1)) {
        int value = GetStackTop(L);
        PushValue(L, 2);
        PushValue(L, value - 1);
        PushValue(L, value);
        if (userData) PushValue(L, 3);
        if (vcErrorCode err = CallForEachFunction(L, userData ? 3 : 2)) return err;
        // The first result other than Nil stops the traversal and becomes the command's own
        // result.
        if (GetValueType(L, -1) != VMT_NIL) return 1;
        SetStackTop(L, value - 1);
    }
    return 0;
}

int CmdForEachI(vcState* L) {
    CheckArgCount(L, 2, 3, 0, 0);
    CheckTable(L, 1);
    CheckFunction(L, 2);
    bool userData = GetStackTop(L) >= 3;
    SetStackTop(L, 3);
    for (int i = 0;; ++i) {
        // No length is taken beforehand, so items the callback appends are visited too and a
        // shortened list ends the loop early.
        GetTableIndexRaw(L, 1, i);
        if (GetValueType(L, -1) == VMT_NIL) return 0;
        PushValue(L, 2);
        PushNumber(L, i);
        // Function and index now lie above the item, which puts the item at -3.
        PushValue(L, -3);
        if (userData) PushValue(L, 3);
        if (vcErrorCode err = CallForEachFunction(L, userData ? 3 : 2)) return err;
        if (GetValueType(L, -1) != VMT_NIL) return 1;
        SetStackTop(L, 3);
    }
}

int CmdCopyTable(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    CheckTable(L, 1);
    bool shallow = GetStackTop(L) >= 2 && ArgIsTrue(L, 2);
    SetStackTop(L, 1);
    if (!shallow) {
        if (vcErrorCode err = PushDeepCopy(L, 1)) return err;
        return 1;
    }
    NewTable(L);
    PushNil(L);
    while (GetNextEntry(L, 1)) {
        // Slips a second key under the value, so that SetTableRaw consumes that pair and the first
        // key remains for GetNextEntry. Nested tables are shared with the source, not copied.
        PushValue(L, -2);
        InsertValue(L, -2);
        SetTableRaw(L, 2);
    }
    return 1;
}

// Sorts with the VM's less-than only. The table index must be absolute, as it is used while the
// pivot and operands lie above it.
vcErrorCode SortTableList(vcState* L, int table, int n) {
    if (n < 2) return 0;
    if (!CheckStackSpace(L, 40)) return ERR_STACK;
    PushNil(L);
    vcTableListAccess access{L, false, GetStackTop(L), table};
    vcErrorCode err = QuickSortList(access, 0, n - 1);
    SetStackTop(L, -2);
    return err;
}

int CmdSort(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    CheckTable(L, 1);
    bool function = GetStackTop(L) >= 2;
    if (function) CheckFunction(L, 2);
    if (!CheckStackSpace(L, 40)) return ERR_STACK;
    // Pads or keeps slot 2, so the pivot lands in slot 3 with or without a function. The function
    // flag has to be taken before this.
    SetStackTop(L, 2);
    // Without a function an empty string also ends the list: "b", "a", "", "c" has only its first
    // two items sorted.
    int n = CountListItems(L, 1, function ? 0 : 1);
    vcErrorCode err = 0;
    if (n < 2) return 0;
    if (!function && SortNumberList(L, n, &err)) return err;
    PushNil(L);
    vcTableListAccess access{L, function, GetStackTop(L), 1};
    return QuickSortList(access, 0, n - 1);
}
