// The console forms of the requesters: prompts on standard output, answers
// from standard input (a seam lets tests hand other streams). The end of
// the input cancels every prompt.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/errors/error_codes.h"

struct vcFontChoice;

struct vcConsolePromptState {
    std::FILE* input = nullptr;   // null: standard input
    std::FILE* output = nullptr;  // null: standard output
};
vcConsolePromptState* GetConsolePromptState();

// The body, then with "|" in the button text a numbered list and a choice:
// the number chosen, 0 for the last listed part. Without "|", no listed
// part, or at the end of the input: 0.
int32_t ConsoleSystemPrompt(const char* body, const char* buttons);
// Asks for a name until an acceptable one comes: in mode REQ_SAVEMODE an
// existing one must be confirmed, in the other modes it must exist; a
// directory when one is wanted, else no directory. *name: a new text
// (FreeHostMem), null when cancelled (empty line, end of input). 0 or
// ERR_MEM.
vcErrorCode ConsoleFilePrompt(const char* title, int32_t mode, int directoryWanted, char** name);
// *text: a new text, null at the end of the input. An empty line gives an
// empty text. 0 or ERR_MEM.
vcErrorCode ConsoleStringPrompt(const char* body, uint32_t inputKind, int32_t maxLength, uint32_t hidden,
                                char** text);
// The chosen entry from 0; -1 for an empty line or the end of the input.
int32_t ConsoleListPrompt(const char* body, const char* entries);
// Name and size into the record; an empty line or the end of the input
// empties the name.
void ConsoleFontPrompt(vcFontChoice* font);
// 0xRRGGBB; -1 for an empty line or the end of the input.
int32_t ConsoleColorPrompt();
