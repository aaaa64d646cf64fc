// The sound fixture with the event library beside it (handlers, the shared
// interval of custom musics), sound files made for the music tests, and
// waits on the refill threads of playing streams.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/host/threads.h"
#include "core/runtime/event_queue.h"
#include "core/runtime/hooks.h"
#include "core/runtime/run_state.h"
#include "display/events/event_library.h"
#include "display/events/event_message.h"
#include "display/events/intervals.h"
#include "display/x11/event_wait.h"
#include "libs/system/system_library.h"
#include "media/audio/mixer.h"
#include "media/audio/music.h"
#include "media/audio/sound_fixture.h"
#include "media/audio/sound_stream.h"
#include "modwriter/module_builder.h"
#include "platform/timers.h"
#include "platform/x11/event_pipe.h"
#include "support/fake_audio_adapter.h"

namespace soundtest {

// A thread creator that always fails, for the paths where music cannot
// start its thread.
inline int RefuseThreads(pthread_t*, const pthread_attr_t*, vcThreadRoutine, void*) { return EAGAIN; }

class MusicTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        ResetSystemLibState();
        GetRunState()->vmState = L;
        ASSERT_EQ(InitEventQueue(), 0);
        ASSERT_EQ(InstallTimerSignal(), 0);
        ASSERT_EQ(CreateEventPipe(nullptr, nullptr), 1);
        DrainEventPipe();
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenEventLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        ShutdownAudio(L);
        FreeAllSoundObjects(L);
        FreeAllTimers(L);
        FreeEventQueue();
        ShutdownTimers();
        DrainEventPipe();
        DestroyEventQueue();
        ResetRunState();
        ResetSystemLibState();
        SoundTest::TearDown();
    }

public:
    // A WAVE of `frames` frames whose bytes count up from 0 (mod 251).
    std::string CountingWave(const std::string& name, uint32_t channels, uint32_t rate, uint32_t bits,
                             uint32_t frames) {
        Bytes8 data(size_t(frames) * channels * bits / 8);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i % 251);
        return Write(name, vctest::PcmWave(channels, rate, bits, data));
    }
    vcMusic* Music(int id) {
        vcMusic* m = nullptr;
        EXPECT_EQ(FindMusicById({id, nullptr}, &m), 0) << "music " << id;
        return m;
    }
    vcAudioChannel* ChannelOf(int id) {
        vcAudioEngineState* e = GetAudioEngineState();
        for (int32_t i = 0; e->channelTable && i < e->channelCount; ++i)
            if (e->channelTable[i].owner == vcObjectId{id, nullptr} && e->channelTable[i].state.load() != CHANNEL_FREE)
                return &e->channelTable[i];
        return nullptr;
    }
    // Waits until the refill thread has read the half after the one playing.
    static void WaitFilled(vcAudioChannel* c) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!c->halfFilled.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        ASSERT_TRUE(c->halfFilled.load());
    }
    // Waits until the music is no longer playing (the housekeeping reaps
    // what the output finished). With a test clock the engine's time moves
    // on meanwhile, in steps shorter than an output's buffer, so sound the
    // output takes at the playing rate is not waited for in real time.
    void WaitStopped(int id, vctest::FakeAudioClock* clock = nullptr) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Music(id)->state == MUSICSTATE_PLAYING && std::chrono::steady_clock::now() < until) {
            ReapFinishedChannels();
            if (!clock) {
                std::this_thread::yield();
                continue;
            }
            clock->Advance(20);
            WakeMixer();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_NE(Music(id)->state, MUSICSTATE_PLAYING);
    }
    // A command called from inside a native handler (the stack stays).
    vcErrorCode CallInside(const char* command, const std::vector<Arg>& args) {
        int top = GetStackTop(L);
        PushString(L, command);
        GetTable(L, VM_GLOBALSINDEX);
        for (const Arg& a : args) PushArg(a);
        vcErrorCode err = ProtectedCall(L, static_cast<int>(args.size()), 0, 0);
        SetStackTop(L, top);
        return err;
    }
    void InstallFillHandler(std::function<int(vcState*)> body) {
        Ok("installeventhandler", {Fields({{"fillmusicbuffer", Native(std::move(body))}})});
    }
};

}  // namespace soundtest
