// The base table from a plugin's side: the probe plugin calls each family
// of slots (runtime, C library, VM, zlib, libjpeg, FreeType, requesters,
// Unicode, locale) and reports through its exports.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors/traceback_info.h"
#include "core/runtime/runtime_attrs.h"
#include "core/vm/interp.h"
#include "display/events/event_pump.h"
#include "display/present/present.h"
#include "libs/system/system_library.h"
#include "platform/requesters/console_session.h"
#include "probe_fixture.h"
#include "support/paths.h"

namespace {

using BaseTableProbe = ProbeTest;

TEST_F(BaseTableProbe, ThePluginSeesTheHeaderAndNoEmptySlot) {
    // Both words start at values other than the expected ones, so a header that was not read
    // cannot pass.
    uint32_t version = 0, revision = 1;
    const void* sixteenth = nullptr;
    EXPECT_EQ(Export<int32_t (*)(uint32_t*, uint32_t*, const void**)>("ProbeHeader")(&version, &revision, &sixteenth),
              0);
    EXPECT_EQ(version, 8u);
    EXPECT_EQ(revision, 0u);
    EXPECT_EQ(sixteenth, static_cast<const void*>(GetAPIBase()->localeBase));
}

TEST_F(BaseTableProbe, SysTagsStoreTheMainStateAndSkipUnknownTags) {
    vcState* state = nullptr;
    // The result counts the tags that were recognised, so the unknown ones in the probe's list do
    // not add to it.
    EXPECT_EQ(Export<int32_t (*)(vcState**)>("ProbeSysTags")(&state), 1);
    EXPECT_EQ(state, L);
}

TEST_F(BaseTableProbe, SysTagsReadAndSetTheRuntimeWords) {
    auto tags = Export<int32_t (*)(vcTagItem*)>("ProbeSysTagList");
    // Starts as a real string, since the expected result is a null pointer that has to be stored.
    const char* title = "unset";
    int32_t fps = 0;
    uint32_t running = 9, dialog = 9;
    double scale = 0;
    // Most of these entries pass the address of a variable to be filled, while the last four
    // before the terminator carry the new setting itself. SYSTAG_CLEAR is different again: its own
    // value in the list is overwritten with 0.
    vcTagItem list[] = {
        {SYSTAG_CLEAR, 77},
        {SYSTAG_TITLE, reinterpret_cast<uintptr_t>(&title)},
        {SYSTAG_FPSLIMIT, reinterpret_cast<uintptr_t>(&fps)},
        {SYSTAG_VMRUNNING, reinterpret_cast<uintptr_t>(&running)},
        {SYSTAG_DIALOGTHREAD, reinterpret_cast<uintptr_t>(&dialog)},
        {SYSTAG_DISPLAYSCALE, reinterpret_cast<uintptr_t>(&scale)},
        {SYSTAG_LINEHOOKOFF, 1},
        {SYSTAG_EVENTCHECKSOFF, 1},
        {SYSTAG_ERRORHANDLEROFF, 1},
        {SYSTAG_QUIT, 1},
        {0, 0},
    };
    // All ten entries before the terminator are known, and the count covers those that read as
    // well as those that set.
    EXPECT_EQ(tags(list), 10);
    EXPECT_EQ(list[0].value, 0u);
    EXPECT_EQ(title, nullptr) << "no applet runs";
    EXPECT_EQ(fps, GetPresentState()->fpsLimit);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(dialog, 0u);
    EXPECT_GT(scale, 0.0);
    EXPECT_EQ(GetSystemLibState()->lineHookDisabled, 1u);
    EXPECT_EQ(GetEventPumpState()->checksOff, 1u);
    EXPECT_EQ(GetInterpState()->errorHandlerBlocked, 1);
    EXPECT_EQ(IsQuitRequested(), 1);
    // Tag 40 resets the recorded position and the quit flag.
    std::strcpy(GetTracebackInfo()->currentFunctionName, "Draw");
    // Also puts the three switches back. They live in global state and would stay off for whatever
    // runs later in this process.
    vcTagItem reset[] = {{SYSTAG_RESETPOSITION, 0}, {SYSTAG_LINEHOOKOFF, 0}, {SYSTAG_EVENTCHECKSOFF, 0},
                         {SYSTAG_ERRORHANDLEROFF, 0}, {0, 0}};
    EXPECT_EQ(tags(reset), 4);
    EXPECT_EQ(IsQuitRequested(), 0);
    EXPECT_STREQ(GetTracebackInfo()->currentFunctionName, "----");
    EXPECT_EQ(GetEventPumpState()->checksOff, 0u);
    EXPECT_EQ(GetInterpState()->errorHandlerBlocked, 0);
    vcPluginScriptPosition position{};
    // Reads the position through the plugin's own slot, which must agree with the host's record
    // after the reset.
    EXPECT_EQ(Export<int32_t (*)(vcPluginScriptPosition*)>("ProbeScriptPosition")(&position), 0);
    EXPECT_STREQ(position.function, "----");
}

TEST_F(BaseTableProbe, TimeSlotsKeepOneRecordPerSlotAndThread) {
    const time_t first = 946684800;  // 2000-01-01 00:00:00 UTC
    // The epoch itself, 1970, so its year field is 70, against 100 for the first time; years count
    // from 1900.
    const time_t second = 0;
    ProbeTimes t{};
    Export<void (*)(time_t, time_t, ProbeTimes*)>("ProbeTime")(first, second, &t);
    ASSERT_NE(t.utc, nullptr);
    ASSERT_NE(t.local, nullptr);
    EXPECT_NE(t.utc, t.local) << "gmtime and localtime have records of their own";
    EXPECT_EQ(t.firstUtcYear, 100);
    EXPECT_EQ(t.utcAgain, t.utc) << "a second gmtime overwrites its record";
    // The pointer refers to the live record, which the second call has overwritten: it shows 70,
    // while the year 100 of the first call survives only in the copy firstUtcYear.
    EXPECT_EQ(t.utc->year, 70);
    EXPECT_EQ(t.utc->size, sizeof(vcPluginTime));
    EXPECT_EQ(t.utc->utcOffset, 0);
    // The other thread converts a time too, yet must leave this thread's record alone.
    EXPECT_NE(t.threadUtc, t.utc) << "another thread has its own record";
    EXPECT_EQ(t.threadUtcYear, 100);
    EXPECT_GT(t.madeTime, int64_t(first));
    EXPECT_LT(t.normalisedDay, 32);
    EXPECT_STREQ(t.asctime, "Thu Jan  1 00:00:00 1970\n");
    EXPECT_STREQ(t.strftime, "1970-01-01 00:00:00");
    // The second time minus the first: 0 - 946684800.
    EXPECT_EQ(t.difference, -double(first));
    // Null arguments are answered with -1 and 0 rather than followed.
    EXPECT_EQ(t.nullMktime, -1);
    EXPECT_EQ(t.nullStrftime, 0u);
}

TEST_F(BaseTableProbe, StdioStatAndErrnoThroughTheCLibrarySlots) {
    const std::string path = dir.file("notes.txt");
    char back[32];
    EXPECT_EQ(Export<int32_t (*)(const char*, const char*, char*, int32_t)>("ProbeStdio")(path.c_str(), "hello",
                                                                                         back, sizeof back),
              5);
    EXPECT_STREQ(back, "hello");
    auto stat = Export<int32_t (*)(const char*, vcPluginStat*)>("ProbeStat");
    vcPluginStat st{};
    // A marker in a word the slot has to leave untouched.
    st.reserved = 0xABCD;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.reserved, 0xABCDu) << "word 0 stays the plugin's";
    EXPECT_EQ(st.sizeHigh, 0);
    EXPECT_EQ(st.sizeLow, 5u);
    // The directory bit is in the mask but not in the expected value, so this also checks that it
    // is clear.
    EXPECT_EQ(st.flags & (PLUGINSTAT_DIRECTORY | PLUGINSTAT_READ_USR | PLUGINSTAT_WRITE_USR),
              PLUGINSTAT_READ_USR | PLUGINSTAT_WRITE_USR);
    EXPECT_GT(st.modifyTime, 0u);
    ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
    EXPECT_TRUE(st.flags & PLUGINSTAT_DIRECTORY);
    EXPECT_EQ(stat((path + ".none").c_str(), &st), -1);
    // A missing record is reported as an error, just like a missing file.
    EXPECT_EQ(stat(path.c_str(), nullptr), -1);
    int32_t same = 0;
    EXPECT_EQ(Export<int32_t (*)(int, int32_t*)>("ProbeErrno")(ENOENT, &same), ENOENT);
    EXPECT_EQ(same, 1);
}

TEST_F(BaseTableProbe, ArgumentTypeErrorsNameTheArgument) {
    auto want = Export<vcPluginCommandFn>("ProbeWantString");
    // The function goes on the stack first, then its arguments in order. The number 5 is therefore
    // argument 2, the one that must be a string.
    PushNativeClosure(L, want, 0);
    PushNumber(L, 1);
    PushNumber(L, 5);
    ResetErrorState();
    EXPECT_EQ(ProtectedCall(L, 2, 1, 0), ERR_STREXPECTED);
    EXPECT_EQ(GetErrorState()->errorArgument, 2);
    EXPECT_EQ(Message(ERR_STREXPECTED), "String expected in argument 2!");
    // Clears what the failed call left on the stack, so that the next call starts from an empty
    // one.
    SetStackTop(L, 0);
    PushNativeClosure(L, want, 0);
    PushNumber(L, 1);
    PushString(L, "x");
    ASSERT_EQ(ProtectedCall(L, 2, 1, 0), 0);
    EXPECT_STREQ(GetString(L, -1), "x");
    SetStackTop(L, 0);
    PushNativeClosure(L, Export<vcPluginCommandFn>("ProbeRaise"), 0);
    // The probe raises the error code it is given, and the protected call must return exactly that
    // code.
    PushNumber(L, ERR_WRITE);
    EXPECT_EQ(ProtectedCall(L, 1, 0, 0), ERR_WRITE);
    SetStackTop(L, 0);

    auto find = Export<int (*)(const char*, const char* const*)>("ProbeFindString");
    // The list ends with a null pointer. "bc" stands before "b" so that a match by prefix would
    // return 1 instead of 2.
    const char* const list[] = {"a", "bc", "b", nullptr};
    const char* const empty[] = {nullptr};
    EXPECT_EQ(find("b", list), 2);
    EXPECT_EQ(find("B", list), -1);
    EXPECT_EQ(find("a", empty), -1);
    EXPECT_EQ(find("a", nullptr), -1);
}

TEST_F(BaseTableProbe, ZlibSlotsRoundTripAMegabyte) {
    std::vector<uint8_t> data(1 << 20);
    uint32_t x = 12345;
    for (size_t i = 0; i < data.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // A pattern repeating every 251 bytes, with the three lowest bits disturbed by a fixed
        // pseudo-random sequence: the data is the same on every run, compressible but not trivial.
        data[i] = uint8_t((i % 251) ^ ((x >> 24) & 7));
    }
    // The spare 16 bytes let an output that is too long show in the length.
    std::vector<uint8_t> back(data.size() + 16);
    size_t length = 0;
    uint32_t crc = 0;
    const int64_t packed = Export<int64_t (*)(const uint8_t*, size_t, uint8_t*, size_t, size_t*, uint32_t*)>(
        "ProbeZlib")(data.data(), data.size(), back.data(), back.size(), &length, &crc);
    ASSERT_GT(packed, 0);
    EXPECT_LT(packed, int64_t(data.size()));
    ASSERT_EQ(length, data.size());
    EXPECT_EQ(std::memcmp(back.data(), data.data(), data.size()), 0);
    EXPECT_EQ(crc, uint32_t(crc32(0, data.data(), uInt(data.size()))));
}

TEST_F(BaseTableProbe, JpegSlotsKeepAGreyPictureWithinTwoLevels) {
    uint8_t grey[16 * 16], back[16 * 16] = {};
    // A gentle slope from 96 to 96 + 15 + 15 = 126. Without sharp edges JPEG loses little, which
    // is what makes a tolerance of two levels workable.
    for (int i = 0; i < 256; ++i) grey[i] = uint8_t(96 + (i % 16) + (i / 16));
    const int64_t size =
        Export<int64_t (*)(const uint8_t*, int32_t, int32_t, uint8_t*)>("ProbeJpeg")(grey, 16, 16, back);
    ASSERT_GT(size, 0);
    for (int i = 0; i < 256; ++i) EXPECT_LE(std::abs(int(back[i]) - int(grey[i])), 2) << i;
}

TEST_F(BaseTableProbe, FreeTypeSlotsAreTheLinkedLibrary) {
    ProbeFreeType face{};
    Export<void (*)(ProbeFreeType*)>("ProbeFreeTypeFace")(&face);
    ASSERT_EQ(face.error, 0);
    FT_Library library = nullptr;
    // FreeType reports its version through a library handle, so the test opens one of its own to
    // learn which version it is linked with.
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    EXPECT_EQ(face.major, major);
    EXPECT_EQ(face.minor, minor);
    EXPECT_EQ(face.patch, patch);
    // Lower bounds only, as the exact size of the glyph depends on the font and its rendering.
    EXPECT_GT(face.glyphWidth, 5);
    EXPECT_GT(face.glyphRows, 10);
}

TEST_F(BaseTableProbe, SystemRequesterAnswersOnTheConsole) {
    // Without a display the question is asked on the console, where the session below can answer
    // it. The guard covers the whole test.
    EnvGuard noDisplay("DISPLAY", nullptr);
    auto ask = Export<int32_t (*)(const char*, const char*, const char*)>("ProbeRequester");
    struct Case {
        const char* input;
        int32_t choice;
    };
    // The first button gives 1 and the last one 0. Input that ends without an answer also counts
    // as 0.
    const Case cases[] = {{"1\n", 1}, {"2\n", 0}, {"", 0}};
    for (const Case& c : cases) {
        reqtest::ConsoleSession session(c.input);
        EXPECT_EQ(ask("Probe", "Go on?", "Yes|No"), c.choice) << c.input;
        EXPECT_NE(session.Output().find("Go on?"), std::string::npos);
    }
}

TEST_F(BaseTableProbe, UnicodeAndLocaleSlots) {
    auto count = Export<int32_t (*)(const char*)>("ProbeCountUtf8");
    // The accented letter takes two bytes, so six bytes make five characters.
    EXPECT_EQ(count("h\xC3\xA9llo"), 5);
    // The byte FF never occurs in UTF-8, so the whole text is rejected with -1 instead of a
    // partial count.
    EXPECT_EQ(count("bad \xFF"), -1);
    // Starts outside the two valid answers, so the check fails if nothing is stored.
    int daylight = -1;
    Export<int32_t (*)(int*)>("ProbeTimeZone")(&daylight);
    EXPECT_TRUE(daylight == 0 || daylight == 1);
}

}  // namespace
