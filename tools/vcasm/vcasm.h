// vcasm: assembler and disassembler for VCB bytecode chunks.
//
//   vcAsmResult r = AssembleVcb(".function main\n RETURN R0 1\n.end\n", "t.vcs");
//   if (!r.ok()) FAIL() << r.ErrorText();
//   vcDisasmResult d = DisassembleVcb(r.bytes);   // d.text assembles back to r.bytes
//
// The syntax is described in tools/vcasm/README.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct vcAsmResult {
    std::string bytes;                // the chunk; empty when there are errors
    std::vector<std::string> errors;  // "file:line: message", in line order
    bool ok() const { return errors.empty(); }
    std::string ErrorText() const;    // the errors, one per line
};

// Assembles source text; fileName only labels the error messages.
vcAsmResult AssembleVcb(std::string_view text, std::string_view fileName = "input.vcs");

struct vcDisasmResult {
    std::string text;   // assembly that assembles back to the same bytes
    std::string error;  // "offset N: message" when the bytes cannot be shown exactly
    bool ok() const { return error.empty(); }
};

// Disassembles a chunk. Fails (without crashing) on malformed input and on
// anything the assembler could not reproduce byte for byte.
vcDisasmResult DisassembleVcb(std::string_view bytes);
