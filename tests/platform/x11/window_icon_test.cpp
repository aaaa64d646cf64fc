// The built-in window icon: the block the build draws, the applet's own
// images put into it, and the property every window gets.
#include <gtest/gtest.h>

#include "platform/x11/window_fixture.h"

#include <cstring>

#include "core/runtime/memory.h"
#include "platform/image_nodes.h"

namespace x11test {
namespace {

// Edge lengths in the order the block stores its images. The tests use a position in this list as
// an index into ImageOffsets() too, so the order matters as much as the values.
constexpr int32_t kSizes[] = {16, 24, 32, 48, 256};

// Offsets of the images' pixels in the block, in block order.
std::vector<size_t> ImageOffsets() {
    std::vector<size_t> offsets;
    size_t at = 0;
    for (int32_t size : kSizes) {
        // Two words, width and height, precede the pixels of an image. The 16-pixel image has its
        // pixels at 2 to 257, so the next header is at 258 and the pixels of the 24-pixel image
        // start at 260.
        offsets.push_back(at + 2);
        at += 2 + size_t(size) * size;
    }
    return offsets;
}

// The block as the build made it, put back after each test.
class WindowIconTest : public WindowTest {
protected:
    static void SetUpTestSuite() { StartServer(24, false, 320, 240); }
    void SetUp() override {
        WindowTest::SetUp();
        // BuildIconImages() writes into this global block, so the copy serves twice: TearDown
        // restores from it, and the tests take from it the pixels that must not have changed.
        std::memcpy(saved_.data(), builtinIconBlock.words, sizeof builtinIconBlock.words);
    }
    void TearDown() override {
        FreeImageNodeList(GetAppIconState()->appIconImages);
        GetAppIconState()->appIconImages = nullptr;
        std::memcpy(builtinIconBlock.words, saved_.data(), sizeof builtinIconBlock.words);
        WindowTest::TearDown();
    }

    // An application icon image of one colour.
    static void AddAppImage(int32_t size, uint32_t colour, uint32_t flags = 0) {
        // next is not assigned here, so the record has to come back cleared for the tail walk
        // below to end. The pixel buffer needs no clearing, as the loop fills it completely.
        auto* node = static_cast<vcImageNode*>(AllocHostMem(sizeof(vcImageNode), 1));
        node->pixels = static_cast<uint32_t*>(AllocHostMem(size_t(size) * size * 4, 0));
        for (int32_t i = 0; i < size * size; ++i) node->pixels[i] = colour;
        node->width = node->height = size;
        node->flags = flags;
        vcImageNode** tail = &GetAppIconState()->appIconImages;
        while (*tail) tail = &(*tail)->next;
        *tail = node;
    }

    std::vector<uint32_t> saved_ = std::vector<uint32_t>(ICONBLOCK_WORDS);
};

TEST(WindowIconBlock, HoldsFiveImagesBehindItsSignature) {
    EXPECT_EQ(std::string(builtinIconBlock.signature, ICONBLOCK_SIGNATURE_SIZE), "___VCSICONRESERVED__");
    const std::vector<size_t> offsets = ImageOffsets();
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(builtinIconBlock.words[offsets[i] - 2], uint32_t(kSizes[i]));
        EXPECT_EQ(builtinIconBlock.words[offsets[i] - 1], uint32_t(kSizes[i]));
        // Clear corners, an opaque middle.
        const int32_t s = kSizes[i];
        EXPECT_EQ(builtinIconBlock.words[offsets[i]] >> 24, 0u) << s;
        // The middle pixel is row s/2, column s/2: for size 16 that is 8 * 16 + 8 = 136 words
        // after the first pixel.
        EXPECT_EQ(builtinIconBlock.words[offsets[i] + size_t(s / 2) * s + s / 2] >> 24, 0xFFu) << s;
    }
    EXPECT_EQ(offsets.back() + 256 * 256, size_t(ICONBLOCK_WORDS));
}

TEST_F(WindowIconTest, TheApplicationsImagesReplaceThoseOfTheirSize) {
    AddAppImage(64, 0xFF0000FF);                     // no such size in the block
    AddAppImage(32, 0xFFFF0000, IMAGENODE_SELECTED);  // a selected variant is not a window icon
    AddAppImage(32, 0xFF00FF00);
    vcImageNode* list = BuildIconImages();
    ASSERT_NE(list, nullptr);
    const std::vector<size_t> offsets = ImageOffsets();
    size_t index = 0;
    for (vcImageNode* n = list; n; n = n->next, ++index) {
        // Stops before kSizes and offsets are read past their end, should the list hold a sixth
        // image.
        ASSERT_LT(index, std::size(kSizes));
        EXPECT_EQ(n->width, kSizes[index]);
        EXPECT_EQ(n->flags, 0u);
        const size_t count = size_t(n->width) * n->height;
        const bool replaced = n->width == 32;
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(n->pixels[i], replaced ? 0xFF00FF00u : saved_[offsets[index] + i]) << n->width;
            ASSERT_EQ(builtinIconBlock.words[offsets[index] + i], n->pixels[i]) << n->width;
        }
    }
    EXPECT_EQ(index, std::size(kSizes));
    FreeImageNodeList(list);
    // Short memory anywhere gives nothing and keeps nothing.
    for (int n = 1; n <= 10; ++n) {
        FailHostAllocationAt(n);
        EXPECT_EQ(BuildIconImages(), nullptr) << n;
        FailHostAllocationAt(0);
    }
}

TEST_F(WindowIconTest, WindowsCarryTheReplacedImageOnly) {
    AddAppImage(32, 0xFF00FF00);
    ASSERT_EQ(X11PrepareFirstDisplay(), 0);
    TestDisplay d(server(), 0, 0, 40, 30);
    ASSERT_EQ(d.Open(), 0);
    const Property icon = ReadProperty(test_, d.window(), "_NET_WM_ICON");
    // The property holds the same words as the block, headers included, so the block's offsets
    // also index its items. Xlib hands 32-bit items over as longs, hence the cast back to 32 bits
    // before comparing.
    ASSERT_EQ(icon.items.size(), size_t(ICONBLOCK_WORDS));
    const std::vector<size_t> offsets = ImageOffsets();
    for (size_t image = 0; image < offsets.size(); ++image) {
        const size_t count = size_t(kSizes[image]) * kSizes[image];
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(uint32_t(icon.items[offsets[image] + i]),
                      kSizes[image] == 32 ? 0xFF00FF00u : saved_[offsets[image] + i])
                << kSizes[image] << " " << i;
    }
}

}  // namespace
}  // namespace x11test
