// Locale catalogs: translations of numbered texts for the user's language.
// Two file forms: an IFF "FORM" "CTLG" catalog whose "STRS" chunk holds
// {u32 id, u32 length, text padded to 4 bytes} entries (big-endian, texts
// ISO 8859-1), and a text catalog of one UTF-8 string per line, numbered
// from 0 (";" comments, backslash escapes). Texts come back in the player's
// encoding. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// One converted text, made on first lookup and kept until FreeCatalog.
struct vcCatalogText {
    vcCatalogText* next;
    int32_t id;
    char* text;
};

struct vcCatalog {
    uint8_t* data;          // IFF: the whole file; text: the unescaped strings
    uint64_t size;          // IFF: bytes of the file (lookups stay inside them)
    uint64_t entries;       // IFF: offset of the first "STRS" entry
    char** strings;         // text: the strings by number, or null for IFF
    int32_t count;          // text: number of strings
    vcCatalogText* cache;
};

// The catalog `fileName` for the language LANG names, from "Catalogs" or
// "catalogs" in the current directory, then beside the program, under the
// language's English name, then its native name. Null for English or an
// unknown language, or when no file opens or it is no catalog.
vcCatalog* ReadCatalogFile(const char* fileName);
// A catalog from a file's bytes (the block is taken over, freed here on
// failure; it must have 8 spare bytes behind `size`). Null when the bytes
// are no catalog.
vcCatalog* MakeCatalog(uint8_t* data, uint64_t size);
// The text of id in the player's encoding, or `fallback` when the catalog
// is null or has none. The text lives until FreeCatalog.
const char* LookupCatalogString(vcCatalog* catalog, int32_t id, const char* fallback);
void FreeCatalog(vcCatalog* catalog);
