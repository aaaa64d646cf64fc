// Samples made from script data, files, memory blocks and other samples,
// their stored bytes, saving as WAVE, and the sound files the built-in
// readers take or refuse.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/audio/sound_fixture.h"
#include "support/python.h"

namespace soundtest {
namespace {

// Drives the sample commands as a script would and compares what they store with bytes worked out
// by hand. Call returns the error code of a command, Ok is for calls that must succeed, and their
// results are then read from the script stack or through Data and Sample. The expected bytes rest
// on one stored form: 8-bit values unsigned with silence at 128, 16-bit values big-endian, stereo
// frames interleaved left then right. Tests reuse small ids, and creating or loading under an id
// in use replaces that sample, so later checks in a test depend on the calls before them.
class SampleCommands : public SoundTest {};

// Values are checked against the signed range of the format, then converted: in 8 bits 128 is
// added, so -128 becomes 0 and 127 becomes 255; in 16 bits the high byte goes first, so 256
// becomes 0x01, 0x00.
TEST_F(SampleCommands, ScriptValuesAreStoredInTheEnginesForm) {
    struct Case {
        std::vector<double> values;
        int format;
        // Zero leaves the count to the length of the table; a negative count is refused.
        double frames;
        vcErrorCode err;
        Bytes8 stored;
    };
    const Case cases[] = {
        {{0, 127, -128}, MONO8, 0, 0, {128, 255, 0}},
        {{0, 127, -128}, STEREO8, 0, ERR_WRONGUSAGE, {}},  // an odd count
        {{0, 128}, MONO8, 0, ERR_SMPRANGE, {}},
        {{-1, 256, -32768, 32767}, MONO16, 0, 0, {0xFF, 0xFF, 0x01, 0x00, 0x80, 0x00, 0x7F, 0xFF}},
        {{1, -1, 2, -2}, STEREO16, 0, 0, {0, 1, 0xFF, 0xFF, 0, 2, 0xFF, 0xFE}},
        {{0, 32768}, MONO16, 0, ERR_SMPRANGE, {}},
        {{5, 6, 7}, MONO8, 2, 0, {133, 134}},         // a frame count takes that many
        {{5}, MONO8, 2, ERR_NUMEXPECTED, {}},         // ... and every one must be there
        {{}, MONO8, 0, ERR_WRONGUSAGE, {}},
        {{1}, 4, 0, ERR_WRONGUSAGE, {}},
        {{1}, MONO8, -1, ERR_WRONGUSAGE, {}},
    };
    // One id serves all cases, so each pass has to end with the sample freed.
    for (const Case& c : cases) {
        Kept table = List(c.values);
        EXPECT_EQ(Call("createsample", {1, table, 8000, c.format, c.frames}), c.err) << c.values.size() << "/" << c.format;
        // The bytes are compared only on success, because a refused call makes no sample to look
        // at.
        if (!c.err) {
            EXPECT_EQ(Data(1), c.stored) << c.format;
        }
        // Uses Call and ignores the result, since after a refused case there is no sample 1 to
        // free.
        Call("freesample", {1});
    }
    // A rate of 255 is just too low, the same limit that setpitch keeps below.
    EXPECT_EQ(Call("createsample", {1, List({1}), 255}), ERR_LOWFREQ);
    // Read back as script values.
    Ok("createsample", {2, List({0, 127, -128}), 8000});
    Ok("getsampledata", {2});
    EXPECT_EQ(Num(2), 3);
    // The table sits at stack index 1 and its entries count from 0. Each read pushes one value,
    // which SetStackTop(L, -2) drops again. The values come back signed, as they were given, not
    // as the stored 128, 255, 0.
    for (int i = 0; i < 3; ++i) {
        GetTableIndexRaw(L, 1, i);
        EXPECT_EQ(GetNumber(L, -1), (std::vector<double>{0, 127, -128})[size_t(i)]);
        SetStackTop(L, -2);
    }
    // Nil as the id gives an automatic one.
    Ok("createsample", {Nil{}, List({1, 2}), 8000});
    // The automatic id comes back as light userdata, not as a number.
    EXPECT_EQ(GetValueType(L, 1), VMT_LIGHTUSERDATA);
}

TEST_F(SampleCommands, SaveSampleWritesWaveThatPythonReadsBack) {
    Ok("createsample", {1, List({0, 127, -128}), 8000, MONO8});
    std::string path = File("a.wav");
    Ok("savesample", {1, path});
    Bytes8 bytes = vctest::ReadBytes(path);
    // 44 header bytes, 3 data bytes and 1 pad byte, because a RIFF chunk of odd length is padded
    // to an even one.
    ASSERT_EQ(bytes.size(), 48u);
    // The RIFF size leaves out its own 8-byte start: 48 - 8 = 40, pad byte included.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 40);   // RIFF size
    // The data size does not count the pad byte, or a reader would see a fourth frame.
    EXPECT_EQ(bytes[40] | bytes[41] << 8, 3);  // data size
    // The third byte, 0, is the value -128; the last 0 is the pad.
    EXPECT_EQ(Bytes8(bytes.begin() + 44, bytes.end()), (Bytes8{128, 255, 0, 0}));
    // Asks for 9 frames though there are 3, so a pad byte wrongly counted as sound would show up
    // in the list.
    std::string seen = vctest::RunPython(
        "import sys, wave\n"
        "w = wave.open(sys.argv[1])\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), list(w.readframes(9)))",
        {path});
    EXPECT_EQ(seen, "1 1 8000 3 [128, 255, 0]\n");

    // Stereo 16-bit: block align 4, byte rate 4 x rate, little-endian data.
    Ok("createsample", {2, List({1, -2, 300, -32768}), 22050, STEREO16});
    Ok("savesample", {2, File("b.wav")});
    // The format '<4h' needs exactly 8 bytes, that is 2 frames of 2 channels of 2 bytes, so a
    // wrong block align or data size makes the script fail instead of printing.
    seen = vctest::RunPython(
        "import sys, wave, struct\n"
        "w = wave.open(sys.argv[1])\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), struct.unpack('<4h', w.readframes(2)))",
        {File("b.wav")});
    EXPECT_EQ(seen, "2 2 22050 (1, -2, 300, -32768)\n");
    // Only the exit status counts; sox prints its statistics to the error stream, which is thrown
    // away.
    EXPECT_EQ(std::system(("sox " + File("b.wav") + " -n stat 2>/dev/null").c_str()), 0) << "sox reads it";

    EXPECT_EQ(Call("savesample", {1, File("no/such/dir/a.wav")}), ERR_WRITEFILE);
    // A full device: a small file fails when the buffered bytes go out at
    // the close, a large one while it is written.
    EXPECT_EQ(Call("savesample", {1, "/dev/full"}), ERR_CLOSEFILE);
    // 20000 bytes are meant to overflow the file buffer, so that the error comes from a write and
    // not from the close.
    Ok("createsample", {3, List(std::vector<double>(20000, 1)), 8000, MONO8});
    EXPECT_EQ(Call("savesample", {3, "/dev/full"}), ERR_WRITE);
    EXPECT_EQ(Call("savesample", {9, path}), ERR_FINDSAMPLE);
}

TEST_F(SampleCommands, FileAndMemorySources) {
    // A block of big-endian 16-bit values 1, 2, 3, 4.
    Ok("allocmem", {1, 8});
    for (int i = 0; i < 4; ++i) Ok("poke", {1, 2 * i, i + 1, 6});
    // Four frames of 2 bytes use the whole 8-byte block.
    Ok("createsample", {1, Fields({{"source", "memory"}, {"id", 1}}), 8000, MONO16, 4});
    EXPECT_EQ(Data(1), (Bytes8{0, 1, 0, 2, 0, 3, 0, 4}));
    // The offset counts bytes, not frames: 2 skips the value 1. The swap then turns 0, 2 and 0, 3
    // into 2, 0 and 3, 0.
    Ok("createsample", {2, Fields({{"source", "memory"}, {"id", 1}, {"offset", 2}, {"swap", 1}}), 8000, MONO16, 2});
    EXPECT_EQ(Data(2), (Bytes8{2, 0, 3, 0}));
    // 8-bit memory data are signed.
    Ok("createsample", {3, Fields({{"source", "memory"}, {"id", 1}, {"offset", 1}}), 8000, MONO8, 1});
    // The byte at offset 1 is the low half of the first value, 1; as a signed value it is stored
    // as 1 + 128 = 0x81.
    EXPECT_EQ(Data(3), (Bytes8{0x81}));

    struct Case {
        const char* what;
        Kept fields;
        double frames;
        vcErrorCode err;
    };
    // All cases ask for 16-bit mono from the 8-byte block. Offset 2 with 4 frames would end at 2 +
    // 8 = 10. Offset 2147483647 plus 4 bytes passes the largest signed 32-bit value, so a sum kept
    // in 32 bits could turn negative and slip under the limit.
    const Case cases[] = {
        {"past the end", Fields({{"source", "memory"}, {"id", 1}, {"offset", 2}}), 4, ERR_MEMRANGE},
        {"negative offset", Fields({{"source", "memory"}, {"id", 1}, {"offset", -2}}), 1, ERR_MEMRANGE},
        {"offset wrapping 32 bits", Fields({{"source", "memory"}, {"id", 1}, {"offset", 2147483647}}), 2, ERR_MEMRANGE},
        {"no frame count", Fields({{"source", "memory"}, {"id", 1}}), 0, ERR_WRONGUSAGE},
        {"no id", Fields({{"source", "memory"}}), 1, ERR_WRONGUSAGE},
        {"missing block", Fields({{"source", "memory"}, {"id", 7}}), 1, ERR_FINDMEMBLK},
        {"another source", Fields({{"source", "disk"}, {"id", 1}}), 1, ERR_WRONGUSAGE},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("createsample", {4, c.fields, 8000, MONO16, c.frames}), c.err) << c.what;

    vctest::WriteBytes(File("raw"), {0x00, 0x10, 0x00, 0x20, 0x7F});
    Open(1, File("raw"));
    // File data are taken as they stand, from the current position: 2 frames use 4 of the 5 bytes.
    Ok("createsample", {5, Fields({{"source", "file"}, {"id", 1}}), 8000, MONO16, 2});
    EXPECT_EQ(Data(5), (Bytes8{0x00, 0x10, 0x00, 0x20}));
    // The file's position moved on: one byte is left.
    EXPECT_EQ(Call("createsample", {5, Fields({{"source", "file"}, {"id", 1}}), 8000, MONO16, 1}), ERR_READ);
    // The mode given here opens the file for writing only, so it cannot serve as a source.
    Open(2, File("out"), 1006);
    EXPECT_EQ(Call("createsample", {5, Fields({{"source", "file"}, {"id", 2}}), 8000, MONO16, 1}), ERR_WRITEONLY);
}

TEST_F(SampleCommands, ReadersTakeAndRefuseFiles) {
    // 8SVX stereo: all left values, then all right values.
    Bytes8 body(1000);
    // Left values lie in 0..99 and right values in 200..249, so swapped or mixed-up channels
    // cannot pass by chance.
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i < 500 ? i % 100 : 200 + i % 50);
    Write("stereo.8svx", vctest::IffSound("8SVX", 11025, {{"ANNO", {'h', 'i'}}, vctest::IffChan(6), {"BODY", body}}));
    Ok("loadsample", {1, File("stereo.8svx")});
    Bytes8 data = Data(1);
    ASSERT_EQ(data.size(), 1000u);
    EXPECT_EQ(Sample(1)->audio->frames, 500u);
    EXPECT_EQ(Sample(1)->pitch, 11025u);
    for (size_t f = 0; f < 500; f += 97) {
        // The file holds signed bytes. Flipping the top bit gives the unsigned form, the same as
        // adding 128: 0 becomes 0x80 and 200, which is -56, becomes 72.
        EXPECT_EQ(data[2 * f], uint8_t(body[f] ^ 0x80)) << f;
        EXPECT_EQ(data[2 * f + 1], uint8_t(body[500 + f] ^ 0x80)) << f;
    }
    // 16SV: big-endian values, halves interleaved the same way.
    Write("stereo.16sv", vctest::IffSound("16SV", 8000, {vctest::IffChan(6), {"BODY", {0, 1, 0, 2, 0xFF, 0xFF, 0x80, 0}}}));
    Ok("loadsample", {2, File("stereo.16sv")});
    // The file has left 1, 2 and then right -1, -32768; stored are the frames (1, -1) and (2,
    // -32768). The byte order stays as it is.
    EXPECT_EQ(Data(2), (Bytes8{0, 1, 0xFF, 0xFF, 0, 2, 0x80, 0}));
    // WAVE: a LIST before "fmt ", 16-bit data little-endian in the file.
    Write("list.wav", vctest::RiffWave({{"LIST", {1, 2, 3, 4}}, vctest::WaveFormat(1, 1, 8000, 16), {"data", {1, 0, 0xFE, 0xFF}}}));
    Ok("loadsample", {3, File("list.wav")});
    EXPECT_EQ(Data(3), (Bytes8{0, 1, 0xFF, 0xFE}));
    // A data size past the end is cut.
    Write("long.wav", vctest::RiffWave({vctest::WaveFormat(1, 1, 8000, 16), {"data", {1, 0, 2, 0, 3, 0}, 1000}}));
    Ok("loadsample", {4, File("long.wav")});
    // The chunk claims 1000 bytes but 6 follow, so 3 frames are loaded and the file is not
    // refused.
    EXPECT_EQ(Data(4), (Bytes8{0, 1, 0, 2, 0, 3}));

    struct Refused {
        const char* name;
        Bytes8 bytes;
    };
    // Each file has one fault, so that a refusal can be put down to it; the valid variants are
    // loaded above.
    const Refused refused[] = {
        {"vhdr22.8svx", vctest::IffSound("8SVX", 8000, {{"BODY", {1, 2}}}, 22)},
        {"packed.8svx", vctest::IffSound("8SVX", 8000, {{"BODY", {1, 2}}}, 20, 1)},
        {"nobody.8svx", vctest::IffSound("8SVX", 8000, {{"ANNO", {1, 2}}})},
        {"datafirst.wav", vctest::RiffWave({{"data", {1, 2}}, vctest::WaveFormat(1, 1, 8000, 8)})},
        {"float.wav", vctest::RiffWave({vctest::WaveFormat(3, 1, 8000, 16), {"data", {1, 2}}})},
        {"extensible.wav", vctest::RiffWave({vctest::WaveFormat(0xFFFE, 1, 8000, 16, 40), {"data", {1, 2}}})},
        {"24bit.wav", vctest::RiffWave({vctest::WaveFormat(1, 1, 8000, 24), {"data", {1, 2, 3}}})},
        {"fmt20.wav", vctest::RiffWave({vctest::WaveFormat(1, 1, 8000, 8, 20), {"data", {1, 2}}})},
        // Only mono and stereo frames play as what they are.
        {"nochannels.wav", vctest::RiffWave({vctest::WaveFormat(1, 0, 8000, 16), {"data", {1, 2}}})},
        {"four.wav", vctest::RiffWave({vctest::WaveFormat(1, 4, 8000, 16), {"data", {1, 0, 2, 0, 3, 0, 4, 0}}})},
        {"255.wav", vctest::RiffWave({vctest::WaveFormat(1, 255, 8000, 8), {"data", {1, 2}}})},
        {"text.txt", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(Call("loadsample", {5, Write(r.name, r.bytes)}), ERR_OPENSOUND2) << r.name;
        // The message must name the file, since the error code alone does not tell which one was
        // refused.
        EXPECT_EQ(Message(ERR_OPENSOUND2).find(r.name) != std::string::npos, true) << Message(ERR_OPENSOUND2);
        // The question itself succeeds on a file no reader takes; only its answer is 0.
        Ok("issample", {File(r.name)});
        EXPECT_EQ(Num(1), 0) << r.name;
    }
    // A file that is not there gives a read error, unlike one that is there but has no known
    // format.
    EXPECT_EQ(Call("loadsample", {5, File("missing.wav")}), ERR_READFILE);
    // A Protracker module is recognised, but no sample; one byte less is no module.
    Bytes8 module(1084, 0);
    // The tag fills bytes 1080 to 1083, so 1084 bytes is the shortest file that holds all of it;
    // the cut to 1083 below takes its last character.
    std::copy_n("M.K.", 4, module.begin() + 1080);
    EXPECT_EQ(Call("loadsample", {5, Write("song.mod", module)}), ERR_STREAMASSAMPLE);
    module.resize(1083);
    EXPECT_EQ(Call("loadsample", {5, Write("short.mod", module)}), ERR_OPENSOUND2);
    Ok("issample", {File("list.wav")});
    EXPECT_EQ(Num(1), 1);
    // The built-in readers only when the list allows them.
    EXPECT_EQ(Call("loadsample", {5, File("list.wav"), Fields({{"loader", "someplugin"}})}), ERR_OPENSOUND2);
    Ok("loadsample", {5, File("list.wav"), Fields({{"loader", "inbuilt"}})});
}

TEST_F(SampleCommands, OddChunksAreSkippedWithTheirPadByte) {
    // Odd chunks carry a pad byte in both formats; the chunk after it is found.
    Write("oddlist.wav", vctest::RiffWave({vctest::WaveFormat(1, 1, 8000, 8), {"LIST", {'I', 'N', 'F'}},
                                           {"data", {10, 20, 30}}}));
    Ok("loadsample", {1, File("oddlist.wav")});
    // If the pad byte after the 3-byte LIST were not skipped, the next chunk header would be read
    // one byte early and "data" would not be found.
    EXPECT_EQ(Data(1), (Bytes8{10, 20, 30}));
    Write("oddanno.8svx", vctest::IffSound("8SVX", 8000, {{"ANNO", {'a', 'b', 'c'}}, vctest::IffChan(6),
                                                          {"NAME", {'x'}}, {"BODY", {1, 2, 3, 4}}}));
    Ok("loadsample", {2, File("oddanno.8svx")});
    // Left is 1, 2 and right 3, 4, so the frames are (1, 3) and (2, 4), each value with its top
    // bit flipped.
    EXPECT_EQ(Data(2), (Bytes8{0x81, 0x83, 0x82, 0x84}));
    EXPECT_EQ(Sample(2)->audio->pcm.channels, 2u);
}

TEST_F(SampleCommands, SoxFilesReadAsTheWaveTheyCameFrom) {
    // Independent 8SVX files: sox converts a WAVE; both load to the same data.
    Bytes8 frames;
    // The 600 bytes serve both passes: 600 mono frames, or 300 stereo frames whose channels follow
    // different patterns, the values wrapping at 256.
    for (int i = 0; i < 300; ++i) {
        frames.push_back(uint8_t(i * 7));
        frames.push_back(uint8_t(i * 13 + 5));
    }
    for (int channels : {1, 2}) {
        std::string wav = Write("s.wav", vctest::PcmWave(channels, 8000, 8, frames));
        std::string svx = File("s" + std::to_string(channels) + ".8svx");
        // sox picks both formats from the file name extensions, so the names must keep them.
        ASSERT_EQ(std::system(("sox " + wav + " " + svx).c_str()), 0);
        Ok("loadsample", {1, wav});
        Ok("loadsample", {2, svx});
        EXPECT_EQ(Data(2), Data(1)) << channels;
        EXPECT_EQ(Sample(2)->audio->pcm.channels, uint32_t(channels));
    }
}

TEST_F(SampleCommands, MixAndInsert) {
    Ok("createsample", {1, List({127}), 8000, MONO8});
    Ok("mixsample", {2, 1, 8000, MONO16, 1, Fields({})});
    // Going from 8 to 16 bits multiplies by 256: 127 * 256 = 32512 = 0x7F00.
    EXPECT_EQ(Data(2), (Bytes8{0x7F, 0x00}));  // 32512
    Ok("mixsample", {2, 1, 8000, MONO16, 1, Fields({}), 1, Fields({})});
    // The sum would be 65024; without the clamp it would wrap to a negative value.
    EXPECT_EQ(Data(2), (Bytes8{0x7F, 0xFF}));  // clamped: 32767
    // A start frame, a limit, no loop and half the pitch.
    Ok("createsample", {3, List({10, 20, 30}), 8000, MONO8});
    Ok("mixsample", {4, 6, 8000, STEREO8, 3, Fields({{"threshold", 1}, {"length", 4}, {"pitch", 4000}, {"loop", 0}})});
    Ok("getsampledata", {4});
    std::vector<double> got;
    for (int i = 0; i < 12; ++i) {
        GetTableIndexRaw(L, 1, i);
        got.push_back(GetNumber(L, -1));
        SetStackTop(L, -2);
    }
    // At 4000 Hz in an 8000 Hz target each source frame lasts two frames. Frame 0 stays silent
    // before the threshold, frames 1 to 4 take 10, 10, 20, 20, and the length of 4 ends the source
    // before its 30. Each mono value goes to both channels, giving 12 values.
    EXPECT_EQ(got, (std::vector<double>{0, 0, 10, 10, 10, 10, 20, 20, 20, 20, 0, 0}));
    // Each source needs its options table, even an empty one.
    EXPECT_EQ(Call("mixsample", {4, 1, 8000, MONO8, 3}), ERR_WRONGUSAGE);
    EXPECT_EQ(Call("mixsample", {4, 1, 8000, MONO8, 3, Fields({{"offset", -1}})}), ERR_SMPRANGE);
    EXPECT_EQ(Call("mixsample", {4, 1, 8000, MONO8, 3, Fields({{"pitch", 0.5}})}), ERR_WRONGUSAGE);

    // Inserting converts to the destination's format, looping the source.
    Ok("createsample", {5, List({1, 2}), 8000, MONO16});
    Ok("createsample", {6, List({1, 2, 3}), 8000, MONO8});
    struct Case {
        const char* what;
        double position, frames;
        std::vector<std::pair<const char*, Arg>> options;
        vcErrorCode err;
        Bytes8 data;
    };
    // The destination holds 1 and 2, and a source value v becomes the bytes v, 0. A count of 0
    // inserts the whole source. Offset 2 with 3 frames reads 3, then wraps to 1, 2; without the
    // loop it reads 3 and then silence. Position 9 lies past the 2 frames, so the data are
    // appended. The end is exclusive: start 1 and end 2 leave only the value 2 to repeat.
    const Case cases[] = {
        {"whole source in the middle", 1, 0, {}, 0, {0, 1, 1, 0, 2, 0, 3, 0, 0, 2}},
        {"looped from an offset", 0, 3, {{"offset", 2}}, 0, {3, 0, 1, 0, 2, 0, 0, 1, 0, 2}},
        {"without loop", 9, 3, {{"offset", 2}, {"loop", 0}}, 0, {0, 1, 0, 2, 3, 0, 0, 0, 0, 0}},
        {"start 1 end 2 repeats frame 1", 0, 3, {{"start", 1}, {"end", 2}}, 0, {2, 0, 2, 0, 2, 0, 0, 1, 0, 2}},
        {"start at end", 0, 2, {{"start", 2}, {"end", 2}}, ERR_SMPRANGE, {}},
        {"start past the frames", 0, 2, {{"start", 5}}, ERR_SMPRANGE, {}},
        {"end past the frames", 0, 2, {{"end", 4}}, ERR_SMPRANGE, {}},
        {"negative offset", 0, 2, {{"offset", -1}}, ERR_SMPRANGE, {}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, because a successful insert lengthens it.
        Ok("createsample", {5, List({1, 2}), 8000, MONO16});
        EXPECT_EQ(Call("insertsample", {5, 6, c.position, c.frames, Fields(c.options)}), c.err) << c.what;
        // A refused insert must leave the destination as it was.
        EXPECT_EQ(Data(5), c.err ? (Bytes8{0, 1, 0, 2}) : c.data) << c.what;
    }
    EXPECT_EQ(Call("insertsample", {5, 5, 0}), ERR_WRONGUSAGE);
}

TEST_F(SampleCommands, CopyAndSettingsAndAttributes) {
    Ok("createsample", {1, List({1, 2, 3, 4}), 8000, STEREO8});
    struct Case {
        double given;
        uint32_t stored;
    };
    // Three large negative values select fixed positions; anything else here is limited to 0..255,
    // so 300 gives 255 and -5 gives 0. The last case leaves 0 behind, which the copy is checked
    // for below.
    for (const Case& c : {Case{-80000, 255}, Case{-90000, 0}, Case{-100000, 128}, Case{300, 255}, Case{-5, 0}}) {
        Ok("setpanning", {1, c.given});
        EXPECT_EQ(Sample(1)->panning, c.stored) << c.given;
    }
    Ok("setvolume", {1, "50%"});
    // Percentages are taken of the full volume 64, so 50% is 32; 99 is cut to 64.
    EXPECT_EQ(Sample(1)->volume, 32u);
    Ok("setvolume", {1, 99});
    EXPECT_EQ(Sample(1)->volume, 64u);
    EXPECT_EQ(Call("setpitch", {1, 255}), ERR_LOWFREQ);
    Ok("setpitch", {1, 4000});
    Ok("copysample", {1, 2});
    EXPECT_EQ(Data(2), Data(1));
    EXPECT_EQ(Sample(2)->pitch, 4000u);
    EXPECT_EQ(Sample(2)->panning, 0u);
    // The copy has its own sound data, so changing or freeing one sample leaves the other's alone.
    EXPECT_NE(Sample(2)->audio->data, Sample(1)->audio->data);
    EXPECT_EQ(Call("copysample", {1, 1}), ERR_WRONGUSAGE);

    struct Attr {
        uint32_t tag;
        double value;
    };
    // Four stereo values are 2 frames. At 4000 Hz they last half a millisecond, which the
    // whole-millisecond duration gives as 0.
    const Attr attrs[] = {{SOUNDQUERY_SAMPLETYPE, STEREO8}, {SOUNDQUERY_SAMPLEDURATION, 0},
                          {SOUNDQUERY_SAMPLEPITCH, 4000}, {SOUNDQUERY_SAMPLEFRAMES, 2}};
    for (const Attr& a : attrs) {
        vcSoundAttrQuery q{{2, nullptr}, 0, {0, 0}, nullptr};
        ASSERT_EQ(GetSoundObjectAttr(a.tag, &q), 1) << a.tag;
        EXPECT_EQ(q.values[0], a.value) << a.tag;
    }
    vcSoundAttrQuery q{{2, nullptr}, 0, {0, 0}, nullptr};
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_SAMPLELOADER, &q), 1);
    EXPECT_STREQ(q.text, "inbuilt");
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_SAMPLEPLAYING, &q), 1);
    EXPECT_EQ(q.values[0], 0);
    // A sample that is not playing still answers with two values, both -1, so a caller can tell it
    // from position 0.
    ASSERT_EQ(GetSoundObjectAttr(SOUNDQUERY_SAMPLEPOSITION, &q), 1);
    EXPECT_EQ(q.count, 2);
    EXPECT_EQ(q.values[0], -1);
    EXPECT_EQ(q.values[1], -1);
    q.id = {9, nullptr};
    // An unknown id is reported by the return value 0, not by a script error.
    EXPECT_EQ(GetSoundObjectAttr(SOUNDQUERY_SAMPLETYPE, &q), 0);
    EXPECT_EQ(SampleQueryTag(14), SOUNDQUERY_SAMPLEDURATION);
    // A tag of 0 means the attribute number has no sample query.
    EXPECT_EQ(SampleQueryTag(0), 0u);
}

}  // namespace
}  // namespace soundtest
