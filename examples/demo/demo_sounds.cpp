// Writes the demo's sounds: its music, a four-channel Protracker module
// with samples of its own, and the click a button makes, a short WAVE.
// Everything is computed here, so the build makes the same bytes each time.
//
//   demo_sounds MODULE.mod CLICK.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "modwriter/module_builder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Amiga periods of octaves 1 to 3 (finetune 0), C to B.
constexpr int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                              428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                              214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// Notes as semitones from C of octave 1; -1 is a rest.
enum : int { C1 = 0, D1 = 2, E1 = 4, F1 = 5, G1 = 7, A1 = 9, B1 = 11, C2 = 12, D2 = 14, E2 = 16, F2 = 17,
             G2 = 19, A2 = 21, B2 = 23, C3 = 24, D3 = 26, E3 = 28, F3 = 29, G3 = 31, A3 = 33, REST = -1 };

enum : int { LEAD = 1, BASS = 2, KICK = 3, HAT = 4, SNARE = 5, PAD = 6 };

int8_t Clip(double v) { return static_cast<int8_t>(std::lround(std::fmax(-127.0, std::fmin(127.0, v)))); }

// One cycle of 32 samples, looped: a soft square (odd harmonics).
std::vector<int8_t> LeadWave() {
    std::vector<int8_t> w(32);
    for (int i = 0; i < 32; ++i) {
        double t = 2 * kPi * i / 32;
        w[size_t(i)] = Clip(70 * std::sin(t) + 22 * std::sin(3 * t) + 9 * std::sin(5 * t));
    }
    return w;
}

// A falling saw, one cycle of 32 samples.
std::vector<int8_t> BassWave() {
    std::vector<int8_t> w(32);
    for (int i = 0; i < 32; ++i) w[size_t(i)] = Clip(100 - 200.0 * i / 31);
    return w;
}

// A mellow triangle for the chords.
std::vector<int8_t> PadWave() {
    std::vector<int8_t> w(32);
    for (int i = 0; i < 32; ++i) w[size_t(i)] = Clip(i < 16 ? -90 + 180.0 * i / 15 : 90 - 180.0 * (i - 16) / 15);
    return w;
}

// A sine that drops in pitch and fades: played at C-2 (8287 Hz).
std::vector<int8_t> Kick() {
    std::vector<int8_t> w(1600);
    double phase = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = double(i) / 8287.0;
        phase += 2 * kPi * (45 + 110 * std::exp(-t * 30)) / 8287.0;
        w[i] = Clip(120 * std::exp(-t * 9) * std::sin(phase));
    }
    return w;
}

// Noise from a fixed generator, fading at the given rate.
std::vector<int8_t> Noise(size_t length, double decay, double level) {
    std::vector<int8_t> w(length);
    uint32_t state = 0x2545F491u;
    for (size_t i = 0; i < length; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        double n = double(int32_t(state >> 8) % 255 - 127);
        w[i] = Clip(level * n / 127 * std::exp(-double(i) * decay));
    }
    return w;
}

struct Tune {
    ModuleSpec spec;

    void Note(int pattern, int row, int channel, int note, int sample, int effect = 0, int param = 0) {
        spec.notes.push_back({pattern, row, channel, note < 0 ? 0 : kPeriods[note], note < 0 ? 0 : sample, effect,
                              param});
    }
    void Effect(int pattern, int row, int channel, int effect, int param) {
        spec.notes.push_back({pattern, row, channel, 0, 0, effect, param});
    }
};

// The chords of one pattern, four bars of 16 rows: root note (octave 1)
// and whether the third is minor.
struct Chord {
    int root;
    bool minor;
};

void Bar(Tune& t, int pattern, int bar, Chord chord, bool drums, bool fill) {
    const int at = bar * 16;
    // Bass: the root on the beat, its octave between.
    for (int r = 0; r < 16; r += 2) t.Note(pattern, at + r, 0, chord.root + (r % 4 == 2 ? 12 : 0), BASS);
    // Chords: the root of octave 2 with an arpeggio of third and fifth on
    // every row.
    t.Note(pattern, at, 1, chord.root + 12, PAD, 0, chord.minor ? 0x37 : 0x47);
    for (int r = 1; r < 16; ++r) t.Effect(pattern, at + r, 1, 0, chord.minor ? 0x37 : 0x47);
    if (!drums) return;
    for (int r = 0; r < 16; r += 2) {
        if (r == 0 || r == 8 || (fill && r == 14)) t.Note(pattern, at + r, 3, C2, KICK);
        else if (r == 4 || r == 12) t.Note(pattern, at + r, 3, C2, SNARE);
        else t.Note(pattern, at + r, 3, C3, HAT);
    }
}

void Melody(Tune& t, int pattern, const std::vector<int>& notes) {
    // One entry per row; a rest keeps the last note sounding.
    for (size_t i = 0; i < notes.size() && i < 64; ++i)
        if (notes[i] != REST) t.Note(pattern, int(i), 2, notes[i], LEAD);
}

ModuleSpec DemoModule() {
    Tune t;
    t.spec.title = "vellacort demo";
    t.spec.samples = {
        MakeSample(LeadWave(), 38, 0, 0, 16),
        MakeSample(BassWave(), 44, 0, 0, 16),
        MakeSample(Kick(), 56),
        MakeSample(Noise(500, 0.012, 60), 30),
        MakeSample(Noise(2400, 0.003, 90), 40),
        MakeSample(PadWave(), 22, 0, 0, 16),
    };
    t.spec.samples[LEAD - 1].name = "lead";
    t.spec.samples[BASS - 1].name = "bass";
    t.spec.samples[KICK - 1].name = "kick";
    t.spec.samples[HAT - 1].name = "hat";
    t.spec.samples[SNARE - 1].name = "snare";
    t.spec.samples[PAD - 1].name = "pad";

    const Chord chords[4] = {{C1, false}, {A1, true}, {F1, false}, {G1, false}};
    // Pattern 0: chords and bass alone, the drums come in halfway.
    for (int bar = 0; bar < 4; ++bar) Bar(t, 0, bar, chords[bar], bar >= 2, bar == 3);
    // Patterns 1 and 2: the same with drums and a tune on top.
    for (int p = 1; p <= 2; ++p)
        for (int bar = 0; bar < 4; ++bar) Bar(t, p, bar, chords[bar], true, bar == 3);
    Melody(t, 1, {E3, REST, G3, REST, C3, REST, D3, E3, G3, REST, E3, REST, D3, REST, C3, REST,
                  C3, REST, E3, REST, A2, REST, C3, E3, A3, REST, G3, REST, E3, REST, REST, REST,
                  F3, REST, A3, REST, C3, REST, F3, A3, G3, REST, F3, REST, E3, REST, C3, REST,
                  D3, REST, G3, REST, B2, REST, D3, G3, F3, REST, E3, REST, D3, REST, B2, REST});
    Melody(t, 2, {G3, REST, E3, C3, D3, E3, G3, REST, A3, REST, G3, REST, E3, REST, D3, REST,
                  E3, REST, C3, REST, A2, C3, E3, REST, D3, REST, C3, REST, A2, REST, REST, REST,
                  A3, REST, F3, REST, C3, F3, A3, REST, G3, F3, E3, REST, F3, REST, A3, REST,
                  G3, REST, D3, REST, B2, D3, G3, REST, F3, REST, D3, REST, C3, REST, REST, REST});
    t.spec.orders = {0, 1, 2, 1};
    return t.spec;
}

void PutLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// 16-bit mono WAVE at 22050 Hz: a bright blip that falls in pitch and
// dies away within 70 ms.
std::string ClickWave() {
    constexpr uint32_t rate = 22050;
    std::vector<int16_t> samples(rate * 7 / 100);
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        double t = double(i) / rate;
        phase += 2 * kPi * (1800 - 900 * t / 0.07) / rate;
        samples[i] = static_cast<int16_t>(std::lround(14000 * std::exp(-t * 60) * std::sin(phase)));
    }
    std::string out = "RIFF";
    PutLE(out, uint32_t(36 + samples.size() * 2), 4);
    out += "WAVEfmt ";
    PutLE(out, 16, 4);
    PutLE(out, 1, 2);  // PCM
    PutLE(out, 1, 2);  // mono
    PutLE(out, rate, 4);
    PutLE(out, rate * 2, 4);
    PutLE(out, 2, 2);
    PutLE(out, 16, 2);
    out += "data";
    PutLE(out, uint32_t(samples.size() * 2), 4);
    for (int16_t s : samples) PutLE(out, uint16_t(s), 2);
    return out;
}

bool Write(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (out) return true;
    std::fprintf(stderr, "demo_sounds: cannot write %s\n", path);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_sounds MODULE.mod CLICK.wav\n");
        return 2;
    }
    const std::vector<uint8_t> module = BuildModule(DemoModule());
    const bool ok = Write(argv[1], std::string(module.begin(), module.end())) && Write(argv[2], ClickWave());
    return ok ? 0 : 1;
}
