#include "libs/memblock/memblock_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "libs/memblock/memblock.h"
#include "libs/memblock/memblock_commands.h"

namespace {

const vcCommandRow kMemblockCommands[] = {
    {"AllocMem", CmdAllocMem, "id or Nil, size", "automatic id when id is Nil", "1180", nullptr},
    {"AllocMemFromPointer", CmdAllocMemFromPointer, "id or Nil, pointer (light or full user data), size", "automatic id when id is Nil", "1180", nullptr},
    {"AllocMemFromVirtualFile", CmdAllocMemFromVirtualFile, "id or Nil, virtual string-file name", "automatic id when id is Nil", "1055", nullptr},
    {"FreeMem", CmdFreeMem, "block", "", "1180", nullptr},
    {"GetMemPointer", CmdGetMemPointer, "block, offset = 0", "the address as light user data", "1180", nullptr},
    {"GetMemString", CmdGetMemString, "block, offset = 0, length (0: to the end)", "the bytes as a string", "1180", nullptr},
    {"Peek", CmdPeek, "block, offset[, type = #INTEGER[, byte order = #BIGENDIAN or length]]", "the value", "1146, 1180", nullptr},
    {"Poke", CmdPoke, "block, offset, value, type = #INTEGER, byte order = #BIGENDIAN", "", "1180", nullptr},
    {"FillMem", CmdFillMem, "block, value, length, offset = 0, type = #BYTE", "", "1180", nullptr},
    {"CopyMem", CmdCopyMem, "source block, destination block, length, source offset = 0, destination offset = 0", "", "1180", nullptr},
    {"ReadMem", CmdReadMem, "file, block, length, offset = 0", "", "1179, 1180", nullptr},
    {"WriteMem", CmdWriteMem, "file, block, length, offset = 0", "", "1179, 1180", nullptr},
    {"MemToTable", CmdMemToTable, "block, type[, options]", "a new table", "1180", "items, offset, endianswitch, signed"},
    {"TableToMem", CmdTableToMem, "table, block, type[, options]", "", "1180", "offset, endianswitch"},
    {"DumpMem", CmdDumpMem, "block, length (0: whole block), offset = 0", "", "1180", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const vcConstantEntry kMemblockConstants[] = {
    {"BIGENDIAN", nullptr, MEM_BIGENDIAN},
    {"NATIVEENDIAN", nullptr, MEM_NATIVEENDIAN},
    {"LITTLEENDIAN", nullptr, MEM_LITTLEENDIAN},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenMemblockLibrary(vcState* L) {
    if (vcErrorCode err = OpenCommandTable(L, "memblock", kMemblockCommands)) return err;
    RegisterConstants(L, kMemblockConstants, 0);
    return RegisterObjectList(&GetMemblockLibState()->blockList);
}
