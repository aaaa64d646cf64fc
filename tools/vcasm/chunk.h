// In-memory form of a VCB chunk, field for field, and its exact byte form.
// The assembler fills it from text and the disassembler prints it, so both
// directions share one reader and one writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : uint8_t { VCASM_CONST_NIL = 0, VCASM_CONST_NUMBER = 3, VCASM_CONST_STRING = 4 };

struct vcAsmConstant {
    uint8_t type = VCASM_CONST_NIL;
    uint64_t numberBits = 0;  // the double's bit pattern, so NaN payloads survive
    std::string text;
};

struct vcAsmLocal {
    std::string name;
    int32_t startPc = 0;
    int32_t endPc = 0;
};

struct vcAsmProto {
    bool hasSource = false;  // false: size 0, the enclosing function's source
    std::string source;
    int32_t lineDefined = 0;
    uint8_t numUpvalues = 0;
    uint8_t numParams = 0;
    uint8_t varargFlag = 0;
    uint8_t maxStack = 0;
    std::vector<int32_t> lineInfo;  // empty or one entry per instruction
    std::vector<vcAsmLocal> locals;
    std::vector<std::string> upvalueNames;
    std::vector<vcAsmConstant> constants;
    std::vector<vcAsmProto> protos;
    std::vector<uint32_t> code;
};

struct vcAsmChunk {
    bool bigEndian = false;
    int sizeWidth = 4;  // 4 or 8
    vcAsmProto main;
};

// Two constants are the same entry candidate when type and bits/bytes match.
bool SameAsmConstant(const vcAsmConstant& a, const vcAsmConstant& b);

std::string WriteAsmChunk(const vcAsmChunk& chunk);

// Reads a chunk exactly; fails with a message (naming the byte offset) on
// anything the writer could not reproduce byte for byte.
bool ReadAsmChunk(std::string_view bytes, vcAsmChunk* chunk, std::string* error);
