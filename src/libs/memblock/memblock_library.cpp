#include "libs/memblock/memblock_library.h"

#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/runtime/object_registry.h"
#include "display/graphics/attributes.h"
#include "libs/memblock/memblock.h"
#include "libs/memblock/memblock_commands.h"
#include "media/audio/raw_sample_sources.h"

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

// A sample's raw data copied from a block.
vcErrorCode FindBlock(vcObjectId id, void** out) {
    vcMemblock* block = nullptr;
    if (vcErrorCode err = FindMemblockById(id, &block)) return err;
    *out = block;
    return 0;
}

vcErrorCode BlockRange(void* block, int64_t offset, int64_t length, vcErrorCode code, const uint8_t** from) {
    auto* b = static_cast<vcMemblock*>(block);
    if (vcErrorCode err = CheckMemRange(b, offset, length, code)) return err;
    *from = GetMemblockData(b) + offset;
    return 0;
}

// The GetAttribute row of blocks.
int GetMemoryAttribute(vcState* L, vcObjectId id, int32_t attribute) {
    vcMemblock* m;
    if (vcErrorCode err = FindMemblockById(id, &m)) return err;
    if (attribute != ATTRSIZE) return ERR_UNKNOWNATTR;
    return PushAttributeNumber(L, m->size);
}

}  // namespace

vcErrorCode OpenMemblockLibrary(vcState* L) {
    GetRawSampleSources()->findMemory = FindBlock;
    GetRawSampleSources()->memoryRange = BlockRange;
    SetAttributeReader(OBJTYPE_MEMORY, GetMemoryAttribute);
    if (vcErrorCode err = OpenCommandTable(L, "memblock", kMemblockCommands)) return err;
    RegisterConstants(L, kMemblockConstants, 0);
    return RegisterObjectList(&GetMemblockLibState()->blockList);
}
