// Starting other programs for Run and Execute, opening documents and
// addresses with the desktop's opener ("xdg-open"), and the thread that
// watches a started program and posts RunFinished (system event 10) when it
// ends.
//
// A program name whose file part holds a "." is a document unless the name
// is longer than five characters and ends in ".exe" (any case): documents
// go to xdg-open as its one argument. Other programs start directly from an
// argument vector, searched in PATH when the name has no slash; Execute
// hands its command line to the shell and waits.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcRunRequest;
struct vcThread;

// direct 1: starts the program and returns at once; the process id goes to
// processId when given (the caller then waits for it), else the program is
// reaped by the event passes. direct 0: through the shell, returning when
// the command has ended, or with ERR_USERABORT when a termination signal
// came first (the command goes on). 0, ERR_MEM, ERR_WRONGUSAGE (arguments)
// or ERR_EXECUTE (the program or the shell cannot be started). The request
// is not used.
vcErrorCode RunProgram(const char* program, const char* arguments, int32_t direct, vcRunRequest* request,
                       pid_t* processId);
vcErrorCode RunProgramNoWait(const char* program, const char* arguments, int32_t direct);

// Starts the watching thread of a request; returns once the program runs.
// 0, RunProgram's error when the program cannot be started, or ERR_THREAD
// when the thread cannot.
vcErrorCode StartExternalProgramThread(vcRunRequest* request);
// Stops and joins the watching thread; the program itself is neither
// waited for nor ended (the event passes reap it).
void StopExternalProgramThread(vcRunRequest* request);
// The thread routine and its watch loop (1 after a stop request, 0 when
// the program could not be started).
void* ExternalProgramThreadMain(void* handle);
int RunProgramAndWait(vcRunRequest* request, void* unused, vcThread* thread);

// xdg-open with the URL as its one argument, not waited for. 0 always.
vcErrorCode OpenURLWithDesktop(const char* url);

// Programs nobody waits for: handed over when started (or when their
// watcher stops first) and collected without blocking on every event pass.
void AddUnwatchedProgram(pid_t pid);
void ReapExternalPrograms();
