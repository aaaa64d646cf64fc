// Opening, starting, stopping, pausing, resuming and seeking a video
// player, and what the library asks of it.
#include "media/video/video_player.h"

#include <unistd.h>

#include <cstring>

#include "core/errors/error_state.h"
#include "core/host/host_fileops.h"
#include "core/host/native_backends.h"
#include "core/runtime/memory.h"
#include "core/streams/adapters.h"
#include "core/streams/file_stream.h"
#include "core/streams/loader_lists.h"
#include "core/streams/stream_copy.h"
#include "core/streams/virtual_names.h"
#include "media/audio/audio_engine.h"
#include "media/audio/playback_rate.h"
#include "media/audio/sound_library.h"
#include "media/video/video_clock.h"
#include "media/video/video_output.h"
#include "surface/display.h"

namespace {

constexpr int kPauseSnapshotPolls = 100;  // of 10 ms: at most a second

// The kind field can also hold a plugin record's address, so code tells native handles apart by
// this one value and treats the rest as vcVideoPlayer handles.
bool IsNative(const vcVideoHandle* h) { return h->kind == VIDEOKIND_NATIVE; }

// Valid only after IsNative has said no: on a native handle the same field points at the back
// end's own object, and this cast would misread it.
vcVideoPlayer* Player(const vcVideoHandle* h) { return static_cast<vcVideoPlayer*>(h->player); }

// Also runs on a player whose opening failed halfway, where whatever was not made is still null.
// The frame slots and endFrame are not released here: ShutdownVideoPlayer does that, which is one
// reason a player must be stopped before it is closed. The record was built with placement new, so
// its destructor is called by hand before the memory goes.
void FreeVideoPlayer(vcVideoPlayer* p) {
    FreeMutex(p->soundQueue.mutex);
    FreeMutex(p->videoQueue.mutex);
    DecoderCloseVideo(&p->decoder);
    FreeHostMem(p->scaleTableX);
    FreeHostMem(p->scaleTableY);
    FreeHostMem(p->yuvTemp);
    FreeHostMem(p->grabBuffer);
    FreeHostMem(p->rgbBuffer);
    FreeHostMem(p->snapshot);
    FreeHostMem(p->soundBuffer);
    FreeMutex(p->frameQueueMutex);
    FreeMutex(p->frameMutex);
    FreeMutex(p->drawMutex);
    FreeMutex(p->refreshMutex);
    FreeMutex(p->flushDoneMutex);
    FreeSignal(p->flushDoneSignal);
    p->~vcVideoPlayer();
    FreeHostMem(p);
}

// Mutexes and the flush-done signal, in their order.
vcErrorCode MakeLocks(vcVideoPlayer* p) {
    // The chain ends at the first failure and leaves the later members null. Nothing is undone
    // here, because the caller answers an error with FreeVideoPlayer.
    if (!(p->frameQueueMutex = CreateMutex()) || !(p->frameMutex = CreateMutex()) ||
        !(p->drawMutex = CreateMutex()))
        return ERR_SEMAPHORE;
    if (!(p->flushDoneSignal = CreateSignal())) return ERR_SIGNAL;
    if (!(p->refreshMutex = CreateMutex()) || !(p->flushDoneMutex = CreateMutex())) return ERR_SEMAPHORE;
    return 0;
}

// Copies what the decoder reported into the player and rejects streams the rest cannot handle. An
// error may leave some buffers or locks made; OpenVideoPlayer then releases them with
// FreeVideoPlayer.
vcErrorCode SetUpPlayer(vcVideoPlayer* p, const vcVideoStreamInfo& si, const char* name, const char* adapters) {
    p->sourceWidth = p->width = si.width;
    p->sourceHeight = p->height = si.height;
    p->duration = si.duration;
    p->rate = si.rate;
    p->channels = si.channels;
    p->seekByPosition = si.seekByPosition;
    p->positionsPerSecond = si.positionsPerSecond;
    p->directRGB = si.directRGB;
    p->seekable = si.flags & VIDEOSTREAM_SEEKABLE;
    p->framePeriod = si.framePeriod;
    p->noSoundtrack = si.channels == 0;
    p->pendingStart = -1;
    p->fileSize = ~uint64_t(0);
    // This pair of words is the decoder's way of saying that the size is not known, and fileSize
    // then keeps its all-ones mark. Otherwise the halves are joined: high 1 and low 0 give
    // 4294967296.
    if (si.fileSizeHigh != 0xFFFFFFFFu || si.fileSizeLow != 0xFFFFFFFEu)
        p->fileSize = uint64_t(si.fileSizeHigh) << 32 | si.fileSizeLow;
    // ConvertSeekPosition needs the size as its reference once the end of the file was reached, so
    // the file itself is asked. If that fails too, the size stays unknown and seeks are reckoned
    // from the clock.
    if (p->seekByPosition && p->fileSize == ~uint64_t(0)) {
        if (vcFileStream* f = OpenFileStream(name, FILESTREAM_READ | FILESTREAM_ADAPTERS, adapters)) {
            const int64_t size = GetFileStreamSize(f);
            if (size >= 0) p->fileSize = uint64_t(size);
            CloseFileStream(f);
        }
    }
    // Sides the pixel buffers can hold (a slot row carries 64 extra pixels).
    if (p->sourceWidth == 0 || p->sourceHeight == 0 || p->sourceWidth > 32767 || p->sourceHeight > 32767)
        return ERR_LOADVIDEO;
    // A soundtrack the outputs play: mono or stereo at a rate they take.
    if (!p->noSoundtrack && (p->channels > 2 || CheckPlaybackRate(p->rate))) return ERR_LOADVIDEO;
    if (p->directRGB) {
        // The count is made in size_t because the bytes can pass 32 bits: at the largest sides,
        // 32767 x (32767 + 64) is 1075773377 pixels, or 4303093508 bytes. The side check above has
        // to come first.
        const size_t pixels = size_t(p->sourceHeight) * (p->sourceWidth + 64);
        if (!(p->rgbBuffer = static_cast<uint32_t*>(AllocHostMem(pixels * 4, 1)))) return ERR_MEM;
    }
    if (!p->noSoundtrack && !(p->soundBuffer = static_cast<uint8_t*>(AllocHostMem(VIDEO_SOUNDBUFFER_SIZE, 1))))
        return ERR_MEM;
    return MakeLocks(p);
}

// A new temporary file named after the file's extension, written through
// the descriptor that made it. On failure nothing is left and the name is
// empty.
vcErrorCode CopyToTempFile(const char* name, const char* adapters, char* tempName, size_t tempNameSize) {
    const int fd = OpenTempFileWithExt(tempName, tempNameSize, name);
    if (fd < 0) {
        SetErrorString(name);
        return ERR_WRITEFILE;
    }
    vcFileStream* out = OpenFileStreamDescriptor(fd, tempName);
    vcErrorCode err = out ? CopyFileToStream(name, adapters, out) : ERR_MEM;
    // Closing the stream gives up the descriptor as well. Only when no stream could be made around
    // it is the descriptor closed directly.
    if (out)
        CloseFileStream(out);
    else
        close(fd);
    if (err) {
        // The emptied name tells callers that there is no temporary file left to delete.
        DeleteHostFile(tempName);
        tempName[0] = 0;
    }
    return err;
}

// The native back end gets a host file: linked files and files that a file
// adapter serves are copied first, through the descriptor of a new
// temporary file.
vcErrorCode OpenNative(const char* name, const char* adapters, char* tempName, size_t tempNameSize,
                       vcVideoHandle* h) {
    const char* path = name;
    // Opened only to learn whether the file can be read and whether an adapter serves it. It is
    // closed again before the copy or the back end opens the file.
    vcFileStream* probe = OpenFileStream(name, FILESTREAM_READ | FILESTREAM_ADAPTERS, adapters);
    if (!probe) {
        SetErrorString(name);
        return ERR_READFILE;
    }
    const bool copy = IsChunkFileName(name) || GetFileAdapterName(probe) != nullptr;
    CloseFileStream(probe);
    // Without a buffer for the temporary name no copy is made, and the back end gets the name as
    // it was passed.
    if (copy && tempName && tempNameSize) {
        if (vcErrorCode err = CopyToTempFile(name, adapters, tempName, tempNameSize)) return err;
        path = tempName;
    }
    void* native = nullptr;
    vcErrorCode err = OpenNativeVideo(path, &native);
    if (err) {
        // The pointers are compared, not the texts: they differ exactly when a copy was made
        // above. After a success the copy stays, and the caller deletes it by its name once the
        // video is closed.
        if (path != name) DeleteHostFile(tempName);
        if (tempName && tempNameSize) tempName[0] = 0;
        SetErrorString(name);
        return err;
    }
    h->player = native;
    h->kind = VIDEOKIND_NATIVE;
    return 0;
}

}  // namespace

// Tries the plugins first, then the built-in CDXL decoder, then the native back end, the last two
// only if the loader list allows them. The first two share a vcVideoPlayer; a native video has
// only the handle. The handle and the other outputs are written on success alone.
vcErrorCode OpenVideoPlayer(const char* name, const char* loaders, const char* adapters, char* tempName,
                            size_t tempNameSize, vcVideoHandle** handle, uint32_t* width, uint32_t* height,
                            uint32_t* duration, uint32_t* seekable, intptr_t* kind) {
    // Emptied before anything can fail, since IsVideoFileSupported tests the first character after
    // an error too, with a buffer it did not initialise.
    if (tempName && tempNameSize) tempName[0] = 0;
    auto* h = static_cast<vcVideoHandle*>(AllocHostMem(sizeof(vcVideoHandle), 1));
    void* block = AllocHostMem(sizeof(vcVideoPlayer), 1);
    // One of the two allocations may have worked, so both pointers are released.
    if (!h || !block) {
        FreeHostMem(h);
        FreeHostMem(block);
        return ERR_MEM;
    }
    auto* p = new (block) vcVideoPlayer();
    p->handle = h;
    ActivateLoaders(loaders, PLUGINCAPS_VIDEO);
    vcVideoStreamInfo si{};
    bool taken = OpenVideoWithPlugin(&p->decoder, name, loaders, adapters, &si);
    if (!taken && IsLoaderAllowed(loaders, "inbuilt", 0)) taken = OpenVideoWithCdxl(&p->decoder, name, adapters, &si);
    if (!taken) {
        // The native back end uses no vcVideoPlayer, so the record goes before that attempt; only
        // the handle is kept.
        FreeVideoPlayer(p);
        vcErrorCode err = ERR_LOADVIDEO;
        if (IsLoaderAllowed(loaders, "native", 0)) err = OpenNative(name, adapters, tempName, tempNameSize, h);
        if (err) {
            // When the native back end is not allowed, err still has its first value and nobody
            // has named the file yet. OpenNative sets the name for its own errors.
            if (err == ERR_LOADVIDEO) SetErrorString(name);
            FreeHostMem(h);
            return err;
        }
        *handle = h;
        *width = uint32_t(GetNativeVideoAttrC(h->player));
        *height = 0;
        *duration = 0;
        *seekable = 0;
        *kind = VIDEOKIND_NATIVE;
        return 0;
    }
    if (vcErrorCode err = SetUpPlayer(p, si, name, adapters)) {
        FreeVideoPlayer(p);
        FreeHostMem(h);
        if (err == ERR_LOADVIDEO) SetErrorString(name);
        return err;
    }
    h->player = p;
    h->kind = p->decoder.kind == VIDEOSOURCE_PLUGIN ? reinterpret_cast<intptr_t>(p->decoder.plugin) : VIDEOKIND_BUILTIN;
    *handle = h;
    *width = p->sourceWidth;
    *height = p->sourceHeight;
    *duration = p->duration;
    *seekable = p->seekable;
    *kind = h->kind;
    return 0;
}

void CloseVideoPlayer(vcVideoHandle* h) {
    if (!h) return;
    if (IsNative(h))
        CloseNativeVideo(h->player);
    else
        FreeVideoPlayer(Player(h));
    FreeHostMem(h);
}

// Really opens the file and closes it again, so the answer covers the same checks as a later open,
// at the same cost.
int IsVideoFileSupported(const char* name, const char* loaders, const char* adapters) {
    char temp[1024];
    vcVideoHandle* h = nullptr;
    uint32_t w, hgt, d, s;
    intptr_t kind;
    const vcErrorCode err = OpenVideoPlayer(name, loaders, adapters, temp, sizeof temp, &h, &w, &hgt, &d, &s, &kind);
    if (!err) CloseVideoPlayer(h);
    // Deleted after the close, because the native back end may use the copy as long as the video
    // is open.
    if (temp[0]) DeleteHostFile(temp);
    return err ? 0 : 1;
}

// The flushes follow the seek so that data buffered from the old place does not come out after it.
// The result of the seek is not looked at.
void RewindVideoDecoder(vcVideoPlayer* p) {
    DecoderSeekVideo(&p->decoder, 0, p->seekByPosition);
    DecoderFlushVideo(&p->decoder);
    DecoderFlushAudio(&p->decoder);
}

// A decoder that seeks by time gets the milliseconds unchanged. For one that seeks by position,
// the target is reckoned from a known pair of time and position: with 1000 positions per second,
// 10 s at position 50000 and a wish for 12500 ms, it is 1000 x 2.5 + 50000 = 52500.
uint32_t ConvertSeekPosition(vcVideoPlayer* p, uint32_t ms) {
    if (!p->seekByPosition) return ms;
    double refTime;
    double refPosition;
    // At the end of the file, the duration and the file size form the pair. For 60 s, 6000000
    // bytes and 100000 positions per second, 58000 ms gives 6000000 - 200000 = 5800000.
    if (p->endOfFile.load() && p->fileSize != ~uint64_t(0)) {
        refTime = p->duration / 1000.0;
        refPosition = double(p->fileSize);
    } else {
        refTime = GetMasterClock(p);
        // Before a frame was shown there is no position: the start serves.
        const int32_t shown = p->streamPosition.load();
        refPosition = shown < 0 ? 0.0 : shown;
    }
    const double target =
        p->positionsPerSecond * ((double(ms) - double(int64_t(refTime * 1000.0))) / 1000.0) + refPosition;
    // Written as a negation so that a NaN also ends at 0. The upper limit matters because
    // converting a double beyond the range of uint32_t is undefined.
    if (!(target > 0.0)) return 0;
    return target >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(target);
}

// Stores the place and size, opens the sound, moves the decoder to its start, resets the play's
// state, makes the slots and starts the threads last. Once the decoder may have been moved,
// failures go through ShutdownVideoPlayer, which copes with a player that is only partly started.
vcErrorCode StartVideoPlayer(vcState* L, vcVideoHandle* h, vcObjectId video, vcDisplay* display, int32_t x,
                             int32_t y, uint32_t width, uint32_t height, uint32_t volume, uint32_t smooth,
                             int32_t channel, vcLayer* layer) {
    if (IsNative(h)) return PlayNativeVideo(h->player) ? 0 : ERR_LOADVIDEO;
    vcVideoPlayer* p = Player(h);
    p->x = x;
    p->y = y;
    p->width = width;
    p->height = height;
    p->smooth = smooth;
    p->layer = layer;
    p->L = L;
    // Without sound (NOSOUND, a device that failed) the pictures play alone
    // on the video clock; only forced sound makes that an error.
    p->noSoundtrack = 1;
    if (p->channels) {
        bool ready = false;
        if (vcErrorCode err = OpenAudioOnDemand(L, false, &ready)) return err;
        p->noSoundtrack = ready ? 0 : 1;
    }
    p->outputMode = 0;
    // The clocks and the stream position are reset before the conversion, because
    // ConvertSeekPosition takes its reference from them.
    if (p->pendingStart >= 0) {
        RewindVideoDecoder(p);
        p->soundReadOffset.store(0);
        p->soundFill.store(0);
        p->streamPosition.store(0);
        p->videoClockOffset.store(0.0);
        p->pausedVideoClock.store(0.0);
        p->soundClock.store(0.0);
        p->seekTarget.store(ConvertSeekPosition(p, uint32_t(p->pendingStart)));
        // Cleared before the seek is tried, so a start position that fails is not tried again by
        // the next start.
        p->pendingStart = -1;
        if (DecoderSeekVideo(&p->decoder, p->seekTarget.load(), p->seekByPosition) != 0) {
            ShutdownVideoPlayer(p, display, 0);
            return ERR_SEEKRANGE;
        }
    } else if (p->rewindNeeded) {
        RewindVideoDecoder(p);
        p->rewindNeeded = 0;
    }
    p->owner = video;
    p->started = 1;
    // A display that is set marks the player as playing: GetVideoPosition and PauseVideoPlayer
    // test it, and ShutdownVideoPlayer clears it.
    p->display = display;
    if (!p->noSoundtrack) {
        p->soundReadOffset.store(0);
        p->soundFill.store(0);
        p->soundIsSilence.store(0);
        p->soundAtEnd.store(0);
        p->soundEndSerial.store(0);
        p->soundHeardSerial.store(0);
        p->soundWakeUps.store(0);
        vcPluginInfo* adapter = GetAudioEngineState()->audioAdapter;
        p->bufferFrames = adapter && adapter->audioSetting1 ? adapter->audioSetting1 : 1024;
        p->volume = volume;
        // Two bytes per sample and channel; SetUpPlayer has let through no more than two channels.
        // At 1024 frames, a stereo buffer is 4096 bytes.
        p->bytesPerFrame = p->channels == 2 ? 4 : 2;
        // Cleared as a whole so that no channel or callback of an earlier play remains, then
        // filled before the channel opens, since the engine works from this link.
        p->sound = {};
        p->sound.L = L;
        p->sound.video = video;
        p->sound.wantedChannel = channel;
        p->sound.volume = volume;
        p->sound.channels = p->channels;
        p->sound.rate = p->rate;
        p->sound.bufferFrames = p->bufferFrames;
        p->sound.bytesPerFrame = p->bytesPerFrame;
        p->sound.readSound = FillVideoSoundBuffer;
        p->sound.player = p;
        p->sound.roomMade = VideoSoundRoomMade;
        p->sound.soundHeard = VideoSoundHeard;
        // Only ERR_OPENAUDIO that PlaybackStartResult turns into no error lets the pictures play
        // on alone. Any other result ends the start.
        if (vcErrorCode err = OpenVideoSoundChannel(&p->sound)) {
            // A device that will not open now counts as failing to open.
            if (err != ERR_OPENAUDIO || PlaybackStartResult(err)) {
                ShutdownVideoPlayer(p, display, 0);
                return err;
            }
            // Set before the queues are made: the sound queue is then neither initialised here nor
            // flushed by ShutdownVideoPlayer.
            p->noSoundtrack = 1;
        }
    }
    if (InitPacketQueue(&p->videoQueue) || (!p->noSoundtrack && InitPacketQueue(&p->soundQueue))) {
        ShutdownVideoPlayer(p, display, 0);
        return ERR_SEMAPHORE;
    }
    // Minus one means that no frame has been shown, which ConvertSeekPosition reads as the start.
    // This and the fields below are set without locks, because the player's own threads do not
    // exist until StartVideoThreads.
    p->streamPosition.store(-1);
    p->videoClockOffset.store(0.0);
    p->lastDelay = 0.0;
    p->pausedVideoClock.store(0.0);
    p->predictedTimestamp.store(0.0);
    p->lastTimestamp = -10000.0;
    p->framesQueued.store(0);
    p->readIndex = p->writeIndex = 0;
    p->soundPacket = nullptr;
    p->soundStopped.store(0);
    p->paused.store(0);
    p->snapshotRequest.store(0);
    p->seekRequest.store(0);
    p->seekTarget.store(0);
    p->seekState.store(0);
    p->soundSeekState.store(0);
    p->endOfFile.store(0);
    p->ended.store(0);
    p->endStatePending = 0;
    p->endPosition = 0;
    p->lastDisplayedSlot = 0;
    p->pausedPositionValid = 0;
    p->stopPosition = 0;
    p->refreshWaits.store(0);
    p->refreshSignalReady.store(0);
    p->slots[0].due = p->slots[1].due = 0.0;
    p->frameTimer = VideoNow();
    p->frameStep = 1.0;
    p->skipAccumulator = 0.0;
    // The slots are made at output size, so width and height must be set by now, and they must
    // exist before the threads that fill and show them.
    if (vcErrorCode err = AllocFrameSlots(p, 2)) {
        ShutdownVideoPlayer(p, display, 0);
        return err;
    }
    // If a later thread cannot start, the earlier ones may already run. ShutdownVideoPlayer stops
    // whichever thread pointers are set.
    if (vcErrorCode err = StartVideoThreads(p)) {
        ShutdownVideoPlayer(p, display, 0);
        return err;
    }
    return 0;
}

namespace {

// The stop is requested before the wake-up; the other way round, the thread could wake, see no
// request and sleep again. The signal is passed by address and read under the mutex, because the
// thread that waits on it makes and frees it. A thread that is null is skipped, so stopping twice
// does no harm.
void StopThread(vcThread** thread, vcMutex* mutex, vcSignal* const* signal) {
    if (!*thread) return;
    RequestThreadStop(*thread);
    if (mutex) {
        LockMutex(mutex);
        if (*signal) SetSignalFlag(*signal);
        UnlockMutex(mutex);
    }
    JoinThread(*thread);
    *thread = nullptr;
}

}  // namespace

// Joins the threads first and only then releases what they share. It serves both a normal stop and
// a start that failed halfway, and leaves the decoder rewound for the next play.
void ShutdownVideoPlayer(vcVideoPlayer* p, vcDisplay* display, int clearLayer) {
    // Read while the display is still set; afterwards GetVideoPosition answers with this stored
    // value.
    p->stopPosition = GetVideoPosition(p->handle);
    StopThread(&p->refreshThread, p->refreshMutex, &p->refreshSignal);
    StopThread(&p->readerThread, nullptr, nullptr);
    // The decoder can sleep in two places: waiting for a free frame slot or for a packet. The stop
    // is requested first, then the slot wait is woken here and the packet wait by StopThread.
    // Without the first wake-up the join could hang, as the refresh thread that empties slots is
    // already gone.
    if (p->decoderThread) {
        RequestThreadStop(p->decoderThread);
        LockMutex(p->frameQueueMutex);
        if (p->frameQueueSignal) SetSignalFlag(p->frameQueueSignal);
        UnlockMutex(p->frameQueueMutex);
        StopThread(&p->decoderThread, p->videoQueue.mutex, &p->videoQueue.signal);
    }
    StopThread(&p->soundThread, p->soundQueue.mutex, &p->soundQueue.signal);
    // A sound thread that never ran leaves the claimed channel, and the
    // output it opened, to close here.
    if (p->sound.channel && p->sound.channel->video == &p->sound) {
        HaltVideoSoundChannel(&p->sound);
        ClearAudioChannel(p->sound.channel);
    }
    p->sound.channel = nullptr;
    // Only after the joins, since the decoder and refresh threads work on these pixels.
    FreeFrameSlots(p, 2);
    FreeHostMem(p->endFrame);
    p->endFrame = nullptr;
    // Requests are removed once no player thread is left to queue new ones.
    if (display) RemoveDisplayVideoFrames(p, display, 1);
    FlushPacketQueue(p, &p->videoQueue);
    if (!p->noSoundtrack) FlushPacketQueue(p, &p->soundQueue);
    RewindVideoDecoder(p);
    if (clearLayer) p->layer = nullptr;
    p->display = nullptr;
}

void StopVideoPlayer(vcVideoHandle* h, vcDisplay* display, int clearLayer) {
    if (IsNative(h)) {
        StopNativeVideo(h->player);
        return;
    }
    ShutdownVideoPlayer(Player(h), display, clearLayer);
}

// StopThread clears each pointer after its join, so the answer is 0 once a shutdown has returned.
// A native video answers 0 even while it plays.
int IsVideoPlayerRunning(const vcVideoHandle* h) {
    if (IsNative(h)) return 0;
    const vcVideoPlayer* p = Player(h);
    return p->decoderThread || p->soundThread || p->readerThread || p->refreshThread;
}

// Asks the threads for a snapshot of the picture and waits until the decoder, refresh and reader
// threads have all acknowledged the pause. It does nothing on a player that is stopped or already
// paused, and if the snapshot cannot be allocated the video plays on.
void PauseVideoPlayer(vcVideoHandle* h) {
    if (IsNative(h)) {
        PauseNativeVideo(h->player);
        return;
    }
    vcVideoPlayer* p = Player(h);
    if (!p->display || p->paused.load()) return;
    const uint32_t pixels = p->sourceHeight * (p->sourceWidth + 64);
    // Made at the first pause and kept for later ones; the source size does not change, and
    // FreeVideoPlayer releases it.
    if (!p->snapshot) {
        p->snapshot = static_cast<uint32_t*>(AllocHostMem(size_t(pixels) * 4, 1));
        if (!p->snapshot) return;
        p->snapshotSize = pixels;
    }
    // The old acknowledgements must go before the request is raised, or those of an earlier pause
    // would end the wait at once.
    p->decoderPauseAck.store(0);
    p->refreshPauseAck.store(0);
    p->readerPauseAck.store(0);
    p->pausedPositionValid = 0;
    p->snapshotRequest.store(1, std::memory_order_release);
    int polls = 0;
    while (polls < kPauseSnapshotPolls && !(p->decoderPauseAck.load() && p->refreshPauseAck.load() &&
                                            p->readerPauseAck.load())) {
        VideoSleepMs(10);
        ++polls;
        // The end of the stream brings no further picture.
        if (p->snapshotRequest.load() && p->ended.load()) break;
    }
    // No picture came in time: the player pauses on the last displayed
    // slot. A picture the decoder still converts takes the snapshot then.
    if (p->snapshotRequest.load()) {
        // A size of zero says that the snapshot holds no picture.
        p->snapshotWidth = p->snapshotHeight = 0;
        p->paused.store(1, std::memory_order_release);
    }
    // Drops frames already queued for the display, so that they are not drawn after the pause.
    if (p->display) RemoveDisplayVideoFrames(p, p->display, 1);
}

void ResumeVideoPlayer(vcVideoHandle* h) {
    if (IsNative(h)) {
        ResumeNativeVideo(h->player);
        return;
    }
    vcVideoPlayer* p = Player(h);
    if (!p->paused.load()) return;
    const double now = VideoNow();
    // The decoder adds each frame's delay under the same lock; it may wait
    // for a free slot now, but never while holding it.
    LockMutex(p->frameMutex);
    // Moves the due time on by the length of the pause. With an offset of -100, a clock paused at
    // 12 and now 117, it adds 117 - 100 - 12 = 5 seconds. This needs the old offset, so it comes
    // before the store below.
    p->frameTimer += now + p->videoClockOffset.load() - p->pausedVideoClock.load();
    UnlockMutex(p->frameMutex);
    // The video clock is the wall time plus this offset, so it goes on where it stopped: 12 - 117
    // = -105, and 117 - 105 is 12 again.
    p->videoClockOffset.store(p->pausedVideoClock.load() - now);
    p->pausedPositionValid = 0;
    p->snapshotRequest.store(0);
    // Raised before paused is cleared, so that a thread which sees the pause end can see the
    // request as well.
    p->resumeRequest.store(1, std::memory_order_release);
    p->paused.store(0, std::memory_order_release);
    // Only a decoder that sits in its pause loop answers at once; one that
    // waits for a free frame slot sees the resume when the slot frees, and
    // waiting for it here would hang while the clock holds the frames back.
    if (!p->decoderPauseAck.load(std::memory_order_acquire)) return;
    while (p->resumeRequest.load(std::memory_order_acquire) && p->decoderThread) VideoSleepMs(10);
}

// The order of the tests matters: a stopped player gives its stored position, a paused one the
// position held for the pause, an ended one its end position, and only a running one reads the
// clock.
uint32_t GetVideoPosition(vcVideoHandle* h) {
    if (IsNative(h)) return uint32_t(GetNativeVideoAttrA(h->player));
    vcVideoPlayer* p = Player(h);
    if (!p->display) return p->stopPosition;
    if (p->paused.load() && p->pausedPositionValid) return p->pausedPosition;
    if (p->ended.load()) return p->endPosition;
    const double ms = GetMasterClock(p) * 1000.0;
    // Fractions of a millisecond are cut off, so 12.3456 s gives 12345. A clock that is negative,
    // NaN or too large for 32 bits gives 0.
    return ms > 0.0 && ms < 4294967295.0 ? uint32_t(int64_t(ms)) : 0;
}

int32_t GetVideoFrameCount(vcVideoHandle* h, int32_t flag) {
    if (IsNative(h)) return GetNativeVideoAttrC(h->player);
    return DecoderGetVideoFrames(&Player(h)->decoder, flag);
}

const char* GetVideoFormatName(vcVideoHandle* h, int32_t flag) {
    if (IsNative(h)) return GetNativeVideoAttrB(h->player);
    return DecoderGetVideoFormat(&Player(h)->decoder, flag);
}

void SetVideoPlayerLayer(vcVideoHandle* h, vcLayer* layer) {
    if (!IsNative(h)) Player(h)->layer = layer;
}

void SetVideoPlayerScreenEntry(vcVideoHandle* h, vcScreenEntry* entry) {
    if (!IsNative(h)) Player(h)->screenEntry = entry;
}

void SetVideoPlayerOwner(vcVideoHandle* h, vcObjectId owner) {
    if (!IsNative(h)) Player(h)->owner = owner;
}

void SetVideoPlayerVolume(vcVideoHandle* h, uint32_t volume, int32_t channel) {
    if (IsNative(h)) {
        SetNativeVideoVolume(h->player, int32_t(volume));
        return;
    }
    // The volume is recorded even when this play has no sound; only the call to the engine depends
    // on a soundtrack. The next start with sound replaces it with its own argument.
    vcVideoPlayer* p = Player(h);
    p->volume = volume;
    if (!p->noSoundtrack) SetVideoSoundVolume(&p->sound, volume, channel);
}

// Null for a native video, which has no such record, so callers must test the result.
vcVideoPlayer* GetVideoPlayerRecord(vcVideoHandle* h) { return IsNative(h) ? nullptr : Player(h); }
