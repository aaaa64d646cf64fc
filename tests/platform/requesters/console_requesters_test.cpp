// The console forms of the seven requesters: prompts, answers, retries and
// the end of the input, with GTK installed and no X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/runtime/memory.h"
#include "core/text/strings_bounded.h"
#include "platform/requesters/console_session.h"
#include "platform/requesters/requesters.h"
#include "support/paths.h"
#include "support/pty.h"

namespace {

using reqtest::ConsoleSession;

// Adds nothing to the base fixture; it names the test suite and serves as the base of the file and
// folder tests.
class ConsoleRequesters : public reqtest::ConsoleRequesterTest {};

// A text the requester handed out, freed here.
std::optional<std::string> TakeText(char* text) {
    // A null pointer becomes nullopt, so a cancelled prompt stays distinct from an empty text that
    // was entered.
    if (!text) return std::nullopt;
    std::string copy(text);
    FreeHostMem(text);
    return copy;
}

TEST_F(ConsoleRequesters, SystemRequesterListsTheButtonsAndAsksUntilAChoiceFits) {
    struct Case {
        const char* buttons;
        const char* input;
        const char* output;
        int32_t answer;
        const char* unread;
    };
    // Buttons answer their number counted from 1, except the last, which answers 0: of three, "2"
    // gives 2 and "3" gives 0. The unread column shows whether the requester touched the input at
    // all.
    const Case cases[] = {
        {"Yes|No|Cancel", "4\n2\n",
         "Body\n(1) Yes\n(2) No\n(3) Cancel\nYour choice: "
         "Invalid choice. Valid choices between 1 and 3, try again.\nYour choice: ",
         2, ""},
        {"Yes|No|Cancel", "3\n", "Body\n(1) Yes\n(2) No\n(3) Cancel\nYour choice: ", 0, ""},
        {"Retry|Skip|Abort", "x\n1\n",
         "Body\n(1) Retry\n(2) Skip\n(3) Abort\nYour choice: "
         "Invalid choice. Valid choices between 1 and 3, try again.\nYour choice: ",
         1, ""},
        // One button or none: nothing to choose, nothing read.
        {"OK", "1\n", "Body\n", 0, "1\n"},
        {nullptr, "1\n", "Body\n", 0, "1\n"},
        // The list stops at the first empty part; its last part answers 0.
        {"Retry||Abort", "1\n", "Body\n(1) Retry\nYour choice: ", 0, ""},
        {"|Retry", "1\n", "Body\n", 0, "1\n"},
        // The end of the input cancels.
        {"Yes|No", "", "Body\n(1) Yes\n(2) No\nYour choice: ", 0, ""},
        {"Yes|No", "7\n", "Body\n(1) Yes\n(2) No\nYour choice: "
                          "Invalid choice. Valid choices between 1 and 2, try again.\nYour choice: ", 0, ""},
    };
    for (const Case& c : cases) {
        ConsoleSession session(c.input);
        // No case expects -99, so an answer that was never written is noticed.
        int32_t answer = -99;
        EXPECT_EQ(SystemRequestX(nullptr, nullptr, "Title", "Body", c.buttons, REQICON_QUESTION, 0, &answer), 0);
        EXPECT_EQ(answer, c.answer) << c.input;
        EXPECT_EQ(session.Output(), c.output) << c.input;
        EXPECT_EQ(session.Unread(), c.unread) << c.input;
    }
}

// Gives each test one existing file, one existing folder and one path where nothing exists, all in
// a directory of its own. The prompts look at the real file system, so these three cover the
// answers they tell apart.
class ConsoleFileRequesters : public ConsoleRequesters {
protected:
    void SetUp() override {
        // The override replaces the SetUp of the base, which therefore has to be called here.
        ConsoleRequesters::SetUp();
        vctest::WriteFile(file_, "VCA");
        ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    }
    // A name typed in a mode, what the prompts printed, what was chosen.
    struct Case {
        const char* name;
        int32_t mode;
        std::string input;
        std::string output;
        // No value means the prompt was cancelled and nothing was chosen.
        std::optional<std::string> chosen;
    };
    // Must stay ahead of the three paths, which are built from it in the order of declaration.
    vctest::TempDir dir_;
    const std::string file_ = dir_.file("game.vca");
    const std::string folder_ = dir_.file("sub");
    const std::string missing_ = dir_.file("missing.vca");
};

TEST_F(ConsoleFileRequesters, FilePromptsCheckTheNameAgainstTheMode) {
    const std::string f = file_, d = folder_, m = missing_;
    // In save mode a missing file is taken at once and an existing one needs a yes. Answering "n"
    // leads back to the name prompt, and a capital "Y" is accepted. The second "Open: " follows
    // the question on the same line because the line end typed after the answer is input and never
    // part of the output. An empty line cancels even when a good name waits behind it.
    const Case cases[] = {
        {"open an existing file", REQ_NORMAL, f + "\n", "Open: ", f},
        {"open a missing file", REQ_NORMAL, m + "\n" + f + "\n",
         "Open: " + m + " does not exist, try again.\nOpen: ", f},
        {"open a folder", REQ_NORMAL, d + "\n" + f + "\n", "Open: " + d + " is a directory, try again.\nOpen: ", f},
        {"save over a file, declined", REQ_SAVEMODE, f + "\nn\n" + f + "\nY\n",
         "Open: " + f + " does already exist. Overwrite? (y/n) Open: " + f +
             " does already exist. Overwrite? (y/n) ",
         f},
        {"save a new file", REQ_SAVEMODE, m + "\n", "Open: ", m},
        {"empty line", REQ_NORMAL, "\n" + f + "\n", "Open: ", std::nullopt},
        {"end of input", REQ_NORMAL, "", "Open: ", std::nullopt},
        {"end of input at the question", REQ_SAVEMODE, f + "\n",
         "Open: " + f + " does already exist. Overwrite? (y/n) ", std::nullopt},
        {"several files asked for, one given", REQ_MULTISELECT, f + "\n", "Open: ", f},
    };
    for (const Case& c : cases) {
        ConsoleSession session(c.input);
        vcFileChoice choice{};
        EXPECT_EQ(FileRequestX(nullptr, nullptr, "Open", "vca", c.mode, nullptr, nullptr, 0, 0, &choice), 0);
        EXPECT_EQ(session.Output(), c.output) << c.name;
        EXPECT_EQ(choice.ok, c.chosen ? 1u : 0u) << c.name;
        // The directory and the names are looked at, and freed, only when a file was chosen.
        if (!c.chosen || !choice.ok) continue;
        const size_t slash = c.chosen->rfind('/');
        EXPECT_EQ(std::string(choice.directory), c.chosen->substr(0, slash)) << c.name;
        // The length takes in the zero behind the name: for "/t/game.vca" the size 11 less the
        // slash at 2 is 9, the eight characters of "game.vca" and its ending zero. The comparison
        // thus covers the terminator too, which std::string would otherwise stop short of.
        EXPECT_EQ(std::string(choice.names, c.chosen->size() - slash), c.chosen->substr(slash + 1) + '\0')
            << c.name;
        EXPECT_EQ(choice.count, 1u) << c.name;
        FreeHostMem(choice.directory);
        FreeHostMem(choice.names);
    }
}

TEST_F(ConsoleFileRequesters, ABareNameHasAnEmptyDirectory) {
    ConsoleSession session("game.vca\n");
    // The name "game.vca" is relative, so it exists only while the test stands in its directory.
    // The buffer comes from getcwd itself and is given back with std::free, unlike the texts of
    // the requester.
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    vcFileChoice choice{};
    EXPECT_EQ(FileRequestX(nullptr, nullptr, "Open", nullptr, REQ_NORMAL, nullptr, nullptr, 0, 0, &choice), 0);
    // Goes back before the result is checked, so a failed check does not leave later tests in a
    // directory that belongs to this one.
    ASSERT_EQ(chdir(before), 0);
    std::free(before);
    ASSERT_EQ(choice.ok, 1u);
    EXPECT_STREQ(choice.directory, "");
    EXPECT_STREQ(choice.names, "game.vca");
    FreeHostMem(choice.directory);
    FreeHostMem(choice.names);
}

TEST_F(ConsoleFileRequesters, PathPromptsWantAFolder) {
    const std::string f = file_, d = folder_, m = missing_;
    // Normal mode insists on a folder that exists; save mode also takes a name where nothing
    // exists yet. In the missing folder case the input ends after the first refusal, and the
    // repeated prompt is cancelled by that.
    const Case cases[] = {
        {"a folder", REQ_NORMAL, d + "\n", "Folder: ", d},
        {"a file", REQ_NORMAL, f + "\n" + d + "\n", "Folder: " + f + " is not a directory, try again.\nFolder: ", d},
        {"a missing folder", REQ_NORMAL, m + "\n", "Folder: " + m + " does not exist, try again.\nFolder: ",
         std::nullopt},
        {"a new folder to create", REQ_SAVEMODE, m + "\n", "Folder: ", m},
        {"empty line", REQ_NORMAL, "\n", "Folder: ", std::nullopt},
    };
    for (const Case& c : cases) {
        ConsoleSession session(c.input);
        // Starts as a pointer that is not null, so a cancelled prompt has to write the null
        // itself. Were it left alone, TakeText would read from address 1.
        char* path = reinterpret_cast<char*>(1);
        EXPECT_EQ(PathRequestX(nullptr, nullptr, "Folder", c.mode, nullptr, 0, &path), 0);
        EXPECT_EQ(session.Output(), c.output) << c.name;
        EXPECT_EQ(TakeText(path), c.chosen) << c.name;
    }
}

TEST_F(ConsoleRequesters, StringPromptChecksLengthAndDigits) {
    struct Case {
        int32_t maxLength;
        uint32_t kind;
        const char* input;
        const char* output;
        std::optional<std::string> text;
    };
    // The limit counts characters, not bytes: four letters of two bytes each pass a limit of 4,
    // and a limit of 0 means none. Length is checked before digits, so "1234" with limit 3 is
    // called too long, while "12a" fits and fails on its letter. A sign or a decimal point is
    // refused as well.
    const Case cases[] = {
        {4, 0, "abcde\nabcd\n", "Name: String too long, 4 characters max. Try again.\nName: ", "abcd"},
        {0, 0, "a long text without limit\n", "Name: ", "a long text without limit"},
        {4, 0, "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\n", "Name: ", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
        {0, REQSTRING_NUMERICAL, "12.5\n-3\n125\n",
         "Name: Only numbers accepted, try again.\nName: Only numbers accepted, try again.\nName: ", "125"},
        {3, REQSTRING_NUMERICAL, "1234\n12a\n12\n",
         "Name: String too long, 3 characters max. Try again.\nName: Only numbers accepted, try again.\nName: ",
         "12"},
        {0, REQSTRING_NUMERICAL, "\n", "Name: ", ""},
        {0, 0, "\n", "Name: ", ""},
        {0, 0, "", "Name: ", std::nullopt},
        {4, 0, "abcde\n", "Name: String too long, 4 characters max. Try again.\nName: ", std::nullopt},
    };
    for (const Case& c : cases) {
        ConsoleSession session(c.input);
        char* text = reinterpret_cast<char*>(1);
        // The text "initial" is passed in but neither printed nor returned: an empty line gives an
        // empty text, and the end of the input gives null.
        EXPECT_EQ(StringRequestX(nullptr, nullptr, "Title", "Name", "initial", c.kind, c.maxLength, 0, 0, &text), 0);
        EXPECT_EQ(session.Output(), c.output) << c.input;
        EXPECT_EQ(TakeText(text), c.text) << c.input;
    }
}

TEST_F(ConsoleRequesters, ListPromptAnswersTheIndexFromZero) {
    // Each entry ends with a zero. The zero the literal adds by itself follows the one of "Blue"
    // and makes the empty entry that ends the list.
    static const char kEntries[] = "Red\0Green\0Blue\0";
    struct Case {
        const char* entries;
        const char* input;
        const char* output;
        int32_t index;
    };
    // The prompt counts from 1 and the result from 0, so "2" gives index 1. An empty line or the
    // end of the input gives -1. With no entries every number is out of range, as the message
    // "between 1 and 0" shows, and only those two ways lead out.
    const Case cases[] = {
        {kEntries, "2\n", "Pick\n(1) Red\n(2) Green\n(3) Blue\nYour choice: ", 1},
        {kEntries, "0\n3\n",
         "Pick\n(1) Red\n(2) Green\n(3) Blue\nYour choice: "
         "Invalid choice. Valid choices between 1 and 3, try again.\nYour choice: ",
         2},
        {kEntries, "\n", "Pick\n(1) Red\n(2) Green\n(3) Blue\nYour choice: ", -1},
        {kEntries, "", "Pick\n(1) Red\n(2) Green\n(3) Blue\nYour choice: ", -1},
        {"", "1\n\n",
         "Pick\nYour choice: Invalid choice. Valid choices between 1 and 0, try again.\nYour choice: ", -1},
    };
    for (const Case& c : cases) {
        ConsoleSession session(c.input);
        int32_t index = -99;
        EXPECT_EQ(ListRequestX(nullptr, nullptr, "Title", "Pick", c.entries, 1, 0, &index), 0);
        EXPECT_EQ(index, c.index) << c.input;
        EXPECT_EQ(session.Output(), c.output) << c.input;
    }
}

TEST_F(ConsoleRequesters, FontPromptTakesNameAndSize) {
    struct Case {
        const char* input;
        const char* output;
        const char* name;
        int32_t size;
    };
    // A size must begin with a digit: " 9" is refused for its leading space, while "10pt" is read
    // as 10 and the rest ignored. If the input ends at the size prompt, the name typed before it
    // is not kept either.
    const Case cases[] = {
        {"Sans\n12\n", "Enter font name: Enter font size: ", "Sans", 12},
        {"DejaVu Serif\nbig\n 9\n10pt\n",
         "Enter font name: Enter font size: Error. Invalid size specified.\nEnter font size: "
         "Error. Invalid size specified.\nEnter font size: ",
         "DejaVu Serif", 10},
        {"\n", "Enter font name: ", "", 7},
        {"", "Enter font name: ", "", 7},
        {"Sans\n", "Enter font name: Enter font size: ", "", 7},
    };
    for (const Case& c : cases) {
        ConsoleSession session(c.input);
        vcFontChoice font{};
        // The fields are filled beforehand to show what a cancelled prompt does to them: the name
        // is emptied, while the size keeps its 7.
        CopyStringBounded(font.name, sizeof font.name, "Before");
        font.size = 7;
        font.weight = 200;
        font.slant = 100;
        EXPECT_EQ(FontRequestX(nullptr, nullptr, "Title", "Sans", 12, 0, &font), 0);
        EXPECT_EQ(session.Output(), c.output) << c.input;
        EXPECT_STREQ(font.name, c.name) << c.input;
        EXPECT_EQ(font.size, c.size) << c.input;
        // The console asks for name and size only.
        EXPECT_EQ(font.weight, 200) << c.input;
        EXPECT_EQ(font.slant, 100) << c.input;
    }
}

TEST_F(ConsoleRequesters, ColorPromptWantsSixHexDigitsAfterAHash) {
    const char* const prompt = "Enter RGB color in a hexadecimal notation: ";
    // Each error text carries the prompt that follows it, so the expected output of a case is the
    // first prompt plus one such piece for each refused line.
    const std::string noHash = std::string("Error. Color must be prefixed with a '#' character.\n") + prompt;
    const std::string badLength =
        std::string("Error. Color must use be 6 characters (two per red, green, blue).\n") + prompt;
    struct Case {
        const char* input;
        std::string output;
        int32_t color;
    };
    // The second case goes through both errors: "00ff80" lacks the hash, "#fff" has three digits
    // instead of six, and "#FF8000" is taken. Digits count in either letter case, and the number
    // reads red, green, blue from the top. A cancelled prompt gives -1, not the 0x123456 passed
    // in.
    const Case cases[] = {
        {"#00ff80\n", prompt, 0x00FF80},
        {"00ff80\n#fff\n#FF8000\n", prompt + noHash + badLength, 0xFF8000},
        {"\n", prompt, -1},
        {"", prompt, -1},
        {"#fff\n", prompt + badLength, -1},
    };
    for (const Case& c : cases) {
        ConsoleSession session(c.input);
        int32_t color = -99;
        EXPECT_EQ(ColorRequestX(nullptr, nullptr, "Title", 0x123456, 0, &color), 0);
        EXPECT_EQ(color, c.color) << c.input;
        EXPECT_EQ(session.Output(), c.output) << c.input;
    }
}

// What the terminal showed of the typed text within a short while.
std::string EchoedText(int master) {
    // Collects until nothing has come for 100 ms. The pause is counted anew after each piece, so a
    // text that arrives in parts is still read whole.
    std::string got;
    pollfd p{master, POLLIN, 0};
    char buffer[256];
    while (poll(&p, 1, 100) == 1) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

TEST_F(ConsoleRequesters, AHiddenEntryOnATerminalIsReadWithoutEcho) {
    for (const uint32_t hidden : {1u, 0u}) {
        vctest::Pty pty;
        // The stream gets a copy of the descriptor, so closing it later leaves pty.slave open.
        std::FILE* in = fdopen(dup(pty.slave), "r");
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        GetConsolePromptState()->input = in;
        GetConsolePromptState()->output = out;
        // Echo has to be on at the start, or the wait below would take its absence for a sign that
        // the prompt is reading.
        ASSERT_TRUE(pty.Settings().c_lflag & ECHO);
        std::optional<std::string> result;
        // The request blocks until a line is typed, so it runs in a thread of its own while this
        // one plays the user. Its result is read only after the join.
        std::thread asker([&] {
            char* text = nullptr;
            EXPECT_EQ(StringRequestX(nullptr, nullptr, "Title", "Password", nullptr, 0, 0, hidden, 0, &text), 0);
            result = TakeText(text);
        });
        // Typed only once the prompt reads: the terminal echoes as it receives.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Echo going off is the sign that the hidden prompt is ready. The visible run has nothing
        // to wait for, since its text is echoed whenever it arrives. The deadline keeps a prompt
        // that never turns echo off from hanging the test.
        while (hidden && (pty.Settings().c_lflag & ECHO) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(write(pty.master, "secret\n", 7), 7);
        asker.join();
        *GetConsolePromptState() = vcConsolePromptState{};
        // The prompt state has let go of both streams by now. Closing the output also brings
        // buffer and size up to date, and they are compared below.
        std::fclose(in);
        std::fclose(out);
        EXPECT_EQ(result, "secret") << hidden;
        // The typed text must show up on the terminal in the visible run and must not in the
        // hidden one.
        EXPECT_EQ(EchoedText(pty.master).find("secret") != std::string::npos, hidden == 0) << hidden;
        EXPECT_TRUE(pty.Settings().c_lflag & ECHO) << hidden;
        // The line end typed blind is given on the console.
        EXPECT_EQ(std::string(buffer, size), hidden ? "Password: \n" : "Password: ") << hidden;
        std::free(buffer);
    }
}

TEST_F(ConsoleRequesters, Latin1ModeTalksUtf8ToTheTerminal) {
    SetUtf8Mode(0);
    ConsoleSession session("Caf\xC3\xA9\n");
    char* text = nullptr;
    // The answer is five bytes in UTF-8 but four characters, so it just fits the limit of 4. The
    // prompt is converted on its way out and the answer on its way in, and the caller sees Latin-1
    // on both sides.
    EXPECT_EQ(StringRequestX(nullptr, nullptr, "Title", "Caf\xE9", nullptr, 0, 4, 0, 0, &text), 0);
    EXPECT_EQ(session.Output(), "Caf\xC3\xA9: ");
    EXPECT_EQ(TakeText(text), "Caf\xE9");
}

}  // namespace
