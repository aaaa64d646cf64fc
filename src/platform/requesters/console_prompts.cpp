/*
 * Asks the requesters' questions as text and reads the answers line by line, for use without a
 * dialog. Each question goes out through Say, which flushes it, and each answer comes back through
 * ReadAnswer into a vcPromptLine that frees the text unless Take hands it to the caller. The
 * prompts loop until an answer passes their checks; a missing text, meaning the end of the input
 * or a termination signal, leaves the loop as a cancel. The streams are looked up again at each
 * use, so a change made through GetConsolePromptState counts from the next read or write.
 */
#include "platform/requesters/console_prompts.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/host/console.h"
#include "core/runtime/memory.h"
#include "core/streams/dir_stream.h"
#include "core/text/encoding.h"
#include "core/text/strings_bounded.h"
#include "platform/console_line.h"
#include "platform/requesters/requesters.h"

namespace {

constexpr size_t BUTTON_TEXT_SIZE = 1024;

vcConsolePromptState& State() {
    static vcConsolePromptState state;
    return state;
}

std::FILE* Input() { return State().input ? State().input : stdin; }
std::FILE* Output() { return State().output ? State().output : stdout; }

// Prompts end without a newline: each is flushed at once.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintConsoleStream(Output(), format, args);
    va_end(args);
    std::fflush(Output());
}

// One line read from the input; null text at the end of the input.
struct vcPromptLine {
    // Owned here until Take gives it away. The prompts declare their line inside the retry loop,
    // so a rejected answer is freed before the next one is read.
    char* text = nullptr;
    ~vcPromptLine() { FreeHostMem(text); }
    char* Take() {
        char* taken = text;
        text = nullptr;
        return taken;
    }
};

// 0 with a line (without its line end), or 0 with none at the end of the
// input, which a termination signal also ends; ERR_MEM when memory is short.
vcErrorCode ReadAnswer(vcPromptLine* line) {
    int ended = 0;
    char* text = nullptr;
    const vcErrorCode err = ReadConsoleLineOrEnd(Input(), !GetUtf8Mode(), &text, &ended);
    // A termination signal leaves the text null with result 0, so callers handle it just like the
    // end of the input and need no case of their own.
    if (err == ERR_USERABORT) return 0;
    if (err) return ERR_MEM;
    if (ended) {
        FreeHostMem(text);
        return 0;
    }
    line->text = text;
    return 0;
}

// The terminal's echo, off while it lives (nothing when the input is no
// terminal).
class vcEchoOff {
public:
    // A stream without a descriptor gives -1 here and is left alone, as is a file or pipe. The
    // settings are saved before the change, and changed_ is set only when the terminal took it, so
    // the destructor restores nothing it did not alter.
    explicit vcEchoOff(std::FILE* input) : fd_(fileno(input)) {
        if (fd_ < 0 || !isatty(fd_) || tcgetattr(fd_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        changed_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
    ~vcEchoOff() {
        if (changed_) tcsetattr(fd_, TCSANOW, &saved_);
    }
    // A copy would restore the terminal a second time, possibly over later settings.
    vcEchoOff(const vcEchoOff&) = delete;
    vcEchoOff& operator=(const vcEchoOff&) = delete;
    bool changed() const { return changed_; }

private:
    int fd_;
    termios saved_{};
    bool changed_ = false;
};

vcErrorCode ReadHiddenAnswer(vcPromptLine* line) {
    // Must be constructed before the read and live until after it; its destructor turns the echo
    // back on at each way out, a failed read included.
    vcEchoOff echo(Input());
    const vcErrorCode err = ReadAnswer(line);
    // The line end typed was not echoed either.
    if (echo.changed()) Say("\n");
    return err;
}

// Characters, not bytes, in UTF-8 mode.
size_t CountCharacters(const char* text) {
    if (!GetUtf8Mode()) return std::strlen(text);
    size_t count = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once by its first byte: "é" is C3 A9 and counts 1.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if ((*p & 0xC0) != 0x80) ++count;
    return count;
}

bool OnlyDigits(const char* text) {
    // A sign, blank or decimal point fails the test. An empty text passes, so a numerical string
    // prompt accepts an empty line.
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Whether the name exists and is a directory, as a directory stream sees it.
bool ExaminePath(const char* name, bool* isDirectory) {
    vcDirStream* stream = OpenDirStream(name, DIRSTREAM_READ, nullptr);
    if (!stream) return false;
    // A name that opens but cannot be examined still counts as existing, as something other than a
    // directory.
    vcFileInfo info{};
    *isDirectory = ExamineDirStream(stream, &info) == 0 && info.isDirectory;
    CloseDirStream(stream);
    return true;
}

// A numbered choice from 1 to count; 0 for an empty line or the end.
int32_t ReadChoice(int32_t count, bool emptyCancels) {
    for (;;) {
        Say("Your choice: ");
        vcPromptLine line;
        // A read error ends the choice like the end of the input; this function has no way to
        // report it.
        if (ReadAnswer(&line) || !line.text) return 0;
        if (emptyCancels && !line.text[0]) return 0;
        // Text without a leading number gives 0, which is out of range and asks again. That also
        // covers an empty line when emptyCancels is false. Characters after the number are
        // ignored, so "2x" chooses 2.
        const long n = std::strtol(line.text, nullptr, 10);
        if (n >= 1 && n <= count) return int32_t(n);
        Say("Invalid choice. Valid choices between 1 and %d, try again.\n", count);
    }
}

}  // namespace

vcConsolePromptState* GetConsolePromptState() { return &State(); }

int32_t ConsoleSystemPrompt(const char* body, const char* buttons) {
    Say("%s\n", body ? body : "");
    if (!buttons || !std::strchr(buttons, '|')) return 0;
    char parts[BUTTON_TEXT_SIZE] = {};
    CopyStringBounded(parts, sizeof parts, buttons);
    int32_t count = 0;
    // Cuts the copy in place at each bar. An empty part ends the list, so "Yes|No||Help" offers
    // just two choices.
    for (char* part = parts;;) {
        char* bar = std::strchr(part, '|');
        if (bar) *bar = 0;
        if (!*part) break;
        Say("(%d) %s\n", ++count, part);
        if (!bar) break;
        part = bar + 1;
    }
    // Without a listed part no number could be chosen.
    if (count == 0) return 0;
    // The last part answers 0, the same as a cancel: with "Yes|No|Cancel", 1 and 2 are returned as
    // they are and 3 becomes 0.
    const int32_t choice = ReadChoice(count, false);
    return choice == count ? 0 : choice;
}

vcErrorCode ConsoleFilePrompt(const char* title, int32_t mode, int directoryWanted, char** name) {
    *name = nullptr;
    if (!title) title = "";
    Say("%s: ", title);
    for (;;) {
        vcPromptLine line;
        if (vcErrorCode err = ReadAnswer(&line)) return err;
        if (!line.text || !line.text[0]) return 0;
        bool isDirectory = false;
        // A name that cannot be opened is treated as not existing: accepted in save mode, refused
        // in the others.
        if (ExaminePath(line.text, &isDirectory)) {
            if (directoryWanted && !isDirectory) {
                Say("%s is not a directory, try again.\n", line.text);
                Say("%s: ", title);
                continue;
            }
            if (!directoryWanted && isDirectory) {
                Say("%s is a directory, try again.\n", line.text);
                Say("%s: ", title);
                continue;
            }
            if (mode == REQ_SAVEMODE) {
                Say("%s does already exist. Overwrite? (y/n) ", line.text);
                vcPromptLine answer;
                if (vcErrorCode err = ReadAnswer(&answer)) return err;
                // The end of the input cancels the whole prompt here, while an empty line counts
                // as a no and asks for another name.
                if (!answer.text) return 0;
                if (answer.text[0] != 'y' && answer.text[0] != 'Y') {
                    Say("%s: ", title);
                    continue;
                }
            }
        } else if (mode != REQ_SAVEMODE) {
            Say("%s does not exist, try again.\n", line.text);
            Say("%s: ", title);
            continue;
        }
        *name = line.Take();
        return 0;
    }
}

vcErrorCode ConsoleStringPrompt(const char* body, uint32_t inputKind, int32_t maxLength, uint32_t hidden,
                                char** text) {
    *text = nullptr;
    if (!body) body = "";
    Say("%s: ", body);
    for (;;) {
        vcPromptLine line;
        if (vcErrorCode err = hidden ? ReadHiddenAnswer(&line) : ReadAnswer(&line)) return err;
        if (!line.text) return 0;
        // The limit is checked before the digits, and a maxLength of 0 or less turns it off.
        if (maxLength > 0 && CountCharacters(line.text) > size_t(maxLength)) {
            Say("String too long, %d characters max. Try again.\n", maxLength);
            Say("%s: ", body);
            continue;
        }
        if (inputKind == REQSTRING_NUMERICAL && !OnlyDigits(line.text)) {
            Say("Only numbers accepted, try again.\n");
            Say("%s: ", body);
            continue;
        }
        *text = line.Take();
        return 0;
    }
}

int32_t ConsoleListPrompt(const char* body, const char* entries) {
    Say("%s\n", body ? body : "");
    int32_t count = 0;
    // Entries lie one after another, each ended by a zero byte, and an empty entry ends the list:
    // "A\0B\0\0" prints (1) A and (2) B.
    for (const char* e = entries; e && *e; e += std::strlen(e) + 1) Say("(%d) %s\n", ++count, e);
    // The shift to a zero-based index also turns the 0 of a cancel into -1.
    return ReadChoice(count, true) - 1;
}

void ConsoleFontPrompt(vcFontChoice* font) {
    Say("Enter font name: ");
    vcPromptLine name;
    if (ReadAnswer(&name) || !name.text || !name.text[0]) {
        font->name[0] = 0;
        return;
    }
    CopyStringBounded(font->name, sizeof font->name, name.text);
    for (;;) {
        Say("Enter font size: ");
        vcPromptLine size;
        if (ReadAnswer(&size) || !size.text) {
            // The name was already stored, so a cancel at the size must empty it again: the empty
            // name is how the caller learns of the cancel.
            font->name[0] = 0;
            return;
        }
        // The first character must be a digit, which keeps out negative sizes and empty lines. The
        // rest may be anything: "12pt" gives 12. The cast is needed because isdigit is undefined
        // for negative char values.
        if (std::isdigit(static_cast<unsigned char>(size.text[0]))) {
            const long value = std::strtol(size.text, nullptr, 10);
            // Larger values are clamped before the cast, which could otherwise turn them into
            // negative sizes.
            font->size = int32_t(value > INT32_MAX ? INT32_MAX : value);
            return;
        }
        Say("Error. Invalid size specified.\n");
    }
}

int32_t ConsoleColorPrompt() {
    for (;;) {
        Say("Enter RGB color in a hexadecimal notation: ");
        vcPromptLine line;
        if (ReadAnswer(&line) || !line.text || !line.text[0]) return -1;
        if (line.text[0] != '#') {
            Say("Error. Color must be prefixed with a '#' character.\n");
        } else if (std::strlen(line.text) != 7) {
            Say("Error. Color must use be 6 characters (two per red, green, blue).\n");
        } else {
            // Skips the '#' and reads the rest as base 16: "#FF8000" gives 0xFF8000, red in the
            // high byte and blue in the low one.
            return int32_t(std::strtol(line.text + 1, nullptr, 16));
        }
    }
}
