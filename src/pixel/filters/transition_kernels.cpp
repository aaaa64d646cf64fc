#include "pixel/filters/transition_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pixel/kernels/pixel_work.h"

namespace {

using namespace pixel_work;

template <typename P>
void Pixelate(const vcPixelateJob& job) {
    if (job.blockSize < 1) return;
    const int64_t n = job.blockSize;
    uint8_t blockAlpha = 0;  // the last nonzero source alpha byte read
    for (int64_t y0 = 0; y0 < job.height; y0 += n)
        for (int64_t x0 = 0; x0 < job.width; x0 += n) {
            bool opaque = true;
            if (job.sourceMask) {
                opaque = MaskBit(job.sourceMask + y0 * job.sourceMaskRowSize, x0);
            } else if (job.sourceAlpha) {
                const uint8_t a = *ByteAt(job.sourceAlpha, job.sourceAlphaRowSize, x0, y0);
                opaque = a != 0;
                if (a) blockAlpha = a;
            }
            const P colour = *At<const P>(job.source, job.sourceRowLength, x0, y0);
            const int64_t x1 = std::min<int64_t>(x0 + n, job.width), y1 = std::min<int64_t>(y0 + n, job.height);
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    if (opaque) *At<P>(job.destination, job.destinationRowLength, x, y) = colour;
                    if (job.destinationMask)
                        SetMaskBit(job.destinationMask + y * job.destinationMaskRowSize, x, opaque);
                    else if (job.destinationAlpha)
                        *ByteAt(job.destinationAlpha, job.destinationAlphaRowSize, x, y) = opaque ? blockAlpha : 0;
                }
        }
}

template <typename P>
int32_t CopyRect(const vcRollJob& job, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    for (int64_t j = 0; j < h; ++j) {
        const P* from = At<const P>(job.source, job.sourceRowLength, sx, sy + j);
        P* to = At<P>(job.destination, job.destinationRowLength, dx, dy + j);
        if (job.sourceMask) {
            const uint8_t* bits = job.sourceMask + (sy + j) * job.sourceMaskRowSize;
            uint8_t* out = job.destinationMask ? job.destinationMask + (dy + j) * job.destinationMaskRowSize : nullptr;
            for (int64_t i = 0; i < w; ++i) {
                const bool on = MaskBit(bits, sx + i);
                if (on) to[i] = from[i];
                if (out) SetMaskBit(out, dx + i, on);
            }
        } else if (job.sourceAlpha) {
            const uint8_t* alpha = ByteAt(job.sourceAlpha, job.sourceAlphaRowSize, sx, sy + j);
            uint8_t* out =
                job.destinationAlpha ? ByteAt(job.destinationAlpha, job.destinationAlphaRowSize, dx, dy + j) : nullptr;
            for (int64_t i = 0; i < w; ++i) {
                if (alpha[i]) to[i] = from[i];
                if (out) out[i] = alpha[i];
            }
        } else if (w == 1) {
            *to = *from;  // a column, pixel by pixel
        } else if (w > 0) {
            // A plain row is one block move (the two may overlap).
            std::memmove(to, from, size_t(w) * sizeof(P));
        }
    }
    return h >= 1 ? 1 : 0;
}

}  // namespace

void PixelatePixels32(const vcPixelateJob* job) { Pixelate<uint32_t>(*job); }
void PixelatePixels16(const vcPixelateJob* job) { Pixelate<uint16_t>(*job); }

void DissolvePixels(const vcDissolveJob* job, int32_t threshold) {
    const uint8_t* pattern = job->pattern;
    if (job->alphaPlanes) {
        for (int64_t y = 0; y < job->height; ++y)
            for (int64_t x = 0; x < job->width; ++x) {
                const bool take = (*pattern++ < threshold) != (job->invert != 0);
                *ByteAt(job->destination, job->destinationRowSize, x, y) =
                    take ? *ByteAt(job->source, job->sourceRowSize, x, y) : 0;
            }
        return;
    }
    // Masks go eight pixels (one byte) at a time; bits past the width keep
    // their values.
    const uint8_t flip = job->invert ? 0xFF : 0x00;
    for (int64_t y = 0; y < job->height; ++y) {
        uint8_t* out = job->destination + y * job->destinationRowSize;
        const uint8_t* in = job->source ? job->source + y * job->sourceRowSize : nullptr;
        for (int64_t x0 = 0; x0 < job->width; x0 += 8) {
            const int64_t n = std::min<int64_t>(8, job->width - x0);
            uint8_t below = 0;
            for (int64_t i = 0; i < n; ++i) below |= uint8_t((pattern[i] < threshold ? 0x80 : 0) >> i);
            pattern += n;
            uint8_t bits = uint8_t(below ^ flip);
            if (in) bits &= in[x0 >> 3];
            const uint8_t written = uint8_t(0xFF00 >> n);
            uint8_t& byte = out[x0 >> 3];
            byte = uint8_t((byte & ~written) | (bits & written));
        }
    }
}

int32_t CopyRectWithPlanes32(const vcRollJob* job, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                             int32_t destinationX, int32_t destinationY) {
    return CopyRect<uint32_t>(*job, sourceX, sourceY, width, height, destinationX, destinationY);
}

int32_t CopyRectWithPlanes16(const vcRollJob* job, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                             int32_t destinationX, int32_t destinationY) {
    return CopyRect<uint16_t>(*job, sourceX, sourceY, width, height, destinationX, destinationY);
}

void RollPixels(vcRollJob* job) {
    const int64_t extent = job->direction == 0 ? job->height : job->width;
    const int64_t n = job->count, p = job->position;
    int32_t copied = 0, first = -100000;
    if (n > 0) {
        const double divisor = 6.283185307179586 / double(n);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t d = p - n + 1 + i;
            if (d < 0 || d >= extent) continue;
            const double shift = job->profile[i] / divisor;
            // A shift no line can have is outside the picture.
            if (!(std::fabs(shift) < double(INT32_MAX))) continue;
            const int64_t s = p + int64_t(shift);
            if (s < 0 || s >= extent) continue;
            auto copy = job->bytesPerPixel == 4 ? CopyRectWithPlanes32
                        : job->bytesPerPixel == 2 ? CopyRectWithPlanes16
                                                  : nullptr;
            if (!copy) continue;
            if (first == -100000) first = int32_t(d);
            copied += job->direction == 0 ? copy(job, 0, int32_t(s), job->width, 1, 0, int32_t(d))
                                          : copy(job, int32_t(s), 0, 1, job->height, int32_t(d), 0);
        }
    }
    job->linesCopied = copied;
    job->firstLine = first;
    job->endPosition = job->position;
}
