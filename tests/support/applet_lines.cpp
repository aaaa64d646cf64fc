/*
 * Turns short command lines into assembly text for the script VM. CallsFrom splits each line into
 * words and emits one call: the command's global goes into a base register, its arguments into the
 * registers above, then comes CALL and, for "name=command", a store of the result. The public
 * methods append to one main body, handler functions collect in a second string, and Script joins
 * the two. All numbered calls draw on the same line_ counter, so the order in which the methods
 * are called decides the script line numbers.
 */
#include "support/applet_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace vctest {

namespace {

// The extra separator at the end flushes the last part. Empty parts are dropped, so "a;;b" gives
// two parts and a blank line gives none. separators must hold at least one character.
std::vector<std::string> Split(const std::string& text, const std::string& separators) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text + separators[0]) {
        if (separators.find(c) == std::string::npos) {
            part += c;
            continue;
        }
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    return parts;
}

// A constant operand: a number or a quoted string as written.
std::string Constant(const std::string& value) {
    // ADD_FAILURE marks the test as failed but does not stop it, so the text is still returned.
    // The cast is needed because isdigit is undefined for negative char values.
    if (value.empty() || (value[0] != '"' && !std::isdigit(static_cast<unsigned char>(value[0])) &&
                          value[0] != '-' && value[0] != '+'))
        ADD_FAILURE() << "not a number or a quoted string: " << value;
    return "K" + value;
}

// Emits the code that puts one argument into register reg. A global inside a table passes through
// reg + 1, which is free because arguments are loaded in ascending order. For R2, {w=64,c=@r}
// gives NEWTABLE R2, SETTABLE with K64, GETGLOBAL R3, then SETTABLE from R3.
std::string LoadArgument(const std::string& value, int reg) {
    const std::string r = "R" + std::to_string(reg);
    if (value == "nil") return "    LOADNIL " + r + " " + r + "\n";
    if (value.front() == '@') return "    GETGLOBAL " + r + " K\"" + value.substr(1) + "\"\n";
    if (value.front() != '{') return "    LOADK " + r + " " + Constant(value) + "\n";
    if (value.back() != '}') ADD_FAILURE() << "unclosed table: " << value;
    std::string text = "    NEWTABLE " + r + " 0 0\n";
    for (const std::string& field : Split(value.substr(1, value.size() - 2), ",")) {
        const size_t eq = field.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << "table field without a value: " << field;
            continue;
        }
        const std::string key = field.substr(0, eq), given = field.substr(eq + 1);
        if (!given.empty() && given.front() == '@') {
            const std::string t = "R" + std::to_string(reg + 1);
            text += "    GETGLOBAL " + t + " K\"" + given.substr(1) + "\"\n    SETTABLE " + r + " K\"" + key + "\" " + t + "\n";
        } else {
            text += "    SETTABLE " + r + " K\"" + key + "\" " + Constant(given) + "\n";
        }
    }
    return text;
}

}  // namespace

std::string AppletLines::CallsFrom(const std::string& lines, int base) {
    std::string text;
    for (const std::string& line : Split(lines, "\n;")) {
        std::vector<std::string> words = Split(line, " \t");
        if (words.empty()) continue;
        std::string command = words[0], result;
        // Only the first word is searched, so the '=' signs inside table arguments are left alone.
        if (const size_t eq = command.find('='); eq != std::string::npos) {
            result = command.substr(0, eq);
            command = command.substr(eq + 1);
        }
        // The command name is lowered, but the result's global name keeps its case.
        std::transform(command.begin(), command.end(), command.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        text += ".line " + std::to_string(line_++) + "\n";
        text += "    GETGLOBAL R" + std::to_string(base) + " K\"" + command + "\"\n";
        for (size_t i = 1; i < words.size(); ++i) text += LoadArgument(words[i], base + int(i));
        const std::string r = "R" + std::to_string(base);
        // CALL takes the argument count plus one, which is the word count since the command is a
        // word too, and then the result count plus one. A command with two arguments gives "CALL
        // R0 3 1".
        text += "    CALL " + r + " " + std::to_string(words.size()) + (result.empty() ? " 1\n" : " 2\n");
        if (!result.empty()) text += "    SETGLOBAL " + r + " K\"" + result + "\"\n";
    }
    return text;
}

void AppletLines::Run(const std::string& lines) { main_ += CallsFrom(lines, 0); }

// The handler's calls take their line numbers before the settimeout call does. Each handler stores
// its own number in "handled", so a later wait is not ended by the value an earlier handler left
// there.
void AppletLines::RunInHandler(const std::string& lines) {
    const std::string n = std::to_string(++handlerCount_);
    const std::string name = "handler" + n;
    // Parameter R0 is the handler's message; calls start at R1.
    handlers_ += ".function " + name + " params=1\n" + CallsFrom(lines, 1) +
                 "    LOADK R1 K" + n + "\n    SETGLOBAL R1 K\"handled\"\n    RETURN R0 1\n.end\n";
    // EQ with 0 skips the jump once "handled" equals this handler's number; until then the loop
    // waits for another event.
    main_ += ".line " + std::to_string(line_++) + "\n" +
             "    GETGLOBAL R0 K\"settimeout\"\n    LOADNIL R1 R1\n    CLOSURE R2 " + name +
             "\n    LOADK R3 K1\n    CALL R0 4 1\n" + "wait" + n + ":\n" +
             "    GETGLOBAL R0 K\"waitevent\"\n    CALL R0 1 1\n    GETGLOBAL R0 K\"handled\"\n" +
             "    EQ 0 R0 K" + n + "\n    JMP @wait" + n + "\n";
}

// The text goes between the quotes unescaped, so it must not contain a double quote.
void AppletLines::Print(const std::string& text) {
    main_ += ".line " + std::to_string(line_++) + "\n    GETGLOBAL R0 K\"consoleprint\"\n    LOADK R1 K\"" + text +
             "\"\n    CALL R0 2 1\n";
}

// The jump is unconditional, so main code added after this is not reached.
void AppletLines::WaitForever() {
    main_ += ".line " + std::to_string(line_++) +
             "\nforever:\n    GETGLOBAL R0 K\"waitevent\"\n    CALL R0 1 1\n    JMP @forever\n";
}

// The handlers stand after main's RETURN but before its .end, nested in main, where its CLOSURE
// instructions name them.
std::string AppletLines::Script() const {
    return ".function main vararg source=\"main.vcs\"\n" + main_ + "    RETURN R0 1\n" + handlers_ + ".end\n";
}

}  // namespace vctest
