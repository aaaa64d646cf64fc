// Writes Protracker "M.K." modules from a short description, for tests,
// benchmarks, fuzz seeds and the demo's music (no Debian tool writes them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModuleSampleSpec {
    std::vector<int8_t> data;  // padded with a 0 to whole words
    int volume = 64;
    int finetune = 0;          // 0..15 as stored
    int loopStartWords = 0;
    int loopLengthWords = 1;   // 1: no loop
    int lengthWords = -1;      // header length; -1: from the data
    std::string name;
};

struct ModuleNoteSpec {
    int pattern;
    int row;
    int channel;
    int period;  // 0: none
    int sample;  // 0: none
    int effect;  // 0..15
    int param;   // 0..255
};

struct ModuleSpec {
    std::string title;
    std::vector<ModuleSampleSpec> samples;  // sample 1 first, at most 31
    std::vector<uint8_t> orders;            // the rest of the 128 stay 0
    int songLength = -1;                    // -1: the number of orders
    std::vector<ModuleNoteSpec> notes;
};

// The module's bytes: header, as many patterns as the highest order needs,
// then the sample data in order.
std::vector<uint8_t> BuildModule(const ModuleSpec& spec);

ModuleSampleSpec MakeSample(std::vector<int8_t> data, int volume = 64, int finetune = 0,
                            int loopStartWords = 0, int loopLengthWords = 1);

// A sample of `length` bytes of one value (a square of one level).
std::vector<int8_t> FlatSampleData(int length, int8_t value);
