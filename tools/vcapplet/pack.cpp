/*
 * Packs data by writing an eight-byte header and then compressing the whole input with zlib,
 * collecting the output 16 KB at a time.
 */
#include "vcapplet/vcapplet.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace vcapplet {

std::string PackStream(const std::string& magic, const std::string& data) {
    std::string out = magic.substr(0, 4);
    out.resize(8, '\0');  // magic padded to 4 bytes, then 4 reserved zero bytes

    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    unsigned char buf[16384];
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        // All input is already in next_in, so Z_FINISH applies from the first call. Z_OK then
        // means that buf filled up and another round is needed.
        rc = deflate(&z, Z_FINISH);
        out.append(reinterpret_cast<char*>(buf), sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace vcapplet
