// The audio engine's services that the event loop calls. Until the engine
// exists there are no channels: both do nothing.
#pragma once

// Per-pass housekeeping: frees channels whose playback ended.
void ReapFinishedChannels();
// A channel's loop timer fired (its pipe message was read): posts the
// sample-loop event when the channel still plays that loop.
void PostSampleLoopEvent(void* channel);
