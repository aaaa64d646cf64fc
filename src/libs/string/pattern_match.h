// The pattern language of the string library: one recursive back-tracking
// matcher over characters (bytes in ISO 8859-1 mode, code points in UTF-8
// mode, decoded from subject and pattern alike). A malformed pattern, or one
// too complex for the depth budget, raises its error at once through the VM
// state. The matcher allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct vcState;

constexpr int PATTERN_MAXCAPTURES = 32;
// Recursion allowance of one match attempt; protects the machine stack.
constexpr int PATTERN_MAXDEPTH = 200;
constexpr ptrdiff_t CAP_UNFINISHED = -1;
constexpr ptrdiff_t CAP_POSITION = -2;

struct vcPatternCapture {
    const char* start;
    ptrdiff_t length;  // bytes; CAP_UNFINISHED while open, CAP_POSITION for "()"
};

struct vcPatternState {
    int depth;  // budget left
    const char* subjectStart;
    const char* subjectEnd;
    const char* patternEnd;
    vcState* L;
    int level;  // captures opened
    vcPatternCapture captures[PATTERN_MAXCAPTURES];
    int utf8;
    // A subject position whose character index is known, so position
    // captures are counted from there rather than from the start.
    const char* knownAt;
    size_t knownIndex;
};

// Subject and pattern are byte ranges (NUL bytes allowed).
void InitPatternState(vcPatternState* ms, vcState* L, const char* subject, size_t subjectLength,
                      const char* pattern, size_t patternLength, int utf8);
// One attempt at s with the pattern from p: the end of the match, or null.
// Resets the captures and the budget; raises ERR_UNFINISHEDCAPTURE 1468
// when the match leaves a capture open.
const char* MatchPatternAt(vcPatternState* ms, const char* s, const char* p);
// Attempts at `from`, then one character further each time up to and
// including the subject end (only at `from` when anchored). The match end,
// or null; *matchStart gets where it begins and *attempts the characters
// stepped over before it.
const char* FindPattern(vcPatternState* ms, const char* from, const char* p, bool anchored,
                        const char** matchStart, size_t* attempts);

// Start of the character after s (at most the subject end).
const char* NextSubjectChar(const vcPatternState* ms, const char* s);
// Character index of a subject position (counted from the nearest known one).
size_t SubjectCharIndex(vcPatternState* ms, const char* at);

// Pushes capture i of the match [s, e): its text, or for a position capture
// its 1-based character position; with no captures, i = 0 pushes the whole
// match. ERR_INVCAPIDX 1461 for any other index.
void PushCapture(vcPatternState* ms, int i, const char* s, const char* e);
// Pushes every capture, or the whole match when there are none and whole is
// set; returns the count. ERR_STACK 1135 when the stack has no room.
int PushCaptures(vcPatternState* ms, const char* s, const char* e, bool whole);
// Appends a replacement string for the match [s, e) to out: "%0" is the
// match, "%1" … "%9" the captures, "%%" a "%"; another "%" raises
// ERR_ESCREPLACE 1582.
void AddReplacement(vcPatternState* ms, std::string* out, const char* s, const char* e, const char* repl,
                    size_t replLength);
