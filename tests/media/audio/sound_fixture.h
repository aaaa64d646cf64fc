// The sound library in a VM beside the dos and memblock libraries (files
// and blocks as sample sources), playing through the in-process audio
// adapter unless a test picks ALSA.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/memblock/memblock_fixture.h"
#include "media/audio/audio_engine.h"
#include "media/audio/audio_sample.h"
#include "media/audio/sound_library.h"
#include "support/audio_samples.h"
#include "support/fake_audio_adapter.h"
#include "support/sound_files.h"

namespace soundtest {

using vctest::Arg;
using vctest::Bytes8;
using vctest::Kept;
using vctest::Nil;

// Script constants.
enum { MONO8 = 0, MONO16 = 1, STEREO8 = 2, STEREO16 = 3 };

class SoundTest : public memtest::MemblockTest {
protected:
    void SetUp() override {
        MemblockTest::SetUp();
        if (useAdapter) adapter.Install(8);
        PushValue(L, VM_GLOBALSINDEX);
        ASSERT_EQ(OpenSoundLibrary(L), 0);
        SetStackTop(L, 0);
    }
    void TearDown() override {
        ShutdownAudio(L);
        FreeAllSoundObjects(L);
        MemblockTest::TearDown();
    }

public:
    vcSample* Sample(int id) {
        vcSample* s = nullptr;
        EXPECT_EQ(FindSampleById({id, nullptr}, &s), 0) << "sample " << id;
        return s;
    }
    Bytes8 Data(int id) {
        vcSample* s = Sample(id);
        if (!s) return {};
        const vcAudioSample* a = s->audio;
        return Bytes8(a->data, a->data + size_t(a->frames) * a->pcm.bytesPerFrame);
    }
    // A table of numbers [0], [1], ... kept for later arguments.
    Kept List(const std::vector<double>& values) {
        NewTable(L);
        for (size_t i = 0; i < values.size(); ++i) {
            PushNumber(L, values[i]);
            SetTableIndexRaw(L, -2, static_cast<int>(i));
        }
        return Keep();
    }
    std::string Write(const std::string& name, const Bytes8& bytes) {
        vctest::WriteBytes(File(name), bytes);
        return File(name);
    }

    bool useAdapter = true;
    vctest::FakeAudioAdapter adapter;
};

}  // namespace soundtest
