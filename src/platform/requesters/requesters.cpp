// The requesters: the GTK form through the dialog thread when it can be
// used, else the console form.
#include "platform/requesters/requesters.h"

#include <cstring>

#include "core/host/sysinfo.h"
#include "core/runtime/memory.h"
#include "core/streams/paths.h"
#include "core/streams/virtual_names.h"
#include "platform/requesters/console_prompts.h"
#include "platform/requesters/dialog_thread.h"

namespace {

constexpr uint32_t BUTTONSET_OK = 3;
constexpr uint32_t BUTTONSET_CUSTOM = 4;

// The file filter: none for an empty text, one starting with "*", or "#?".
const char* FilterExtensions(const char* extensions) {
    // Only the first character is compared with "*", so "*.txt" also means no filter, while "#?"
    // has to match as a whole and "#?.txt" is passed on.
    if (!extensions || !extensions[0] || extensions[0] == '*' || std::strcmp(extensions, "#?") == 0) return nullptr;
    return extensions;
}

// The entered path as directory and one name; false when memory is short.
bool SplitChosenPath(const char* path, vcFileChoice* choice) {
    const char* file = GetFileDisplayName(path);
    const size_t nameLength = std::strlen(file);
    // Room for the name, its zero byte and the empty entry that ends the list: "a.txt" takes 7
    // bytes. The copy below writes the 5 letters alone, so the last two bytes must already be zero
    // from the allocation.
    char* names = static_cast<char*>(AllocHostMem(nameLength + 2, 1));
    char* directory = CopyHostText(path, std::strlen(path));
    // Both blocks are checked before the choice is touched, so a failure leaves the caller's
    // record as it was and keeps neither block.
    if (!names || !directory) {
        FreeHostMem(names);
        FreeHostMem(directory);
        return false;
    }
    std::memcpy(names, file, nameLength);
    *FindFilePart(directory) = 0;
    // The copy was cut at its file part above, so it holds the directory alone. From here both
    // blocks belong to whoever receives the choice.
    choice->directory = directory;
    choice->names = names;
    choice->count = 1;
    choice->ok = 1;
    return true;
}

}  // namespace

// The answer comes from one of three places: the console prompt when there is no dialog thread,
// the dialog's own answer, or 0 after the fallback for a dialog that could not be made.
vcErrorCode SystemRequestX(vcState*, vcDisplay*, const char* title, const char* body, const char* buttons,
                           int32_t icon, intptr_t, int32_t* answer) {
    if (!EnsureDialogThread()) {
        *answer = ConsoleSystemPrompt(body, buttons);
        return 0;
    }
    vcDialogRequest* r = ClearDialogRequest();
    // A null text starts as the single OK button. ParseButtonSet gets the address of both the text
    // and the set, so the record must be filled from them after that call, not before.
    int32_t set = buttons ? BUTTONSET_CUSTOM : BUTTONSET_OK;
    ParseButtonSet(&buttons, &set);
    r->title = title;
    r->body = body;
    r->buttons = buttons;
    r->buttonSet = uint32_t(set);
    r->icon = uint32_t(icon);
    WaitDialogAnswer(DIALOG_SYSTEM);
    // This must be read after the wait, since -1 is an answer of the dialog thread and not an
    // error code of this function.
    if (r->answer == -1) {
        // No dialog could be made: the message still reaches the user.
        ConsoleSystemPrompt(body, nullptr);
        *answer = 0;
        return 0;
    }
    *answer = r->answer;
    return 0;
}

// The choice is zeroed first, so every early return leaves ok at 0 and null pointers. A cancel
// therefore returns 0 like a success, and callers have to look at ok.
vcErrorCode FileRequestX(vcState*, vcDisplay*, const char* title, const char* extensions, int32_t mode,
                         const char* initialDirectory, const char* initialFile, intptr_t, intptr_t,
                         vcFileChoice* choice) {
    *choice = vcFileChoice{};
    if (!EnsureDialogThread()) {
        char* path = nullptr;
        if (vcErrorCode err = ConsoleFilePrompt(title, mode, 0, &path)) return err;
        // A null path is a cancelled prompt. A split that runs short of memory looks the same to
        // the caller: ok 0 and return value 0.
        if (path && !SplitChosenPath(path, choice)) *choice = vcFileChoice{};
        // The split made its own copies, so the prompt's text is released whether or not it
        // worked.
        FreeHostMem(path);
        return 0;
    }
    vcDialogRequest* r = ClearDialogRequest();
    r->title = title;
    r->initialDirectory = initialDirectory;
    r->initialFile = initialFile;
    r->extensions = FilterExtensions(extensions);
    // The one mode becomes two flags, of which at most one is set; REQ_NORMAL leaves both at 0.
    r->saveFlag = mode == REQ_SAVEMODE;
    r->multipleFlag = mode == REQ_MULTISELECT;
    WaitDialogAnswer(DIALOG_FILE);
    if (r->answer != 1) return 0;
    // The blocks are handed over without copying, so the caller now has to free them.
    choice->directory = r->chosenDirectory;
    choice->names = r->chosenNames;
    choice->count = r->chosenCount;
    choice->ok = 1;
    return 0;
}

vcErrorCode PathRequestX(vcState*, vcDisplay*, const char* title, int32_t mode, const char* initialFolder,
                         intptr_t, char** path) {
    *path = nullptr;
    // The console form shares ConsoleFilePrompt with the file requester; the 1 asks for a folder
    // where FileRequestX passes 0. It writes the path itself, and its error code goes straight
    // back.
    if (!EnsureDialogThread()) return ConsoleFilePrompt(title, mode, 1, path);
    vcDialogRequest* r = ClearDialogRequest();
    r->title = title;
    r->initialDirectory = initialFolder;
    r->saveFlag = mode == REQ_SAVEMODE;
    WaitDialogAnswer(DIALOG_PATH);
    if (r->answer == 1) *path = r->chosenDirectory;
    return 0;
}

vcErrorCode StringRequestX(vcState*, vcDisplay*, const char* title, const char* body, const char* initialText,
                           uint32_t inputKind, int32_t maxLength, uint32_t hidden, intptr_t, char** text) {
    *text = nullptr;
    if (!EnsureDialogThread()) return ConsoleStringPrompt(body, inputKind, maxLength, hidden, text);
    vcDialogRequest* r = ClearDialogRequest();
    r->title = title;
    r->body = body;
    r->initialText = initialText;
    // For this dialog the button set field carries the input kind.
    r->buttonSet = inputKind;
    r->maxLength = maxLength;
    r->hidden = hidden;
    // The dialog's text arrives through this pointer and not through an answer read here. The slot
    // was set to null at the start, so an entry that is never stored reads as cancelled.
    r->resultSlot = text;
    WaitDialogAnswer(DIALOG_STRING);
    return 0;
}

vcErrorCode ListRequestX(vcState*, vcDisplay*, const char* title, const char* body, const char* entries,
                         int32_t initialIndex, intptr_t, int32_t* index) {
    // The console list gets neither the title nor the initial index.
    if (!EnsureDialogThread()) {
        *index = ConsoleListPrompt(body, entries);
        return 0;
    }
    vcDialogRequest* r = ClearDialogRequest();
    r->title = title;
    r->body = body;
    r->entries = entries;
    r->initialSelection = initialIndex;
    WaitDialogAnswer(DIALOG_LIST);
    *index = r->selectedIndex;
    return 0;
}

vcErrorCode FontRequestX(vcState*, vcDisplay*, const char* title, const char* initialName, int32_t initialSize,
                         intptr_t, vcFontChoice* font) {
    if (!EnsureDialogThread()) {
        ConsoleFontPrompt(font);
        return 0;
    }
    vcDialogRequest* r = ClearDialogRequest();
    r->title = title;
    r->fontName = initialName;
    r->fontSize = initialSize;
    // The caller's own record is passed on, so it must stay valid until the wait returns; nothing
    // is copied afterwards.
    r->fontResult = font;
    WaitDialogAnswer(DIALOG_FONT);
    return 0;
}

vcErrorCode ColorRequestX(vcState*, vcDisplay*, const char* title, int32_t initialColor, intptr_t,
                          int32_t* color) {
    if (!EnsureDialogThread()) {
        *color = ConsoleColorPrompt();
        return 0;
    }
    // The colour is taken over only for answer 1. Anything else gives -1, which cannot be mistaken
    // for a colour because 0xRRGGBB is never negative.
    vcDialogRequest* r = ClearDialogRequest();
    r->title = title;
    r->initialColor = initialColor;
    WaitDialogAnswer(DIALOG_COLOR);
    *color = r->answer == 1 ? int32_t(r->chosenColor) : -1;
    return 0;
}
