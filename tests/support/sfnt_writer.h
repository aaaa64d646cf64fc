// Font files made around real faces for the font-list tests: collections
// (".ttc"), ".dfont" files as the player reads them (a 256-byte head, then
// records of a big-endian length and a face), and faces that hold nothing
// but a "name" table. Also where the Debian font packages put their faces.
#pragma once

#include <string>
#include <vector>

namespace vctest {

// /usr/share/fonts/truetype/dejavu/<file> (fonts-dejavu-core and -extra).
std::string DejaVuFace(const std::string& file);
// /usr/share/fonts/truetype/ttf-bitstream-vera/<file>.
std::string VeraFace(const std::string& file);

// A ".ttc" holding the faces, each table directory's offsets moved to where
// its tables lie in the collection.
std::string MakeCollection(const std::vector<std::string>& faces);
// A ".dfont" as the scan reads it.
std::string MakeDfont(const std::vector<std::string>& faces);
// An sfnt with one table, "name": family (id 1) and style (id 2) as
// Windows English UTF-16 records. version: the first four bytes ("OTTO",
// "true" or "\0\1\0\0").
std::string MakeNameOnlyFace(const std::string& version, const std::string& family, const std::string& style);

}  // namespace vctest
