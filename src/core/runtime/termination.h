// Termination signals (SIGTERM, SIGINT, SIGHUP). The handler only notes the
// signal; the running script stops as with End when the command in progress
// returns or at its next line (and a console read that the signal
// interrupts returns), shutdown removes what
// the run left on disk, and then the signal is raised again with its
// default action, so the parent sees how the player ended. A second signal
// while that happens ends the player at once.
#pragma once

#include <atomic>
#include <csignal>

// The signal that asks the player to end, or 0. Written by the handler,
// which may run on any thread: an atomic, lock-free so the handler may
// touch it.
extern std::atomic<int> vcTerminationSignal;
static_assert(std::atomic<int>::is_always_lock_free);

inline int TerminationSignal() { return vcTerminationSignal.load(std::memory_order_acquire); }

// What the handler does with a first signal: the note, then the notice and
// the wake. Async-signal-safe.
void NoteTerminationSignal(int signal);
// A descriptor that is readable once a signal has been noted since the
// notice was last cleared, or -1 when none could be made. Waits poll it
// beside their own descriptors, so the signal ends them whichever thread it
// landed in. Made at its first call (not in a signal handler).
int TerminationNoticeDescriptor();
// Empties the notice (a note that was cleared leaves it readable).
void ClearTerminationNotice();

// Clears the note and installs the handlers, without SA_RESTART so a
// waiting read returns. A signal ignored at start stays ignored.
void InstallTerminationHandlers();
// What the handler calls after noting a signal, so that a wait that
// checked the note just before can not sleep past it (the signal may also
// land in another thread). Async-signal-safe; null for none.
void SetTerminationWake(long (*wake)());
// Puts back the actions that were there before.
void RestoreTerminationHandlers();
// Flushes standard output and raises the noted signal with its default
// action (nothing when none came).
void RaiseTerminationSignal();
