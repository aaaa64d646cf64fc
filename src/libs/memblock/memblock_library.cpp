/*
 * Publishes the memory block commands to the runtime from static tables: one binds command names
 * to their handlers, one holds their reference lines, and one gives the byte-order constants. The
 * open function passes the tables on in turn and finally registers the list in which the library
 * state keeps its blocks. No block is touched here; the work happens in the handlers once a script
 * calls them.
 */
#include "libs/memblock/memblock_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "libs/memblock/memblock.h"
#include "libs/memblock/memblock_commands.h"

namespace {

// The null row ends the table, which is passed on without a length, so a new command goes above
// it. It also needs a row at the same position in kMemblockCommandDocs.
const vcCommandEntry kMemblockCommands[] = {
    {"AllocMem", CmdAllocMem},
    {"AllocMemFromPointer", CmdAllocMemFromPointer},
    {"AllocMemFromVirtualFile", CmdAllocMemFromVirtualFile},
    {"FreeMem", CmdFreeMem},
    {"GetMemPointer", CmdGetMemPointer},
    {"GetMemString", CmdGetMemString},
    {"Peek", CmdPeek},
    {"Poke", CmdPoke},
    {"FillMem", CmdFillMem},
    {"CopyMem", CmdCopyMem},
    {"ReadMem", CmdReadMem},
    {"WriteMem", CmdWriteMem},
    {"MemToTable", CmdMemToTable},
    {"TableToMem", CmdTableToMem},
    {"DumpMem", CmdDumpMem},
    {nullptr, nullptr},
};

// The reference line of each command, row for row (docs/reference.md):
// arguments, results, main error codes, option keys.
const vcCommandDoc kMemblockCommandDocs[] = {
    {"AllocMem", "id or Nil, size", "automatic id when id is Nil", "1180", nullptr},
    {"AllocMemFromPointer", "id or Nil, pointer (light or full user data), size", "automatic id when id is Nil", "1180", nullptr},
    {"AllocMemFromVirtualFile", "id or Nil, virtual string-file name", "automatic id when id is Nil", "1055", nullptr},
    {"FreeMem", "block", "", "1180", nullptr},
    {"GetMemPointer", "block, offset = 0", "the address as light user data", "1180", nullptr},
    {"GetMemString", "block, offset = 0, length (0: to the end)", "the bytes as a string", "1180", nullptr},
    {"Peek", "block, offset[, type = #INTEGER[, byte order = #BIGENDIAN or length]]", "the value", "1146, 1180", nullptr},
    {"Poke", "block, offset, value, type = #INTEGER, byte order = #BIGENDIAN", "", "1180", nullptr},
    {"FillMem", "block, value, length, offset = 0, type = #BYTE", "", "1180", nullptr},
    {"CopyMem", "source block, destination block, length, source offset = 0, destination offset = 0", "", "1180", nullptr},
    {"ReadMem", "file, block, length, offset = 0", "", "1179, 1180", nullptr},
    {"WriteMem", "file, block, length, offset = 0", "", "1179, 1180", nullptr},
    {"MemToTable", "block, type[, options]", "a new table", "1180", "items, offset, endianswitch, signed"},
    {"TableToMem", "table, block, type[, options]", "", "1180", "offset, endianswitch"},
    {"DumpMem", "block, length (0: whole block), offset = 0", "", "1180", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A null name ends this table too. BIGENDIAN is the byte order that Peek and Poke document as
// their default.
const vcConstantEntry kMemblockConstants[] = {
    {"BIGENDIAN", nullptr, MEM_BIGENDIAN},
    {"NATIVEENDIAN", nullptr, MEM_NATIVEENDIAN},
    {"LITTLEENDIAN", nullptr, MEM_LITTLEENDIAN},
    {nullptr, nullptr, 0},
};

}  // namespace

// The commands are registered before the step that can fail, so when AddLibraryEntry returns an
// error they are already in place while the constants and the block list are not.
vcErrorCode OpenMemblockLibrary(vcState* L) {
    RegisterLibrary(L, "memblock", kMemblockCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kMemblockCommands, "memblock", kMemblockCommandDocs)) return err;
    RegisterConstants(L, kMemblockConstants, 0);
    // The list is passed by address inside the library state, so GetMemblockLibState() must
    // already yield a live state here. The result of this last step is the result of the whole
    // open.
    return RegisterObjectList(&GetMemblockLibState()->blockList);
}
