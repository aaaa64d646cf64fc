// The sound library's sample and channel commands.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcSample;
struct vcState;

int CmdLoadSample(vcState* L);
int CmdCreateSample(vcState* L);
int CmdSaveSample(vcState* L);
int CmdCopySample(vcState* L);
int CmdInsertSample(vcState* L);
int CmdMixSample(vcState* L);
int CmdGetSampleData(vcState* L);
int CmdFreeSample(vcState* L);
int CmdIsSample(vcState* L);

int CmdPlaySample(vcState* L);
int CmdStopSample(vcState* L);
int CmdIsSamplePlaying(vcState* L);
int CmdWaitSampleEnd(vcState* L);
int CmdSetVolume(vcState* L);
int CmdSetPitch(vcState* L);
int CmdSetPanning(vcState* L);
int CmdIsSound(vcState* L);
int CmdOpenAudio(vcState* L);
int CmdCloseAudio(vcState* L);
int CmdForceSound(vcState* L);
int CmdGetChannels(vcState* L);
int CmdHaveFreeChannel(vcState* L);
int CmdIsChannelPlaying(vcState* L);
int CmdStopChannel(vcState* L);
int CmdSetChannelVolume(vcState* L);
int CmdSetMasterVolume(vcState* L);

// Shared by the command files.
// The "loader" and "adapter" fields of an options table.
struct vcLoaderOptions {
    char loader[256] = "";
    char adapter[256] = "";
    const char* Loader() const { return loader[0] ? loader : nullptr; }
    const char* Adapter() const { return adapter[0] ? adapter : nullptr; }
};
// Reads them from the table at `index` (nil or no argument: none).
void ReadLoaderOptions(vcState* L, int index, vcLoaderOptions* options);
// The device opened on demand; false when the command does nothing (*err
// says why: 0, or the open's error).
bool SoundReady(vcState* L, vcErrorCode* err);
// For commands that make, free or ask about sound objects: the device is
// opened on demand too, but a machine without sound (NOSOUND, a device that
// failed) still has its objects. False only when forced sound makes the
// failure an error (*err).
bool SoundObjectsAllowed(vcState* L, vcErrorCode* err);
// The start of a command on the sample of argument 1: the argument count,
// the device opened on demand (SoundObjectsAllowed with objectOnly, else
// SoundReady), the sample. False when the command ends here with *result
// (no results, or an error code).
bool BeginSampleCommand(vcState* L, int minimum, int maximum, vcSample** sample, int* result,
                        bool objectOnly = false);
// The sample of argument `index`.
int GetSampleArg(vcState* L, int index, vcSample** out);
// Script format 0..3 as the engine's 2, 4, 3, 5; -1 for another value.
int32_t EngineFormatOf(double scriptFormat);
// #LEFT, #RIGHT, #CENTER or a value clamped to 0..255.
uint32_t PanningOf(double value);
