// Musics: sounds that play from a stream instead of from memory (a sound
// file, a Protracker module, or a custom stream the script feeds from its
// FillMusicBuffer handler), the music and module commands of the "sound"
// library, and the sources they play.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_pins.h"
#include "core/runtime/object_registry.h"

struct vcAudioChannel;
struct vcModulePlayer;
struct vcSoundStream;
struct vcState;

enum : uint32_t {
    MUSICKIND_STREAM = 1,  // source: a vcSoundStream
    MUSICKIND_MODULE = 2,  // source: a vcModulePlayer
};

enum : uint32_t {
    MUSICSTATE_STOPPED = 0,
    MUSICSTATE_PLAYING = 1,
    MUSICSTATE_PAUSED = 2,
};

constexpr size_t MUSIC_ADAPTERSIZE = 256;

// One music, object type MUSIC (33).
struct vcMusic : vcObjectHeader {
    vcObjectPin pin;  // held by CreateMusic and PlayMusic while their handler call runs
    char* fileName;  // OpenMusic's name, null for a custom music
    void* source;
    uint32_t kind;    // MUSICKIND_*
    uint32_t state;   // MUSICSTATE_*
    uint32_t volume;  // 0..64
    uint32_t times;   // passes of the next play, 0 = without end
    uint32_t playCount;       // the pass to continue with
    uint32_t pausedPosition;  // frames, where the last pause left the stream
    uint32_t custom;          // fed by FillMusicBuffer
    uint32_t seekable;
    uint32_t subsongs;
    uint32_t currentSubsong;  // from 1
    uint32_t channel;         // the last play's "channel" option, 0 = any
    intptr_t loader;          // SOUNDLOADER_* or the plugin that read the file
    char adapter[MUSIC_ADAPTERSIZE];
};

// ---- Sources ---------------------------------------------------------------

// Opens a sound file or Protracker module for playing: a stream (kind 1)
// or a module player over the whole file (kind 2). 0 or the open's error;
// a module too short for its patterns, or a stream without a rate, gives
// ERR_OPENSOUND2 naming the file.
vcErrorCode OpenMusicStream(const char* name, const char* loaders, const char* adapters, uint32_t subsong,
                            uint32_t* kind, void** source, uint32_t* seekable, uint32_t* subsongs,
                            intptr_t* loader);
void CloseMusicSource(uint32_t kind, void* source);
// Sets the stream's position to `ms`.
void SeekMusicStream(uint32_t kind, vcSoundStream* stream, uint32_t ms);
// What GetMusicInfo tells.
enum : uint32_t {
    MUSICINFO_DURATION = 0,  // ms
    MUSICINFO_POSITION = 1,  // ms into the current pass
    MUSICINFO_FORMATNAME = 2,
    MUSICINFO_FORMAT = 3,
    MUSICINFO_RATE = 4,
    MUSICINFO_BITRATE = 5,  // kbit/s
    MUSICINFO_FEED = 6,     // the custom feed record
};
// A number (or with *text set, a name or the feed record in *pointer); -1
// for what the source cannot tell.
int64_t GetMusicInfo(uint32_t what, uint32_t kind, void* source, const char** text = nullptr,
                     void** pointer = nullptr);
// ms of one whole pass of a stream (0 for one shorter than a millisecond).
uint32_t StreamPassTime(const vcSoundStream* stream);

// ---- Music objects -----------------------------------------------------------

// 0, ERR_FINDMUSIC (the number as %d) or ERR_FINDARRAY for an automatic id.
vcErrorCode FindMusicById(vcObjectId id, vcMusic** out);
vcMusic* GetCurrentMusic();
vcMusic* GetPausedMusic();
// Starts the music where it stands (play count and the source's position).
vcErrorCode StartMusicObject(vcState* L, vcMusic* music);
// PlayMusic: the one-music rule, the state checks, the options at
// optionsIndex (a table, or a number of passes), then the start.
vcErrorCode PlayMusicWithOptions(vcState* L, vcMusic* music, int optionsIndex);
// A full stop, or with pause a pause that a resume continues from.
vcErrorCode StopMusicObject(vcState* L, vcMusic* music, uint32_t pause);
// Stops the channel that plays the source; without one nothing changes and
// the outputs stay as they are.
void StopMusicPlayback(uint32_t kind, void* source, uint32_t pause, uint32_t* playCount, uint32_t* position);
// Unlinks, stops and frees the music; a held music is only unlinked and
// stopped, its holder frees it. Refused as CheckMusicReplaceable says.
vcErrorCode FreeMusicById(vcState* L, vcObjectId id);
// Keeps the music's record alive while script code runs (the FillMusicBuffer
// handler); one closed meanwhile is freed when the hold ends.
struct vcMusicHold {
    vcMusicHold(vcState* L, vcMusic* music);
    ~vcMusicHold();
    vcMusicHold(const vcMusicHold&) = delete;
    vcMusicHold& operator=(const vcMusicHold&) = delete;
    // The script closed the music while it was held.
    bool Closed() const { return music->pin.closed != 0; }
    vcState* L;
    vcMusic* music;
};
// Every music, at shutdown.
void FreeAllMusics(vcState* L);
// Links a new music (a number id's old music goes first) with the defaults.
void AddMusic(vcState* L, vcMusic* music, int32_t number, int automatic);
// ERR_NOCALLBACK when the music of this number may not be freed or replaced
// now (while a handler runs: one that plays, or the custom music the
// handler feeds), else 0.
vcErrorCode CheckMusicReplaceable(int32_t number);
// The first playing custom music with less than a second queued and no
// end block, other than the `skipCount` ids of `skip`: the frames it wants
// now (0 when none), its id and the frames fed so far.
uint32_t GetMusicBufferSpace(vcObjectId* id, uint32_t* framesFed, const vcObjectId* skip = nullptr,
                             int skipCount = 0);
// The engine's hooks: a channel's music stopped fully, and a stream
// channel that has played out.
vcErrorCode StopMusicForEngine(vcState* L, vcObjectId id);
void FinishMusicStream(vcAudioChannel* channel, int32_t index);
// True while a script handler runs (music starts and stops are refused).
bool InScriptHandler();

// ---- Commands ----------------------------------------------------------------

int CmdOpenMusic(vcState* L);
int CmdCloseMusic(vcState* L);
int CmdPlayMusic(vcState* L);
int CmdStopMusic(vcState* L);
int CmdPauseMusic(vcState* L);
int CmdResumeMusic(vcState* L);
int CmdSeekMusic(vcState* L);
int CmdSetMusicVolume(vcState* L);
int CmdIsMusic(vcState* L);
int CmdIsMusicPlaying(vcState* L);
int CmdCreateMusic(vcState* L);
int CmdFillMusicBuffer(vcState* L);
int CmdFlushMusicBuffer(vcState* L);
int CmdPlaySubsong(vcState* L);
int CmdGetSongPosition(vcState* L);
int CmdGetPatternPosition(vcState* L);
int CmdWaitSongPosition(vcState* L);
int CmdWaitPatternPosition(vcState* L);
