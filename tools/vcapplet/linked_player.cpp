/*
 * Builds a player executable that carries plugins and an applet by appending a payload to a copy
 * of the player and writing the payload's offset into its identity block. The payload is "VCP!", a
 * big-endian packed flag, the plugin records, an empty name and the applet bytes. Names are not
 * checked while building, so callers run the name check first.
 */
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "vcapplet/vcapplet.h"

namespace vcapplet {

namespace {

void PutBE32(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The marker the player's identity block starts with, padded to 32 bytes,
// and the offset word of a player that carries nothing.
std::string UnpatchedIdentityBlock() {
    std::string block("Vellacort Player");
    block.resize(32, '\0');
    block += std::string("\xDE\xAD\xC0\xDE", 4);
    return block;
}

bool EqualNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string LinkedPluginNameProblem(const std::string& name) {
    // An empty name would be stored as a lone zero byte, which is also what ends the plugin list.
    if (name.empty()) return "is empty";
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." || name == "..")
        return "is no file name";
    if (name.size() + 4 > 255) return "is longer than 251 bytes";
    // A leading "_" defers the plugin; the rest is then the module name.
    const std::string module = name[0] == '_' ? name.substr(1) : name;
    if (module.empty()) return "names no module";
    // "Default" is refused in any letter case, but "_default" passes.
    if (name[0] != '_') {
        for (const char* reserved : {"default", "standard", "inbuilt", "vellacort", "system", "native"})
            if (EqualNoCase(module, reserved)) return "is a reserved module name";
    }
    return "";
}

std::string BuildLinkedPlayer(const LinkedPlayer& linked) {
    std::string out = linked.player;
    const std::string block = UnpatchedIdentityBlock();
    size_t at = out.find(block);
    // A player that is already linked has another offset word, so the block is not found and it is
    // refused; a second match would leave the place to patch ambiguous.
    if (at == std::string::npos || out.find(block, at + 1) != std::string::npos)
        throw std::runtime_error("no single identity block in the player");
    if (out.size() > 0xFFFFFFFEu) throw std::runtime_error("player too large");
    const uint32_t offset = static_cast<uint32_t>(out.size());
    std::string word;
    PutBE32(word, offset);
    // Four bytes replace four, so the size stays equal to the offset, where "VCP!" lands next.
    out.replace(at + 32, 4, word);

    out += "VCP!";
    PutBE32(out, linked.packedPlugins ? 1u : 0u);
    for (const LinkedPlugin& plugin : linked.plugins) {
        std::string data = linked.packedPlugins ? PackStream("PLPK", plugin.data) : plugin.data;
        out += plugin.name;
        out.push_back('\0');
        PutBE32(out, static_cast<uint32_t>(data.size()));
        out += data;
    }
    out.push_back('\0');
    out += linked.applet;
    return out;
}

}  // namespace vcapplet
