/*
 * Passes catalogs through untyped handles to the catalog reader and installs the player's own as
 * the source of message texts.
 */
#include "libs/locale/locale_catalog.h"

#include "core/errors/message_text.h"
#include "libs/locale/catalog.h"

namespace {

constexpr const char* PLAYER_CATALOG = "Vellacort.catalog";

}  // namespace

void* OSOpenCatalog(const char* name) { return ReadCatalogFile(name); }

const char* OSGetCatalogString(void* catalog, int32_t id, const char* fallback) {
    return LookupCatalogString(static_cast<vcCatalog*>(catalog), id, fallback);
}

void OSCloseCatalog(void* catalog) { FreeCatalog(static_cast<vcCatalog*>(catalog)); }

void OpenPlayerCatalog() {
    ClosePlayerCatalog();
    // The handle may be null when no catalog is found; OSGetCatalogString then returns the
    // fallback text.
    SetMessageCatalog(OSGetCatalogString, OSOpenCatalog(PLAYER_CATALOG));
}

void ClosePlayerCatalog() {
    OSCloseCatalog(GetMessageCatalog());
    // Clears the freed handle so that message lookups no longer reach it.
    SetMessageCatalog(nullptr, nullptr);
}
