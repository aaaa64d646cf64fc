// vc_reference OUT.md: writes the command reference of the player's 24
// libraries from their registration tables: every command with the
// reference line of its table row (arguments, results, main error codes,
// option keys), every named constant with its value, and the error codes
// with their messages. A row without its line, or an error column naming a
// code the error table lacks, fails the run (status 1), so the reference
// never goes stale.
// vc_reference --rows OUT.tsv: the same tables for programs (the command
// sequence fuzzer builds its calls from them), one tab-separated line each:
//   command LIBRARY NAME ARGUMENTS RESULTS ERRORS OPTIONS
//   constant LIBRARY NAME VALUE        (a string value in double quotes)
//   keys PHRASE KEYS                   (the keys a phrase of OPTIONS stands for)
//   error CODE NAME MESSAGE
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors/error_table.h"
#include "core/runtime/constants.h"
#include "core/runtime/libraries.h"
#include "core/startup/library_table.h"
#include "core/vm/api.h"
#include "core/vm/state.h"
#include "reference/error_column.h"

namespace {

// The keys rows name only as "display options" (and "shape options").
constexpr const char* kDisplayKeys = "width, height, scalex, scaley, rotate, transform, smoothscale, anchorx, anchory";
// Reference() presents these as valid only with layers on; Rows() appends them to the display keys
// without that distinction.
constexpr const char* kLayerDisplayKeys =
    "hidden, transparency, tint, tintcolor, insertpos, name, shadow, shadowcolor, shadowdir, shadowsize, "
    "shadowradius, shadowsigma, border, bordercolor, bordersize";

// One table as the observer saw it. The rows are not copied, so they must stay valid until the
// output text is built.
struct ConstantTable {
    std::string library;
    const vcConstantEntry* rows;
};

struct Collected {
    std::string library;  // the library being opened
    std::vector<ConstantTable> constants;
};

// ObserveConstants is passed as a plain function and gets only the rows, so main() and the writers
// share the library name and the tables through this one static object.
Collected& Tables() {
    static Collected collected;
    return collected;
}

// Files the table under the library main() is opening at that moment. A library that registers
// several tables gets one entry for each.
void ObserveConstants(const vcConstantEntry* rows) { Tables().constants.push_back({Tables().library, rows}); }

// A table cell: "|" would end it, a line end would end the row.
std::string Cell(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        // The backslash keeps the bar as text inside a Markdown table.
        if (*p == '|') out += "\\|";
        else if (*p == '\n') out += ' ';
        else out += *p;
    }
    return out;
}

// Whole numbers print without a fraction, and from 65536 up also in hex: 65535 gives "65535",
// 65536 gives "65536 ($10000)". Negative whole numbers get no hex form.
std::string Number(double value) {
    char text[64];
    // The 1e15 limit keeps the cast to unsigned long long below in range and sends infinities to
    // the general format.
    if (std::floor(value) == value && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", value);
        std::string out = text;
        if (value >= 0x10000) {
            std::snprintf(text, sizeof text, " ($%llX)", static_cast<unsigned long long>(value));
            out += text;
        }
        return out;
    }
    // 17 significant digits are enough to read the same double back, at the price of forms such as
    // 0.10000000000000001 for 0.1.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool IsErrorConstant(const char* name) { return std::strncmp(name, "ERR_", 4) == 0; }

// Every command row carries its reference line.
bool CheckDocs(const vcLibraryEntry* e) {
    // The row list may be null and otherwise ends at a row without a name. Only the first
    // incomplete row is reported. options may be null, since not every command has option keys.
    for (const vcCommandRow* r = e->rows; r && r->name; ++r) {
        if (!r->arguments || !r->results || !r->errors) {
            std::fprintf(stderr, "vc_reference: library %s: command %s has no reference line in its row\n", e->name,
                         r->name);
            return false;
        }
    }
    return true;
}

// An error code that is no error, or a typo, would send a reader looking
// for nothing.
bool CheckErrorCodes(const vcLibraryEntry* e) {
    // Goes on after a bad row, so one run lists every bad column of the library. It needs
    // CheckDocs to have passed, because IsValidErrorColumn reads the string without a null check.
    bool ok = true;
    for (const vcCommandRow* r = e->rows; r && r->name; ++r) {
        if (IsValidErrorColumn(r->errors)) continue;
        std::fprintf(stderr,
                     "vc_reference: library %s: command %s lists \"%s\" as its errors: write codes of the error "
                     "table, as \"1174, 1218\"\n",
                     e->name, r->name, r->errors);
        ok = false;
    }
    return ok;
}

int CountCommands(const vcLibraryEntry* e) {
    int n = 0;
    for (const vcCommandRow* r = e->rows; r && r->name; ++r) ++n;
    return n;
}

void WriteCommands(std::ostream& out, const vcLibraryEntry* e) {
    // Covers both a null list and one that holds only its end row, so the loop below can test the
    // name alone.
    if (!e->rows || !e->rows->name) {
        out << "No commands.\n\n";
        return;
    }
    out << "| command | arguments | results | errors |\n|---|---|---|---|\n";
    for (const vcCommandRow* r = e->rows; r->name; ++r) {
        out << "| `" << r->name << "` | " << Cell(r->arguments);
        if (r->options) out << "<br>options: " << Cell(r->options);
        // An empty results string is shown as "none", while an empty error column stays an empty
        // cell.
        out << " | " << (*r->results ? Cell(r->results) : "none") << " | " << Cell(r->errors) << " |\n";
    }
    out << "\n";
}

// Collects the rows in a buffer first, because the heading depends on what was found: nothing at
// all writes nothing, error codes alone write the heading without a table.
void WriteConstants(std::ostream& out, const std::string& library) {
    std::ostringstream rows;
    bool errors = false;
    for (const ConstantTable& t : Tables().constants) {
        if (t.library != library) continue;
        for (const vcConstantEntry* c = t.rows; c->name; ++c) {
            if (IsErrorConstant(c->name)) {
                errors = true;
                // Error constants appear once, in the common table of WriteErrorCodes, so here
                // they only switch on the pointer to it.
                continue;
            }
            rows << "| `#" << c->name << "` | ";
            if (c->stringValue) rows << '"' << Cell(c->stringValue) << '"';
            else rows << Number(c->numberValue);
            rows << " |\n";
        }
    }
    if (rows.str().empty() && !errors) return;
    out << "Constants";
    if (errors) out << " (and the error codes `#ERR_...`, listed under [Error codes](#error-codes))";
    out << ":\n\n";
    if (!rows.str().empty()) out << "| constant | value |\n|---|---|\n" << rows.str() << "\n";
}

void WriteErrorCodes(std::ostream& out) {
    // Other parts of the output link to #error-codes, so a changed heading needs those links
    // changed too. The codes and messages in this paragraph are fixed text, not read from the
    // error table.
    out << "## Error codes\n\n"
           "Every command may also fail with the argument errors: 1014 \"Not enough arguments!\", 1193 "
           "\"Too many arguments for this function!\", 1138 \"Number expected in argument %d!\", 1139 \"String "
           "expected in argument %d!\", 1140 \"Table expected in argument %d!\", and 1000 \"Out of memory!\". "
           "\"%s\" stands for a name or text, \"%d\" for a number; 1064 and 1239 show a text of their own.\n\n"
           "| code | constant | message |\n|---|---|---|\n";
    size_t count = 0;
    const vcErrorTableRow* rows = ErrorTableRows(&count);
    for (size_t i = 0; i < count; ++i)
        out << "| " << rows[i].code << " | `#" << rows[i].name << "` | " << Cell(rows[i].message) << " |\n";
    out << "\n";
}

// A field of a tab-separated line: tabs and line ends would split it.
std::string Field(const char* text) {
    // A null text, such as the options of a command without any, becomes an empty field, so a
    // command line keeps its seven columns.
    std::string out = text ? text : "";
    for (char& c : out)
        if (c == '\t' || c == '\n') c = ' ';
    return out;
}

// Unlike the Markdown form, this lists the ERR_ constants among the constants as well as in the
// error lines. Large whole numbers carry the hex suffix from Number() here too.
std::string Rows(const std::vector<const vcLibraryEntry*>& libraries) {
    std::ostringstream out;
    for (const vcLibraryEntry* e : libraries)
        for (const vcCommandRow* r = e->rows; r && r->name; ++r)
            out << "command\t" << e->name << '\t' << r->name << '\t' << Field(r->arguments) << '\t'
                << Field(r->results) << '\t' << Field(r->errors) << '\t' << Field(r->options) << '\n';
    for (const ConstantTable& t : Tables().constants)
        for (const vcConstantEntry* c = t.rows; c->name; ++c) {
            out << "constant\t" << t.library << '\t' << c->name << '\t';
            if (c->stringValue) out << '"' << Field(c->stringValue) << '"';
            else out << Number(c->numberValue);
            out << '\n';
        }
    // Both phrases stand for the same keys, so each line repeats the full list and a reader of the
    // file needs no special case.
    for (const char* name : {"display options", "shape options"})
        out << "keys\t" << name << '\t' << kDisplayKeys << ", " << kLayerDisplayKeys << '\n';
    size_t count = 0;
    const vcErrorTableRow* errors = ErrorTableRows(&count);
    for (size_t i = 0; i < count; ++i)
        out << "error\t" << errors[i].code << '\t' << errors[i].name << '\t' << Field(errors[i].message) << '\n';
    return out.str();
}

// The reference in Markdown.
std::string Reference(const std::vector<const vcLibraryEntry*>& libraries) {
    std::ostringstream out;
    // The number of libraries is fixed text here and does not follow the length of the list below.
    out << "# Command reference\n\n"
           "<!-- Written by the build (tools/reference) from the player's registration tables: change the line "
           "beside a command's table entry in src/, not this file. -->\n\n"
           "The commands of the player's 24 libraries, with their arguments in order (those in brackets may be "
           "left out; `= x` is the value they then take), their results, and the main error codes they fail "
           "with (messages under [Error codes](#error-codes)). Commands are global functions: a script calls "
           "them by their names in lower case. `#NAME` stands for a named constant; compiled scripts hold its "
           "value, listed with each library. True is 1, False is 0. An id argument may be Nil where the "
           "results say so: the command then makes an automatic id and returns it.\n\n"
           "\"display options\" are the keys of the options table that commands which show an object "
           "(DisplayBrush, DisplayTextObject, TextOut, DisplayAnimFrame, ...) read: "
        << kDisplayKeys << ", and with layers on " << kLayerDisplayKeys
        << ". \"shape options\" (Box, Circle, Ellipse, Line, Polygon, Arc) are the same display options.\n\n";
    for (const vcLibraryEntry* e : libraries)
        out << "- [" << e->name << "](#" << e->name << "): " << CountCommands(e) << " commands\n";
    out << "- [Error codes](#error-codes)\n\n";
    for (const vcLibraryEntry* e : libraries) {
        out << "## " << e->name << "\n\n";
        WriteCommands(out, e);
        WriteConstants(out, e->name);
    }
    WriteErrorCodes(out);
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    // The flag counts only with a path after it; either way the output path is the last argument.
    const bool rows = argc == 3 && std::strcmp(argv[1], "--rows") == 0;
    if (argc != 2 && !rows) {
        std::fprintf(stderr, "usage: vc_reference OUT.md | vc_reference --rows OUT.tsv\n");
        return 2;
    }
    const char* outPath = argv[argc - 1];
    vcState* L = OpenVM();
    if (!L) return 1;
    SetConstantTableObserver(ObserveConstants);
    for (const vcLibraryTableRow* row = vcLibraryTable; row->name; ++row) {
        // Must be set before the library opens, because ObserveConstants reads it during that
        // call.
        Tables().library = row->name;
        // The open function finds the globals table on the stack; the stack is emptied again after
        // each library, so each one starts from the same state.
        PushValue(L, VM_GLOBALSINDEX);
        // A table row may have no open function; such a library is opened as an empty one under
        // its name.
        vcErrorCode err = row->open ? row->open(L) : OpenEmptyLibrary(L, row->name);
        SetStackTop(L, 0);
        if (err) {
            std::fprintf(stderr, "vc_reference: library %s does not open (%d)\n", row->name, int(err));
            return 1;
        }
    }
    SetConstantTableObserver(nullptr);

    std::vector<const vcLibraryEntry*> libraries;
    bool complete = true;
    for (const vcLibraryEntry* e = GetLibraryRegistry()->libraryList; e; e = e->next) {
        libraries.push_back(e);
        // The order matters: CheckDocs guards CheckErrorCodes against null columns, and complete
        // comes last so that an earlier failure does not stop the checks of later libraries.
        complete = CheckDocs(e) && CheckErrorCodes(e) && complete;
    }
    // Leaves before the output file is opened, so a failed check does not truncate an earlier
    // reference.
    if (!complete) return 1;

    // The libraries vector holds pointers into the registry's list, so the whole text is built
    // before FreeLibraryList and CloseVM.
    const std::string text = rows ? Rows(libraries) : Reference(libraries);
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    FreeLibraryList();
    CloseVM(L);
    // Tested after close(), so a failed open, a failed write and a failed final flush all end
    // here.
    if (!file) {
        std::fprintf(stderr, "vc_reference: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
