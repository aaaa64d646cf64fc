// Message texts by id and their safe formatting.
//
// Message ids: 0..999 are the non-error messages (progress words, requester
// texts); an error code 1000..1629 is its own message id. A catalog may
// replace any text through the catalog seam.
#pragma once

#include <cstddef>
#include <cstdint>

// The text of a message id: the catalog's when one is set and has the id,
// else the built-in text; null when neither has one.
const char* GetMessageText(int32_t id);
// The built-in text alone (null when there is none).
const char* GetBuiltinMessageText(int32_t id);

// Catalog seam: called with the id and the built-in text (or null); returns
// the text to use. No catalog is set by default.
using vcCatalogLookupFn = const char* (*)(void* catalog, int32_t id, const char* builtin);
void SetMessageCatalog(vcCatalogLookupFn lookup, void* catalog);
// The catalog handed to SetMessageCatalog (null when none).
void* GetMessageCatalog();

// Writes `text` into out (bounded, always terminated when size > 0),
// substituting its one "%s" with `str` and its one "%d" with `number`
// literally; "%%" gives one '%'. A text with two of one kind, or with any
// other conversion ("%n", "%x", ...), is written as it stands apart from
// "%%". Never uses the text as a printf format.
void FormatMessageText(char* out, size_t size, const char* text, const char* str, int32_t number);
// The text as it stands, but with "%%" as one '%' (bounded, terminated).
void CopyMessageText(char* out, size_t size, const char* text);
// True when the text holds a "%s" (or "%d") conversion ("%%s" does not count).
bool MessageHasConversion(const char* text, char conversion);
