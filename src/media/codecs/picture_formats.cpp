/*
 * Recognises a picture file by its first bytes and gives the format readers one calling form.
 * FindPictureFormat picks a row of kPictureFormats, and the caller goes on through that row's
 * function pointers. The Decode functions turn a vcPictureDecode request into each reader's own
 * arguments; sizes and transparency go back in the request, pixels in the holder. The TIFF row has
 * no decoder, so a caller must test for null before decoding.
 */
#include "media/codecs/picture_formats.h"

#include <cstring>
#include <iterator>

#include "core/streams/file_stream.h"
#include "media/codecs/bmp_reader.h"
#include "media/codecs/gif_codec.h"
#include "media/codecs/ilbm_codec.h"
#include "media/codecs/image_identify.h"
#include "media/codecs/image_loader.h"
#include "media/codecs/jpeg_codec.h"
#include "media/codecs/png_codec.h"

namespace {

// Compares by length, not as a string, because the TIFF marks contain a zero byte.
bool Starts(const uint8_t* head, const char* mark, size_t length) { return std::memcmp(head, mark, length) == 0; }

// Bytes 4 to 7 hold the form's length, which varies from file to file, so the test steps over
// them.
bool IsIlbm(const uint8_t* head) { return Starts(head, "FORM", 4) && std::memcmp(head + 8, "ILBM", 4) == 0; }
bool IsJpeg(const uint8_t* head) { return head[0] == 0xFF && head[1] == 0xD8; }
bool IsPng(const uint8_t* head) { return head[0] == 0x89 && std::memcmp(head + 1, "PNG", 3) == 0; }
bool IsBmp(const uint8_t* head) { return Starts(head, "BM", 2); }
// The same number 42 in both byte orders: high byte first after MM, low byte first after II.
bool IsTiff(const uint8_t* head) { return Starts(head, "MM\0\x2A", 4) || Starts(head, "II\x2A\0", 4); }
bool IsGif(const uint8_t* head) { return Starts(head, "GIF87a", 6) || Starts(head, "GIF89a", 6); }

vcErrorCode DecodeBmp(vcPictureDecode* d, vcLoadedImage* holder) {
    return LoadBmpImage(d->stream, d->sizeOnly, &d->width, &d->height, &holder->pixels);
}

vcErrorCode DecodePng(vcPictureDecode* d, vcLoadedImage* holder) {
    vcErrorCode err = ERR_LOADPICTURE2;
    LoadPngImage(d->stream, d->sizeOnly, &d->width, &d->height, &holder->pixels, &d->hasAlpha, &err);
    return err;
}

vcErrorCode DecodeJpeg(vcPictureDecode* d, vcLoadedImage* holder) {
    // The headers only for the orientation, which the reader applies.
    uint32_t kind;
    // Stays 0 when the headers tell no orientation; LoadJpegImage takes values outside 1 to 8 as
    // upright.
    int32_t width, height, alpha, transparent, orientation = 0;
    IdentifyImageStream(d->stream, &kind, &width, &height, &alpha, &transparent, &orientation);
    // LoadJpegImage reads from the stream's position, which identification may have moved.
    SeekFileStream(d->stream, 0, SEEKMODE_BEGINNING);
    return LoadJpegImage(d->stream, nullptr, 0, d->sizeOnly, orientation, &d->width, &d->height, &holder->pixels);
}

// Frame 0 only; the GIF reader takes the stream over and closes it.
vcErrorCode DecodeGif(vcPictureDecode* d, vcLoadedImage* holder) {
    vcGifReader* gif = OpenGifReader(d->stream, &d->width, &d->height, nullptr, d->sizeOnly, 1, d->mode == 2);
    // Cleared before the result is tested, so the caller does not close the stream a second time
    // even when opening failed.
    d->stream = nullptr;
    if (!gif) return d->sizeOnly ? 0 : ERR_LOADPICTURE2;
    int32_t transparency = 0;
    holder->pixels = LoadGifFrame(gif, 0, &transparency);
    CloseGifReader(gif);
    if (!holder->pixels) return ERR_LOADPICTURE2;
    if (transparency) d->transparent = -2;
    return 0;
}

vcErrorCode DecodeIlbm(vcPictureDecode* d, vcLoadedImage* holder) {
    // The reader fills the caller's palette from its first -1 on: a copy.
    uint32_t callerPalette[256];
    // Without a caller's palette the copy stays unset, and the reader gets null instead.
    if (d->palette) std::memcpy(callerPalette, d->palette, sizeof callerPalette);
    return LoadIlbmImage(d->stream, d->sizeOnly, d->palette ? callerPalette : nullptr, d->penColour, d->mode == 1,
                         d->mode == 2, &d->transparent, &d->width, &d->height, &holder->pixels,
                         d->wantPalette ? &d->paletteCopy : nullptr);
}

// The marks exclude each other, so the order is only the order of the tests.
const vcPictureFormat kPictureFormats[] = {
    {IMAGEKIND_ILBM, IsIlbm, ReadIlbmHeader, DecodeIlbm},
    {IMAGEKIND_JPEG, IsJpeg, ReadJpegHeader, DecodeJpeg},
    {IMAGEKIND_PNG, IsPng, ReadPngHeader, DecodePng},
    {IMAGEKIND_BMP, IsBmp, ReadBmpHeader, DecodeBmp},
    {IMAGEKIND_TIFF, IsTiff, ReadTiffHeader, nullptr},
    {IMAGEKIND_GIF, IsGif, ReadGifHeader, DecodeGif},
};

}  // namespace

// The head must hold at least 12 bytes, as the ILBM test reads up to byte 11. The row returned
// belongs to the static table and is never freed.
const vcPictureFormat* FindPictureFormat(const uint8_t* head) {
    for (const vcPictureFormat& format : kPictureFormats)
        if (format.marks(head)) return &format;
    return nullptr;
}

const vcPictureFormat* PictureFormatRows(size_t* count) {
    *count = std::size(kPictureFormats);
    // The count comes from the array itself, so an added row is included without further change.
    return kPictureFormats;
}
