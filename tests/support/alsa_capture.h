// Sound through ALSA's file plugin over the null device: the test
// configuration (tests/fixtures/alsa/asound.conf) writes what a PCM plays
// to "<prefix>-<rate>-<channels>-<format>.raw", and the PCM "vctest2" to
// "<prefix>-vctest2-...". The null device takes every write at once and
// drains at once, so these tests check bytes and codes, never timing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/paths.h"

namespace vctest {

class AlsaCapture {
public:
    // Points ALSA at the test configuration and a fresh capture prefix and
    // binds libasound when it is not bound yet.
    AlsaCapture();
    ~AlsaCapture();
    AlsaCapture(const AlsaCapture&) = delete;
    AlsaCapture& operator=(const AlsaCapture&) = delete;

    // The bytes of one capture file, e.g. Read("48000-2-S16_BE"); empty
    // when there is no such file.
    std::vector<uint8_t> Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    TempDir dir_;
    std::string oldConfig_, oldCapture_;
    bool hadConfig_ = false, hadCapture_ = false;
};

}  // namespace vctest
