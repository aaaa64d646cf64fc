// Sound-loader and sample-saver plugins in the process: records filled by
// the test, entered in the loader list and the plugin list as the loader
// would enter them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/runtime/plugin_list.h"
#include "core/streams/adapters.h"
#include "core/vm/errors.h"
#include "media/audio/audio_channel.h"
#include "media/audio/sound_fixture.h"
#include "media/audio/sound_stream.h"
#include "support/allocation_budget.h"
#include "support/paths.h"
#include "support/sound_files.h"

namespace soundtest {
namespace {

// One stream of the test loader: what it announces and what it delivers.
struct TestStream {
    uint32_t frames, bits, channels, flags;
    uint32_t delivers;  // frames it really has
    uint32_t position = 0;
    std::vector<uint8_t> frameBytes;  // one frame, repeated
    bool raises = false;  // from the second second on, reads raise on gRaiseOn
};

vcState* gRaiseOn = nullptr;

int gClosed = 0;

void* OpenStream(const char* name, vcStreamInfo* info) {
    std::string n = name;
    auto ends = [&](const char* tail) { return n.size() >= std::strlen(tail) && n.compare(n.size() - std::strlen(tail), std::string::npos, tail) == 0; };
    TestStream* s = nullptr;
    if (ends(".t24")) s = new TestStream{4, 24, 1, 0, 4, 0, {1, 2, 3}};
    else if (ends(".tle")) s = new TestStream{3, 16, 2, SOUNDFLAG_SIGNED, 3, 0, {0x34, 0x12, 0xFF, 0x7F}};
    else if (ends(".tshort")) s = new TestStream{10, 8, 1, SOUNDFLAG_SIGNED, 4, 0, {0x85}};
    // Channel counts the outputs do not play.
    else if (ends(".tc0")) s = new TestStream{4, 8, 0, 0, 4, 0, {1}};
    else if (ends(".tc7")) s = new TestStream{4, 8, 7, 0, 4, 0, {1, 2, 3, 4, 5, 6, 7}};
    else if (ends(".tc200")) s = new TestStream{4, 16, 200, 0, 4, 0, Bytes8(400, 1)};
    // Announces the largest count and has three frames.
    else if (ends(".thuge")) s = new TestStream{0x7FFFFFFF, 16, 2, SOUNDFLAG_SIGNED, 3, 0, {0, 1, 0, 2}};
    else if (ends(".traise")) s = new TestStream{4 * 22050, 8, 1, 0, 4 * 22050, 0, {0x90}, true};
    if (!s) return nullptr;
    info->frames = s->frames;
    info->bits = s->bits;
    info->channels = s->channels;
    info->flags = s->flags | SOUNDFLAG_SEEKABLE;
    info->rate = 22050;
    return s;
}
void CloseStream(void* handle) {
    ++gClosed;
    delete static_cast<TestStream*>(handle);
}
int32_t SeekStream(void* handle, uint32_t frame) {
    static_cast<TestStream*>(handle)->position = frame;
    return 1;
}
int32_t StreamSamples(void* handle, vcStreamRequest* r) {
    auto* s = static_cast<TestStream*>(handle);
    if (s->raises && s->position >= 22050) RaiseError(gRaiseOn, ERR_WRONGUSAGE);
    uint32_t n = std::min(r->framesWanted, s->delivers - std::min(s->delivers, s->position));
    auto* out = static_cast<uint8_t*>(r->buffer);
    for (uint32_t f = 0; f < n; ++f) std::memcpy(out + f * s->frameBytes.size(), s->frameBytes.data(), s->frameBytes.size());
    s->position += n;
    r->framesDelivered = n;
    r->endFlag = n < r->framesWanted;
    return 1;
}
const char* FormatName(void*) { return "Test format"; }

vcSampleDescriptor gSaved;
std::vector<uint8_t> gSavedBytes;
std::string gSavedName;
int32_t gSaveResult = 1;

// Writes the sample's bytes to the name it is given, as a saver would.
int32_t SaveSample(const char* name, vcSampleDescriptor* d) {
    gSaved = *d;
    gSavedBytes.assign(static_cast<uint8_t*>(d->data), static_cast<uint8_t*>(d->data) + d->length);
    gSavedName = name;
    vctest::WriteFile(name, std::string(gSavedBytes.begin(), gSavedBytes.end()));
    return gSaveResult;
}

class SoundPlugins : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        loader.capabilities = PLUGINCAPS_SOUND;
        loader.moduleName = "testsound.vcp";
        loader.soundEntries[SOUNDENTRY_OPENSTREAM] = reinterpret_cast<void*>(OpenStream);
        loader.soundEntries[SOUNDENTRY_CLOSESTREAM] = reinterpret_cast<void*>(CloseStream);
        loader.soundEntries[SOUNDENTRY_SEEKSTREAM] = reinterpret_cast<void*>(SeekStream);
        loader.soundEntries[SOUNDENTRY_STREAMSAMPLES] = reinterpret_cast<void*>(StreamSamples);
        loader.soundEntries[SOUNDENTRY_GETFORMATNAME] = reinterpret_cast<void*>(FormatName);
        ASSERT_EQ(RegisterAdapter(&loader, PLUGINCAPS_SOUND), 0);
        saver.capabilities = PLUGINCAPS_SAVESAMPLE;
        saver.moduleName = "testsaver.vcp";
        saver.saveSampleEntries[SAMPLESAVERENTRY_SAVESAMPLE] = reinterpret_cast<void*>(SaveSample);
        saver.saveSampleFormats = formats;
        ASSERT_EQ(AddLoadedPlugin(&saver), 0);
        gClosed = 0;
    }
    void TearDown() override {
        UnregisterAdapter(&loader, PLUGINCAPS_SOUND);
        RemoveLoadedPlugin(&saver);
        SoundTest::TearDown();
    }
    vcPluginInfo loader{};
    vcPluginInfo saver{};
    vcSaverFormat formats[3] = {{0, 7, "test"}, {}, {}};
};

TEST_F(SoundPlugins, LoaderStreamsAreTakenAsDelivered) {
    // Little-endian 16-bit data stay as the plugin gave them.
    Ok("loadsample", {1, "a.tle"});
    vcSample* s = Sample(1);
    EXPECT_EQ(s->audio->format, uint32_t(SAMPLEFMT_STEREO16));
    EXPECT_EQ(s->audio->pcm.flags, uint32_t(PCMFLAG_SIGNED));
    EXPECT_EQ(s->pitch, 22050u);
    Ok("getsampledata", {1});
    GetTableIndexRaw(L, 1, 0);
    EXPECT_EQ(GetNumber(L, -1), 0x1234);
    GetTableIndexRaw(L, 1, 1);
    EXPECT_EQ(GetNumber(L, -1), 0x7FFF);
    SetStackTop(L, 0);
    vcSoundAttrQuery q{{1, nullptr}, 0, {0, 0}, nullptr};
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_SAMPLELOADER, &q), 1);
    EXPECT_STREQ(q.text, "testsound.vcp");

    // Fewer frames than announced: a sample of the frames read.
    Ok("loadsample", {2, "b.tshort"});
    EXPECT_EQ(Sample(2)->audio->frames, 4u);
    EXPECT_EQ(Sample(2)->byteLength, 4u);
    EXPECT_EQ(Data(2), (Bytes8{0x85, 0x85, 0x85, 0x85}));  // signed 8-bit, stored as delivered

    EXPECT_EQ(Call("loadsample", {3, "c.t24"}), ERR_8OR16BITONLY);
    EXPECT_EQ(gClosed, 3);
    Ok("issample", {"c.t24"});
    EXPECT_EQ(Num(1), 1);
    // Not allowed by the list: the built-in readers and then nothing.
    EXPECT_EQ(Call("loadsample", {3, "a.tle", Fields({{"loader", "inbuilt"}})}), ERR_READFILE);

    char name[64];
    EXPECT_EQ(GetSoundFileFormat("a.tle", nullptr, nullptr, name, sizeof name), 1);
    EXPECT_STREQ(name, "Test format");
    EXPECT_EQ(GetSoundFileFormat(File("none").c_str(), nullptr, nullptr, name, sizeof name), 0);
    EXPECT_STREQ(name, "Unknown");
}

TEST_F(SoundPlugins, ChannelCountsTheOutputsDoNotPlayAreRefusedAsForWaveFiles) {
    for (const char* file : {"a.tc0", "a.tc7", "a.tc200"}) {
        SCOPED_TRACE(file);
        const std::string name = Write(file, {1, 2, 3, 4});
        gClosed = 0;
        EXPECT_EQ(Call("loadsample", {1, name}), ERR_OPENSOUND2);
        EXPECT_NE(Message(ERR_OPENSOUND2).find(file), std::string::npos) << Message(ERR_OPENSOUND2);
        EXPECT_EQ(Call("openmusic", {1, name}), ERR_OPENSOUND2);
        Ok("issample", {name});
        EXPECT_EQ(Num(1), 0);
        // The plugin's stream is closed each time.
        EXPECT_EQ(gClosed, 3);
    }
    // A WAVE file with seven channels gets the same answer.
    Write("seven.wav", vctest::PcmWave(7, 8000, 8, Bytes8(70, 0x80)));
    EXPECT_EQ(Call("loadsample", {1, File("seven.wav")}), ERR_OPENSOUND2);
}

TEST_F(SoundPlugins, ASampleTakesMemoryForTheFramesDeliveredNotTheCountAnnounced) {
    vctest::AllocationBudget budget(vctest::HOSTILE_FILE_BUDGET);
    Ok("loadsample", {1, "a.thuge"});
    EXPECT_EQ(Sample(1)->audio->frames, 3u);
    EXPECT_EQ(Sample(1)->byteLength, 12u);
    EXPECT_EQ(Data(1), (Bytes8{0, 1, 0, 2, 0, 1, 0, 2, 0, 1, 0, 2}));
    EXPECT_EQ(budget.Exceeded(), 0);
}

TEST_F(SoundPlugins, AScriptErrorRaisedOnTheRefillThreadEndsTheStream) {
    gRaiseOn = L;
    Ok("openmusic", {1, "a.traise"});
    // The first second is read here; the next on the refill thread, where
    // the plugin raises.
    Ok("playmusic", {1});
    vcAudioEngineState* e = GetAudioEngineState();
    vcAudioChannel* c = nullptr;
    for (int32_t i = 0; i < e->channelCount; ++i)
        if (e->channelTable[i].state.load() == CHANNEL_STREAM) c = &e->channelTable[i];
    ASSERT_NE(c, nullptr);
    vctest::FakeAudioAdapter::Channel* out = adapter.Last();
    std::vector<uint8_t> piece;
    EXPECT_EQ(adapter.Pull(out, 22050, &piece), 22050);
    EXPECT_EQ(piece, Bytes8(22050, 0x90));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!c->halfFilled.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(c->halfFilled.load());
    // The stream ended there: one frame of silence closes it.
    EXPECT_EQ(adapter.Pull(out, 22050, &piece), 1);
    EXPECT_EQ(adapter.Pull(out, 100), 0);
    gRaiseOn = nullptr;
}

TEST_F(SoundPlugins, SaversGetTheSampleByFormatNumber) {
    Ok("createsample", {1, List({1, -2}), 11025, MONO16});
    // The saver writes a new file beside the target, which takes the
    // target's place once the saver reports success.
    vctest::WriteFile(File("out.test"), "old");
    Ok("savesample", {1, File("out.test"), 7});
    EXPECT_EQ(gSavedName.substr(0, File(".out.test.").size()), File(".out.test."));
    EXPECT_EQ(vctest::ReadFile(File("out.test")), std::string("\0\1\xFF\xFE", 4));
    EXPECT_NE(access(gSavedName.c_str(), F_OK), 0);
    EXPECT_EQ(gSaved.formatId, 7u);
    EXPECT_EQ(gSaved.frames, 2u);
    EXPECT_EQ(gSaved.length, 4u);
    EXPECT_EQ(gSaved.channels, 1u);
    EXPECT_EQ(gSaved.bits, 16u);
    EXPECT_EQ(gSaved.rate, 11025u);
    EXPECT_EQ(gSaved.flags, uint32_t(SOUNDFLAG_SIGNED | SOUNDFLAG_BIGENDIAN));
    EXPECT_EQ(gSavedBytes, (Bytes8{0, 1, 0xFF, 0xFE}));
    EXPECT_EQ(Call("savesample", {1, File("out.test"), 8}), ERR_UNKNOWNSMPOUT);
    // A saver that fails leaves the old file and nothing of its own.
    vctest::WriteFile(File("out.test"), "old");
    gSaveResult = 0;
    EXPECT_EQ(Call("savesample", {1, File("out.test"), 7}), ERR_SAVESAMPLE);
    gSaveResult = 1;
    EXPECT_EQ(vctest::ReadFile(File("out.test")), "old");
    EXPECT_NE(access(gSavedName.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace soundtest
