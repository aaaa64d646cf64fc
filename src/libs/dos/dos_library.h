// The dos library: files as script objects, typed reads and writes, packed
// files, checksums, stored tables and functions, virtual files,
// directories, copies, moves and deletions, the environment and other
// programs. This header holds the library's state, its open function and
// its shutdown part; dos_files.h the file records, directories.h the
// directory records, dos_commands.h the handlers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcRunRequest;
struct vcState;

// I/O modes (SetIOMode).
enum : uint32_t {
    IO_BUFFERED = 0,
    IO_UNBUFFERED = 1,
};

struct vcDosLibState {
    uint32_t ioMode;                 // IO_BUFFERED or IO_UNBUFFERED
    uint32_t useCarriageReturn;      // WriteLine and Base64 line breaks write CR LF
    vcObjectList fileList;           // vcFile records in opening order
    vcObjectList directoryList;      // directory records in opening order
    vcRunRequest* runRequests;       // Runs whose end the script waits to hear of
    char* lineBuffer;                // ReadLine's bytes (AllocHostMem'd, reused)
    size_t lineCapacity;
};

vcDosLibState* GetDosLibState();

// Registers the "FILE*" and "DIR*" metatables, the commands, the constants
// and the two object lists. The settings start at 0.
vcErrorCode OpenDosLibrary(vcState* L);

// Shutdown: closes every open file, deletes the library's temporary files,
// frees every directory, every virtual string file and every run request.
// Always 0.
int FreeAllDosObjects(vcState* L);

// Metatable names of the iterator user data (one stream pointer each).
extern const char* const DOS_FILE_ITERATOR;  // "FILE*"
extern const char* const DOS_DIR_ITERATOR;   // "DIR*"
