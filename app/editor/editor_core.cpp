// The internal editor's object, window, drawing, cursor and editing
// primitives, word wrap and range check.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/editor/editor.h"
#include "app/reader/view.h"
#include "app/text/quotes.h"
#include "app/ui/exits.h"
#include "app/ui/screen.h"
#include "app/ui/startup_state.h"
#include "lib/error_text.h"
#include "lib/function_track.h"
#include "lib/memory.h"
#include "lib/sound.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

InternalEditor* CurrentEditor = nullptr;

namespace {

int Colour(int set, int slot) {
    return ColourSlot(set, slot);
}
int BodyTextColour() {
    return Colour(ColourSetNo::Body, 1);
}
int FrameColour() {
    return Colour(ColourSetNo::Body, 2);
}
unsigned char TopEdgeChar() {
    int set = Colour(ColourSetNo::Body, 0);
    if (set < 0 || set > 7) set = 0;
    return box_set(set)[kBoxTop];
}
char HardReturnChar() {
    return editor_settings ? editor_settings->line_end_char : ' ';
}
char BlankChar() {
    return editor_settings ? editor_settings->blank_char : ' ';
}

bool IsQuote(const LineRecord* l) {
    return l && (l->flags & LINE_QUOTE) != 0;
}

int Len(const LineRecord* l) {
    return static_cast<int>(LineText(l).size());
}

// The prefix a wrapped quote line carries onto its next line.
int QuotePrefix(const LineRecord* l, std::string& prefix) {
    prefix.clear();
    if (!IsQuote(l) || !l->text) return 0;
    return GetQuotePrefix(l->text, prefix);
}

void ScrollRows(InternalEditor& e, int first, int last, int direction) {
    if (first > last || first < e.min_row || last > e.max_row) return;
    win_select(e.window);
    win_scroll_region(first, e.min_col, last, e.max_col, 1, direction);
}
constexpr int kUp = 1, kDown = 0;

bool Fits(const InternalEditor& e, const LineRecord* l) {
    return Len(l) <= e.max_col + 1;
}

}  // namespace

// --- line texts -------------------------------------------------------------------

std::string_view LineText(const LineRecord* line) {
    return line && line->text ? std::string_view(line->text) : std::string_view();
}

void SetLineText(LineRecord* line, std::string_view text) {
    if (!line) return;
    // Room for a line end and a few typed characters, as line texts have.
    char* t = static_cast<char*>(DBG_MALLOC(text.size() + 10));
    if (!text.empty()) std::memcpy(t, text.data(), text.size());
    t[text.size()] = 0;
    FreeLineText(line);
    line->text = t;
}

bool HasHardReturn(const LineRecord* line) {
    const std::string_view t = LineText(line);
    return !t.empty() && t.back() == '\n';
}

int LineMargin(const InternalEditor& e, const LineRecord* line) {
    return IsQuote(line) ? e.quote_margin : e.margin;
}

// --- object and window ---------------------------------------------------------------

InternalEditor::InternalEditor(int sc, int ec, int sr, int er, int bt) {
    start_col = sc;
    end_col = ec;
    start_row = sr;
    end_row = er;
    border_type = bt;
    has_border = bt == 5 ? 0 : 1;
    max_col = std::max(0, end_col - start_col - 2 * has_border);
    max_row = std::max(0, end_row - start_row - 2 * has_border);
    OpenEditWindow(*this);
}

InternalEditor::~InternalEditor() {
    DropEditWindow(*this);
}

void OpenEditWindow(InternalEditor& e) {
    e.border_colour = FrameColour();
    e.text_colour = BodyTextColour();
    e.scrollbar_colour = Colour(ColourSetNo::Body, 12);
    // The window takes over what the screen shows; the editor draws itself.
    const bool was = winsys.no_draw;
    winsys.no_draw = true;
    e.window = win_open(e.start_row, e.start_col, e.end_row, e.end_col, 5, e.border_colour,
                        e.text_colour, e.scrollbar_colour, -1);
    winsys.no_draw = was;
}

void DropEditWindow(InternalEditor& e) {
    if (e.window > 0) win_delete(e.window);
    e.window = 0;
}

void EditSetMargins(InternalEditor& e) {
    const int width = e.max_col + 1;
    const int cols = platform::screen_cols();
    int margin = cfg ? cfg->reader.margin_cfg : 0;
    if (margin <= 0) margin += cols;
    if (CurrentArea && (CurrentArea->cfg().type & (kTypeEmail | kTypeNews)) && cfg)
        margin = std::min(margin, cfg->editor_kw.soup_width);
    // A margin wider than the window would give lines the window cannot show,
    // and one below two leaves no room for a character and its line end.
    margin = std::clamp(margin, 2, std::max(2, width));
    int quote = editor_settings ? editor_settings->quote_margin : 75;
    if (quote <= 0) quote += cols;
    e.margin = margin;
    e.quote_margin = std::clamp(quote, 2, margin);
}

void EditRelayout(InternalEditor& e) {
    EditSettleWrap(e);
    const int rows = platform::screen_rows(), cols = platform::screen_cols();
    e.end_col = std::max(e.start_col, cols - 1);
    e.end_row = std::max(e.start_row, rows - 2);
    e.max_col = std::max(0, e.end_col - e.start_col - 2 * e.has_border);
    e.max_row = std::max(0, e.end_row - e.start_row - 2 * e.has_border);
    if (e.window > 0) {
        const bool was = winsys.no_draw;
        winsys.no_draw = true;
        win_reshape(e.window, e.start_row, e.start_col, e.end_row, e.end_col);
        winsys.no_draw = was;
    }
    if (header_view.is_open()) {
        // The writer's header stays above the text at the new width.
        header_view.width = cols;
        header_view.close();
        header_view.open();
        header_view.paint();
        if (e.window > 0) win_select(e.window);
    }
    EditSetMargins(e);
    // The user's lines longer than the new margins are wrapped again; quoted,
    // control, tear and origin lines keep their text (drawn cut at the window's edge).
    // A re-wrap moves words between the lines of a paragraph but keeps its
    // text: the cursor keeps its place as an offset into that text, counted
    // from the paragraph's first line, which stays where it is.
    constexpr std::uint32_t kKept =
        LINE_HIDDEN | LINE_KLUDGE | LINE_QUOTE | LINE_TEAR | LINE_ORIGIN;
    LineRecord* cur = e.current;
    int ccol = e.col;
    const int crow = e.row;
    LineRecord* para = cur;
    std::size_t offset = static_cast<std::size_t>(std::max(0, ccol));
    if (para && !(para->flags & kKept)) {
        while (para->prev && !(para->prev->flags & kKept) && !HasHardReturn(para->prev)) {
            para = para->prev;
            offset += static_cast<std::size_t>(Len(para));
        }
    }
    for (LineRecord* l = Editfindfirstline(e); l; l = l->next) {
        if (l->flags & kKept) continue;
        if (Len(l) <= LineMargin(e, l)) continue;
        LineRecord* at = l;
        int c = 0, r = 0;
        Editwrapdel(e, at, c, r, false);
    }
    if (cur && !(cur->flags & kKept)) {
        cur = para;
        while (cur->next && !HasHardReturn(cur) && !(cur->next->flags & kKept) &&
               offset >= static_cast<std::size_t>(Len(cur))) {
            offset -= static_cast<std::size_t>(Len(cur));
            cur = cur->next;
        }
        ccol = static_cast<int>(std::min<std::size_t>(offset, static_cast<std::size_t>(INT_MAX)));
    }
    e.current = cur;
    Editgetthisrow(e, cur);
    e.col = std::clamp(ccol, 0, std::max(0, Len(cur) - 1));
    e.col = std::min(e.col, e.max_col);
    e.row = std::clamp(crow, e.min_row, e.max_row);
    e.row = std::min(e.row, e.line_index);
    Editrefresh(e, Editfindtopline(e), e.min_row);
    Editdispins(e);
    Editgotorowcol(e, e.col, e.row);
}

// --- queries and placement -------------------------------------------------------------

LineRecord* Editfindfirstline(InternalEditor& e) {
    LineRecord* l = e.current;
    while (l && l->prev) l = l->prev;
    return l;
}

namespace {

bool FitKnownHere(const InternalEditor& e) {
    return e.fit != InternalEditor::Fit::Unknown && e.fit_margin == e.margin &&
           e.fit_quote_margin == e.quote_margin && e.fit_width == e.max_col;
}

}  // namespace

void EditLearnFit(InternalEditor& e) {
    if (FitKnownHere(e)) return;
    e.fit = InternalEditor::Fit::All;
    for (const LineRecord* l = Editfindfirstline(e); l; l = l->next)
        if (Len(l) > LineMargin(e, l)) {
            e.fit = InternalEditor::Fit::NotAll;
            break;
        }
    e.fit_margin = e.margin;
    e.fit_quote_margin = e.quote_margin;
    e.fit_width = e.max_col;
}

void EditForgetFit(InternalEditor& e) {
    e.fit = InternalEditor::Fit::Unknown;
}

bool EditAllLinesFit(const InternalEditor& e) {
    return FitKnownHere(e) && e.fit == InternalEditor::Fit::All;
}

void Editgetthisrow(InternalEditor& e, LineRecord* line) {
    int n = 0;
    for (LineRecord* l = line; l && l->prev; l = l->prev) ++n;
    e.line_index = n;
}

LineRecord* Editfindtopline(InternalEditor& e) {
    LineRecord* l = e.current;
    for (int i = e.row - e.min_row; i > 0 && l && l->prev; --i) l = l->prev;
    return l;
}

void Editgotorowcol(InternalEditor& e, int col, int row) {
    if (EDIT_CHECKV(e, col > e.max_col, "__col > maxcol", col, e.max_col)) return;
    if (EDIT_CHECKV(e, row > e.max_row, "__row > maxrow", row, e.max_row)) return;
    win_select(e.window);
    win_goto(row, col);
    e.screen_col = col;
    e.screen_row = row;
}

// --- drawing -------------------------------------------------------------------------------

void EditSetLineColour(InternalEditor& e, const LineRecord* line) {
    const std::uint32_t f = line ? line->flags : 0;
    int c;
    if (f & kLineAnchor)
        c = Colour(ColourSetNo::Body, 8);
    else if (f & (LINE_HIDDEN | LINE_KLUDGE))
        c = Colour(ColourSetNo::Body, 11);
    else if (f & LINE_TAGLINE)
        c = Colour(ColourSetNo::Body, 10);
    else if (f & LINE_TEAR)
        c = Colour(ColourSetNo::Body, 7);
    else if (f & LINE_ORIGIN)
        c = Colour(ColourSetNo::Body, 9);
    else if (f & LINE_QUOTE)
        c = GetQuoteColour(line->text ? line->text : "");
    else if (f & LINE_SIGNATURE)
        c = Colour(ColourSetNo::Body2, 7);
    else
        c = BodyTextColour();
    e.text_colour = c;
    if (win_record* w = win_find(e.window)) w->text_attr = c;
}

void Editdispstring(InternalEditor& e, const char* text, int row, int colour) {
    if (EDIT_CHECK(e, text == nullptr, "__string == NULL")) return;
    if (EDIT_CHECKV(e, row > e.max_row, "__row > maxrow", row, e.max_row)) return;
    const std::size_t width = static_cast<std::size_t>(e.max_col + 1);
    std::string_view t(text);
    // Lines the editor did not make (control lines) may be wider than the
    // window: they are shown cut at its edge.
    if (t.size() > width) t = t.substr(0, width);
    std::string cells(width, ' ');
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (colour == -1) {
            if (c == '\n')
                c = HardReturnChar();
            else if (c == ' ')
                c = BlankChar();
        }
        cells[i] = c;
    }
    win_select(e.window);
    const int attr = colour == -1 ? e.text_colour : colour;
    win_print(row, e.min_col, attr, cells);
    if (cfg && cfg->switches[Sw::StyleCodes]) {
        std::string_view plain = t;
        if (!plain.empty() && plain.back() == '\n') plain.remove_suffix(1);
        DrawStyledLine(
            plain, row, e.min_col, 0, attr,
            [](void* p, int r, int c, int a, std::string_view s) {
                auto* ed = static_cast<InternalEditor*>(p);
                win_select(ed->window);
                win_print(r, c, a == -1 ? ed->text_colour : a, s);
            },
            &e);
    }
}

void Editdispline(InternalEditor& e, const LineRecord* line, int row) {
    if (EDIT_CHECK(e, line == nullptr, "__line == NULL")) return;
    if (EDIT_CHECK(e, line->text == nullptr, "__line->text == NULL")) return;
    if (EDIT_CHECKV(e, row > e.max_row, "__row > maxrow", row, e.max_row)) return;
    EditSetLineColour(e, line);
    Editdispstring(e, line->text, row, -1);
}

void Editclreol(InternalEditor& e, int col, int row) {
    if (col == -1) col = e.screen_col;
    if (row == -1) row = e.screen_row;
    if (col > e.max_col || row > e.max_row || row < 0) return;
    win_select(e.window);
    win_fill(row, col, row, e.max_col, ' ', BodyTextColour());
}

void Editrefresh(InternalEditor& e, LineRecord* line, int row) {
    if (EDIT_CHECK(e, line == nullptr, "__currline == NULL")) return;
    vid_hide_cursor();
    int r = row;
    for (LineRecord* l = line; l && r <= e.max_row; l = l->next, ++r) Editdispline(e, l, r);
    if (r <= e.max_row) {
        win_select(e.window);
        win_print(
            r, e.min_col, FrameColour(),
            std::string(static_cast<std::size_t>(e.max_col + 1), static_cast<char>(TopEdgeChar())));
        ++r;
    }
    if (r <= e.max_row) {
        win_select(e.window);
        win_fill(r, e.min_col, e.max_row, e.max_col, ' ', BodyTextColour());
    }
}

// --- line primitives ---------------------------------------------------------------------------

LineRecord* Editinsertlinebelow(InternalEditor&, LineRecord* line, const char* text) {
    auto* n = new (DBG_CALLOC(1, sizeof(LineRecord))) LineRecord{};
    if (line) {
        if (text) SetLineText(n, text);
        n->prev = line;
        n->next = line->next;
        if (line->next) line->next->prev = n;
        line->next = n;
    }
    return n;
}

void EditClassifyLine(InternalEditor& e, LineRecord* line) {
    if (EDIT_CHECK(e, line == nullptr, "__line == NULL")) return;
    if (EDIT_CHECK(e, line->text == nullptr, "__line->text == NULL")) return;
    line->flags &= ~(LINE_HIDDEN | LINE_KLUDGE | LINE_QUOTE);
    if (IsQuoteLine(line->text))
        line->flags |= LINE_QUOTE;
    else if (line->text[0] == 1)
        line->flags |= LINE_HIDDEN;
}

void EditInsertCharAt(InternalEditor& e, LineRecord* line, char ch, int position) {
    if (EDIT_CHECK(e, !line || !line->text, "__string == NULL")) return;
    std::string t(LineText(line));
    const int len = static_cast<int>(t.size());
    if (EDIT_CHECKV(e, position > len || position < 0, "__position > _length", position, len))
        return;
    t.insert(t.begin() + position, ch);
    // A typed word at the end of a continued line keeps its breaking blank.
    if (position == len && ch != ' ') t.push_back(' ');
    SetLineText(line, t);
}

void EditDeleteCharAt(InternalEditor& e, LineRecord* line, int position) {
    if (EDIT_CHECK(e, !line || !line->text, "__string == NULL")) return;
    std::string t(LineText(line));
    const int len = static_cast<int>(t.size());
    if (EDIT_CHECKV(e, position >= len || position < 0, "__position >= _length", position, len))
        return;
    t.erase(t.begin() + position);
    SetLineText(line, t);
}

void EditUnlinkLine(LineRecord* line) {
    if (!line) return;
    if (line->prev) line->prev->next = line->next;
    if (line->next) line->next->prev = line->prev;
    line->prev = line->next = nullptr;
}

void EditFreeLine(LineRecord* line) {
    if (!line) return;
    FreeLineText(line);
    DBG_FREE(line);
}

// --- cursor primitives
// ----------------------------------------------------------------------------

int Editdownoneline(InternalEditor& e, int row) {
    if (EDIT_CHECKV(e, row > e.max_row, "__row > maxrow", row, e.max_row)) return row;
    ++e.line_index;
    if (row == e.max_row)
        ScrollRows(e, e.min_row, e.max_row, kUp);
    else
        ++row;
    Editgotorowcol(e, e.min_col, row);
    return row;
}

void EditGoEOL(InternalEditor& e) {
    // A line the editor did not wrap (a control line, encoded data) may be
    // wider than the window: the cursor stops at the window's edge.
    e.col = std::clamp(Len(e.current) - 1, 0, e.max_col);
}

void EditGoUp(InternalEditor& e) {
    if (EDIT_CHECKV(e, e.row < e.min_row, "row < minrow", e.row, e.min_row)) return;
    if (!e.current || !e.current->prev) return;
    e.current = e.current->prev;
    --e.line_index;
    if (e.row == e.min_row) {
        ScrollRows(e, e.min_row, e.max_row, kDown);
        Editdispline(e, e.current, e.row);
    } else {
        --e.row;
    }
    if (Len(e.current) < e.col + 1) EditGoEOL(e);
}

void EditGoDown(InternalEditor& e) {
    if (EDIT_CHECKV(e, e.row > e.max_row, "row > maxrow", e.row, e.max_row)) return;
    if (!e.current || !e.current->next) return;
    e.current = e.current->next;
    ++e.line_index;
    if (e.row == e.max_row) {
        ScrollRows(e, e.min_row, e.max_row, kUp);
        Editdispline(e, e.current, e.row);
    } else {
        ++e.row;
    }
    if (Len(e.current) < e.col + 1) EditGoEOL(e);
}

void EditGoLeft(InternalEditor& e) {
    if (EDIT_CHECKV(e, e.col < e.min_col, "col < mincol", e.col, e.min_col)) return;
    if (e.col == e.min_col) {
        if (e.current && e.current->prev) {
            EditGoUp(e);
            EditGoEOL(e);
        }
        return;
    }
    --e.col;
}

void EditGoRight(InternalEditor& e) {
    if (EDIT_CHECKV(e, e.col > e.max_col, "col > maxcol", e.col, e.max_col)) return;
    const std::string_view t = LineText(e.current);
    const bool at_end =
        e.col >= static_cast<int>(t.size()) || t[static_cast<std::size_t>(e.col)] == '\n';
    if (e.col == e.max_col || at_end) {
        if (e.current && e.current->next) {
            EditGoDown(e);
            e.col = e.min_col;
        }
        return;
    }
    ++e.col;
}

// --- editing primitives
// ---------------------------------------------------------------------------

void Editinsertchar(InternalEditor& e, char ch) {
    if (!e.current) return;
    EditKeepWrapBelow(e);
    const std::string_view t = LineText(e.current);
    const int len = static_cast<int>(t.size());
    if (e.insert) {
        EditInsertCharAt(e, e.current, ch, e.col);
    } else {
        if (EDIT_CHECKV(e, e.col > len, "col > _currline_len", e.col, len)) return;
        if (e.col >= len || t[static_cast<std::size_t>(e.col)] == '\n') {
            EditInsertCharAt(e, e.current, ch, e.col);
        } else {
            std::string s(t);
            s[static_cast<std::size_t>(e.col)] = ch;
            SetLineText(e.current, s);
        }
    }
    EditClassifyLine(e, e.current);
    ++e.col;
    Editwrapins(e, e.current, e.col, e.row, true);
    if (e.col > e.max_col) {
        if (e.current->next) {
            e.current = e.current->next;
            ++e.line_index;
            e.col = e.min_col;
            ++e.row;
            if (e.row > e.max_row) {
                e.row = e.max_row;
                ScrollRows(e, e.min_row, e.max_row, kUp);
                Editdispline(e, e.current, e.row);
            }
        } else {
            e.col = e.max_col;
        }
    }
    Editgotorowcol(e, e.col, e.row);
}

void EditDelChar(InternalEditor& e) {
    if (!e.current) return;
    EditKeepWrapBelow(e);
    // Behind a line end the line end itself is what goes.
    if (HasHardReturn(e.current) && e.col > Len(e.current) - 1) e.col = Len(e.current) - 1;
    const int len0 = Len(e.current);
    const bool line_end_gone = HasHardReturn(e.current) && e.col == len0 - 1;
    if (len0 > e.col) EditDeleteCharAt(e, e.current, e.col);
    LineRecord* next = e.current->next;
    if (len0 <= e.col + 1 && next) {
        std::string_view add = LineText(next);
        std::string prefix;
        if (line_end_gone && (next->flags & kLineOpenedAtBreak) && add == "\n" && e.col > 0) {
            // Enter then Backspace (or Delete) joins the paragraph as it was.
            add = " ";
        } else {
            if (IsQuote(next) && e.col != 0) {
                const int p = GetQuotePrefix(next->text ? next->text : "", prefix);
                add.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(p), add.size()));
            }
            if (!(IsQuote(next) && e.col == 0))
                while (!add.empty() && add.front() == ' ') add.remove_prefix(1);
        }
        std::string joined(LineText(e.current));
        joined.append(add);
        SetLineText(e.current, joined);
        EditUnlinkLine(next);
        EditFreeLine(next);
    }
    EditClassifyLine(e, e.current);
    Editwrapdel(e, e.current, e.col, e.row, true);
    Editrefresh(e, e.current, e.row);
}

void EditDelLeft(InternalEditor& e) {
    if (!e.current) return;
    if (!e.current->prev && e.col == e.min_col) return;
    EditGoLeft(e);
    EditDelChar(e);
}

void EditNewline(InternalEditor& e) {
    if (!e.current) return;
    const std::string t(LineText(e.current));
    const int len = static_cast<int>(t.size());
    // Never behind a line end: the split keeps one hard return per line.
    int col = std::min(e.col, HasHardReturn(e.current) ? len - 1 : len);
    // On the blank a wrapped row breaks at (End puts the cursor there) it is
    // as behind the row: the break shown is where the paragraph ends.
    if (!HasHardReturn(e.current) && len > 0 && t.back() == ' ' && col == len - 1) col = len;
    std::string prefix;
    int plen = QuotePrefix(e.current, prefix);
    const bool on_end = col >= len || t[static_cast<std::size_t>(col)] == '\n';
    if (plen > 0 && (on_end || col < plen)) {
        prefix.clear();
        plen = 0;
    }
    std::string rest = prefix + t.substr(static_cast<std::size_t>(col));
    std::string kept = t.substr(0, static_cast<std::size_t>(col));
    // At the end of a row the paragraph goes on from: the break the row shows
    // becomes the paragraph's end (its line-end blank gives way to the line
    // end, so the row keeps its width), and the row opened below is a line of
    // its own, not the start of the rest of the paragraph.
    const bool at_break = col >= len && !HasHardReturn(e.current);
    const bool opened_at_break = at_break && e.current->next;
    int moved = 0;
    if (at_break) {
        if (!kept.empty() && kept.back() == ' ') kept.pop_back();
        if (opened_at_break) rest.assign(1, '\n');
        // A word cut at the margin has no blank to give way: its last letter
        // goes to the new row, the cursor still behind it (a line wider than
        // the window stays as it is).
        const auto room = static_cast<std::size_t>(std::max(LineMargin(e, e.current) - 1, 1));
        if (kept.size() == room + 1) {
            rest.insert(0, kept, room);
            kept.resize(room);
            moved = 1;
        }
    }
    SetLineText(e.current, kept + "\n");
    EditClassifyLine(e, e.current);
    // The wrap below starts on the new line: this one must fit on its own.
    if (Len(e.current) > LineMargin(e, e.current)) EditForgetFit(e);
    Editdispline(e, e.current, e.row);
    LineRecord* n = Editinsertlinebelow(e, e.current, rest.c_str());
    if (opened_at_break) n->flags |= kLineOpenedAtBreak;
    EditClassifyLine(e, n);
    e.current = n;
    e.col = e.min_col + moved;
    e.row = Editdownoneline(e, e.row);
    Editgotorowcol(e, e.col, e.row);
    if (e.row < e.max_row) ScrollRows(e, e.row, e.max_row, kDown);
    Editdispline(e, e.current, e.row);
    Editwrapdel(e, e.current, e.col, e.row, true);
}

// --- word wrap
// ---------------------------------------------------------------------------------------

namespace {

// Rows kept between the window's last row and a line with words left to take.
constexpr int kWaveRows = 2;

// The bytes words a wrap leaves for later may hold: no control byte, soft
// return or quote character (of '>' and the area's own).
struct PlainBytes {
    std::array<bool, 256> ok{};
    PlainBytes() {
        for (int c = 32; c < 256; ++c) {
            const char one[2] = {static_cast<char>(c), 0};
            ok[static_cast<std::size_t>(c)] = c != 0x8D && !IsQuoteChar(one);
        }
    }
    bool operator()(unsigned char c) const { return ok[c]; }
};

bool PlainByte(unsigned char c) {
    const char one[2] = {static_cast<char>(c), 0};
    return c >= 32 && c != 0x8D && !IsQuoteChar(one);
}

// Words a wrap can leave for later: plain bytes, single blanks between
// words, no blank in front, every word shorter than the margin less one (so
// that a cut always falls between words); a line end only as the last byte.
template <typename Plain>
bool PlainWords(const Plain& plain, std::string_view t, int margin, bool line_end_ok) {
    if (line_end_ok && !t.empty() && t.back() == '\n') t.remove_suffix(1);
    if (!t.empty() && t.front() == ' ') return false;
    int word = 0;
    char before = 0;
    for (const char c : t) {
        if (c == ' ') {
            if (before == ' ') return false;
            word = 0;
        } else if (!plain(static_cast<unsigned char>(c)) || ++word >= margin - 1) {
            return false;
        }
        before = c;
    }
    return true;
}

bool PlainWords(std::string_view t, int margin) {
    return PlainWords(PlainByte, t, margin, false);
}

// Whether the lines from `line` to its paragraph's end are plain words that
// fit: a wave of pushes through them moves words only.
bool PlainParagraphFrom(const InternalEditor& e, const LineRecord* line) {
    const PlainBytes plain;
    for (const LineRecord* l = line; l; l = l->next) {
        if (l->flags & (LINE_QUOTE | LINE_HIDDEN | LINE_KLUDGE)) return false;
        const std::string_view t = LineText(l);
        const int m = LineMargin(e, l);
        if (static_cast<int>(t.size()) > m || !PlainWords(plain, t, m, true)) return false;
        if (!t.empty() && t.back() == '\n') return true;
    }
    return true;
}

// Where a wrap cuts an over-long line (`p` bytes of quote prefix).
int WrapCut(std::string_view text, int m, int p) {
    if (text[static_cast<std::size_t>(m - 1)] == ' ') return m;
    int ws = m - 1;
    while (ws > 0 && text[static_cast<std::size_t>(ws - 1)] != ' ') --ws;
    const bool only_blanks = text.find_first_not_of(' ') >= static_cast<std::size_t>(ws);
    return (ws == 0 || ws <= p || only_blanks) ? m - 1 : ws;
}

LineRecord* WrapLines(InternalEditor& e, LineRecord*& lref, int& cref, int& rref, bool display,
                      bool others_fit, bool may_defer) {
    if (EDIT_CHECK(e, lref == nullptr, "*__currline == NULL")) return nullptr;
    LineRecord* caller = lref;
    LineRecord* cursor_line = lref;
    int col = cref, row = rref;
    LineRecord* L = lref;
    LineRecord* last = L;
    int j = rref;
    for (;;) {
        // Words left for the line below come first, unless this wrap adds
        // its own to them.
        if (e.wave_line && (L == e.wave_line || L->next == e.wave_line) &&
            !(L->next == e.wave_line && may_defer && others_fit && !IsQuote(L) &&
              j + 1 > e.max_row + kWaveRows))
            EditSettleWrap(e);
        const int m = LineMargin(e, L);
        const std::string text(LineText(L));
        const int len = static_cast<int>(text.size());
        bool left = false;
        if (len > m) {
            std::string prefix;
            int p = QuotePrefix(L, prefix);
            // A prefix that leaves no room for text cannot be carried: the
            // rest would overflow again for ever.
            if (p >= m - 1) {
                prefix.clear();
                p = 0;
            }
            const int cut = WrapCut(text, m, p);
            const std::string rest = text.substr(static_cast<std::size_t>(cut));
            LineRecord* succ;
            if (rest.find('\n') != std::string::npos) {
                succ = Editinsertlinebelow(e, L, (prefix + rest).c_str());
                EditClassifyLine(e, succ);
                if (display && j < e.max_row) {
                    ScrollRows(e, j + 1, e.max_row, kDown);
                    if (j + 1 >= e.min_row && Fits(e, succ)) Editdispline(e, succ, j + 1);
                }
            } else {
                succ = L->next;
                if (!succ || IsQuote(succ)) {
                    succ = Editinsertlinebelow(e, L, "");
                    if (display && j < e.max_row) ScrollRows(e, j + 1, e.max_row, kDown);
                }
                if (succ == e.wave_line && p == 0 && PlainWords(rest, m) && rest.back() == ' ') {
                    e.wave_pushes.push_back(rest);
                    left = true;
                } else if (!e.wave_line && may_defer && others_fit && p == 0 &&
                           j + 1 > e.max_row + kWaveRows && !IsQuote(L) && PlainWords(rest, m) &&
                           rest.back() == ' ' && PlainParagraphFrom(e, succ)) {
                    e.wave_line = succ;
                    e.wave_pushes.assign(1, rest);
                    left = true;
                } else {
                    if (succ == e.wave_line) EditSettleWrap(e);
                    SetLineText(succ, prefix + rest + std::string(LineText(succ)));
                    EditClassifyLine(e, succ);
                    if (display && j + 1 <= e.max_row && j + 1 >= e.min_row && Fits(e, succ))
                        Editdispline(e, succ, j + 1);
                }
            }
            std::string head = text.substr(0, static_cast<std::size_t>(cut));
            if (p > 0) {
                while (!head.empty() && head.back() == ' ') head.pop_back();
                head.push_back('\n');
            }
            // The head is never longer than the text it was cut from: it
            // takes the line's own buffer, one allocation less a wrapped line.
            std::memcpy(MutableLineText(L), head.c_str(), head.size() + 1);
            EditClassifyLine(e, L);
            if (display && j <= e.max_row && j >= e.min_row) Editdispline(e, L, j);
            if (L == cursor_line && col >= cut) {
                col = col - cut + p;
                ++row;
                cursor_line = succ;
            } else if (L == cursor_line && col >= static_cast<int>(head.size())) {
                // The blanks the cursor stood on went with the cut: it rests
                // on the line end.
                col = std::max(0, static_cast<int>(head.size()) - 1);
            }
            last = succ;
            if (Len(L) > LineMargin(e, L)) EditForgetFit(e);
        } else if (others_fit) {
            break;
        }
        if (left) break;
        // A quote line this wrap did not fill keeps its text, also when a
        // narrower window made it longer than the margin.
        if (IsQuote(L->next) && L->next != last) break;
        if (HasHardReturn(L)) {
            if (!L->next || Len(L->next) <= LineMargin(e, L->next)) break;
        } else if (!L->next) {
            break;
        }
        L = L->next;
        ++j;
    }
    if (display) {
        if (rref <= e.max_row) Editdispline(e, caller, rref);
    }
    if (cursor_line != caller) {
        for (LineRecord* l = caller; l != cursor_line && l; l = l->next) ++e.line_index;
        lref = cursor_line;
        if (row > e.max_row) {
            row = e.max_row;
            if (display) {
                ScrollRows(e, e.min_row, e.max_row, kUp);
                Editdispline(e, cursor_line, row);
            }
        } else if (display) {
            Editdispline(e, cursor_line, row);
        }
    }
    cref = col;
    rref = row;
    return last;
}

// With every other line known to fit, nothing below a line that needs no
// wrap can need one: the walk ends there.
LineRecord* EditWrap(InternalEditor& e, LineRecord*& lref, int& cref, int& rref, bool display) {
    return WrapLines(e, lref, cref, rref, display, EditAllLinesFit(e), display);
}

// The wrap of each push left for `line` as it would have run then: the
// push goes in front and the line wraps on from there.
void ReplayPushes(InternalEditor& e, LineRecord* line, std::vector<std::string>& pushes) {
    for (const std::string& x : pushes) {
        SetLineText(line, x + std::string(LineText(line)));
        EditClassifyLine(e, line);
        LineRecord* at = line;
        int col = 0, row = e.max_row + kWaveRows + 1;
        WrapLines(e, at, col, row, false, true, false);
    }
}

// Moves the pushes left for the wave's line on by that line: each goes in
// front in turn and what overflows goes on to the next line. A step other
// than moving a word on (the paragraph's end) runs the wraps themselves.
void AdvanceWave(InternalEditor& e, std::string& now, std::string& joined) {
    LineRecord* line = e.wave_line;
    std::vector<std::string>& pushes = e.wave_pushes;
    now.assign(LineText(line));
    // At the paragraph's end the wrap inserts lines: the wraps run themselves.
    if (!line->next || IsQuote(line->next) || now.find('\n') != std::string::npos) {
        std::vector<std::string> left;
        left.swap(pushes);
        e.wave_line = nullptr;
        ReplayPushes(e, line, left);
        return;
    }
    const int m = LineMargin(e, line);
    // What overflows takes the place of the pushes already used.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pushes.size(); ++i) {
        joined.assign(pushes[i]);
        joined.append(now);
        if (static_cast<int>(joined.size()) <= m) {
            now.swap(joined);
            continue;
        }
        const auto cut = static_cast<std::size_t>(WrapCut(joined, m, 0));
        pushes[kept++].assign(joined, cut);
        joined.resize(cut);
        now.swap(joined);
    }
    pushes.resize(kept);
    SetLineText(line, now);
    EditClassifyLine(e, line);
    e.wave_line = kept ? line->next : nullptr;
}

}  // namespace

LineRecord* Editwrapins(InternalEditor& e, LineRecord*& line, int& col, int& row, bool display) {
    track_function("Editwrapins");
    LineRecord* r = EditWrap(e, line, col, row, display);
    track_function(nullptr);
    return r;
}

LineRecord* Editwrapdel(InternalEditor& e, LineRecord*& line, int& col, int& row, bool display) {
    track_function("Editwrapdel");
    LineRecord* r = EditWrap(e, line, col, row, display);
    track_function(nullptr);
    return r;
}

void EditSettleWrap(InternalEditor& e) {
    std::string now, joined;
    while (e.wave_line) AdvanceWave(e, now, joined);
}

void EditKeepWrapBelow(InternalEditor& e) {
    bool shown = false;
    int row = e.row;
    for (LineRecord* l = e.current; l && e.wave_line && row <= e.max_row + kWaveRows;
         l = l->next, ++row) {
        if (l != e.wave_line) continue;
        std::string now, joined;
        AdvanceWave(e, now, joined);
        shown = shown || row <= e.max_row;
    }
    if (shown) Editrefresh(e, Editfindtopline(e), e.min_row);
}

void EditNotice(const char* text) {
    ShowInfoWindow(text);
    if (text && ScreenState.info_window > 0) win_activate(ScreenState.info_window);
}

// --- range check -------------------------------------------------------------------

namespace {

bool Report(InternalEditor& e, const char* check, bool values, long v1, long v2, const char* source,
            unsigned line) {
    std::string base(source_base_name(source));
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    const bool tracking = track_enabled();
    set_track_enabled(false);
    Editsavefile(e, 1024);
    set_track_enabled(tracking);
    char text[200];
    if (values)
        std::snprintf(text, sizeof text, " Range check: (%s) <%li,%li> [%s,%u] ", check, v1, v2,
                      base.c_str(), line);
    else
        std::snprintf(text, sizeof text, " Range check: (%s) [%s,%u] ", check, base.c_str(), line);
    EditNotice(text);
    SetStatusLine(LanguageText(344));
    if (!StartOpts.mute) beep();
    // Typed keys are dropped; keys a macro or a test stuffed stay and answer.
    kbd_flush();
    const vkey key = kbd_get_key(0);
    EditNotice(nullptr);
    if (key != 0x011B) return true;
    std::vector<std::string> details;
    char buf[200];
    if (values)
        std::snprintf(buf, sizeof buf, "Details: (%s) <%li,%li>.", check, v1, v2);
    else
        std::snprintf(buf, sizeof buf, "Details: (%s).", check);
    details.emplace_back(buf);
    std::snprintf(buf, sizeof buf, "Details: r%u,c%u,mr%u,mc%u,i%u,dm%u,qm%u,eqm%u.",
                  static_cast<unsigned>(e.row), static_cast<unsigned>(e.col),
                  static_cast<unsigned>(e.max_row), static_cast<unsigned>(e.max_col),
                  static_cast<unsigned>(e.insert),
                  static_cast<unsigned>(cfg ? cfg->reader.margin_cfg : 0),
                  static_cast<unsigned>(cfg ? cfg->editor_kw.quote_width : 0),
                  static_cast<unsigned>(editor_settings ? editor_settings->quote_margin : 0));
    details.emplace_back(buf);
    ReportFatal(ErrTest, base.c_str(), line, "An internal editor range check failed.", details, {},
                "Report to the Author.");
    return true;
}

}  // namespace

bool EditRangeCheck(InternalEditor& e, const char* check, long value1, long value2,
                    const char* file, unsigned line, bool has_values) {
    return Report(e, check, has_values, value1, value2, file, line);
}
