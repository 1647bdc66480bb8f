// The internal editor's commands that move by words, pages and window rows,
// delete words and line ends, change case, reflow a paragraph, toggle insert
// mode, and reach the nodelist, the header editor and the shell.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "app/address/nodelist_lookup.h"
#include "app/areas/area.h"
#include "app/config/colours.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/editor/editor.h"
#include "app/reader/view.h"
#include "app/text/quotes.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "app/write/header_form.h"
#include "lib/str_util.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

// Counts the closing '\n' where the line has one, so Len - 1 is the column of that line end.
int Len(const LineRecord* l) {
    return static_cast<int>(LineText(l).size());
}

// A column outside the text gives '\0', which lets callers look past either end without a test of
// their own.
char At(const LineRecord* l, int i) {
    const std::string_view t = LineText(l);
    return i >= 0 && i < static_cast<int>(t.size()) ? t[static_cast<std::size_t>(i)] : '\0';
}

// Gives at least 1, because the tab commands take a column modulo this width; without a
// configuration it is 4.
int TabWidth() {
    const int w = cfg ? cfg->reader.tab_size : 4;
    return w <= 0 ? 1 : w;
}

void PullBackColumn(InternalEditor& e) {
    if (e.col > Len(e.current) - 1) EditGoEOL(e);
}

// Redraws the cursor's line after a change made in place.
void RedrawCurrent(InternalEditor& e) {
    // A row outside the window is not drawn.
    if (e.row >= e.min_row && e.row <= e.max_row) Editdispline(e, e.current, e.row);
}

void ReplaceCursorChar(InternalEditor& e, int (*map)(int)) {
    const char c = At(e.current, e.col);
    // The line end is not a character to change, and past the text there is nothing to replace.
    if (c == '\0' || c == '\n') return;
    std::string t(LineText(e.current));
    // The character goes through unsigned char so that bytes from 0x80 up do not reach the mapping
    // function as negative numbers.
    t[static_cast<std::size_t>(e.col)] = static_cast<char>(map(static_cast<unsigned char>(c)));
    SetLineText(e.current, t);
    RedrawCurrent(e);
}

}  // namespace

// ASCII follows isalnum; above it, fixed byte ranges count as parts of words. 0x9C and 0x9E lie
// between those ranges and separate words.
bool EditIsWordChar(unsigned char c) {
    if (c < 0x80) return std::isalnum(c) != 0;
    return c <= 0x9B || c == 0x9D || (c >= 0x9F && c <= 0xA5) || c == 0xE1;
}

// --- rows, pages and ends ------------------------------------------------------------

void EditGoBegLine(InternalEditor& e) {
    e.col = e.min_col;
}

void EditGoTopLine(InternalEditor& e) {
    // Steps back one line for each row above the cursor, so the window does not scroll and needs
    // no redraw; line_index follows each step.
    for (int i = e.row - e.min_row; i > 0 && e.current->prev; --i) {
        e.current = e.current->prev;
        --e.line_index;
    }
    e.col = e.min_col;
    e.row = e.min_row;
}

void EditGoBotLine(InternalEditor& e) {
    // Ends on the bottom row or on the last line of the text, whichever comes first.
    while (e.row < e.max_row && e.current->next) {
        e.current = e.current->next;
        ++e.line_index;
        ++e.row;
    }
    e.col = e.min_col;
}

void EditGoTopMsg(InternalEditor& e) {
    e.current = Editfindfirstline(e);
    Editrefresh(e, e.current, e.min_row);
    e.col = e.min_col;
    e.row = e.min_row;
    e.line_index = 0;
}

void EditGoBotMsg(InternalEditor& e) {
    e.col = e.min_col;
    while (e.current->next) {
        e.current = e.current->next;
        ++e.line_index;
    }
    e.row = std::min(e.line_index, e.max_row);
    // The window's first line is found by walking back from the last line, one step for each row
    // counted in e.row.
    LineRecord* top = e.current;
    for (int i = e.row; i > 0 && top->prev; --i) top = top->prev;
    Editrefresh(e, top, e.min_row);
    e.row += e.min_row;
}

void EditGoPgUp(InternalEditor& e) {
    if (!e.current->prev) {
        EditGoTopMsg(e);
        return;
    }
    // First walks from the cursor's line up to the line on the window's top row, with index kept
    // in step.
    LineRecord* top = e.current;
    int index = e.line_index;
    for (int i = e.row - e.min_row; i > 0; --i) {
        if (EDIT_CHECK(e, top->prev == nullptr, "_count")) return;
        top = top->prev;
        --index;
    }
    // The window already shows the start of the text, so only the cursor moves, without a redraw.
    if (!top->prev) {
        e.current = top;
        e.row = e.min_row;
        e.line_index = 0;
    } else {
        for (int i = e.max_row; i > 0 && top->prev; --i) {
            top = top->prev;
            --index;
        }
        Editrefresh(e, top, e.min_row);
        e.current = top;
        // The cursor keeps its row: it goes down from the new top line as many lines as it stood
        // below the old one.
        for (int i = e.row - e.min_row; i > 0 && e.current->next; --i) {
            e.current = e.current->next;
            ++index;
        }
        e.line_index = index;
    }
    PullBackColumn(e);
}

void EditGoPgDn(InternalEditor& e) {
    if (!e.current->next) {
        EditGoBotMsg(e);
        return;
    }
    // Looks ahead to the line on the bottom row with local copies; the editor's own state changes
    // only once the case is known.
    LineRecord* l = e.current;
    int r = e.row;
    int index = e.line_index;
    while (r < e.max_row && l->next) {
        l = l->next;
        ++r;
        ++index;
    }
    // More text follows, so the bottom line becomes the new top line and one line stays in view
    // across pages. A cursor five rows below the top lands five lines below that line.
    if (l->next) {
        Editrefresh(e, l, e.min_row);
        e.current = l;
        int moved = 0;
        while (moved < e.row - e.min_row && e.current->next) {
            e.current = e.current->next;
            ++moved;
        }
        // Near the end of the text there may be too few lines to keep the row, so the row follows
        // the steps really made.
        e.row = e.min_row + moved;
        index += moved;
    } else {
        // The last line is already in view, so the cursor goes to it without a redraw.
        e.current = l;
        e.row = r;
    }
    e.line_index = index;
    PullBackColumn(e);
}

// --- words -------------------------------------------------------------------------------

void EditGoWordLeft(InternalEditor& e) {
    if (e.col == 0) {
        if (e.current->prev) {
            EditGoUp(e);
            EditGoEOL(e);
        }
        return;
    }
    const auto w = [&](int i) {
        return EditIsWordChar(static_cast<unsigned char>(At(e.current, i)));
    };
    // One step left comes first, so that a cursor on the first letter of a word reaches the word
    // before it.
    --e.col;
    if (!w(e.col))
        while (e.col > 0 && !w(e.col)) --e.col;
    while (e.col > 0 && w(e.col)) --e.col;
    // The loop stopped on the separator before the word, so one step right puts the cursor on its
    // first letter. In "a bc de" from column 5, the loops end on column 1 and the result is 2.
    if (e.col != 0) ++e.col;
}

void EditGoWordRight(InternalEditor& e) {
    const int len = Len(e.current);
    const auto w = [&](int i) {
        return EditIsWordChar(static_cast<unsigned char>(At(e.current, i)));
    };
    // At the line end, or past it, the move goes to the start of the next line; on the last line
    // nothing happens.
    if (e.col >= len || At(e.current, e.col) == '\n') {
        if (e.current->next) {
            EditGoDown(e);
            e.col = 0;
        }
        return;
    }
    if (w(e.col))
        while (e.col < len && w(e.col)) ++e.col;
    while (e.col < len && !w(e.col)) ++e.col;
    // '\n' is no word character, so the skip can run over it. Stepping back rests the cursor on
    // the line end: "foo\n" from column 0 gives 3, and the next call goes down.
    if (e.col > 0 && At(e.current, e.col - 1) == '\n') --e.col;
    // Reached where a line has no '\n' to stop at, so the move goes straight on to the next line.
    if (e.col >= len) {
        if (e.current->next) {
            EditGoDown(e);
            e.col = 0;
        } else {
            e.col = std::max(0, len - 1);
        }
    }
}

void EditDelLtWord(InternalEditor& e) {
    if (e.col == 0) {
        EditDelLeft(e);
        return;
    }
    const std::string t(LineText(e.current));
    // The column may lie beyond the text, so it is limited to the text's length before it is used
    // as an index.
    const int col = std::min(e.col, static_cast<int>(t.size()));
    if (col == 0) {
        EditDelLeft(e);
        return;
    }
    const unsigned char c = static_cast<unsigned char>(t[static_cast<std::size_t>(col - 1)]);
    int start = col - 1;
    // The character left of the cursor decides: a space takes the whole run of spaces, a word
    // character takes the word's part left of the cursor and the spaces before it, and anything
    // else is one ordinary delete.
    if (c == ' ') {
        while (start > 0 && t[static_cast<std::size_t>(start - 1)] == ' ') --start;
    } else if (!EditIsWordChar(c)) {
        EditDelLeft(e);
        return;
    } else {
        while (start > 0 &&
               EditIsWordChar(static_cast<unsigned char>(t[static_cast<std::size_t>(start - 1)])))
            --start;
        while (start > 0 && t[static_cast<std::size_t>(start - 1)] == ' ') --start;
    }
    std::string s = t;
    // In "one two" with the cursor at column 7, start goes back over the word to 4 and over the
    // space to 3, which leaves "one".
    s.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(col - start));
    SetLineText(e.current, s);
    e.col = start;
    // The line is classified by its new text before Editwrapdel gets it, and the column passed on
    // is the one after the delete.
    EditClassifyLine(e, e.current);
    Editwrapdel(e, e.current, e.col, e.row, true);
    RedrawCurrent(e);
}

void EditDelRtWord(InternalEditor& e) {
    const std::string t(LineText(e.current));
    const int len = static_cast<int>(t.size());
    const char after = e.col + 1 < len ? t[static_cast<std::size_t>(e.col + 1)] : '\0';
    // On the last character before the line end, or beyond it, there is no run to collect, so a
    // single delete does the work.
    if (after == '\0' || after == '\n' || e.col >= len) {
        EditDelChar(e);
        return;
    }
    const unsigned char c = static_cast<unsigned char>(t[static_cast<std::size_t>(e.col)]);
    int end = e.col;
    if (c == ' ') {
        while (end < len && t[static_cast<std::size_t>(end)] == ' ') ++end;
    } else if (!EditIsWordChar(c)) {
        EditDelChar(e);
        return;
    } else {
        // Takes the rest of the word and the spaces after it, the mirror of EditDelLtWord. In "one
        // two", column 0 leaves "two" and column 1 leaves "otwo".
        while (end < len &&
               EditIsWordChar(static_cast<unsigned char>(t[static_cast<std::size_t>(end)])))
            ++end;
        while (end < len && t[static_cast<std::size_t>(end)] == ' ') ++end;
    }
    std::string s = t;
    s.erase(static_cast<std::size_t>(e.col), static_cast<std::size_t>(end - e.col));
    SetLineText(e.current, s);
    EditClassifyLine(e, e.current);
    Editwrapdel(e, e.current, e.col, e.row, true);
    RedrawCurrent(e);
}

// --- tabs and characters ----------------------------------------------------------------------

void EditTab(InternalEditor& e) {
    const int tw = TabWidth();
    // A tab stop is never more than a tab width (and a wrap) away.
    for (int guard = 0; guard < 2 * tw + 2; ++guard) {
        // Insert mode types spaces up to the tab stop; otherwise the cursor moves over the text
        // that is there and stops at the line end.
        if (e.insert) {
            Editinsertchar(e, ' ');
        } else {
            if (e.col >= Len(e.current) || At(e.current, e.col) == '\n') break;
            const LineRecord* was = e.current;
            const int col = e.col;
            EditGoRight(e);
            // A cursor that did not move cannot reach a tab stop, so the loop ends.
            if (was == e.current && col == e.col) break;
        }
        // Tested after the step, so a cursor already on a stop goes on to the next. With width 4,
        // column 5 takes three steps to 8, and column 8 goes to 12.
        if (e.col % tw == 0) break;
    }
}

void EditTabReverse(InternalEditor& e) {
    const int tw = TabWidth();
    // With width 4, column 6 goes back to 4 and column 8 also to 4. Insert mode deletes on the
    // way. Column 0 is left alone.
    while (e.col != 0) {
        const LineRecord* was = e.current;
        const int col = e.col;
        if (e.insert)
            EditDelLeft(e);
        else
            EditGoLeft(e);
        // The second test ends the loop when a step changed neither line nor column.
        if (e.col % tw == 0 || (was == e.current && col == e.col)) break;
    }
}

void EditCopyAboveChar(InternalEditor& e) {
    char c = ' ';
    if (const LineRecord* above = e.current->prev) {
        const char a = At(above, e.col);
        // A space is typed instead when there is no line above, or when that line ends at or
        // before this column.
        if (Len(above) >= e.col + 1 && a != '\n') c = a;
    }
    Editinsertchar(e, c);
}

void EditToUpper(InternalEditor& e) {
    ReplaceCursorChar(e, nat_toupper);
}

void EditToLower(InternalEditor& e) {
    ReplaceCursorChar(e, nat_tolower);
}

void EditToggleCase(InternalEditor& e) {
    ReplaceCursorChar(e, [](int c) { return nat_isupper(c) ? nat_tolower(c) : nat_toupper(c); });
}

// --- lines
// ------------------------------------------------------------------------------------------

void EditDupLine(InternalEditor& e) {
    // Only the text goes in with the new line; colour, kludge and most flags are then set by hand.
    // The cursor ends on the copy.
    LineRecord* copy = Editinsertlinebelow(e, e.current, e.current->text ? e.current->text : "");
    // One anchor at most: the copy is no anchor.
    copy->flags = e.current->flags & ~(kLineAnchor | kLineOpenedAtBreak);
    copy->colour = e.current->colour;
    copy->kludge = e.current->kludge;
    Editrefresh(e, e.current, e.row);
    EditGoDown(e);
}

void EditDeleteEOL(InternalEditor& e) {
    // Noted before the text is cut, since the cut may remove the '\n'. It is put back afterwards
    // so that the line keeps its hard end: "abc def\n" at column 3 becomes "abc\n".
    const bool hard = HasHardReturn(e.current);
    std::string t(LineText(e.current));
    if (e.col < static_cast<int>(t.size())) t.resize(static_cast<std::size_t>(e.col));
    if (hard && (t.empty() || t.back() != '\n')) t.push_back('\n');
    SetLineText(e.current, t);
    Editclreol(e, -1, -1);
    RedrawCurrent(e);
}

// --- reflow
// --------------------------------------------------------------------------------------------

bool EditLineIsEmpty(InternalEditor& e, const LineRecord* line) {
    if (!line) line = e.current;
    const std::string_view t = LineText(line);
    // A line of spaces is not empty here; only no text at all, or a '\n' in front, counts.
    return t.empty() || t.front() == '\n';
}

bool EditCanJoinNext(InternalEditor& e, std::string_view prefix) {
    const LineRecord* n = e.current ? e.current->next : nullptr;
    // The end of the text or an empty line below ends the paragraph.
    if (!n || EditLineIsEmpty(e, n)) return false;
    if (n->flags & (LINE_TEAR | LINE_ORIGIN | LINE_HIDDEN | LINE_KLUDGE | LINE_TAGLINE))
        return false;
    std::string p;
    GetQuotePrefix(n->text, p);
    // The next line must carry the same quote prefix, compared without regard to case. An unquoted
    // paragraph has an empty prefix and so joins only unquoted lines.
    return p.size() == prefix.size() &&
           std::equal(p.begin(), p.end(), prefix.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

void EditReflow(InternalEditor& e) {
    // Empty lines above the paragraph are skipped; if nothing else follows, the text stays as it
    // is.
    while (EditLineIsEmpty(e, e.current)) {
        if (!e.current->next) return;
        EditGoDown(e);
    }
    std::string prefix;
    // The prefix of this first line decides for the whole paragraph, as every later line is
    // compared with it.
    const int p = GetQuotePrefix(e.current->text, prefix);
    std::string t(LineText(e.current));
    std::size_t body = static_cast<std::size_t>(p);
    // Blanks and control characters after the prefix go; the line end stays.
    while (body < t.size() && t[body] != '\n' && static_cast<unsigned char>(t[body]) <= ' ') ++body;
    t.erase(static_cast<std::size_t>(p), body - static_cast<std::size_t>(p));
    SetLineText(e.current, t);
    if (e.col > Len(e.current) - 1) EditGoEOL(e);

    // Every round joins a line or moves down; the bound only guards the loop.
    long rounds = 0;
    const long limit = 100000;
    while (EditCanJoinNext(e, prefix) && rounds < limit) {
        const LineRecord* start = e.current;
        while (EditCanJoinNext(e, prefix) && ++rounds < limit) {
            EditGoEOL(e);
            // With room left, a space is typed at the line end to keep the words apart, and the
            // delete after it brings up the next line. A full line is left as it is, and work goes
            // on in the line below.
            if (e.col + 1 < e.max_col) {
                Editinsertchar(e, ' ');
                EditDelChar(e);
            } else {
                EditGoDown(e);
                e.col = e.min_col;
            }
            // Once the cursor is on another line, by a wrap or by moving down, the outer loop
            // takes that line as its new start.
            if (e.current != start) break;
        }
    }
    RedrawCurrent(e);
    // Leaves the cursor below the paragraph, so that a repeated command goes on with the next one.
    EditGoDown(e);
}

// --- insert mode
// -------------------------------------------------------------------------------------

void EditToggleInsert(InternalEditor& e) {
    e.insert = !e.insert;
    Editdispins(e);
}

void Editdispins(InternalEditor&) {
    // The indicator is drawn in the header view's window, so nothing is shown while that is
    // closed.
    if (!header_view.is_open()) return;
    const int cols = platform::screen_cols();
    // The mode comes from CurrentEditor, not from the argument; with no current editor the plain
    // frame is drawn.
    const bool insert = CurrentEditor && CurrentEditor->insert;
    const int colour =
        ColourSlot(ColourSetNo::Body2, insert ? kEditorInsertSlot : kEditorFrameLineSlot);
    // A colour of -1 falls back to the window's own.
    const int attr = colour == -1 ? header_view.window_colour : colour;
    std::string text;
    if (insert) {
        text = LanguageText(346);
    } else {
        // With insert off, five pieces of the frame's top line are drawn over the place where the
        // indicator stood.
        int set = ColourSlot(ColourSetNo::Body, 0);
        // A box set outside 0 to 7 falls back to set 0, which keeps the lookup in range.
        if (set < 0 || set > 7) set = 0;
        text.assign(5, static_cast<char>(box_set(set)[kBoxTop]));
    }
    // Both forms take at most five characters, so a longer language text cannot run on into the
    // frame's corner: on 80 columns they fill 74 to 78.
    if (text.size() > 5) text.resize(5);
    win_print_to(header_view.window(), 5, cols - 6, attr, text);
}

namespace {

// The node list covers the text; the text is drawn again where it was.
void RedrawAfterLookup(InternalEditor& e) {
    Editrefresh(e, Editfindtopline(e), e.min_row);
    Editdispins(e);
    Editgotorowcol(e, e.col, e.row);
}

}  // namespace

// --- other parts of the writer
// ------------------------------------------------------------------------

void EditLookupCursor(InternalEditor& e) {
    if (!e.msg) return;
    const std::string_view t = LineText(e.current);
    // The lookup gets the text from the cursor to the end of the line, or nothing when the cursor
    // is past the text.
    const std::string_view from =
        e.col < static_cast<int>(t.size()) ? t.substr(static_cast<std::size_t>(e.col)) : "";
    LookupNodelist(*e.msg, from, 2, AddresseeContextFor(CurrentArea));
    RedrawAfterLookup(e);
}

void EditLookupDest(InternalEditor& e) {
    if (!e.msg) return;
    LookupNodelist(*e.msg, "", 0, AddresseeContextFor(CurrentArea));
    RedrawAfterLookup(e);
}

void EditLookupOrig(InternalEditor& e) {
    if (!e.msg) return;
    LookupNodelist(*e.msg, "", 1, AddresseeContextFor(CurrentArea));
    RedrawAfterLookup(e);
}

void EditHeader(InternalEditor& e) {
    if (!e.msg) return;
    // The edit window is dropped before the header form runs and opened again once it is done.
    DropEditWindow(e);
    EditMsgHeader(e.mode, header_view);
    OpenEditWindow(e);
    // The header form drew the header view afresh, over the mode indicator.
    Editdispins(e);
}

void EditDosShell(InternalEditor&) {
    RunShell("", LanguageText(85), 7, true, 0);
    vid_show_cursor();
    vid_hide_cursor();
}
