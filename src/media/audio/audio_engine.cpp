#include "media/audio/audio_engine.h"

#include "media/audio/system_events.h"

void ReapFinishedChannels() {}

void PostSampleLoopEvent(void*) {}

void FreeAudioGlobals() { FreeSystemEvents(); }
