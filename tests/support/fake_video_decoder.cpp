/*
 * Plays scripted frames as a video plugin and gives the player a clock that the test moves.
 * Opening a stream ties a handle to the current decoder; packets then carry frame indices, which
 * the decode functions turn into planes or sound, and seeking moves the shared frame position.
 * Reads of the clock are counted for each thread, which lets a test wait until the player's
 * threads have caught up with a new time.
 */
#include "support/fake_video_decoder.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "core/streams/adapters.h"
#include "core/vm/errors.h"
#include "media/video/video_clock.h"
#include "support/thread_wait.h"

namespace vctest {

namespace {

FakeVideoDecoder* currentDecoder = nullptr;
std::atomic<double> fakeNow{1000.0};

// How often each thread has read the clock, so a test can wait until the
// player's threads have seen the time it set.
std::mutex readsLock;
std::map<pid_t, uint64_t> readsByThread;

// On Linux a live thread of this process has a directory under /proc/self/task, so a missing one
// means the thread has ended.
bool ThreadGone(pid_t thread) { return access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) != 0; }

double FakeVideoNow() {
    {
        std::lock_guard<std::mutex> hold(readsLock);
        const pid_t self = ThisThreadId();
        auto at = readsByThread.find(self);
        if (at == readsByThread.end()) {
            // Threads that are gone are forgotten: the notes stay as many as
            // the players' threads, however many players came and went.
            std::erase_if(readsByThread, [](const auto& entry) { return ThreadGone(entry.first); });
            at = readsByThread.emplace(self, 0).first;
        }
        // Counted before the time is loaded: a read counted after the test set the clock is sure
        // to return the new time or a later setting.
        ++at->second;
    }
    return fakeNow.load();
}

// Returns a copy, so callers can look into thread states without holding the lock the clock's
// readers need.
std::map<pid_t, uint64_t> ClockReads() {
    std::lock_guard<std::mutex> hold(readsLock);
    return readsByThread;
}
// Cuts real waits to 1 ms, so a thread told to wait 500 ms soon looks at the fake clock again.
// Zero and negative values pass unchanged.
int32_t ShortWait(int32_t ms) { return ms < 1 ? ms : 1; }

// Holds an index into the decoder's frames, so the script must not lose or reorder frames while
// packets are out.
struct Packet {
    size_t frame;
    bool audio;
};

// Owns the plane buffers that DecodeVideoFrame hands out; they are overwritten by the next decode
// and freed by CloseVideo.
struct Handle {
    FakeVideoDecoder* d = nullptr;
    bool soundPending = false;
    std::vector<uint8_t> y, u, v;
};

void* OpenVideo(const char* name, vcVideoStreamInfo* info) {
    const std::string n = name;
    // The length test comes before the subtraction, which would wrap for names under five
    // characters.
    if (!currentDecoder || n.size() < 5 || n.compare(n.size() - 5, 5, ".fake") != 0) return nullptr;
    FakeVideoDecoder* d = currentDecoder;
    info->width = d->width;
    info->height = d->height;
    info->duration = d->duration;
    info->rate = d->rate;
    info->channels = d->channels;
    info->seekByPosition = d->seekByPosition;
    info->positionsPerSecond = d->positionsPerSecond;
    info->directRGB = d->directRGB;
    info->flags = VIDEOSTREAM_SEEKABLE;
    info->framePeriod = d->framePeriod;
    if (d->seekByPosition) {
        info->fileSizeHigh = 0;
        info->fileSizeLow = 100000;
    }
    ++d->openCount;
    d->next = 0;
    auto* h = new Handle;
    h->d = d;
    h->y.resize(size_t(d->width) * d->height);
    h->u.resize(size_t(d->width / 2) * (d->height / 2));
    h->v.resize(h->u.size());
    return h;
}

void CloseVideo(void* handle) {
    auto* h = static_cast<Handle*>(handle);
    ++h->d->closeCount;
    delete h;
}

// A frame with sound yields two packets with the same index, picture first, and the position moves
// on only after the sound. With sound in frame 0 and none in frame 1 the order is picture 0, sound
// 0, picture 1, then -1 for the end.
int32_t NextPacket(void* handle, vcVideoPacketInfo* out) {
    auto* h = static_cast<Handle*>(handle);
    FakeVideoDecoder* d = h->d;
    const size_t i = d->next.load();
    if (h->soundPending) {
        h->soundPending = false;
        *out = {new Packet{i, true}, 1, uint32_t(d->frames[i].sound.size() * 2), 0, d->frames[i].timestamp};
        d->next = i + 1;
        ++d->livePackets;
        return 0;
    }
    if (i >= d->frames.size()) return -1;
    *out = {new Packet{i, false}, 0, 64, 0, d->frames[i].timestamp};
    ++d->livePackets;
    if (!d->frames[i].sound.empty())
        h->soundPending = true;
    else
        d->next = i + 1;
    return 0;
}

void FreePacket(void* handle, void* packet) {
    --static_cast<Handle*>(handle)->d->livePackets;
    delete static_cast<Packet*>(packet);
}

int32_t DecodeVideoFrame(void* handle, void* packet, vcVideoFrameInfo* frame) {
    auto* h = static_cast<Handle*>(handle);
    FakeVideoDecoder* d = h->d;
    const FakeVideoFrame& f = d->frames[static_cast<Packet*>(packet)->frame];
    if (f.failDecode) return -1;
    if (f.raise) RaiseError(d->raiseOn, ERR_WRONGUSAGE);
    // Reports success without writing to the frame record, so the caller keeps whatever planes and
    // times it had there.
    if (f.leavePlanes) return 0;
    if (d->directRGB) {
        auto* rgb = reinterpret_cast<uint32_t*>(frame->planes[0]);
        for (size_t k = 0; k < size_t(d->width) * d->height; ++k) rgb[k] = f.color;
        frame->pitches[0] = int32_t(d->width * 4);
    } else {
        // The low byte of the colour becomes the brightness of the whole picture. The value 128 is
        // neutral chroma, so the result is grey.
        std::memset(h->y.data(), int(f.color & 0xFF), h->y.size());
        std::memset(h->u.data(), 128, h->u.size());
        std::memset(h->v.data(), 128, h->v.size());
        frame->planes[0] = h->y.data();
        frame->planes[1] = h->u.data();
        frame->planes[2] = h->v.data();
        frame->pitches[0] = f.lumaPitch ? f.lumaPitch : int32_t(d->width);
        frame->pitches[1] = frame->pitches[2] = int32_t(d->width / 2);
    }
    frame->repeatCount = 0;
    frame->position = f.position;
    frame->timestamp = f.timestamp;
    frame->preferredTimestamp = f.preferred;
    return 0;
}

int32_t DecodeAudioFrame(void* handle, void* packet, vcVideoAudioInfo* audio) {
    const FakeVideoFrame& f = static_cast<Handle*>(handle)->d->frames[static_cast<Packet*>(packet)->frame];
    const uint32_t bytes = uint32_t(f.sound.size() * 2);
    std::memcpy(audio->buffer, f.sound.data(), bytes);
    audio->produced = bytes;
    audio->consumed = 1;
    return 0;
}

int32_t SeekVideo(void* handle, uint32_t target, uint32_t byPosition) {
    auto* h = static_cast<Handle*>(handle);
    FakeVideoDecoder* d = h->d;
    {
        std::lock_guard<std::mutex> guard(d->lock);
        d->seeks.push_back(target);
    }
    if (d->failSeek && target != 0) return -1;
    h->soundPending = false;
    size_t i = 0;
    while (i + 1 < d->frames.size() &&
           (byPosition ? d->frames[i].position < target : d->frames[i].timestamp * 1000.0 + 0.5 < target))
        ++i;
    d->next = target == 0 ? 0 : i;
    return 0;
}

void Flush(void*) {}

int32_t GetVideoFrames(void* handle, int32_t) { return int32_t(static_cast<Handle*>(handle)->d->frames.size()); }

const char* GetVideoFormat(void*, int32_t) { return "FAKE"; }

}  // namespace

// The time and the read counts are reset before the hooks go in, so each clock starts at 1000 s
// with no counts left from an earlier test.
FakeVideoClock::FakeVideoClock() {
    fakeNow = 1000.0;
    {
        std::lock_guard<std::mutex> hold(readsLock);
        readsByThread.clear();
    }
    GetVideoClock()->now = FakeVideoNow;
    GetVideoClock()->realWaitMs = ShortWait;
}

FakeVideoClock::~FakeVideoClock() { ResetVideoClock(); }

void FakeVideoClock::Set(double seconds) { fakeNow = seconds; }

void FakeVideoClock::Advance(double seconds) { fakeNow = fakeNow.load() + seconds; }

double FakeVideoClock::Now() const { return fakeNow.load(); }

bool FakeVideoClock::WaitUntilSeen() const {
    const pid_t self = ThisThreadId();
    struct Seen {
        uint64_t reads, sleeps;
    };
    std::map<pid_t, Seen> before;
    // The calling thread is left out: it is busy waiting here and would not read the clock again.
    for (const auto& [thread, reads] : ClockReads())
        if (thread != self) before[thread] = {reads, ThreadSleepCount(thread)};
    // A thread has seen the time once it read it twice (a decision made on
    // a read from before is over by the second). One that does not look
    // now: asleep with no time-out, or gone to sleep again and again
    // without a read.
    return WaitUntil([&] {
        const std::map<pid_t, uint64_t> now = ClockReads();
        for (const auto& [thread, seen] : before) {
            const auto reads = now.find(thread);
            // A thread that has ended, or whose count was dropped after it ended, cannot hold up
            // the wait.
            if (ThreadGone(thread) || reads == now.end()) continue;
            if (reads->second >= seen.reads + 2 || ThreadSleepsForGood(thread)) continue;
            if (reads->second == seen.reads && ThreadSleepCount(thread) >= seen.sleeps + 3) continue;
            return false;
        }
        return true;
    });
}

// The entries go by position, so their order must match the slots of videoEntries; Flush fills two
// of them. The current decoder is set before registration, so an open that follows at once finds
// it.
FakeVideoDecoder::FakeVideoDecoder() {
    currentDecoder = this;
    info.capabilities = PLUGINCAPS_VIDEO;
    info.name = "fake video";
    info.moduleName = "fakevideo.vcp";
    void* entries[11] = {reinterpret_cast<void*>(OpenVideo),        reinterpret_cast<void*>(CloseVideo),
                         reinterpret_cast<void*>(NextPacket),       reinterpret_cast<void*>(FreePacket),
                         reinterpret_cast<void*>(DecodeVideoFrame), reinterpret_cast<void*>(DecodeAudioFrame),
                         reinterpret_cast<void*>(SeekVideo),        reinterpret_cast<void*>(Flush),
                         reinterpret_cast<void*>(Flush),            reinterpret_cast<void*>(GetVideoFrames),
                         reinterpret_cast<void*>(GetVideoFormat)};
    std::memcpy(info.videoEntries, entries, sizeof entries);
    RegisterAdapter(&info, PLUGINCAPS_VIDEO);
}

// Unregisters before clearing the pointer. Handles keep their own pointer to the decoder, so they
// must be closed before it is destroyed.
FakeVideoDecoder::~FakeVideoDecoder() {
    UnregisterAdapter(&info, PLUGINCAPS_VIDEO);
    currentDecoder = nullptr;
}

}  // namespace vctest
