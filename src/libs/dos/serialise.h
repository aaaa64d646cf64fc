// Stored tables and functions. A table is an item stream: per pair a key
// item (2 number, 3 string) and a value item (2, 3, 4 nested table, 5
// function record), then the end byte 0; numbers are big-endian doubles,
// lengths big-endian 32-bit words. A function record is a length and the
// function's VCB chunk. Files frame them as "VCT0" + items or "VCF0" +
// record, or as text: "VCT1"/"VCF1", 8 hex digits N and N bytes of Base64.
//
// Readers take a stream, or a memory cursor when the stream is null; every
// length read is checked against the bytes left (when the stream knows its
// size) before anything is allocated: ERR_READ beyond them. Writers write
// to the stream, else through the cursor, else only add their size to
// *count.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;
struct vcMemCursor;
struct vcState;

// The item stream of the table at index. ERR_WRONGUSAGE for a key that is
// neither number nor string, ERR_STACK for nesting beyond the VM stack,
// ERR_WRITE, and the dump errors of functions.
vcErrorCode WriteTableItems(vcState* L, int index, vcFileStream* stream, vcMemCursor* cursor, uint64_t* count);
// Reads an item stream into a new table pushed on the stack, or with fill
// set into the table on the stack top. ERR_READ, ERR_WRONGUSAGE for a key
// longer than 256 bytes, ERR_FILEFORMAT for an unknown item type, ERR_STACK,
// ERR_MEM and the chunk loader's errors.
vcErrorCode ReadTableItems(vcState* L, vcFileStream* stream, vcMemCursor* cursor, int fill);

// The record of the function at index: binary (length word and chunk) or,
// with text, 8 hex digits and Base64 (into a stream only). ERR_NOVCFUNC for
// a native function, ERR_MEM, ERR_WRITE, ERR_SEEKFILE.
vcErrorCode WriteFunctionRecord(vcState* L, vcFileStream* stream, int index, int text, int noLineBreaks,
                                vcMemCursor* cursor, uint64_t* count);
// Pushes the function of a record. ERR_READ, ERR_MEM, ERR_BADBASE64 and
// the chunk loader's errors.
vcErrorCode ReadFunctionRecord(vcState* L, vcFileStream* stream, int text, vcMemCursor* cursor);

// The framed forms at the stream's position. ReadStoredTable pushes the
// table (ERR_READTABLE for another magic), ReadStoredFunction the function
// (ERR_READFUNC).
vcErrorCode WriteStoredTable(vcState* L, vcFileStream* stream, int index, int text, int noLineBreaks);
vcErrorCode ReadStoredTable(vcState* L, vcFileStream* stream);
vcErrorCode WriteStoredFunction(vcState* L, vcFileStream* stream, int index, int text, int noLineBreaks);
vcErrorCode ReadStoredFunction(vcState* L, vcFileStream* stream);
