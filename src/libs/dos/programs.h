// The dos library's reach outside the player: environment variables,
// temporary files, and programs started by Execute and Run, with copies of
// linked programs and the list of runs whose end the script hears of.
#pragma once

#include <cstddef>

#include "core/errors/error_codes.h"

struct vcState;
struct vcRunRequest;

// A command line split into the program and its arguments: a leading
// double quote runs to the next one, else the program ends at the first
// space; spaces behind it are skipped and the rest is passed on unchanged.
// ERR_WRONGUSAGE for an empty line, a missing closing quote or an empty
// quoted name. `program` holds the name (it must have room for the line).
vcErrorCode SplitCommandLine(const char* line, char* program, size_t size, const char** arguments);

// A new temporary file that lives until shutdown; its name goes to the
// buffer. 0, ERR_MEM, or ERR_WRITEFILE (the temporary directory) when no
// file can be made.
vcErrorCode AddTempFile(char* name, size_t size);

// The program to start for a linked file's ":::chunk" name: its copy in the
// run's private directory under the linked file's own name, made on the
// first call (mode 0700). ERR_READFILE, ERR_WRITEFILE, ERR_WRITE, ERR_MEM.
vcErrorCode CopyLinkedProgram(const char* chunkName, char* path, size_t size);

// Frees one request: stops its thread, releases the user value and the block.
void FreeRunRequest(vcState* L, vcRunRequest* request);
// Called once the RunFinished handler has had the request's event: unlinks
// it, stops its thread and frees it. Requests no longer listed are left
// alone.
void RemoveRunRequest(vcState* L, vcRunRequest* request);
// Shutdown: every request of the list.
void FreeAllRunRequests(vcState* L);
