// The stack API: how command handlers, runtime services and plugins work with
// the VM. Values are addressed by stack index: i > 0 is slot i of the running
// frame (1 = first argument), -1..-n count from the top, VM_REGISTRYINDEX and
// VM_GLOBALSINDEX name the registry and the globals, UpValueIndex(n) upvalue n
// of the running native closure. A wrong index raises ERR_STACK 1135; the
// queries answer 0/null/VMT_NONE for a positive index at or beyond the top.
// A push past the frame top raises ERR_STACK: push more than 20 values only
// after CheckStackSpace. Allocating functions run a GC step when it is due.
#pragma once

#include <cstdarg>

#include "core/vm/state.h"

// --- stack manipulation ------------------------------------------------------
int GetStackTop(vcState* L);
// index >= 0: exactly that many values (new ones nil); < 0: keep up to index.
void SetStackTop(vcState* L, int index);
void PushValue(vcState* L, int index);
void RemoveValue(vcState* L, int index);
// Moves the top value to index, shifting the values above up.
void InsertValue(vcState* L, int index);
// Pops the top value into index.
void ReplaceValue(vcState* L, int index);
// 0 when the frame would pass 2048 slots; else grows and returns 1.
int CheckStackSpace(vcState* L, int n);
void MoveValues(vcState* from, vcState* to, int n);

// --- queries -------------------------------------------------------------------
int GetValueType(vcState* L, int index);
// Takes the state like every API function (plugins call it through the table).
const char* GetTypeName(vcState* L, int type);
int IsNumber(vcState* L, int index);     // also nil and numeric strings
int IsString(vcState* L, int index);     // also numbers
int IsNativeFunction(vcState* L, int index);
int IsUserData(vcState* L, int index);   // full or light
int IsEqual(vcState* L, int index1, int index2);
int IsRawEqual(vcState* L, int index1, int index2);
int IsLessThan(vcState* L, int index1, int index2, int collate);
double GetNumber(vcState* L, int index);  // nil and non-numbers give 0
int GetBoolean(vcState* L, int index);    // 0 only for nil and false
// Converts a number or nil in place to its string; null for other types.
const char* GetString(vcState* L, int index);
size_t GetStringLength(vcState* L, int index);
vcCommandFn GetNativeFunction(vcState* L, int index);
void* GetUserData(vcState* L, int index);
const void* GetPointer(vcState* L, int index);
vcState* GetThread(vcState* L, int index);

// --- pushes --------------------------------------------------------------------
void PushNil(vcState* L);
void PushNumber(vcState* L, double n);
void PushBoolean(vcState* L, int b);
void PushLString(vcState* L, const char* s, size_t length);
// A string equal to PushLString's, made without a string table lookup: for
// strings mostly used once and seldom as keys (the lines a file reader
// makes).
void PushLooseString(vcState* L, const char* s, size_t length);
void PushString(vcState* L, const char* s);  // null pushes nil
const char* PushVFString(vcState* L, const char* format, va_list args);
const char* PushFString(vcState* L, const char* format, ...);
void PushLightUserData(vcState* L, void* p);
// Pops n values into the upvalues of a new native closure (deepest = 1).
void PushNativeClosure(vcState* L, vcCommandFn fn, int n);
void NewTable(vcState* L);
void CreateTable(vcState* L, int arraySize, int log2Nodes);
void PushEmptyTable(vcState* L);
void* NewUserData(vcState* L, size_t size);
vcState* NewThread(vcState* L);
// n >= 2: the n top values become their concatenation; 0 pushes "".
void ConcatValues(vcState* L, int n);

// --- tables and metatables -----------------------------------------------------
void GetTable(vcState* L, int index);          // key on top -> t[key], "__index"
void GetTableRaw(vcState* L, int index);
void GetTableIndexRaw(vcState* L, int index, int n);
void SetTable(vcState* L, int index);          // key, value on top; "__newindex"
void SetTableRaw(vcState* L, int index);
void SetTableIndexRaw(vcState* L, int index, int n);
int GetNextEntry(vcState* L, int index);       // pops key; pushes key, value
// One step of the table traversal as a command: (t, key = nil) gives the next
// key and its value, or nil alone at the end. The generic for over a table
// steps with it when the globals hold no "next" function.
int TableTraversalStep(vcState* L);
int GetValueMetaTable(vcState* L, int index);  // 0: none (default metatable)
int SetValueMetaTable(vcState* L, int index);  // pops a table or nil
void GetFunctionGlobals(vcState* L, int index);
int SetFunctionGlobals(vcState* L, int index);

// --- upvalues --------------------------------------------------------------------
const char* GetUpValue(vcState* L, int funcIndex, int n);
const char* SetUpValue(vcState* L, int funcIndex, int n);
int PushUpValues(vcState* L);

// --- calls and chunks (built with the interpreter and the chunk loader) --------
// Declared here so every caller is written against one signature.
// The reader gets a null state; a null block or size 0 ends the input.
using vcReaderFn = const char* (*)(vcState* L, void* data, size_t* size);
using vcWriterFn = int (*)(vcState* L, const void* p, size_t size, void* data);
vcErrorCode CallFunction(vcState* L, int nargs, int nresults);
vcErrorCode ProtectedCall(vcState* L, int nargs, int nresults, int errorFunction);
vcErrorCode ProtectedNativeCall(vcState* L, vcCommandFn fn, void* userData);
// ProtectedCall of a command the player calls on its own behalf: the
// command's error is the result and never reaches the script's error
// handler, whose caller reports it.
vcErrorCode ProtectedCommandCall(vcState* L, int nargs, int nresults);
vcErrorCode LoadChunk(vcState* L, vcReaderFn reader, void* data, const char* chunkName);
// The reader over one block in memory: delivers it once, then ends.
struct vcChunkSource {
    const char* data;
    size_t size;
    int delivered;
};
const char* ReadWholeBuffer(vcState* L, void* source, size_t* size);
vcErrorCode DumpFunction(vcState* L, int index, vcWriterFn writer, void* data);

// --- collector (sizes in KB) -----------------------------------------------------
// "Never" reads back as 4194303 KB (the all-ones 32-bit threshold).
int GetGCThreshold(vcState* L);
int GetGCCount(vcState* L);
// 4194304 KB or more: never; collects at once when already reached.
void SetGCThreshold(vcState* L, int kb);

// Resolves an index to its slot (pseudo-indices included); raises ERR_STACK
// for a bad index; null for an upvalue index beyond the closure's count.
vcValue* IndexToSlot(vcState* L, int index);
