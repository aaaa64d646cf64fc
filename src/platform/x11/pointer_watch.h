// The pointer watcher: one thread per X connection that polls the pointer
// every 20 ms on a connection of its own and tells the main thread through
// the event pipe when it moved, so an active display sees motion its
// window's own events would not report.
#pragma once

#include "platform/threads.h"

struct vcX11Connection;

// The thread body; its argument is the connection record.
void* PointerWatchThreadMain(void* connection);
// Starts the connection's watcher: 1, or 0 when no thread could start.
int StartPointerWatcher(vcX11Connection* connection);
// Sets the stop flag and joins the thread (nothing when none runs).
void StopPointerWatcher(vcX11Connection* connection);
