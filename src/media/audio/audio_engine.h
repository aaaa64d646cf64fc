// The audio engine's services that the event loop calls. Until the engine
// exists there are no channels: those services do nothing.
#pragma once

// Per-pass housekeeping: frees channels whose playback ended.
void ReapFinishedChannels();
// The end of shutdown: the system-event queue and what else the engine
// keeps for the whole run.
void FreeAudioGlobals();
// A channel's loop timer fired (its pipe message was read): posts the
// sample-loop event when the channel still plays that loop.
void PostSampleLoopEvent(void* channel);
