// The pointer watcher: one thread per X connection, on a connection of its
// own, that tells the main thread through the event pipe when the pointer
// moved, so an active display sees motion its window's own events would not
// report. It sleeps while the pointer stands still: XInput 2 wakes it on
// raw motion (device motion anywhere on the screen) and on the root's own
// motion and crossings (a warp, which moves no device, landing where no
// other client takes motion), and it then asks the server once where the
// pointer is. Without XInput 2 it looks every 20 ms.
#pragma once

#include "core/host/threads.h"

struct vcX11Connection;

// The thread body; its argument is the connection record.
void* PointerWatchThreadMain(void* connection);
// Starts the connection's watcher: 1, or 0 when no thread could start.
int StartPointerWatcher(vcX11Connection* connection);
// Sets the stop flag, wakes the thread and joins it (nothing when none runs).
void StopPointerWatcher(vcX11Connection* connection);
