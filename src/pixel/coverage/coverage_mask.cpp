#include "pixel/coverage/coverage_mask.h"

#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/memory.h"

namespace {

constexpr int64_t kMaxMaskBytes = int64_t(1) << 30;
constexpr int32_t kMaxWidth = 255;

struct vcCoverageState {
    int32_t lastLibraryError;
    bool silenced;
};

vcCoverageState* GetCoverageState() {
    static vcCoverageState state;
    return &state;
}

// OpenCV reports through this before it throws: the code is kept, nothing
// is printed.
int RecordLibraryError(int status, const char*, const char*, const char*, int, void*) {
    GetCoverageState()->lastLibraryError = status;
    return 0;
}

// Runs one drawing call on the mask; whatever the library throws is
// recorded and dropped.
template <typename Draw>
void WithMat(vcCoverageMask* mask, Draw draw) {
    if (!mask || !mask->pixels) return;
    vcCoverageState* state = GetCoverageState();
    if (!state->silenced) {
        cv::redirectError(RecordLibraryError);
        state->silenced = true;
    }
    try {
        cv::Mat mat(mask->height, mask->width, CV_8UC1, mask->pixels, size_t(mask->stride));
        draw(mat);
    } catch (const cv::Exception& e) {
        state->lastLibraryError = e.code;
    } catch (...) {
        state->lastLibraryError = cv::Error::StsError;
    }
}

int LineType(int32_t antialias) { return antialias ? cv::LINE_AA : cv::LINE_8; }

}  // namespace

void CreateCoverageMask(int32_t width, int32_t height, vcCoverageMask** mask, uint8_t** pixels, int32_t* stride) {
    *mask = nullptr;
    if (width < 0 || height < 0) return;
    const int64_t rowBytes = (int64_t(width) + 3) & ~int64_t(3);
    const int64_t size = rowBytes * height;
    if (size > kMaxMaskBytes) return;
    auto* made = static_cast<vcCoverageMask*>(AllocHostMem(sizeof(vcCoverageMask), 1));
    if (!made) return;
    if (size > 0) {
        made->pixels = static_cast<uint8_t*>(AllocHostMem(size_t(size), 1));
        if (!made->pixels) {
            FreeHostMem(made);
            return;
        }
    }
    made->width = width;
    made->height = height;
    made->stride = int32_t(rowBytes);
    *mask = made;
    if (pixels) *pixels = made->pixels;
    if (stride) *stride = made->stride;
}

void DrawCoverageLine(vcCoverageMask* mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t antialias,
                      int32_t width) {
    if (width < 0 || width > kMaxWidth) return;
    // The library refuses a thickness of 0; it means one pixel here.
    const int thickness = width == 0 ? 1 : width;
    WithMat(mask, [&](cv::Mat& mat) {
        cv::line(mat, cv::Point(x1, y1), cv::Point(x2, y2), cv::Scalar(255), thickness, LineType(antialias), 0);
    });
}

void FillCoverageShape(vcCoverageMask* mask, const int32_t* points, int32_t count, int32_t antialias,
                       int32_t outline) {
    if (!mask || !mask->pixels || !points || count < 1 || outline < -1 || outline > kMaxWidth) return;
    auto* contour = static_cast<cv::Point*>(AllocHostMem(size_t(count) * sizeof(cv::Point), 0));
    if (!contour) return;
    for (int32_t k = 0; k < count; ++k) new (&contour[k]) cv::Point(points[2 * k], points[2 * k + 1]);
    const cv::Point* contours[1] = {contour};
    const int counts[1] = {count};
    WithMat(mask, [&](cv::Mat& mat) {
        if (outline == 0)
            cv::fillPoly(mat, contours, counts, 1, cv::Scalar(255), LineType(antialias), 0);
        else  // -1 is one pixel wide, as 1 is; the library refuses it
            cv::polylines(mat, contours, counts, 1, true, cv::Scalar(255), outline < 1 ? 1 : outline,
                          LineType(antialias), 0);
    });
    FreeHostMem(contour);
}

void FreeCoverageMask(vcCoverageMask* mask) {
    if (!mask) return;
    FreeHostMem(mask->pixels);
    FreeHostMem(mask);
}

int32_t GetCoverageLibraryError() { return GetCoverageState()->lastLibraryError; }
