/*
 * Walks a job's rectangle row by row and writes destination pixels under the control of byte
 * planes. One template copies a pixel wherever the plane is nonzero; the other lays source over
 * destination using both alphas. The copy needs only the pixel size, while the blend needs a
 * working layout whose channels it can take apart. Neither updates a plane, so the destination's
 * alpha plane still holds its old values afterwards.
 */
#include "pixel/kernels/plane_blend.h"

#include <algorithm>

#include "pixel/kernels/pixel_work.h"

using namespace pixel_work;

namespace {

template <typename P>
void CopyThroughPlane(const vcPixelRoutineJob* job) {
    if (job->width < 1 || job->height < 1 || !job->firstPlane) return;
    for (int64_t j = 0; j < job->height; ++j) {
        const P* s = At<P>(job->srcPixels, job->srcRowLength, job->srcX, job->srcY + j);
        P* d = At<P>(job->dstPixels, job->dstRowLength, job->dstX, job->dstY + j);
        const uint8_t* A = ByteAt(job->firstPlane, job->firstPlaneRowSize, job->planeX, job->planeY + j);
        for (int64_t i = 0; i < job->width; ++i)
            if (A[i]) d[i] = s[i];
    }
}

template <typename W>
void BlendAlphaOver(const vcPixelRoutineJob* job) {
    using P = typename W::Pixel;
    if (job->width < 1 || job->height < 1 || !job->firstPlane || !job->secondPlane) return;
    const vcPixelFormat format = job->format;
    const bool native = format == W::kNative;
    for (int64_t j = 0; j < job->height; ++j) {
        const P* s = At<P>(job->srcPixels, job->srcRowLength, job->srcX, job->srcY + j);
        P* d = At<P>(job->dstPixels, job->dstRowLength, job->dstX, job->dstY + j);
        const uint8_t* A = ByteAt(job->firstPlane, job->firstPlaneRowSize, job->planeX, job->planeY + j);
        // The destination's alpha is read at the destination position, while the first plane has
        // its own origin.
        const uint8_t* D = ByteAt(job->secondPlane, job->secondPlaneRowSize, job->dstX, job->dstY + j);
        for (int64_t i = 0; i < job->width; ++i) {
            const int a = A[i];
            // Skipping a = 0 also keeps ao at 1 or more, so the division in channel is always
            // defined.
            if (a == 0) continue;
            if (a == 255) {
                d[i] = s[i];
                continue;
            }
            const uint32_t sp = native ? s[i] : W::ToWork(format, s[i]);
            const uint32_t dp = native ? d[i] : W::ToWork(format, d[i]);
            // Combined alpha and destination weight, truncating divisions.
            const int ao = std::min(255, (a * 255 + 127 + (255 - a) * D[i]) / 255);
            // With a = 128, sc = 200 and dc = 100, D = 255 gives ao 255, w 127 and channel 150; D
            // = 0 gives ao 128, w 0 and channel 200, the source alone.
            const int w = ((255 - a) * D[i] + 127) / 255;
            auto channel = [&](int sc, int dc) { return std::min(255, (sc * a + dc * w + 127) / ao); };
            const uint32_t r = W::Pack(channel(W::Red(sp), W::Red(dp)), channel(W::Green(sp), W::Green(dp)),
                                       channel(W::Blue(sp), W::Blue(dp)));
            d[i] = static_cast<P>(native ? r : W::FromWork(format, r));
        }
    }
}

}  // namespace

void CopyThroughPlane16(const vcPixelRoutineJob* job) { CopyThroughPlane<uint16_t>(job); }
void CopyThroughPlane32(const vcPixelRoutineJob* job) { CopyThroughPlane<uint32_t>(job); }
void BlendAlphaOver16(const vcPixelRoutineJob* job) { BlendAlphaOver<Work16>(job); }
void BlendAlphaOver32(const vcPixelRoutineJob* job) { BlendAlphaOver<Work32>(job); }
