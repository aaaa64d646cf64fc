/*
 * Tests a rate against the header's two limits, a script's double being turned into an integer
 * first.
 */
#include "media/audio/playback_rate.h"

#include "core/errors/error_state.h"

namespace {

// ConfigurePcm's stage that sets the rate.
constexpr int32_t kRateStage = 4;

}  // namespace

vcErrorCode CheckPlaybackRate(uint64_t rate) {
    if (rate < LOWEST_PLAYBACK_RATE) return ERR_LOWFREQ;
    if (rate > HIGHEST_PLAYBACK_RATE) {
        SetErrorArgIndex(kRateStage);
        return ERR_ALSAPCM;
    }
    return 0;
}

vcErrorCode CheckScriptRate(double rate) {
    if (!(rate >= 0)) return CheckPlaybackRate(0);
    // Casting a double beyond the 64-bit range is undefined, so it is pinned first; 255.9 is cut
    // to 255 and fails.
    return CheckPlaybackRate(rate >= double(UINT64_MAX) ? UINT64_MAX : uint64_t(rate));
}
