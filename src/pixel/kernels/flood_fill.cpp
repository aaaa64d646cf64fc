/*
 * Fills a bounded region with a stack of pending points instead of recursion. Run checks the start
 * point, fills the horizontal run through it, then pops seeds until none are left; each filled run
 * scans the rows above and below and pushes new seeds. Comparisons use values masked by the
 * channel mask, while the stored fill is the job's whole fill word. Both pixel widths share the
 * template, and the stack's memory lives as long as the Filler.
 */
#include "pixel/kernels/flood_fill.h"

#include <cstring>

#include "core/errors/error_codes.h"
#include "core/runtime/memory.h"
#include "pixel/kernels/pixel_work.h"

namespace {

struct Seed {
    int32_t x, y;
};

// A stack of seeds on the host heap.
class SeedStack {
public:
    ~SeedStack() { FreeHostMem(seeds_); }
    bool Push(int32_t x, int32_t y) {
        if (count_ == capacity_ && !Grow()) return false;
        seeds_[count_++] = {x, y};
        return true;
    }
    bool Empty() const { return count_ == 0; }
    // The caller must test Empty first: on an empty stack count_ would wrap around.
    Seed Pop() { return seeds_[--count_]; }

private:
    // Capacity goes 256, 512, 1024 and so on. The old block is freed only after its seeds are
    // copied, so a failure on the way leaves the stack as it was.
    bool Grow() {
        size_t capacity = capacity_ ? capacity_ * 2 : 256, bytes;
        if (!CheckedMulSize(capacity, sizeof(Seed), &bytes)) return false;
        Seed* grown = static_cast<Seed*>(AllocHostMem(bytes, 0));
        if (!grown) return false;
        if (count_) std::memcpy(grown, seeds_, count_ * sizeof(Seed));
        FreeHostMem(seeds_);
        seeds_ = grown;
        capacity_ = capacity;
        return true;
    }
    Seed* seeds_ = nullptr;
    size_t count_ = 0, capacity_ = 0;
};

template <typename P>
class Filler {
public:
    // The right and bottom edges are exclusive and computed in 64 bits, so left + width cannot
    // overflow.
    Filler(const vcFloodFillJob* job, uint32_t channelMask)
        : job_(job), mask_(channelMask), border_(job->border & channelMask), fillKey_(job->fill & channelMask),
          fill_(static_cast<P>(job->fill)), right_(int64_t(job->left) + job->width),
          bottom_(int64_t(job->top) + job->height) {}

    int Run(int32_t x, int32_t y) {
        if (job_->width < 1 || job_->height < 1) return 0;
        // The bounds test comes before the first read, because a point outside the area may lie
        // outside the buffer too.
        if (x < job_->left || x >= right_ || y < job_->top || y >= bottom_) return 0;
        if (Value(x, y) == border_) return 0;
        // The start point fills its run even when it already holds the fill
        // value; every later seed was fillable when pushed, so one that holds
        // the fill value now lies in a run that has been filled meanwhile.
        if (!FillRun(x, y)) return ERR_MEM;
        // The loop ends because each seed that gets past the test turns at least one more pixel
        // into the fill value, and filled pixels are not seeded again.
        while (!stack_.Empty()) {
            Seed s = stack_.Pop();
            if (Value(s.x, s.y) == fillKey_) continue;
            if (!FillRun(s.x, s.y)) return ERR_MEM;
        }
        return 0;
    }

private:
    P* Row(int64_t y) const { return pixel_work::At<P>(job_->pixels, job_->rowLength, 0, y); }
    uint32_t Value(int64_t x, int64_t y) const { return Row(y)[x] & mask_; }

    // Fills the run through (x, y) and pushes one seed for each run of
    // fillable pixels above and below it.
    bool FillRun(int64_t x, int64_t y) {
        P* row = Row(y);
        int64_t xl = x;
        row[x] = fill_;
        while (xl - 1 >= job_->left && (row[xl - 1] & mask_) != border_) row[--xl] = fill_;
        // Both ends are inclusive, so a run of the single pixel x has xl = xr = x.
        int64_t xr = x;
        while (xr + 1 < right_ && (row[xr + 1] & mask_) != border_) row[++xr] = fill_;
        if (y > job_->top && !PushRuns(xl, xr, y - 1)) return false;
        if (y < bottom_ - 1 && !PushRuns(xl, xr, y + 1)) return false;
        return true;
    }

    // Here open means that the next fillable pixel starts a new run. If columns 4 to 7 are
    // fillable, fillable, border, fillable, seeds go to 4 and 7. A run may reach beyond xl or xr;
    // FillRun finds its full extent once the seed is popped.
    bool PushRuns(int64_t xl, int64_t xr, int64_t y) {
        const P* row = Row(y);
        bool open = true;
        for (int64_t c = xl; c <= xr; ++c) {
            uint32_t v = row[c] & mask_;
            bool fillable = v != border_ && v != fillKey_;
            if (open && fillable) {
                if (!stack_.Push(static_cast<int32_t>(c), static_cast<int32_t>(y))) return false;
                open = false;
            } else if (!fillable) {
                open = true;
            }
        }
        return true;
    }

    const vcFloodFillJob* job_;
    uint32_t mask_, border_, fillKey_;
    P fill_;
    int64_t right_, bottom_;
    SeedStack stack_;
};

}  // namespace

int FloodFill32(const vcFloodFillJob* job, int32_t x, int32_t y, uint32_t channelMask) {
    return Filler<uint32_t>(job, channelMask).Run(x, y);
}

int FloodFill16(const vcFloodFillJob* job, int32_t x, int32_t y) {
    // The mask also cuts the job's border and fill to 16 bits, so they compare equal to stored
    // pixels.
    return Filler<uint16_t>(job, 0xFFFF).Run(x, y);
}
