// The operating system's entries of the locale catalogs, over the catalog
// reader; the player's own message catalog goes through them into the
// message-text seam.
#pragma once

#include <cstdint>

// The catalog of that file name for the user's language, or null.
void* OSOpenCatalog(const char* name);
// The catalog's text of id, or `fallback` (also for a null catalog).
const char* OSGetCatalogString(void* catalog, int32_t id, const char* fallback);
void OSCloseCatalog(void* catalog);

// Start-up: "Vellacort.catalog" becomes the source of message texts.
void OpenPlayerCatalog();
// Shutdown: the message texts are the built-in ones again.
void ClosePlayerCatalog();
