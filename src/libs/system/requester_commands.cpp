// Requesters for scripts: messages with buttons, lists, text entries,
// colours, fonts, folders and files. The current display is flagged while
// one is open and its input state is reset afterwards.
#include <cstring>
#include <string>

#include "core/runtime/memory.h"
#include "core/runtime/table_fields.h"
#include "core/streams/paths.h"
#include "core/text/encoding.h"
#include "core/text/encoding_utf8.h"
#include "core/text/number_literal.h"
#include "core/text/strings_bounded.h"
#include "core/vm/api.h"
#include "core/vm/args.h"
#include "core/vm/command_errors.h"
#include "core/vm/switch_arg.h"
#include "display/requesters.h"
#include "libs/system/system_commands.h"
#include "libs/system/system_library.h"
#include "surface/display.h"
#include "text/font_style_words.h"

namespace {

// A flag bit carried in the mode argument of CmdFileRequest next to the requester's kind; it is
// masked out before the kind is checked.
constexpr int32_t REQ_HIDEICONS = 65536;
constexpr uint32_t REQSTRING_ALL = 0;
// The weight a choice starts with, and the one that adds no style word to the font name.
constexpr int32_t DEFAULT_FONT_WEIGHT = 80;

// The current display shows a requester while this lives.
class RequesterScope {
public:
    // The display is looked up once and kept, so the flag is cleared on the same display it was
    // set on, even if another becomes current meanwhile.
    RequesterScope() : display_(GetDisplayListState()->currentDisplay) {
        if (display_) display_->requesterOpen = 1;
    }
    ~RequesterScope() {
        // With no current display the requester still opens, and there is simply nothing to
        // restore.
        if (!display_) return;
        display_->requesterOpen = 0;
        ResetDisplayInputState(display_);
    }
    // A copy would clear the flag and reset the input a second time, possibly while the requester
    // is still open.
    RequesterScope(const RequesterScope&) = delete;
    RequesterScope& operator=(const RequesterScope&) = delete;
    vcDisplay* display() const { return display_; }

private:
    vcDisplay* display_;
};

// An optional text argument: null when absent or Nil.
const char* OptText(vcState* L, int index) {
    // The stack height is tested first, so CheckLString sees only arguments that are there and not
    // Nil.
    if (GetStackTop(L) < index || GetValueType(L, index) == VMT_NIL) return nullptr;
    return CheckLString(L, index, nullptr);
}

// Frees a requester's text on every way out of a command. It starts as null, so a requester that
// delivers nothing needs no special case.
struct HostTextOwner {
    char* text = nullptr;
    ~HostTextOwner() { FreeHostMem(text); }
};

// "directory/name" of a file choice's first name (or the one at `name`).
std::string JoinChoice(const char* directory, const char* name) {
    std::string path = directory ? directory : "";
    // Adds the slash only where it is missing: "/tmp" and "/tmp/" both give "/tmp/a.txt". An empty
    // directory leaves the bare name.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

// The default text cut to at most max characters (max 0: as it is).
std::string CutToMaximum(const char* text, int32_t max) {
    if (max <= 0) return text;
    // Outside UTF-8 mode a character is one byte, so the limit is a byte count: "Preferences" with
    // max 5 becomes "Prefe". strnlen stops at the end of shorter texts.
    if (!GetUtf8Mode()) return std::string(text, strnlen(text, size_t(max)));
    // In UTF-8 mode the limit is first turned into a byte offset, so a character of several bytes
    // is not cut apart.
    return std::string(text, GetUtf8Offset(text, max));
}

bool IsWholeNumber(const char* text) {
    int consumed = 0;
    vcErrorCode error = 0;
    ParseNumberLiteral(text, &consumed, &error);
    // Whole means that the number must reach to the end of the text: "12x" stops after 2
    // characters and is refused, and so is a text where nothing was consumed. Fractions are not
    // tested for here.
    return !error && consumed > 0 && text[consumed] == 0;
}

// Appends " Word" for every style word of the table with that value.
void AppendStyleWords(std::string* name, bool weight, int32_t value) {
    size_t count = 0;
    const vcFontStyleWord* words = FontStyleWords(&count);
    for (size_t i = 0; i < count; ++i)
        if (words[i].isWeight == weight && words[i].value == value) *name += std::string(" ") + words[i].word;
}

}  // namespace

int CmdSystemRequest(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const char* title = ScriptTitle(L, CheckLString(L, 1, nullptr));
    const char* body = CheckLString(L, 2, nullptr);
    const char* buttons = CheckLString(L, 3, nullptr);
    const int32_t icon = ToInt32Saturated(OptNumber(L, 4, REQICON_NONE));
    int32_t choice = 0;
    vcErrorCode err;
    {
        RequesterScope scope;
        err = ShowSystemRequester(L, scope.display(), title, body, buttons, icon, 0, &choice);
    }
    // Breaking off while the requester is open is no error of the script.
    if (err && err != ERR_USERABORT) return err;
    // After a break the choice is still the 0 it started with, unless the requester has set it.
    PushNumber(L, choice);
    return 1;
}

int CmdListRequest(vcState* L) {
    CheckArgCount(L, 3, 4, 0, 0);
    const char* title = ScriptTitle(L, CheckLString(L, 1, nullptr));
    const char* body = CheckLString(L, 2, nullptr);
    CheckTable(L, 3);
    int32_t preselected = ToInt32Saturated(OptNumber(L, 4, -1));
    std::string choices;
    int32_t count = 0;
    for (;; ++count) {
        // Entries are read from index 0 up to the first Nil, so a gap in the table ends the list.
        GetTableIndexRaw(L, 3, count);
        if (GetValueType(L, -1) == VMT_NIL) {
            SetStackTop(L, -2);
            break;
        }
        const char* entry = CheckLString(L, -1, nullptr);
        // The list is a run of null-terminated texts closed by an empty one, so an empty entry
        // would end it early. It is replaced by a space: "a", "" and "b" become "a", " " and "b".
        choices += entry[0] ? entry : " ";
        choices += '\0';
        // The entry is popped only after its text has been appended, as the pointer belongs to the
        // value on the stack.
        SetStackTop(L, -2);
    }
    if (count == 0) return ERR_WRONGUSAGE;
    // The extra null after the last entry's own is the empty text that closes the list.
    choices += '\0';
    // An unusable preselection is dropped, not reported: with 3 entries 0 to 2 are kept, and 3
    // becomes -1.
    if (preselected < -1 || preselected >= count) preselected = -1;
    int32_t choice = -1;
    {
        RequesterScope scope;
        if (vcErrorCode err =
                ShowListRequester(L, scope.display(), title, body, choices.data(), preselected, 0, &choice))
            return err;
    }
    PushNumber(L, choice);
    return 1;
}

int CmdStringRequest(vcState* L) {
    CheckArgCount(L, 2, 6, 0, 0);
    const char* title = ScriptTitle(L, CheckLString(L, 1, nullptr));
    const char* body = CheckLString(L, 2, nullptr);
    const char* initial = OptText(L, 3);
    // A negative kind turns into a large unsigned number and is refused by the check below.
    const uint32_t kind = uint32_t(ToInt32Saturated(OptNumber(L, 4, REQSTRING_ALL)));
    const int32_t max = ToInt32Saturated(OptNumber(L, 5, 0));
    const bool password = GetStackTop(L) >= 6 && ArgIsTrue(L, 6);
    if ((kind != REQSTRING_ALL && kind != REQSTRING_NUMERICAL) || max < 0) return ERR_WRONGUSAGE;
    std::string initialText = initial ? CutToMaximum(initial, max) : "";
    // The check is made on the shortened text, so "12ab" with a maximum of 2 passes as "12".
    // Without a default there is nothing to check.
    if (initial && kind == REQSTRING_NUMERICAL && !IsWholeNumber(initialText.c_str())) return ERR_WRONGUSAGE;
    HostTextOwner text;
    {
        RequesterScope scope;
        // A missing default is passed as null, which keeps it apart from an empty one.
        if (vcErrorCode err = ShowStringRequester(L, scope.display(), title, body, initial ? initialText.c_str() : nullptr,
                                                  kind, max, password ? 1 : 0, 0, &text.text))
            return err;
    }
    PushString(L, text.text ? text.text : "");
    // Tells an empty entry from none at all, as both give an empty text as the first result.
    PushNumber(L, text.text ? 1 : 0);
    return 2;
}

int CmdColorRequest(vcState* L) {
    CheckArgCount(L, 1, 2, 0, 0);
    const char* title = ScriptTitle(L, CheckLString(L, 1, nullptr));
    // Here -1 stands for no initial colour, and the same value is returned if the requester sets
    // none.
    const int32_t initial = ToInt32Saturated(OptNumber(L, 2, -1));
    int32_t color = -1;
    {
        RequesterScope scope;
        if (vcErrorCode err = ShowColorRequester(L, scope.display(), title, initial, 0, &color)) return err;
    }
    PushNumber(L, color);
    return 1;
}

int CmdFontRequest(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    const char* title = CheckLString(L, 1, nullptr);
    const char* initial = OptLString(L, 2, "", nullptr);
    const int32_t flags = ToInt32Saturated(OptNumber(L, 3, 0));
    vcFontChoice font{};
    // Set beforehand so that a requester which leaves the weight alone does not cause a style word
    // to be added.
    font.weight = DEFAULT_FONT_WEIGHT;
    {
        RequesterScope scope;
        if (vcErrorCode err = ShowFontRequester(L, scope.display(), title, initial, flags, 0, &font)) return err;
    }
    std::string name = font.name;
    // The family name is extended by words for weight and slant, in that order, and only where
    // they differ from the default. The plain name stays available in the "family" field.
    if (font.weight != DEFAULT_FONT_WEIGHT) AppendStyleWords(&name, true, font.weight);
    if (font.slant != 0) AppendStyleWords(&name, false, font.slant);
    NewTable(L);
    SetTableFieldString(L, "name", name.c_str());
    SetTableFieldString(L, "family", font.name);
    SetTableFieldInt(L, "size", font.size);
    SetTableFieldInt(L, "weight", font.weight);
    SetTableFieldInt(L, "slant", font.slant);
    SetTableFieldUInt(L, "underline", font.styleFlags[0]);
    SetTableFieldUInt(L, "strikeout", font.styleFlags[1]);
    SetTableFieldUInt(L, "bold", font.bold);
    SetTableFieldUInt(L, "italic", font.italic);
    SetTableFieldUInt(L, "color", font.last);
    return 1;
}

int CmdPathRequest(vcState* L) {
    CheckArgCount(L, 1, 3, 0, 0);
    const char* title = CheckLString(L, 1, nullptr);
    const int32_t mode = ToInt32Saturated(OptNumber(L, 2, REQ_NORMAL));
    vcSystemLibState* state = GetSystemLibState();
    const char* initial = OptText(L, 3);
    // Absent and Nil both fall back to the folder chosen last.
    if (!initial) initial = state->lastRequesterPath;
    if (mode != REQ_NORMAL && mode != REQ_SAVEMODE) return ERR_WRONGUSAGE;
    HostTextOwner path;
    {
        RequesterScope scope;
        if (vcErrorCode err = ShowPathRequester(L, scope.display(), title, mode, initial, 0, &path.text)) return err;
    }
    // Remembered only when a folder was chosen, so cancelling keeps the earlier one. The copy is
    // limited to the size of the state's buffer.
    if (path.text) CopyStringBounded(state->lastRequesterPath, sizeof state->lastRequesterPath, path.text);
    PushString(L, path.text ? path.text : "");
    return 1;
}

int CmdFileRequest(vcState* L) {
    CheckArgCount(L, 1, 5, 0, 0);
    const char* title = CheckLString(L, 1, nullptr);
    const char* filter = OptLString(L, 2, "", nullptr);
    const int32_t mode = ToInt32Saturated(OptNumber(L, 3, REQ_NORMAL));
    const char* directory = OptText(L, 4);
    const char* file = OptText(L, 5);
    // Splits the argument: the kind goes on without the icon bit, which is passed to the requester
    // separately as 1 or 0.
    const int32_t baseMode = mode & ~REQ_HIDEICONS;
    if (baseMode != REQ_NORMAL && baseMode != REQ_MULTISELECT && baseMode != REQ_SAVEMODE) return ERR_WRONGUSAGE;
    vcSystemLibState* state = GetSystemLibState();
    // Without defaults the last chosen file is offered again.
    std::string lastDirectory, lastName;
    // Giving either a directory or a file is enough to leave the remembered one out, so the two
    // sources are never mixed.
    if (!directory && !file && state->lastRequesterFile[0]) {
        const char* name = FindFilePart(state->lastRequesterFile);
        lastDirectory.assign(state->lastRequesterFile, size_t(name - state->lastRequesterFile));
        // If the file part begins with a separator it is skipped, so "/b.txt" is offered as
        // "b.txt". The two strings are declared outside this block because directory and file
        // point into them until the requester returns.
        lastName = (*name == '/' || *name == '\\') ? name + 1 : name;
        directory = lastDirectory.c_str();
        file = lastName.c_str();
    }
    vcFileChoice choice{};
    {
        RequesterScope scope;
        if (vcErrorCode err = ShowFileRequester(L, scope.display(), title, filter, baseMode, directory, file,
                                                (mode & REQ_HIDEICONS) ? 1 : 0, 0, &choice))
            return err;
    }
    // The texts are taken over and freed only if the choice is marked ok; otherwise the pointers
    // are left alone.
    HostTextOwner ownDirectory{choice.ok ? choice.directory : nullptr};
    HostTextOwner ownNames{choice.ok ? choice.names : nullptr};
    std::string first = choice.ok && choice.names ? JoinChoice(choice.directory, choice.names) : "";
    // With several files chosen only the first is remembered, and a cancelled requester leaves the
    // old one in place.
    if (!first.empty()) CopyStringBounded(state->lastRequesterFile, sizeof state->lastRequesterFile, first.c_str());
    if (baseMode != REQ_MULTISELECT) {
        PushString(L, first.c_str());
        return 1;
    }
    NewTable(L);
    int32_t index = 0;
    if (choice.ok && choice.names) {
        const char* name = choice.names;
        // The names lie one after another, each with its own null, so the step is the length plus
        // 1. The loop ends at the count or at an empty name, whichever comes first.
        for (uint32_t i = 0; i < choice.count && *name; ++i, name += std::strlen(name) + 1) {
            PushString(L, JoinChoice(choice.directory, name).c_str());
            SetTableIndexRaw(L, -2, index++);
        }
    }
    // An empty text closes the table: two files fill indexes 0 and 1 and it goes to 2. After
    // cancelling it is the sole entry, at index 0.
    PushString(L, "");
    SetTableIndexRaw(L, -2, index);
    return 1;
}
