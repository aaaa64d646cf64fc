/*
 * Derives the frame layout from a format code: channels times bytes per sample, so 16-bit stereo
 * takes 2 x 2 = 4 bytes.
 */
#include "platform/pcm_format.h"

uint32_t GetSampleFrameSize(uint32_t format) {
    switch (format) {
    case SAMPLEFMT_MONO8U:
    case SAMPLEFMT_MONO8: return 1;
    case SAMPLEFMT_STEREO8U:
    case SAMPLEFMT_STEREO8:
    case SAMPLEFMT_MONO16: return 2;
    case SAMPLEFMT_STEREO16: return 4;
    default: return 0;
    }
}

uint32_t GetSampleChannels(uint32_t format) {
    return format == SAMPLEFMT_STEREO8U || format == SAMPLEFMT_STEREO8 || format == SAMPLEFMT_STEREO16 ? 2 : 1;
}
