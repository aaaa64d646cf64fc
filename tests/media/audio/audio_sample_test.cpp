// Sample buffers: the record made from script data, copies, replacement.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/runtime/memory.h"
#include "media/audio/audio_sample.h"

namespace {

// The bytes go into host memory because a successful CreateAudioSample keeps the block as the
// sample's data. After that the tests release it only through FreeAudioSample.
uint8_t* Block(const std::vector<uint8_t>& bytes) {
    auto* p = static_cast<uint8_t*>(AllocHostMem(bytes.size(), 0));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// The length comes from the sample's own frame count and frame size, so a wrong value in either
// shows up as a data mismatch. Widening frames first makes the product a size_t.
std::vector<uint8_t> DataOf(const vcAudioSample* s) {
    return std::vector<uint8_t>(s->data, s->data + size_t(s->frames) * s->pcm.bytesPerFrame);
}

TEST(AudioSample, FrameSizes) {
    // Indexed by format code, in bytes per frame: code 5, 16-bit stereo, takes 4. Codes without a
    // format give 0.
    const uint32_t sizes[] = {1, 2, 1, 2, 2, 4, 0, 0};
    for (uint32_t format = 0; format < 8; ++format) EXPECT_EQ(GetSampleFrameSize(format), sizes[format]) << format;
    EXPECT_EQ(GetSampleFrameSize(0xFFFFFFFFu), 0u);
}

TEST(AudioSample, FormatCodeFollowsChannelsBitsAndFlags) {
    struct Case {
        vcPcmFormat pcm;
        int32_t format;
    };
    // The pcm values are bits, bytes per frame, channels and flags. Flag 2 marks signed data and
    // moves 8-bit codes from 0 and 1 to 2 and 3. Flag 1, big-endian, leaves the 16-bit code alone,
    // and 24 bits has no code, hence -1.
    const Case cases[] = {
        {{8, 1, 1, 0}, 0},  {{8, 2, 2, 0}, 1},  {{8, 1, 1, 2}, 2},  {{8, 2, 2, 2}, 3},
        {{16, 2, 1, 3}, 4}, {{16, 4, 2, 2}, 5}, {{24, 3, 1, 3}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPcmFormatCode(c.pcm), c.format) << c.pcm.bits << "/" << c.pcm.channels;
}

// Script data arrives signed; 8-bit samples keep it unsigned around 128,
// 16-bit samples signed big-endian as given.
TEST(AudioSample, CreateFromScriptData) {
    struct Case {
        uint32_t format;
        std::vector<uint8_t> in;
        uint32_t frames;
        uint32_t storedFormat;
        vcPcmFormat pcm;
        std::vector<uint8_t> stored;
    };
    // Going unsigned adds 128 to each byte, so 0x80 (-128) becomes 0x00 and 0x7F (127) becomes
    // 0xFF. The stored code drops by two with it, 2 to 0 and 3 to 1.
    const Case cases[] = {
        {2, {0x80, 0x00, 0x7F}, 3, 0, {8, 1, 1, 0}, {0x00, 0x80, 0xFF}},
        {3, {0xFF, 0x01}, 1, 1, {8, 2, 2, 0}, {0x7F, 0x81}},
        {4, {0x80, 0x00, 0x12, 0x34}, 2, 4, {16, 2, 1, 3}, {0x80, 0x00, 0x12, 0x34}},
        {5, {0x00, 0x01, 0xFF, 0xFE}, 1, 5, {16, 4, 2, 3}, {0x00, 0x01, 0xFF, 0xFE}},
    };
    for (const Case& c : cases) {
        vcAudioSample* s = nullptr;
        // No case expects 99, so a match proves the call wrote the format.
        uint32_t format = 99;
        ASSERT_EQ(CreateAudioSample(Block(c.in), c.frames, 22050, c.format, &s, &format), 0);
        EXPECT_EQ(format, c.storedFormat);
        EXPECT_EQ(s->format, c.storedFormat);
        EXPECT_EQ(s->pcm.bits, c.pcm.bits);
        EXPECT_EQ(s->pcm.bytesPerFrame, c.pcm.bytesPerFrame);
        EXPECT_EQ(s->pcm.channels, c.pcm.channels);
        EXPECT_EQ(s->pcm.flags, c.pcm.flags);
        EXPECT_EQ(IsAudioSampleBigEndian(s), c.pcm.flags & 1);
        EXPECT_EQ(s->rate, 22050u);
        EXPECT_EQ(DataOf(s), c.stored);
        FreeAudioSample(s);
    }
}

TEST(AudioSample, CreateRefusesOtherFormatsAndKeepsTheBlockWhenMemoryIsShort) {
    vcAudioSample* s = nullptr;
    uint32_t format = 0;
    uint8_t* block = Block({1, 2, 3, 4});
    EXPECT_EQ(CreateAudioSample(block, 4, 8000, 0, &s, &format), ERR_WRONGUSAGE);
    EXPECT_EQ(CreateAudioSample(block, 4, 8000, 6, &s, &format), ERR_WRONGUSAGE);
    // Armed only after Block has allocated, so the failure lands inside CreateAudioSample.
    FailHostAllocationAt(1);
    EXPECT_EQ(CreateAudioSample(block, 4, 8000, 2, &s, &format), ERR_MEM);
    FailHostAllocationAt(0);
    // Untouched and still the caller's.
    EXPECT_EQ(std::vector<uint8_t>(block, block + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    FreeHostMem(block);
}

TEST(AudioSample, DuplicateOwnsItsCopy) {
    vcAudioSample* s = nullptr;
    uint32_t format = 0;
    ASSERT_EQ(CreateAudioSample(Block({0, 1, 2, 3, 4, 5, 6, 7}), 2, 44100, 5, &s, &format), 0);
    vcAudioSample* copy = nullptr;
    ASSERT_EQ(DuplicateAudioSample(s, &copy), 0);
    EXPECT_NE(copy->data, s->data);
    EXPECT_EQ(DataOf(copy), DataOf(s));
    EXPECT_EQ(copy->format, 5u);
    EXPECT_EQ(copy->rate, 44100u);
    copy->data[0] = 99;
    EXPECT_EQ(s->data[0], 0);
    // The second allocation fails after the first has succeeded, and the output pointer must still
    // stay null.
    FailHostAllocationAt(2);
    vcAudioSample* failed = nullptr;
    EXPECT_EQ(DuplicateAudioSample(s, &failed), ERR_MEM);
    FailHostAllocationAt(0);
    EXPECT_EQ(failed, nullptr);
    FreeAudioSample(copy);
    FreeAudioSample(s);
}

TEST(AudioSample, ReplaceTakesNewDataFramesAndRateButKeepsTheFormat) {
    vcAudioSample* s = nullptr;
    uint32_t format = 0;
    ASSERT_EQ(CreateAudioSample(Block({0, 1, 2, 3}), 2, 8000, 4, &s, &format), 0);
    // Three frames of 2 bytes use all six new bytes. The sample takes over the block, so only
    // FreeAudioSample follows.
    ReplaceAudioSampleData(s, 0, Block({9, 8, 7, 6, 5, 4}), 3, 16000);
    EXPECT_EQ(s->frames, 3u);
    EXPECT_EQ(s->rate, 16000u);
    EXPECT_EQ(s->format, 4u);
    EXPECT_EQ(DataOf(s), (std::vector<uint8_t>{9, 8, 7, 6, 5, 4}));
    FreeAudioSample(s);
    // Freeing a null sample must be harmless.
    FreeAudioSample(nullptr);
}

}  // namespace
