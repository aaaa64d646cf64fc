#include "libs/memblock/memblock_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "libs/memblock/memblock.h"
#include "libs/memblock/memblock_commands.h"

namespace {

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

const vcConstantEntry kMemblockConstants[] = {
    {"BIGENDIAN", nullptr, MEM_BIGENDIAN},
    {"NATIVEENDIAN", nullptr, MEM_NATIVEENDIAN},
    {"LITTLEENDIAN", nullptr, MEM_LITTLEENDIAN},
    {nullptr, nullptr, 0},
};

}  // namespace

vcErrorCode OpenMemblockLibrary(vcState* L) {
    RegisterLibrary(L, "memblock", kMemblockCommands, 0);
    if (vcErrorCode err = AddLibraryEntry(kMemblockCommands, "memblock")) return err;
    RegisterConstants(L, kMemblockConstants, 0);
    return RegisterObjectList(&GetMemblockLibState()->blockList);
}
