/*
 * Lays out marked-up text: Reader copies the characters, without their tags, into one buffer and
 * cuts it into runs of a single style and line, which are then rendered and placed. Text first
 * collects as pending; a tag that changes the style, a line break, a PRINT tab or the end cuts it
 * into a run. Word decides on wrapping once a whole word is read, so a word already partly cut has
 * its runs moved down. Break and tab decisions can be recorded and replayed, so a later layout
 * breaks where the first did.
 */
#include "text/text_layout.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/runtime/memory.h"
#include "core/runtime/object_registry.h"
#include "core/text/encoding_utf8.h"
#include "surface/bitmap.h"
#include "surface/bitmap_draw.h"
#include "text/fonts/font_layer.h"
#include "text/text_extent.h"
#include "text/text_layout_tags.h"
#include "text/text_place.h"
#include "text/text_render.h"

namespace {

// Owns a host memory block, so that early error returns free it; Release hands it over to a
// longer-lived owner.
template <typename T>
struct HostBlock {
    T* data = nullptr;
    ~HostBlock() {
        if (data) FreeHostMem(data);
    }
    // At least one element is asked for, so a count of 0 still gives a block. An earlier block is
    // not freed, so call it once.
    bool Alloc(size_t count) { return (data = static_cast<T*>(AllocHostMem(std::max<size_t>(count, 1) * sizeof(T), 1))); }
    T* Release() {
        T* d = data;
        data = nullptr;
        return d;
    }
};

struct RunList {
    vcTextRun* head = nullptr;
    vcTextRun* tail = nullptr;
    ~RunList() { FreeTextRuns(head); }
};

vcErrorCode AppendRun(int32_t x, int32_t y, const char* start, const char* end, const vcTextStyle* style,
                      vcTextRun** head, vcTextRun** tail, vcTextRun** out, int32_t encoding, int32_t* wordStart,
                      const vcTextExtent* known);

// The working state of reading one text into runs.
struct Reader {
    vcState* L = nullptr;
    vcTextRecord* record = nullptr;
    int32_t objectType = 0;
    int tagsOff = 0;
    // Runs point into this buffer and hold no copies, so it has to last as long as their text is
    // used.
    char* buffer = nullptr;
    size_t length = 0;   // bytes in the layout buffer
    size_t pending = 0;  // where the text not yet cut into a run begins
    int32_t pendingAdvance = 0;  // advance of [pending, word start) as far as known
    // x counts from the left margin. rightEdge is the furthest reach of the line so far, the value
    // held against wrapLimit.
    int32_t penX = 0, lineY = 0, rightEdge = 0;
    int32_t lineStartX = 0;  // where the current line began (the start pen on line 0)
    int32_t lineWords = 0;   // words ended on the current line
    int32_t wordStart = 1;
    // Counts words through the whole text from 0; break tables store these numbers.
    int32_t wordNumber = 0;
    vcTextStyle style{};
    vcColourStack colours{};
    RunList runs;
    int32_t fontHeight = 0;
    int32_t blankWidth = 0;
    // 0 turns off wrapping by width.
    int32_t wrapLimit = 0;
    // A given wordwrap table, or the one made here.
    const int32_t* givenBreaks = nullptr;
    int32_t givenBreakCount = 0, givenBreakUsed = 0;
    int32_t* newBreaks = nullptr;
    int32_t newBreakCount = 0;
    const int32_t* givenTabs = nullptr;
    int32_t givenTabCount = 0, givenTabUsed = 0;
    int32_t* newTabs = nullptr;
    int32_t newTabCount = 0;
    // [pending, pieceEnd) measured in pieces with the style as the words
    // came: a run cut there joins them instead of measuring its text again.
    vcTextPiece pendingPiece{0, 0, 0, 0, 0, 0, 0, 0, false, true};
    size_t pieceEnd = 0;
    vcTextPiece blankPiece{};
    vcTextStyle blankStyle{};
    bool blankKnown = false;

    bool InPieces() const { return StyleMeasuresInPieces(&style); }
    // Joins [pieceEnd, to) onto the pending piece; `known` holds its
    // measure when the caller has it.
    void ExtendPiece(size_t to, const vcTextPiece* known = nullptr) {
        if (to <= pieceEnd) return;
        if (known) {
            JoinStyledPieces(&pendingPiece, *known, &style);
        } else {
            // Blanks between words are joined one by one from one measure.
            while (pieceEnd < to && buffer[pieceEnd] == ' ') {
                // The cached blank serves one style; comparing raw bytes can at worst cause a
                // needless second measure.
                if (!blankKnown || std::memcmp(&blankStyle, &style, sizeof style) != 0) {
                    MeasureStyledPiece(" ", 1, record->encoding, &blankPiece, &style);
                    blankStyle = style;
                    blankKnown = true;
                }
                JoinStyledPieces(&pendingPiece, blankPiece, &style);
                ++pieceEnd;
            }
            if (pieceEnd < to) {
                vcTextPiece rest;
                MeasureStyledPiece(buffer + pieceEnd, to - pieceEnd, record->encoding, &rest, &style);
                JoinStyledPieces(&pendingPiece, rest, &style);
            }
        }
        pieceEnd = to;
    }

    // Turns [pending, end) into a run at the pen and moves the pen past it. With nothing pending
    // it succeeds and gives a null run, so callers that use the run must know there is text.
    vcErrorCode Cut(size_t end, vcTextRun** out) {
        *out = nullptr;
        if (end <= pending) return 0;
        vcTextExtent joined;
        // A piece can grow but not shrink: one that reaches past end is not used and the text is
        // measured afresh.
        const bool inPieces = InPieces() && pieceEnd <= end;
        if (inPieces) {
            ExtendPiece(end);
            StyledPieceExtent(pendingPiece, &joined, &style);
        }
        vcTextRun* run = nullptr;
        if (vcErrorCode err = AppendRun(penX, lineY, buffer + pending, buffer + end, &style, &runs.head, &runs.tail,
                                        &run, record->encoding, &wordStart, inPieces ? &joined : nullptr))
            return err;
        penX += run->extent.advance;
        pending = end;
        pendingAdvance = 0;
        pendingPiece.empty = true;
        pieceEnd = end;
        *out = run;
        return 0;
    }
    vcErrorCode CutAll() {
        vcTextRun* run;
        return Cut(length, &run);
    }
    void NewLine() {
        penX = 0;
        lineY += fontHeight;
        rightEdge = 0;
        lineStartX = 0;
        lineWords = 0;
        wordStart = 1;
    }
    void GrowRightEdge(const vcTextRun* run) {
        rightEdge = std::max(rightEdge, run->x + run->extent.boxWidth + run->extent.rightExtension);
    }

    vcErrorCode Tab();
    vcErrorCode Word(const char** at);
    vcErrorCode BreakBefore(size_t wordBegin, vcTextRun* firstCut, size_t cutWordBytes, int32_t wordAdvance);
    vcErrorCode Read(const char* text);
};

vcErrorCode Reader::Tab() {
    if (vcErrorCode err = CutAll()) return err;
    const vcTextRecord* r = record;
    int32_t stop = -1;
    if (givenTabs) {
        // Replays the recorded choices in order; a used-up table or a stop that is no longer there
        // means a new line.
        if (givenTabUsed < givenTabCount) stop = givenTabs[givenTabUsed++];
        if (stop >= r->tabStopCount) stop = -1;
    } else {
        // Stops include leftMargin, the pen does not: with margin 10, pen 35 and stops 40 and 80,
        // 45 picks the second, and the pen becomes 70. Just this first stop past the pen is tried;
        // if it is not below a wrapLimit in force, the line ends.
        for (int32_t i = 0; i < r->tabStopCount; ++i)
            if (int64_t(r->tabStops[i]) > int64_t(penX) + r->leftMargin) {
                if (wrapLimit == 0 || int64_t(r->tabStops[i]) - r->leftMargin < wrapLimit) stop = i;
                break;
            }
        newTabs[newTabCount++] = stop;
    }
    if (stop < 0) NewLine();
    else penX = r->tabStops[stop] - r->leftMargin;
    wordStart = 1;
    return 0;
}

// Moves the word that just ended to a new line. firstCut: the first run cut
// inside the word (cutWordBytes of its bytes belong to the word), or null.
vcErrorCode Reader::BreakBefore(size_t wordBegin, vcTextRun* firstCut, size_t cutWordBytes, int32_t wordAdvance) {
    // No run holds part of the word: what came before it is cut onto the old line, and the word
    // stays pending for the new one.
    if (!firstCut) {
        vcTextRun* run;
        if (vcErrorCode err = Cut(wordBegin, &run)) return err;
        NewLine();
        pendingAdvance = wordAdvance;  // the word stays pending
        return 0;
    }
    vcTextRun* wordRun = firstCut;
    // A style tag stood right before the word's first letter. With "ab " before the tag and "cd"
    // after it, the run cut is "ab ", so the word begins in the next run, or is still wholly
    // pending if there is none.
    if (cutWordBytes == 0) {
        wordRun = firstCut->next;
    } else if (cutWordBytes < firstCut->length) {
        // The run also holds text from before the word: split it.
        firstCut->length -= cutWordBytes;
        // For "ab c" cut by a tag inside the word, cutWordBytes is 1: this run shrinks to "ab "
        // and the new one takes "c". Both need a fresh measure, since the old width covers them
        // together.
        if (vcErrorCode err = MeasureStyledText(firstCut->text, firstCut->length, record->encoding,
                                                &firstCut->extent, &firstCut->style))
            return err;
        auto* split = static_cast<vcTextRun*>(AllocHostMem(sizeof(vcTextRun), 1));
        if (!split) return ERR_MEM;
        split->text = firstCut->text + firstCut->length;
        split->length = cutWordBytes;
        split->style = firstCut->style;
        split->next = firstCut->next;
        // Linked before it is measured, so a failure leaves it in the list that RunList frees.
        firstCut->next = split;
        // Else AppendRun would link the next run over the split one and lose it.
        if (runs.tail == firstCut) runs.tail = split;
        if (vcErrorCode err =
                MeasureStyledText(split->text, split->length, record->encoding, &split->extent, &split->style))
            return err;
        wordRun = split;
    }
    // The word's runs are set out again from x 0 on the next line, and rightEdge is rebuilt
    // without the text that stays above.
    const int32_t y = lineY + fontHeight;
    int32_t x = 0;
    rightEdge = 0;
    if (wordRun) wordRun->wordStart = 1;
    for (vcTextRun* r = wordRun; r; r = r->next) {
        r->x = x;
        r->y = y;
        x += r->extent.advance;
        GrowRightEdge(r);
    }
    penX = x;
    lineY = y;
    lineStartX = 0;
    lineWords = 0;
    pendingAdvance = 0;
    // Letters after the last cut are in no run yet, but they too belong to the word and count
    // towards the new line's edge.
    if (pending < length) {
        vcTextExtent e;
        if (vcErrorCode err = MeasureStyledText(buffer + pending, length - pending, record->encoding, &e, &style))
            return err;
        pendingAdvance = e.advance;
        rightEdge = std::max(rightEdge, penX + e.boxWidth + e.rightExtension);
    }
    return 0;
}

// Reads one word with the tags inside it, then decides whether it still fits its line. *at moves
// to the blank, line end or closing null after the word; on a syntax error it stays put.
vcErrorCode Reader::Word(const char** at) {
    const char* p = *at;
    const size_t wordBegin = length;
    vcTextRun* firstCut = nullptr;
    size_t cutWordBytes = 0;
    while (*p && *p != ' ' && *p != '\r' && *p != '\n' && *p != '\t') {
        // A doubled bracket is one literal bracket, with tags off as well, so this comes before
        // the tag test.
        if ((*p == '[' || *p == ']') && p[1] == *p) {
            buffer[length++] = *p;
            p += 2;
            continue;
        }
        if (tagsOff || (*p != '[' && *p != ']')) {
            buffer[length++] = *p++;
            continue;
        }
        if (*p == ']') return ERR_TEXTSYNTAX;
        const vcTextStyle before = style;
        size_t used = 0;
        if (vcErrorCode err = ReadTextTag(L, p + 1, &style, &colours, &used)) return err;
        p += 1 + used;
        // No cut when the tag changed nothing or no text is pending before it; the code below can
        // therefore count on getting a run.
        if (std::memcmp(&before, &style, sizeof style) == 0 || pending >= length) continue;
        // The text so far keeps the old style.
        const vcTextStyle now = style;
        const size_t from = pending;
        // Cut works with the member style, so the old one is put back while it runs and the new
        // one restored before the error is looked at.
        style = before;
        vcTextRun* run = nullptr;
        const vcErrorCode err = Cut(length, &run);
        style = now;
        if (err) return err;
        if (!firstCut) {
            firstCut = run;
            // Bytes of this run that belong to the word: a run from 0 to 4 with the word from 3
            // gives 1.
            cutWordBytes = length - std::max(from, wordBegin);
        }
        GrowRightEdge(run);
    }
    *at = p;

    const int32_t number = wordNumber++;
    // The right edge of the pending text: what came before the word is
    // known, so only the word itself is measured.
    int32_t wordAdvance = 0;
    const bool inPieces = InPieces();
    vcTextPiece wordPiece;
    wordPiece.empty = true;
    const size_t from = std::max(pending, wordBegin);
    if (pending < length) {
        vcTextExtent e{};
        if (from < length && inPieces) {
            MeasureStyledPiece(buffer + from, length - from, record->encoding, &wordPiece, &style);
            StyledPieceExtent(wordPiece, &e, &style);
        } else if (from < length) {
            if (vcErrorCode err = MeasureStyledText(buffer + from, length - from, record->encoding, &e, &style))
                return err;
        } else {
            e.boxWidth = 0;
        }
        // Once a cut fell inside the word, the pen already covers what came before; else the
        // pending text's advance lies between pen and word. Pen 20, 30 pending and a word box of
        // 15 without extension reach 65, which breaks a limit of 60 unless the word begins its
        // line.
        const int32_t before = from > pending ? pendingAdvance : 0;
        wordAdvance = e.advance;
        rightEdge = std::max(rightEdge, penX + before + e.boxWidth + e.rightExtension);
        pendingAdvance = before + wordAdvance;
    }

    bool lineBreak = false;
    if (givenBreaks) {
        // Replay looks at the next entry alone and ignores widths, so the table has to be in
        // rising order.
        if (givenBreakUsed < givenBreakCount && givenBreaks[givenBreakUsed] == number) {
            ++givenBreakUsed;
            lineBreak = true;
        }
    } else if (wrapLimit > 0 && rightEdge > wrapLimit) {
        lineBreak = true;
    }
    // A word that begins its line stays, however wide it is.
    if (lineBreak && (lineWords > 0 || lineStartX > 0)) {
        if (!givenBreaks) newBreaks[newBreakCount++] = number;
        if (vcErrorCode err = BreakBefore(wordBegin, firstCut, cutWordBytes, wordAdvance)) return err;
    }
    // Cuts leave the pending piece at the word or before it.
    if (!wordPiece.empty && pieceEnd <= from) {
        ExtendPiece(from);
        ExtendPiece(length, &wordPiece);
    }
    // After BreakBefore set it to 0, the moved word counts as the first of its new line.
    ++lineWords;
    return 0;
}

// Splits the text at blanks, tabs and line ends and sends the rest to Word. Blanks do not test the
// limit; that waits for the next word.
vcErrorCode Reader::Read(const char* text) {
    const bool print = objectType == OBJTYPE_PRINT;
    const bool justified = record->alignment == TEXTALIGN_JUSTIFIED;
    for (const char* p = text; *p;) {
        const char c = *p;
        if (c == '\n') {
            if (vcErrorCode err = CutAll()) return err;
            NewLine();
            ++p;
        } else if (c == '\r') {
            ++p;
        } else if (c == '\t' && print) {
            if (vcErrorCode err = Tab()) return err;
            ++p;
        } else if (c == ' ' || c == '\t') {
            // Justified text keeps blanks out of the runs: a blank ends the pending run and just
            // moves the pen.
            if (justified) {
                if (vcErrorCode err = CutAll()) return err;
                penX += blankWidth;
            } else {
                buffer[length++] = ' ';
                pendingAdvance += blankWidth;
            }
            wordStart = 1;
            ++p;
        } else if (vcErrorCode err = Word(&p)) {
            return err;
        }
    }
    return CutAll();
}

// Trailing blanks leave the last run of every line when it is underlined or
// the lines are aligned.
vcErrorCode DropTrailingBlanks(vcTextRun** head, vcTextRun** tail, int32_t alignment, int32_t encoding) {
    // Needs runs in line order, since a change of y marks a line's end; previous lets an emptied
    // run be unlinked.
    vcTextRun* previous = nullptr;
    for (vcTextRun* r = *head; r;) {
        vcTextRun* next = r->next;
        const bool lastOfLine = !next || next->y != r->y;
        if (lastOfLine && ((r->style.flags & FONTSTYLE_UNDERLINED) || alignment != TEXTALIGN_LEFT)) {
            const size_t before = r->length;
            while (r->length && r->text[r->length - 1] == ' ') --r->length;
            if (r->length == 0) {
                if (previous) previous->next = next;
                else *head = next;
                if (*tail == r) *tail = previous;
                FreeHostMem(r);
                r = next;
                continue;
            }
            if (r->length != before)
                if (vcErrorCode err = MeasureStyledText(r->text, r->length, encoding, &r->extent, &r->style))
                    return err;
        }
        previous = r;
        r = next;
    }
    return 0;
}

// Gives upper bounds for allocations: two blanks in "a b c" mean at most three words. A zero b, c
// or d is not compared.
size_t CountBytes(const char* text, char a, char b = 0, char c = 0, char d = 0) {
    size_t n = 0;
    for (const char* p = text; *p; ++p)
        if (*p == a || (b && *p == b) || (c && *p == c) || (d && *p == d)) ++n;
    return n;
}

// Doubled brackets are skipped in pairs. hasSecondLine needs something other than an opening
// bracket or a tab after a line feed, so "a", a line feed and a tab give lineCount 2 without it.
vcTextPrescan Prescan(const char* text) {
    vcTextPrescan s{};
    s.lineCount = 1;
    for (const char* p = text; *p; ++p) {
        if (*p == '[') {
            if (p[1] == '[') ++p;
            else s.hasTags = true;
        } else if (*p == ']') {
            if (p[1] == ']') ++p;
            else s.hasLoneClose = true;
        } else if (*p == '\t') {
            s.hasTabs = true;
        } else if (*p == '\n') {
            ++s.lineCount;
            for (const char* q = p + 1; *q; ++q)
                if (*q != '[' && *q != '\t') {
                    s.hasSecondLine = true;
                    break;
                }
        }
    }
    return s;
}

}  // namespace

vcTextLayoutState* GetTextLayoutState() {
    static vcTextLayoutState state;
    return &state;
}

void FreeTextRuns(vcTextRun* head) { FreeHostList(head); }

namespace {

// Appends a zeroed run for [start, end) at (x, y) with the style, measured
// unless the extent is known; takes *wordStart into the run and clears it.
// 0, ERR_MEM or a measuring error.
vcErrorCode AppendRun(int32_t x, int32_t y, const char* start, const char* end, const vcTextStyle* style,
                      vcTextRun** head, vcTextRun** tail, vcTextRun** out, int32_t encoding, int32_t* wordStart,
                      const vcTextExtent* known) {
    // Not linked until measured, so a failed run is freed here and the list stays as it was.
    auto* run = static_cast<vcTextRun*>(AllocHostMem(sizeof(vcTextRun), 1));
    if (!run) return ERR_MEM;
    run->text = start;
    run->length = size_t(end - start);
    run->x = x;
    run->y = y;
    run->style = *style;
    if (known) {
        run->extent = *known;
    } else if (vcErrorCode err = MeasureStyledText(start, run->length, encoding, &run->extent, style)) {
        FreeHostMem(run);
        return err;
    }
    if (*tail) (*tail)->next = run;
    else *head = run;
    *tail = run;
    run->wordStart = *wordStart;
    *wordStart = 0;
    if (out) *out = run;
    return 0;
}

}  // namespace

// Frees what the record points to, not the record; the nulls make a second call harmless.
void FreeTextRecordContents(vcTextRecord* record) {
    if (record->text) FreeHostMem(record->text);
    if (record->wordWrapTable) FreeHostMem(record->wordWrapTable);
    if (record->tabDecisions) FreeHostMem(record->tabDecisions);
    record->text = nullptr;
    record->wordWrapTable = record->tabDecisions = nullptr;
    record->wordWrapCount = record->tabDecisionCount = 0;
}

vcTextRecord* CopyTextRecordBlock(const vcTextRecord* from) {
    auto* copy = static_cast<vcTextRecord*>(AllocHostMem(sizeof(vcTextRecord), 0));
    if (!copy) return nullptr;
    *copy = *from;
    // The base part is reset and gets back just its position and size fields, so other base fields
    // are not shared with the source.
    vcLayerPlacement& head = *copy;
    head = vcLayerPlacement{};
    head.x = from->x, head.y = from->y, head.width = from->width, head.height = from->height;
    head.screenX = from->screenX, head.screenY = from->screenY;
    head.originX = from->originX, head.originY = from->originY;
    head.screenWidth = from->screenWidth, head.screenHeight = from->screenHeight;
    // Cleared before the copies are made, so a failure frees the copy's own blocks and not the
    // source's.
    copy->text = nullptr;
    copy->wordWrapTable = copy->tabDecisions = nullptr;
    bool ok = true;
    if (from->text) ok = (copy->text = CopyHostText(from->text, std::strlen(from->text))) != nullptr;
    // The wordwrap table keeps a spare entry.
    if (ok && from->wordWrapTable) {
        const size_t n = size_t(std::max(from->wordWrapCount, 0)) + 1;
        ok = (copy->wordWrapTable = static_cast<int32_t*>(AllocHostMem(n * sizeof(int32_t), 1))) != nullptr;
        if (ok) std::memcpy(copy->wordWrapTable, from->wordWrapTable, size_t(std::max(from->wordWrapCount, 0)) * sizeof(int32_t));
    }
    if (ok && from->tabDecisions) {
        const size_t n = size_t(std::max(from->tabDecisionCount, 0));
        ok = (copy->tabDecisions = static_cast<int32_t*>(AllocHostMem(std::max<size_t>(n, 1) * sizeof(int32_t), 1))) !=
             nullptr;
        if (ok) std::memcpy(copy->tabDecisions, from->tabDecisions, n * sizeof(int32_t));
    }
    if (!ok) {
        FreeTextRecordContents(copy);
        FreeHostMem(copy);
        return nullptr;
    }
    return copy;
}

// Checks font, antialiasing and encoding, tries direct drawing, then reads the runs, renders them
// and places the image. With LAYOUT_MEASURE it stops after rendering and hands back sizes with
// null bitmaps.
vcErrorCode LayoutText(vcState* L, vcLayer* layer, int32_t* layerArg, vcTextRecord* kept, int32_t objectType,
                       int tagsOff, vcDisplayTransform* transform, vcLayerOptions* layerOptions, uint32_t flags,
                       vcTextImage* result) {
    // Scaling for a transform changes margins, tab stops and style sizes of
    // this call only: a record laid out again at 100 % gives its first
    // picture. Tables made here go back to the kept record.
    vcTextRecord work = *kept;
    // A shallow copy: it shares text and tables with kept, so nothing must be freed through it.
    vcTextRecord* record = &work;
    vcFont* font = StyleFont(&record->style);
    if (!font) return ERR_OPENFONT;
    const char* text = record->text ? record->text : "";
    if ((record->style.flags & FONTSTYLE_ANTIALIAS) && !font->antiAlias) return ERR_ANTIALIAS;
    if (record->encoding == 1 && !ValidateUtf8String(text, std::strlen(text), nullptr)) return ERR_INVALIDUTF8;

    const vcTextPrescan scan = Prescan(text);
    vcErrorCode directError = 0;
    if (!(flags & LAYOUT_MEASURE) && DrawTextDirect(L, record, objectType, tagsOff, scan, transform, flags, &directError)) return directError;

    vcTextOutput output;
    if (vcErrorCode err = PrepareTextOutput(L, record, objectType, transform, &layerOptions, flags, layerArg, &output))
        return err;
    // Fetched again, because scaling may have changed the style's size.
    font = StyleFont(&record->style);

    Reader reader;
    reader.L = L;
    reader.record = record;
    reader.objectType = objectType;
    reader.tagsOff = tagsOff;
    const bool print = objectType == OBJTYPE_PRINT;
    // Empty text is laid out as one blank, so it still has a line's height.
    if (*text == 0) text = " ";
    const size_t textLength = std::strlen(text);
    HostBlock<char> buffer;
    HostBlock<uint32_t> colourEntries;
    HostBlock<int32_t> breaks, tabs;
    // Tags and doubled brackets make the text shorter, so the buffer cannot overflow; the colour
    // entries are sized by the opening brackets, one per possible tag.
    if (!buffer.Alloc(textLength + 2) || !colourEntries.Alloc(CountBytes(text, '[') + 1)) return ERR_MEM;
    reader.buffer = buffer.data;
    reader.colours = {colourEntries.data, 0};
    reader.style = record->style;
    reader.fontHeight = font->height;
    // PRINT gives the last usable column with the margin in it: limit 99 and margin 10 leave 90.
    reader.wrapLimit = print ? record->wrapLimit + 1 - record->leftMargin : record->wrapLimit;
    if (record->wordWrapTable) {
        reader.givenBreaks = record->wordWrapTable;
        reader.givenBreakCount = record->wordWrapCount;
        reader.wrapLimit = 0;
    } else {
        if (!breaks.Alloc(CountBytes(text, ' ', '\t', '\r', '\n') + 1)) return ERR_MEM;
        reader.newBreaks = breaks.data;
    }
    if (print) {
        if (record->tabDecisions) {
            reader.givenTabs = record->tabDecisions;
            reader.givenTabCount = record->tabDecisionCount;
        } else {
            if (!tabs.Alloc(CountBytes(text, '\t'))) return ERR_MEM;
            reader.newTabs = tabs.data;
        }
    }
    // PRINT goes on at the cursor: cursor 50 and margin 10 start at 40. A start above 0 also lets
    // the first word wrap.
    const int32_t startX = print ? record->cursorX - record->leftMargin : 0;
    reader.penX = reader.lineStartX = startX;
    vcTextExtent blank;
    if (vcErrorCode err = MeasureStyledText(" ", 1, record->encoding, &blank, &record->style)) return err;
    reader.blankWidth = blank.advance;

    if (vcErrorCode err = reader.Read(text)) return err;
    if (vcErrorCode err =
            DropTrailingBlanks(&reader.runs.head, &reader.runs.tail, record->alignment, record->encoding))
        return err;

    vcTextRenderResult image{};
    const int antiAlias = (record->style.flags & FONTSTYLE_ANTIALIAS) != 0;
    // Tags without text, or a blank dropped by alignment, leave no runs; the image is then one
    // pixel wide and a line high.
    if (!reader.runs.head) {
        image.width = image.width2 = 1;
        image.height = font->height;
        if (!(image.bitmap = AllocColorBitMap(1, font->height, 0, nullptr))) return ERR_BITMAP;
        RectFillBitMap(image.bitmap, 0, 0, 1, font->height, 0);
        if (!(image.mask = AllocMask(image.bitmap, 1, font->height, 1, nullptr, 0))) {
            FreeTextRenderResult(&image);
            return ERR_ALLOCMASK;
        }
    } else {
        const int measureOnly = (flags & LAYOUT_MEASURE) || OnlyMeasureText(objectType, transform, flags);
        if (vcErrorCode err = RenderTextRuns(record, startX, reader.wrapLimit, antiAlias, record->alignment,
                                             measureOnly, reader.runs.head, &image, reader.blankWidth, flags))
            return err;
    }
    if (vcTextLayoutState* s = GetTextLayoutState(); s->runSpy) s->runSpy(reader.runs.head, s->runSpyData);

    // Returns before the tables are handed over, so measuring leaves those of kept as they were.
    if (flags & LAYOUT_MEASURE) {
        if (result) *result = {nullptr, nullptr, nullptr, image.width, image.height, image.xOffset, image.yOffset};
        FreeTextRenderResult(&image);
        return 0;
    }
    // Tables made here stay with the record for a re-layout; else they go.
    const bool keepTables = (flags & (LAYOUT_RELAYOUT | LAYOUT_KEEPTABLES)) != 0;
    if (keepTables && reader.newBreaks) {
        // Release stops the block's destructor from freeing a table that kept now owns.
        kept->wordWrapTable = record->wordWrapTable = breaks.Release();
        kept->wordWrapCount = record->wordWrapCount = reader.newBreakCount;
    }
    if (keepTables && reader.newTabs) {
        kept->tabDecisions = record->tabDecisions = tabs.Release();
        kept->tabDecisionCount = record->tabDecisionCount = reader.newTabCount;
    }
    const vcErrorCode err = PlaceTextImage(L, layer, layerArg, record, objectType, transform, layerOptions, flags,
                                           &output, &image, reader.penX, reader.lineY, result);
    FreeTextRenderResult(&image);
    return err;
}
