// The rasteriser module: OpenCV draws lines and polygons into coverage
// masks. A shared object of its own, so that OpenCV and what it pulls in
// are mapped only by runs that draw with it. Whatever the library throws is
// caught here and returned as its error code; nothing is printed.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pixel/coverage/coverage_raster.h"

namespace {

// OpenCV reports through this before it throws: silenced.
int Silence(int, const char*, const char*, const char*, int, void*) { return 0; }

template <typename Draw>
int32_t WithMat(const vcCoverageTarget* target, Draw draw) {
    try {
        cv::Mat mat(target->height, target->width, CV_8UC1, target->pixels, size_t(target->stride));
        draw(mat);
        return 0;
    } catch (const cv::Exception& e) {
        return e.code ? e.code : cv::Error::StsError;
    } catch (...) {
        return cv::Error::StsError;
    }
}

int LineType(int32_t antialias) { return antialias ? cv::LINE_AA : cv::LINE_8; }

const cv::Point* Points(const int32_t* points) { return reinterpret_cast<const cv::Point*>(points); }
static_assert(sizeof(cv::Point) == 2 * sizeof(int32_t));

int32_t Line(const vcCoverageTarget* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t thickness,
             int32_t antialias) {
    return WithMat(target, [&](cv::Mat& mat) {
        cv::line(mat, cv::Point(x1, y1), cv::Point(x2, y2), cv::Scalar(255), thickness, LineType(antialias), 0);
    });
}

int32_t Fill(const vcCoverageTarget* target, const int32_t* points, int32_t count, int32_t antialias) {
    const cv::Point* contours[1] = {Points(points)};
    const int counts[1] = {count};
    return WithMat(target, [&](cv::Mat& mat) {
        cv::fillPoly(mat, contours, counts, 1, cv::Scalar(255), LineType(antialias), 0);
    });
}

int32_t Outline(const vcCoverageTarget* target, const int32_t* points, int32_t count, int32_t thickness,
                int32_t antialias) {
    const cv::Point* contours[1] = {Points(points)};
    const int counts[1] = {count};
    return WithMat(target, [&](cv::Mat& mat) {
        cv::polylines(mat, contours, counts, 1, true, cv::Scalar(255), thickness, LineType(antialias), 0);
    });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const vcCoverageRaster* vcCoverageRasterTable() {
    static const vcCoverageRaster table = [] {
        cv::redirectError(Silence);
        return vcCoverageRaster{Line, Fill, Outline};
    }();
    return &table;
}
