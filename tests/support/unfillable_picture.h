// A picture made from a texture fill whose brush does not exist, shown by
// a display while it lives: resizing the display has to render it again
// and fails with the brush lookup's code (ERR_FINDBRUSH).
#pragma once

#include <gtest/gtest.h>

#include "brush/bgpic_create.h"
#include "scene/bgpic.h"
#include "surface/display.h"

namespace vctest {

class UnfillablePicture {
public:
    explicit UnfillablePicture(vcDisplay* display) : display_(display) {
        EXPECT_EQ(CreateBGPic(nullptr, {0, display}, display->width, display->height, 0, &picture_), 0);
        picture_->fill.type = FILLTEXTURE;
        picture_->fill.textureBrush = {77, nullptr};
        display_->bgpic = picture_;
    }
    ~UnfillablePicture() {
        display_->bgpic = nullptr;
        DeleteBGPic(nullptr, GetObjectHeaderId(picture_), 1);
    }
    UnfillablePicture(const UnfillablePicture&) = delete;
    UnfillablePicture& operator=(const UnfillablePicture&) = delete;

private:
    vcDisplay* display_;
    vcBGPic* picture_ = nullptr;
};

}  // namespace vctest
