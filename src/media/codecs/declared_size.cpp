/*
 * Judges a declared size by cross-multiplying it with the coding's ratio, and measures how many
 * bytes a stream has left.
 */
#include "media/codecs/declared_size.h"

#include "core/streams/file_stream.h"

bool DeclaredFits(uint64_t declared, int64_t available, vcDensestCoding coding) {
    if (available < 0) return true;
    // 128-bit products: both sides come from files.
    return static_cast<unsigned __int128>(declared) * coding.bytes <=
           static_cast<unsigned __int128>(uint64_t(available)) * coding.units;
}

int64_t StreamBytesLeft(vcFileStream* s) {
    const int64_t size = GetFileStreamSize(s);
    const int64_t here = SeekFileStream(s, 0, SEEKMODE_CURRENT);
    if (size < 0 || here < 0) return -1;
    // A position past the end leaves 0, not the -1 that DeclaredFits lets pass.
    return size > here ? size - here : 0;
}
