// Musics on channels: a stream plays through two halves that a refill
// thread reads while the other half plays (the built-in driver's decoder
// thread, or the audio-adapter server thread); a module renders as the
// output asks. Stopping keeps the position for a resume.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

// Seconds in each half of a file stream on the built-in driver: every
// refill wakes both the decoder and the mixer, so a file is read several
// seconds at a time. Custom streams keep halves of one second, as their
// handlers keep about a second queued; the adapter path keeps one second.
constexpr uint32_t STREAM_HALF_SECONDS = 8;

struct vcAudioChannel;
struct vcMusic;
struct vcSoundStream;
struct vcState;

// Claims a channel (index -1 for any) and starts the source on it: a
// stream from its own position with `playCount` of `playsWanted` passes (0
// = without end), or a module. A custom stream stopped before first
// empties its queue and asks its handler for two seconds; when the handler
// closed the music meanwhile nothing starts (0).
vcErrorCode StartMusicChannel(vcState* L, uint32_t kind, void* source, vcObjectId owner, uint32_t playsWanted,
                              uint32_t playCount, uint32_t volume, int32_t index, vcMusic* music);
// Stops the stream channel `index` (output and refill thread), frees its
// buffers and clears it. With keep (a pause) the stream keeps where the
// output was: *playCount the pass, *position the frame a start continues
// from; without keep it goes back to its beginning.
void StopStreamChannel(vcSoundStream* stream, int32_t index, uint32_t keep, uint32_t* playCount,
                       uint32_t* position);

// Reads up to `want` frames into `half`, going back to the stream's
// beginning while passes remain. *ended when the stream has no more after
// these frames.
uint32_t FillStreamHalf(vcAudioChannel* channel, uint8_t* half, uint32_t want, bool* ended);
// The start offset: where the stream stands, in ms.
void NoteStreamStart(vcSoundStream* stream);

// The outputs' halves of a stream start and stop (the output seam's
// startStream and stopStream).
vcErrorCode StartDecoderStream(vcAudioChannel* channel, int32_t index);
void StopDecoderStream(vcAudioChannel* channel, int32_t index);
vcErrorCode StartServerStream(vcAudioChannel* channel, int32_t index);
void StopServerStream(vcAudioChannel* channel, int32_t index);
