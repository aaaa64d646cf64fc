#include "media/audio/audio_engine.h"

void ReapFinishedChannels() {}

void PostSampleLoopEvent(void*) {}
