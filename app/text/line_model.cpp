// The line model: a message's text as classified, wrapped lines.
#include "app/text/line_model.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/text/quotes.h"
#include "app/text/text_utils.h"
#include "app/ui/screen.h"
#include "lib/hooks.h"
#include "lib/mem_pool.h"
#include "lib/memory.h"
#include "lib/str_util.h"
#include "msgbase/header_lines.h"
#include "platform/pcp437.h"

namespace {

// Builds the list of wrapped, classified lines from a message's raw text and keeps the index of
// those to be shown. BuildLineList frees the old list, parses the bytes into lines, then has
// ClassifyLines mark them and fill record fields, and MakeLineIndex choose the visible ones. A
// line owns its text or borrows it from msg.text, where a CR was overwritten with a terminator, so
// the raw text must outlive its lines and be joined again before a new parse. The index points at
// the list's records and must be remade after lines are added or deleted.
constexpr unsigned char kSoftCr = 0x8D;

// Colour slots of the message body sets.
int TextColour() {
    return ColourSlot(kColourSetBody, 1);
}
int KludgeColour() {
    return ColourSlot(kColourSetBody, 6);
}
int TearColour() {
    return ColourSlot(kColourSetBody, 7);
}
int OriginColour() {
    return ColourSlot(kColourSetBody, 9);
}
int TaglineColour() {
    return ColourSlot(kColourSetBody, 10);
}
int SignatureColour() {
    return ColourSlot(kColourSetBody2, 7);
}

LineModelSettings CurrentSettings() {
    // A negative value means "not set": the hook's answer comes first, then the configuration,
    // then the fixed defaults below, which hide hidden and control lines and show quotes.
    LineModelSettings s = line_model_settings ? line_model_settings() : LineModelSettings{};
    if (cfg) {
        if (s.show_hidden < 0) s.show_hidden = cfg->reader.show_hidden;
        if (s.show_control < 0) s.show_control = cfg->reader.show_control;
        if (s.show_quotes < 0) s.show_quotes = cfg->reader.show_quotes;
    }
    if (s.show_hidden < 0) s.show_hidden = 0;
    if (s.show_control < 0) s.show_control = 0;
    if (s.show_quotes < 0) s.show_quotes = 1;
    return s;
}

int TabWidth() {
    return cfg ? cfg->reader.tab_size : 4;
}

std::uint32_t CurrentAreaType() {
    // Without a current area the type is 0, so tests for netmail, e-mail or news all fail.
    return CurrentArea ? CurrentArea->cfg().type : 0;
}

bool StartsWith(const char* text, std::string_view prefix) {
    // strncmp stops at the terminator, so a text shorter than the prefix is simply unequal and
    // nothing behind it is read.
    return std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

std::string Trimmed(std::string_view s) {
    auto bad = [](unsigned char c) { return c <= ' '; };
    while (!s.empty() && bad(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && bad(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// A message's lines come by the thousand and go together: they are pooled.
char* DupText(std::string_view text) {
    // Just the text and its terminator: a 10 MB message has some 150,000 lines.
    char* t = static_cast<char*>(DBG_POOL_CALLOC(text.size() + 1, 1));
    if (!text.empty()) std::memcpy(t, text.data(), text.size());
    return t;
}

LineRecord* NewLine(std::string_view text, std::uint32_t flags, int colour) {
    // Placement new gives the fields their defaults in pooled memory. DeleteLine releases the
    // record without running a destructor, so LineRecord must not gain members that need one.
    auto* l = new (DBG_POOL_CALLOC(sizeof(LineRecord), alignof(LineRecord))) LineRecord{};
    l->text = DupText(text);
    l->flags = flags;
    l->colour = static_cast<std::uint8_t>(colour);
    return l;
}

void CopyValue(char* field, std::size_t room, const char* value) {
    // Cut to room - 1 bytes for the terminator, so room must be at least 1. Blanks and control
    // bytes left at the end of the cut text are then removed.
    std::size_t n = std::min(std::strlen(value), room - 1);
    std::memcpy(field, value, n);
    field[n] = 0;
    while (n && static_cast<unsigned char>(field[n - 1]) <= ' ') field[--n] = 0;
}

bool IsBlankByte(unsigned char c) {
    return c == ' ' || c == '\t';
}

bool IsWhiteByte(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The source line that starts at p, up to its CR (at most 256 bytes), for the
// quote tests: into `out`, which keeps its room from line to line.
const std::string& SourceLine(const unsigned char* t, std::size_t n, std::size_t p,
                              std::string& out) {
    // The limit keeps the quote tests cheap on a text without line ends, where each test would
    // otherwise copy the rest of the message.
    const std::size_t room = std::min<std::size_t>(n - p, 256);
    const void* cr = std::memchr(t + p, '\r', room);
    const std::size_t len =
        cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - (t + p)) : room;
    out.assign(reinterpret_cast<const char*>(t + p), len);
    return out;
}

// A byte the line builder takes as it is, with no meaning of its own.
bool IsOrdinaryByte(unsigned char c) {
    // These are the bytes with a case of their own in BuildLineList's switch. A case added there
    // must be added here too, or the copying of whole runs would pass over that byte.
    return c != 0x02 && c != 0x1D && c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != '=' &&
           c != kSoftCr;
}

// Prefixes equal when blanks are ignored: does `next` begin with `cur`?
bool QuotePrefixEqual(std::string_view cur, std::string_view next) {
    std::size_t i = 0, j = 0;
    while (true) {
        while (i < cur.size() && cur[i] == ' ') ++i;
        while (j < next.size() && next[j] == ' ') ++j;
        // True as soon as cur is used up, so " JD>" matches "JD> " and also ">" matches ">>".
        // Callers that care about deeper quotes must test the rest of the line.
        if (i == cur.size()) return true;
        if (j == next.size() || cur[i] != next[j]) return false;
        ++i, ++j;
    }
}

void FreeLines(MessageRecord& msg) {
    // The order counts: the index points at the lines and the lines may point into the raw text,
    // so the text gets its line ends back last.
    DBG_FREE(msg.display);
    msg.display = nullptr;
    FreeLineList(msg.lines);
    msg.line_count = 0;
    // No line borrows from the raw text now.
    JoinSplitText(msg);
}

bool ContentTransferQp(const char* p) {
    // The value offset is used after the code has matched, since it belongs to a header that was
    // found.
    const kludge_key k = KludgeFind(p, kludge_mask::rfc);
    return k.code == KC_CONTENT_TRANSFER_ENCODING &&
           str_find_nocase("quoted-printable", p + k.value);
}

void HexDump(MessageRecord& msg) {
    if (!CurrentArea) return;
    const char* t97 = LanguageText(97);
    ShowInfoWindow(*t97 ? t97 : " Generating Hexdump - Please Wait ");
    struct CloseInfo {
        // The destructor takes the window down on each way out, the early return below included.
        ~CloseInfo() { ShowInfoWindow(nullptr); }
    } close_info;
    RestoreStoredText(msg);
    // The text is freed and set to null before the driver makes the dump, so a null afterwards
    // shows that no text was supplied and the text part is left out.
    DBG_FREE(msg.text);
    msg.text = nullptr;
    LineRecord* head = nullptr;
    LineRecord* last = CurrentArea->MakeDump(&head, msg);
    // Drivers return either end of the dump; appends go after its last line.
    msg.lines = FirstLine(head ? head : last);
    if (!last || !msg.text) return;
    LineRecord* cur = LastLine(last);
    const char* t91 = LanguageText(91);
    AddLineF(&cur, "%s", "");
    AddLineF(&cur, "%s", *t91 ? t91 : "Hexdump of message text:");
    AddLineF(&cur, "%s", "");
    const std::uint32_t fmt = CurrentArea->format();
    // For these two formats the printed offsets start at 190, so the first row reads 00BE and the
    // next 00CE; otherwise they start at 0000.
    const std::size_t base = (fmt == kFmtOpus || fmt == kFmtFts1) ? 190 : 0;
    const auto* data = reinterpret_cast<const std::uint8_t*>(msg.text);
    // The length comes from the terminator, so the text dump ends at the first zero byte.
    const std::size_t len = std::strlen(msg.text);
    for (std::size_t off = 0; off < len; off += 16) {
        char body[128];
        FormatHexDumpLine(body, sizeof body, data + off, std::min<std::size_t>(16, len - off));
        AddLineF(&cur, "%04X   %s", static_cast<unsigned>(base + off), body);
    }
}

}  // namespace

// --- line-list primitives -------------------------------------------------------------

LineRecord* InsertLine(LineRecord* line, LineRecord* where, int position) {
    // With no line to attach to, the new line comes back unlinked, and the caller has to make it
    // the head of the list.
    if (!line || !where) return line;
    // The neighbour's link is set before the pointer in where is overwritten, as it is reached
    // through that pointer. The head in the record is not touched: a caller inserting above the
    // first line must move msg.lines itself.
    if (position <= 0) {
        line->next = where;
        line->prev = where->prev;
        if (where->prev) where->prev->next = line;
        where->prev = line;
    } else {
        line->prev = where;
        line->next = where->next;
        if (where->next) where->next->prev = line;
        where->next = line;
    }
    return line;
}

LineRecord* DeleteLine(LineRecord* line) {
    if (!line) return nullptr;
    // Returns the next line, or the previous one at the end of the list, or null when the list is
    // now empty. A caller deleting the first line must store the new head.
    LineRecord* result = line->next ? line->next : line->prev;
    if (line->prev) line->prev->next = line->next;
    if (line->next) line->next->prev = line->prev;
    FreeLineText(line);
    DBG_FREE(line);
    return result;
}

LineRecord* FirstLine(LineRecord* line) {
    while (line && line->prev) line = line->prev;
    return line;
}

LineRecord* LastLine(LineRecord* line) {
    while (line && line->next) line = line->next;
    return line;
}

std::string_view LineOwnText(const LineRecord* line) {
    if (!line || !line->text) return {};
    const std::string_view t(line->text);
    // Skips the quote prefix that wrapping repeated at the start of the line. The clamp covers a
    // text that has since become shorter than the prefix.
    return t.substr(std::min<std::size_t>(line->carried, t.size()));
}

void JoinCarriedQuotes(LineRecord* first) {
    constexpr std::uint32_t kEnds = LINE_HARDCR | LINE_CONTINUED | LINE_WORDSPLIT;
    for (LineRecord* l = first; l; l = l->next) {
        // Repeats on the same line, so a quote broken into three pieces ends up whole in the first
        // one.
        while ((l->flags & LINE_CONTINUED) && l->next && l->next->carried) {
            LineRecord* cont = l->next;
            std::string t(l->text ? l->text : "");
            const std::string_view add = LineOwnText(cont);
            // Wrapping at a blank dropped that blank, so one is put back: "> one two" and ">
            // three" with 2 carried bytes give "> one two three". A word cut in the middle is
            // joined without one.
            if (!(l->flags & LINE_WORDSPLIT) && !t.empty() && t.back() != ' ' && !add.empty() &&
                add.front() != ' ')
                t += ' ';
            t += add;
            FreeLineText(l);
            l->text = DupText(t);
            // The line takes over how its last piece ended, which also tells the loop whether a
            // further piece follows.
            l->flags = (l->flags & ~kEnds) | (cont->flags & kEnds);
            // Deleted last, because the text just added was a view into this line.
            DeleteLine(cont);
        }
    }
}

LineRecord* InsertTextLine(LineRecord* where, const char* text, int position) {
    return InsertLine(NewLine(text ? text : "", LINE_HARDCR, TextColour()), where, position);
}

LineRecord* AddLine(LineRecord* where, const char* text) {
    return InsertTextLine(where, text, 1);
}

LineRecord* AddKludgeLine(LineRecord* where, const char* text, int position) {
    return InsertLine(NewLine(text ? text : "", LINE_HARDCR | LINE_KLUDGE, KludgeColour()), where,
                      position);
}

LineRecord* AddLineF(LineRecord** cur, const char* format, ...) {
    // Output longer than 255 characters is cut. The cursor moves to the new line, so calls in a
    // row append in order.
    char buf[256];
    std::va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    *cur = AddLine(*cur, buf);
    return *cur;
}

void FormatHexDumpLine(char* out, std::size_t room, const std::uint8_t* data, std::size_t count) {
    hexdump_line(out, room, data, static_cast<int>(std::min<std::size_t>(count, 16)), nullptr, 2);
}

LineRecord* AddHexDumpLines(LineRecord** cur, const void* data, std::size_t count) {
    const auto* d = static_cast<const std::uint8_t*>(data);
    for (std::size_t off = 0; off < count; off += 16) {
        char body[128];
        FormatHexDumpLine(body, sizeof body, d + off, std::min<std::size_t>(16, count - off));
        // The offset has at least four digits and grows wider beyond FFFF.
        AddLineF(cur, "%04X   %s", static_cast<unsigned>(off), body);
    }
    return *cur;
}

// --- building the list -----------------------------------------------------------------

void DecodeHeaderTexts(MessageRecord& msg) {
    if (!decode_header_text) return;
    const std::uint32_t level = msg.charset_level;
    decode_header_text(msg.from_display, sizeof msg.from_display, level);
    decode_header_text(msg.to_display, sizeof msg.to_display, level);
    decode_header_text(msg.from, sizeof msg.from, level);
    decode_header_text(msg.to, sizeof msg.to, level);
    // File attaches and requests keep their file names as they are.
    if (!(msg.attr.word[0] & (ftn_attr::w0::FRQ | ftn_attr::w0::ATT | ftn_attr::w0::URQ)))
        decode_header_text(msg.subject, sizeof msg.subject, level);
    // Runs after decoding, since an encoded word can bring in control bytes that were not visible
    // before.
    ScrubHeaderControls(msg);
}

void TextToLines(MessageRecord& msg, int width, int decode, bool keep_line_ends, LineTexts texts) {
    // The sign is kept in the record too: a negative width asks for the same wrapping with
    // paragraphs joined.
    msg.wrap_width = width;
    BuildLineList(msg, width, decode, keep_line_ends, texts);
    // Values of control and header lines, decoded words among them.
    ScrubHeaderControls(msg);
}

void BuildLineList(MessageRecord& msg, int width, int decode, bool keep_line_ends,
                   LineTexts texts) {
    const LineModelSettings set = CurrentSettings();
    // A width of -79 wraps at 79 columns and also lets the rest of a wrapped line flow into the
    // next source line.
    const bool join_mode = width < 0;
    // A width below one column could never advance.
    std::size_t wid = static_cast<std::size_t>(width < 0 ? -static_cast<long>(width) : width);
    if (wid < 1) wid = 1;
    bool qp = set.import_charset && equal_nocase(set.import_charset, "LATIN1QP");
    const int tabw = TabWidth();

    // Must come before the raw text is read: line ends that the old lines had turned into
    // terminators are put back here, and strlen would otherwise stop at the first of them.
    FreeLines(msg);

    if (CurrentArea && (CurrentArea->cfg().attr.word[1] & ftn_attr::w1::HEX)) {
        HexDump(msg);
        MakeLineIndex(msg, -1, -1, -1);
        return;
    }

    // Translation is off for texts already in the local set.
    const bool translating = !(msg.attr.word[1] & ftn_attr::w1::TOU);
    // A text already in the screen's code page (one being written) has no soft
    // line breaks: 0x8D there is the code page's character (CP866's capital En).
    auto soft_as_text = [&] { return !translating || SoftCrIsLetterOnScreen(msg.charset); };
    bool soft_is_text = soft_as_text();
    std::uint32_t level = msg.charset_level;
    const LineModelCharset& cs = line_model_charset;
    if (translating && set.import_charset && *set.import_charset && cs.load_table &&
        !equal_nocase(set.import_charset, cs.local_set ? cs.local_set : "")) {
        // The forced set is named in the record before the table is loaded, and since the meaning
        // of 0x8D depends on that name, soft_is_text is worked out again afterwards.
        CopyValue(msg.charset, sizeof msg.charset, set.import_charset);
        level = msg.charset_level = cs.load_table(msg, set.import_charset, cs.local_set);
    }
    // In a set with a letter at 0x8D the byte is that letter, never a break.
    soft_is_text = soft_as_text();

    const auto* t = reinterpret_cast<const unsigned char*>(msg.text ? msg.text : "");
    const std::size_t n = std::strlen(reinterpret_cast<const char*>(t));
    // Where a line is the raw text's bytes as they stand up to a CR, it may
    // borrow them: the CR becomes its terminator (noted, to be put back), and
    // the text is held once. The parse never looks back past the line it is
    // on, so the bytes changed lie behind it.
    const bool borrow = texts == LineTexts::borrow && msg.text && n < UINT32_MAX;
    std::size_t split_room = 0;
    // Records the text's length before any terminator is written into it, as strlen would give a
    // shorter one later.
    if (borrow) msg.split_size = static_cast<std::uint32_t>(n);
    // Notes a line end made a terminator, in the record at once, so that the
    // record always knows every one; false (the line then takes a copy) when
    // there is no room for the note.
    auto note_split = [&](std::size_t at) {
        // Count and room are both 0 at the start, so the first note allocates 256 entries and the
        // room doubles from there.
        if (msg.split_count == split_room) {
            const std::size_t room = split_room ? split_room * 2 : 256;
            auto* grown = static_cast<std::uint32_t*>(
                DBG_REALLOC(msg.split_ends, room * sizeof(std::uint32_t)));
            if (!grown) return false;
            msg.split_ends = grown;
            split_room = room;
        }
        msg.split_ends[msg.split_count++] = static_cast<std::uint32_t>(at);
        return true;
    };
    std::size_t p = 0;
    // Skips line feeds, and soft line breaks as long as 0x8D is not a letter in the current set.
    auto skip_lf = [&] {
        while (p < n && (t[p] == '\n' || (t[p] == kSoftCr && !soft_is_text))) ++p;
    };
    skip_lf();
    if (p >= n) {
        // Even an empty text gets an index, made of the closing null alone.
        MakeLineIndex(msg, -1, -1, -1);
        return;
    }

    LineRecord* last = nullptr;
    bool continued = false;    // the line being built continues the previous one
    std::string carry_prefix;  // quote prefix of a quote broken at the width
    std::string prev_two;      // first two bytes of the last completed line
    bool header_block_done = !set.header_block;
    std::string buf;
    buf.reserve(wid + 512);
    std::string source;  // the source line under a quote or join test

    while (p < n) {
        buf.clear();
        std::uint32_t flags = 0;
        bool in_quote = false;
        std::string prefix;
        std::size_t carried = 0;
        // A prefix as wide as the line would leave no room for text, and the parse would not move
        // on. The 16-bit limit is that of the line's carried field.
        if (continued && !carry_prefix.empty() && set.requote && carry_prefix.size() < wid &&
            carry_prefix.size() <= UINT16_MAX) {
            // The line starts with the repeated prefix, so wrapping "> " text gives each piece its
            // own "> ". The prefix is not in the raw text at this place, which carried records.
            buf = carry_prefix;
            prefix = carry_prefix;
            carried = carry_prefix.size();
            in_quote = true;
            skip_lf();
            flags |= LINE_QUOTE | LINE_HARDCR;
        } else if (!continued) {
            // Only a line that starts in the raw text is tested for a control byte or a quote; a
            // continuation takes its state from the line before it.
            if (t[p] == 0x01) {
                flags |= LINE_HARDCR;
                const std::string& src = SourceLine(t, n, p, source);
                // From here on "=XX" sequences are decoded, so the transfer encoding line has to
                // stand above the text it speaks of.
                if (ContentTransferQp(src.c_str() + 1)) qp = true;
                if (translating && cs.charset_line) {
                    const int lv = cs.charset_line(msg, src.c_str() + 1, qp);
                    // A negative answer means that the line named no character set and leaves the
                    // level as it was.
                    if (lv >= 0) level = static_cast<std::uint32_t>(lv);
                    soft_is_text = soft_as_text();
                }
            } else {
                const std::string& src = SourceLine(t, n, p, source);
                if (IsQuoteLine(src.c_str())) {
                    in_quote = true;
                    flags |= LINE_QUOTE | LINE_HARDCR;
                    GetQuotePrefix(src.c_str(), prefix);
                }
            }
        }
        // Kept apart because continued is set anew for the next line while try_join still asks
        // about this one.
        const bool is_continuation = continued;
        carry_prefix.clear();
        const std::size_t start = p;  // the line's first byte in the raw text
        // Columns count from the start of the repeated prefix, so tab stops and the width include
        // it.
        std::size_t cols = buf.size();
        // The last blank at which the line may be broken: brk is its place in buf, brk_src the
        // source position just after it.
        std::size_t brk = std::string::npos, brk_src = 0;
        bool ended = false;  // a line end was taken
        bool full = false;

        // The character at p through the translation table (it may take
        // several bytes and give up to three).
        auto put_translated = [&] {
            char out[3];
            std::size_t used = 1;
            // The results are clamped to the three bytes of out and to the bytes left. At least
            // one byte is taken, or the parse would stand still.
            const int k = std::clamp(cs.translate(t + p, n - p, out, used), 0, 3);
            p += std::clamp<std::size_t>(used, 1, n - p);
            buf.append(out, static_cast<std::size_t>(k));
            cols += static_cast<std::size_t>(k);
        };
        auto put_blanks = [&](std::size_t count) {
            // Blanks inside the quote prefix are no break, since breaking there would leave a line
            // of prefix alone.
            if (cols >= prefix.size()) brk = buf.size(), brk_src = p;
            buf.append(count, ' ');
            cols += count;
        };
        auto put_tab = [&] {
            // Fills up to the next tab stop: at column 10 with a tab size of 8 this is 8 - 10 % 8
            // = 6 blanks, to column 16.
            put_blanks(tabw <= 0 ? 1 : static_cast<std::size_t>(tabw) - cols % tabw);
        };
        // Handles a line end at p (already consumed); true when the line goes on.
        auto try_join = [&]() -> bool {
            // Only the rest of a line broken at the width may take in the next source line. A line
            // that fitted keeps its own end.
            if (!is_continuation) return false;
            if (p >= n) return false;
            const std::string& next = SourceLine(t, n, p, source);
            if (next.empty()) return false;
            if (in_quote) {
                if (keep_line_ends) return false;
                std::string np;
                if (!GetQuotePrefix(next.c_str(), np)) return false;
                if (!QuotePrefixEqual(prefix, np)) return false;
                // The prefixes match, but what follows is a quote itself, so the next line is
                // quoted deeper and must stay apart.
                if (IsQuoteLine(next.c_str() + np.size())) return false;
                // The next line's prefix is skipped because the joined line already has one.
                p += np.size();
                if (p < n && !IsBlankByte(t[p]) && !buf.empty() && buf.back() != ' ')
                    buf += ' ', ++cols;
                return true;
            }
            if (!join_mode) return false;
            // The text after a wrapped control line must not flow into it.
            if (last && (last->flags & LINE_CONTINUED) && last->text[0] == 0x01) return false;
            if (next[0] == 0x01 || IsQuoteLine(next.c_str())) return false;
            // Three equal characters at the start look like a ruler, tearline or tagline, which
            // stand on lines of their own.
            if (next.size() >= 3 && next[0] == next[1] && next[1] == next[2]) return false;
            if (StartsWith(next.c_str(), " * Origin: ") || StartsWith(next.c_str(), "SEEN-BY:"))
                return false;
            // Two lines beginning with the same two bytes, such as list items with "- ", are taken
            // as separate entries.
            if (prev_two.size() == 2 && next.compare(0, 2, prev_two) == 0) return false;
            std::size_t q = p;
            while (q < n && IsBlankByte(t[q])) ++q;
            // An empty or blank next line ends the paragraph. The position p is still unchanged
            // here, so refusing costs nothing.
            if (q >= n || t[q] == '\r') return false;
            if (!IsBlankByte(t[p]) && !buf.empty() && buf.back() != ' ') buf += ' ', ++cols;
            p = q;
            return true;
        };
        auto line_end = [&] {
            // The line feed of a CR LF pair goes first, or try_join would see it as the start of
            // the next line.
            skip_lf();
            if (!try_join()) ended = true;
        };

        while (p < n && !ended) {
            // Tested before each step, so a tab or a translated character may carry the line past
            // the width before it is noticed.
            if (cols >= wid) {
                full = true;
                break;
            }
            if (buf.size() >= wid + 511) {  // never more than the line buffer holds
                full = true;
                break;
            }
            const unsigned char c = t[p];
            switch (c) {
                case 0x02:
                case 0x1D: {
                    // I51 escapes count only in texts that carry "I51". A pair of
                    // zero bytes is never an entry: it asks whether a table exists.
                    const int scheme = c == 0x02 ? 1 : 2;
                    const bool usable = cs.escape && (c == 0x1D || msg.i51_seen);
                    char out[3];
                    // -2 stands for no usable table, -1 for a pair that is not in it, and 0 or
                    // more for the number of bytes the pair became.
                    int k = -2;
                    if (usable)
                        k = p + 2 < n ? cs.escape(scheme, t[p + 1], t[p + 2], out)
                                      : cs.escape(scheme, 0, 0, out);
                    if (k >= 0 && p + 2 < n) {
                        buf.append(out, static_cast<std::size_t>(k));
                        cols += static_cast<std::size_t>(k);
                        p += 3;
                    } else if (k == -1) {
                        p += std::min<std::size_t>(2, n - p);  // the escape and its first byte
                    } else {
                        ++p;  // without a table the escape alone is dropped
                    }
                    break;
                }
                case '\t':
                    ++p;
                    put_tab();
                    break;
                case '\n':
                    // A line feed inside a line is dropped: the CR alone ends a line.
                    ++p;
                    break;
                case '\r':
                    ++p;
                    line_end();
                    break;
                case ' ':
                    ++p;
                    put_blanks(1);
                    break;
                case '=':
                    // Both characters must be hex digits, so "=3D" gives '=' while "a=b" stays as
                    // it is.
                    if (qp && p + 2 < n + 0 && HexValue(t[p + 1]) >= 0 && HexValue(t[p + 2]) >= 0) {
                        const unsigned char b = static_cast<unsigned char>(HexValue(t[p + 1]) * 16 +
                                                                           HexValue(t[p + 2]));
                        p += 3;
                        // Decoded tabs and blanks go through the same helpers as plain ones, so
                        // that the line can be broken at them.
                        if (b == '\t')
                            put_tab();
                        else if (b == '\r')
                            ended = true;  // an encoded line end swallows nothing after it
                        else if (b == ' ')
                            put_blanks(1);
                        else
                            buf += static_cast<char>(b), ++cols;
                    } else if (qp && p + 1 < n && (t[p + 1] == '\r' || t[p + 1] == '\n')) {
                        // A '=' right before a line end is a soft break: both vanish and the line
                        // goes on.
                        ++p;
                        while (p < n && (t[p] == '\r' || t[p] == '\n')) ++p;
                    } else {
                        buf += '=', ++cols, ++p;
                    }
                    break;
                case kSoftCr: {
                    if (soft_is_text && (level & 3) && cs.translate) {
                        put_translated();
                        break;
                    }
                    if (soft_is_text) {
                        buf += static_cast<char>(c), ++cols, ++p;
                        break;
                    }
                    // A composed character: the bytes on either side of 0x8D.
                    char out[3];
                    // The character before 0x8D is already in buf, so it must exist there and
                    // neither neighbour may be white space for the three bytes to form one
                    // character.
                    const int k = cs.escape && p > 0 && p + 1 < n && !buf.empty() &&
                                          !IsWhiteByte(t[p - 1]) && !IsWhiteByte(t[p + 1])
                                      ? cs.escape(0, t[p - 1], t[p + 1], out)
                                      : -2;
                    ++p;
                    if (k >= 0) {
                        // The composed character replaces the one already in buf, and the byte
                        // after 0x8D is skipped. The columns grow by the bytes beyond the first.
                        if (k > 0) buf.back() = out[0];
                        if (k > 1) buf.append(out + 1, static_cast<std::size_t>(k - 1));
                        cols += k > 1 ? static_cast<std::size_t>(k - 1) : 0;
                        ++p;
                    } else if (k == -2 && in_quote) {
                        // Within a quote a soft break counts as a line end, because each quoted
                        // line has its own prefix; elsewhere it is dropped.
                        line_end();
                    }
                    break;
                }
                default:
                    if ((level & 3) && cs.translate) {
                        put_translated();
                    } else {
                        // A run of ordinary bytes goes in at once, as far as
                        // the width and the line buffer allow, as byte by byte.
                        const std::size_t room = std::min(wid - cols, wid + 511 - buf.size());
                        // Comparing n - p with room avoids a sum that could overflow. The checks
                        // at the top of the loop guarantee a room of at least 1, so taking the
                        // byte at p is within both limits.
                        const std::size_t stop = n - p > room ? p + room : n;
                        std::size_t e = p + 1;
                        while (e < stop && IsOrdinaryByte(t[e])) ++e;
                        buf.append(reinterpret_cast<const char*>(t + p), e - p);
                        cols += e - p;
                        p = e;
                    }
                    break;
            }
        }

        continued = false;
        if (full) {
            // The line filled the width exactly where it ends in the source. Its CR is taken here,
            // or the next round would turn it into an extra empty line.
            if (p < n && t[p] == '\r') {
                ++p;
                skip_lf();
                flags |= LINE_HARDCR;
            } else {
                skip_lf();
                if (p >= n) {
                    flags |= LINE_HARDCR;
                } else {
                    flags |= LINE_CONTINUED;
                    // The width broke this line, not the text, so the mark set when the line was
                    // begun has to go.
                    flags &= ~LINE_HARDCR;
                    continued = true;
                    if (in_quote) carry_prefix = prefix;
                    // The width fell on a blank, so no word is cut. Blanks on both sides of the
                    // break are dropped, but not those of the quote prefix.
                    if ((!buf.empty() && buf.back() == ' ') || IsBlankByte(t[p]) ||
                        (t[p] == kSoftCr && !soft_is_text)) {
                        while (!buf.empty() && buf.back() == ' ' && buf.size() > prefix.size())
                            buf.pop_back();
                        while (p < n && (IsBlankByte(t[p]) || (t[p] == kSoftCr && !soft_is_text)))
                            ++p;
                    } else if (brk != std::string::npos && brk >= prefix.size() && brk_src > 0) {
                        // Goes back to the last blank: at width 10 "hello wonderful" has reached
                        // "hello wond", buf is cut to "hello" and p returns to the 'w'. The bytes
                        // read again are still intact, since this line has not yet written a
                        // terminator.
                        buf.resize(brk);
                        p = brk_src;
                        while (p < n && IsBlankByte(t[p])) ++p;
                    } else {
                        // One word fills the whole line and is cut in the middle; the flag tells
                        // JoinCarriedQuotes to add no blank when it puts the halves together.
                        flags |= LINE_WORDSPLIT;
                    }
                }
            }
        } else {
            flags |= LINE_HARDCR;
        }

        LineRecord* line = nullptr;
        // If buf equals the raw bytes, the source line ends here. A repeated prefix, a decoded
        // byte or an expanded tab makes the comparison fail, and the line then takes a copy.
        const std::size_t end = start + buf.size();
        if (borrow && end < p && t[end] == '\r' &&
            (buf.empty() || std::memcmp(buf.data(), t + start, buf.size()) == 0) &&
            note_split(end)) {
            // Written after note_split has succeeded, so each CR overwritten is on record. That
            // call stands last in the condition because it has a side effect.
            msg.text[end] = 0;
            line = new (DBG_POOL_CALLOC(sizeof(LineRecord), alignof(LineRecord))) LineRecord{};
            line->text = msg.text + start;
            line->borrowed = 1;
            line->flags = static_cast<std::uint16_t>(flags);
            line->colour = static_cast<std::uint8_t>(TextColour());
        } else {
            line = NewLine(buf, flags, TextColour());
        }
        line->carried = static_cast<std::uint16_t>(carried);
        // Wrapping, joining or decoding can leave a text that no longer passes the quote test, and
        // the flag must agree with what the line now holds.
        if ((line->flags & LINE_QUOTE) && !IsQuoteLine(line->text)) line->flags &= ~LINE_QUOTE;
        if (line->flags & LINE_QUOTE)
            line->colour = static_cast<std::uint8_t>(GetQuoteColour(line->text));
        if (last)
            InsertLine(line, last, 1);
        else
            msg.lines = line;
        prev_two.assign(buf, 0, std::min<std::size_t>(2, buf.size()));

        // The first empty line settles the question once: the lines above it are looked at now and
        // not again for later empty lines.
        if (!header_block_done && buf.empty() && !continued) {
            header_block_done = true;
            // The lines above the first empty line: a block of Internet headers,
            // up to the first line that is no header.
            int headers = 0;
            // Cleared at the first line that is no header. Lines already marked keep their marks,
            // but the empty line then counts as ordinary text.
            bool reached = true;
            LineRecord* prev_header = nullptr;
            for (LineRecord* h = msg.lines; h && h != line; h = h->next) {
                if (h->text[0] == 0x01) {
                    // A control line breaks the chain, so an indented line after it is not taken
                    // as a folded header.
                    prev_header = nullptr;
                    continue;
                }
                if (prev_header && (h->text[0] == ' ' || h->text[0] == '\t')) {
                    h->flags |= prev_header->flags & (LINE_KLUDGE | LINE_HIDDEN);
                    h->kludge = prev_header->kludge;
                    h->colour = prev_header->colour;
                    prev_header = nullptr;  // one folded line per header
                    continue;
                }
                const std::uint32_t r = KludgeLookup(msg, h, h->text, 1, kludge_mask::rfc);
                if (r == 0) {
                    reached = false;
                    break;
                }
                if (r == 1) h->flags |= LINE_HIDDEN;
                h->colour = static_cast<std::uint8_t>(KludgeColour());
                if (translating && cs.charset_line) {
                    // A character set named in a header counts for the text that follows; the
                    // lines above have been built already.
                    const int lv = cs.charset_line(msg, h->text, qp);
                    if (lv >= 0) level = static_cast<std::uint32_t>(lv);
                    soft_is_text = soft_as_text();
                }
                prev_header = h;
                ++headers;
            }
            if (headers && reached) {
                // The empty line closing the block is treated as a control line, so it disappears
                // together with the headers.
                line->flags |= LINE_KLUDGE;
                line->colour = static_cast<std::uint8_t>(KludgeColour());
            }
        }
        last = line;
        skip_lf();
    }
    // The notes' spare room goes back.
    if (msg.split_ends && msg.split_count < split_room) {
        // If the smaller block cannot be had, the larger one stays in use. The count is at least 1
        // here, since the first block is allocated for a note that follows at once.
        if (auto* fitted = static_cast<std::uint32_t*>(
                DBG_REALLOC(msg.split_ends, msg.split_count * sizeof(std::uint32_t))))
            msg.split_ends = fitted;
    }

    // The order is fixed: classifying fills header fields from control lines, decoding works on
    // those fields, and the index needs the flags and may insert lines.
    ClassifyLines(msg, 1);
    if (decode) DecodeHeaderTexts(msg);
    MakeLineIndex(msg, -1, -1, -1);
}

// --- classification -----------------------------------------------------------------

namespace {
// Searched in the tearline without regard to case. The blanks around the short tags keep them from
// matching inside a longer word.
constexpr const char* kEditionTags[] = {
    "Vireon",    " VRN ",    " VRN2 ",   " VRN3 ",   " VRN386 ", " VRN/2 ",
    " VRN/386 ", " VRNP16 ", " VRNP32 ", " VRNW32 ", " VRNLNX ", " VRN/W32 ",
};

bool IsTearText(const char* t) {
    // Three dashes must be followed by a blank or the end, so "----" is no tearline. Reading the
    // fourth byte is within the text once three have matched.
    return StartsWith(t, "---") && (t[3] == ' ' || t[3] == 0);
}

}  // namespace

const char* FindEchoId(std::string_view id) {
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area* a = Areas.at(i);
        // Returns the area's own spelling of the id, as a pointer into the area's data; it is
        // valid no longer than that data.
        if (a && !a->is_separator() && equal_nocase(a->echo_id(), id)) return a->echo_id().data();
    }
    return nullptr;
}

void ClassifyLines(MessageRecord& msg, int parse) {
    // With parse 0 the lines are marked and the tagline, tearline and origin are read, but the
    // program mark and the addresses stay as they are.
    if (parse) msg.own_program = false;
    bool tag_found = false, tear_found = false, origin_found = false;
    long tear_at = -1, origin_at = -1;
    LineRecord* lastline = LastLine(msg.lines);
    long count = 0;
    const bool mailnews = (CurrentAreaType() & (kTypeEmail | kTypeNews)) != 0;
    // Goes from the last line up, so the lowest tearline, tagline and origin line win over quoted
    // or pasted ones above. count is the distance from the end.
    for (LineRecord* l = lastline; l; l = l->prev, ++count) {
        const char* t = l->text;
        if (t[0] == 0x01) {
            l->colour = static_cast<std::uint8_t>(KludgeColour());
            // A result below 2 hides the line, whether or not its keyword was recognised.
            if (KludgeLookup(msg, l, t + 1, parse, kludge_mask::all) < 2) l->flags |= LINE_HIDDEN;
            continue;
        }
        // AREA: counts at the very top or right below a control line; elsewhere it is ordinary
        // text.
        if (StartsWith(t, "AREA:") && (!l->prev || l->prev->text[0] == 0x01)) {
            l->colour = static_cast<std::uint8_t>(KludgeColour());
            l->kludge = KLUDGE_AREA;
            l->flags |= LINE_KLUDGE;
            const char* id = t + 5;
            while (*id == ' ') ++id;
            msg.echo_id = FindEchoId(Trimmed(id));
            continue;
        }
        // Lines marked as Internet headers while the list was built are not tested as tearline,
        // origin or signature.
        if (l->flags & LINE_KLUDGE) continue;
        if ((StartsWith(t, "...") || StartsWith(t, "___")) && !tag_found &&
            (count == 0 || count == tear_at + 1 || count == origin_at + 1)) {
            // A tagline has to be the last line or stand right above the tearline or origin line:
            // with the origin at 0 and the tearline at 1, it is expected at 2. Dots elsewhere in
            // the text are left alone.
            tag_found = true;
            l->flags |= LINE_TAGLINE;
            l->colour = static_cast<std::uint8_t>(TaglineColour());
            if (CurrentSettings().tagline) {
                const std::string v = Trimmed(t + 3);
                CopyValue(msg.tagline, sizeof msg.tagline, v.c_str());
            }
            continue;
        }
        if (IsTearText(t)) {
            if (!tear_found) {
                tear_found = true;
                tear_at = count;
                l->flags |= LINE_TEAR;
                l->colour = static_cast<std::uint8_t>(TearColour());
                const std::string v = Trimmed(t + 3);
                CopyValue(msg.tearline, sizeof msg.tearline, v.c_str());
            }
            // Tearlines higher up are tested for the program's tags as well, though only the
            // lowest one is marked and stored.
            if (parse)
                for (const char* tag : kEditionTags)
                    if (str_find_nocase(tag, t)) msg.own_program = true;
            continue;
        }
        // Read upwards, an origin line comes before the tearline and tagline. One found after
        // either of them belongs to quoted or forwarded text.
        if (StartsWith(t, " * Origin: ") && !origin_found && !tear_found && !tag_found) {
            origin_found = true;
            origin_at = count;
            l->flags |= LINE_ORIGIN;
            l->colour = static_cast<std::uint8_t>(OriginColour());
            std::string v = t + 11;
            LineRecord* nx = l->next;
            // An origin line may have been wrapped, so the line below is added to it unless that
            // is a control or SEEN-BY line.
            if (nx && nx->text[0] != 0x01 && !StartsWith(nx->text, "SEEN-BY:")) {
                v += nx->text;
                nx->flags |= LINE_ORIGIN;
                nx->colour = static_cast<std::uint8_t>(OriginColour());
            }
            CopyValue(msg.origin, sizeof msg.origin, v.c_str());
            continue;
        }
        if (StartsWith(t, "SEEN-BY:")) {
            l->kludge = KLUDGE_SEENBY;
            l->colour = static_cast<std::uint8_t>(KludgeColour());
            l->flags |= LINE_KLUDGE;
            continue;
        }
        if (mailnews && std::strcmp(t, "-- ") == 0) {
            // A signature runs from its "-- " line to the end of the text, leaving out the
            // tearline, origin and control lines marked before, as they lie further down.
            for (LineRecord* s = l; s; s = s->next) {
                if (s->flags & (LINE_TEAR | LINE_ORIGIN | LINE_KLUDGE)) continue;
                s->flags |= LINE_SIGNATURE;
                if (s != l) s->flags |= LINE_HARDCR;
                s->colour = static_cast<std::uint8_t>(SignatureColour());
            }
        }
    }
    // Continuation lines share the hidden and known-control state of their start.
    for (LineRecord* l = msg.lines; l; l = l->next)
        if ((l->flags & LINE_CONTINUED) && l->next) {
            // The pass runs forward, so the flags travel from piece to piece along a line broken
            // several times.
            l->next->flags |= l->flags & (LINE_HIDDEN | LINE_KLUDGE);
            if (l->flags & (LINE_HIDDEN | LINE_KLUDGE)) l->next->colour = l->colour;
        }

    // Clears what an earlier pass may have stored, so the record does not show a tagline, tearline
    // or origin the text no longer has.
    if (!tag_found) msg.tagline[0] = 0;
    if (!tear_found) msg.tearline[0] = 0;
    if (!origin_found) msg.origin[0] = 0;
    if (!parse) return;
    const bool net = (CurrentAreaType() & kTypeNet) != 0;
    // Netmail with a known sender address keeps it. Otherwise the origin line's address is used,
    // or that of the MSGID when there is no origin line with a bracket.
    if (!(net && msg.orig.net != 0)) {
        // The last bracket is searched because the origin text may hold others. Letters before the
        // first digit are skipped, so "(Net 2:280/5)" is read from "2:280/5".
        const char* paren = std::strrchr(msg.origin, '(');
        if (origin_found && paren) {
            const char* d = paren + 1;
            while (*d && !(*d >= '0' && *d <= '9')) ++d;
            if (*d) msg.orig.reset_parse(d);
        } else if (msg.msgid_addr.net != 0) {
            msg.orig = msg.msgid_addr;
        }
    }
    // The sender's zone is filled in first, since the receiver's missing zone is then copied from
    // it.
    if (msg.orig.zone == 0 && CurrentArea) msg.orig.zone = CurrentArea->cfg().aka.zone;
    if (msg.dest.zone == 0) msg.dest.zone = msg.orig.zone;
}

// --- display index ----------------------------------------------------------------

LineRecord** MakeLineIndex(MessageRecord& msg, int show_hidden, int show_control, int show_quotes) {
    const LineModelSettings set = CurrentSettings();
    // A negative argument takes the setting; 0 and 1 override it for this call.
    if (show_hidden < 0) show_hidden = set.show_hidden;
    if (show_control < 0) show_control = set.show_control;
    if (show_quotes < 0) show_quotes = set.show_quotes;
    DBG_FREE(msg.display);
    msg.display = nullptr;
    const bool pos = (msg.attr.word[1] & ftn_attr::w1::POS) != 0;
    const bool blank_around = cfg && cfg->switches[Sw::QuoteBlockBlank];
    auto is_blank = [](const LineRecord* l) {
        for (const char* c = l->text; *c; ++c)
            if (static_cast<unsigned char>(*c) > ' ') return false;
        return true;
    };
    std::size_t count = 0;
    for (LineRecord* l = msg.lines; l; l = l->next) {
        ++count;
        // The last line has no neighbour to compare with and is not searched for a position mark.
        if (!l->next) continue;
        if (pos && !(l->flags & LINE_QUOTE)) {
            if (const char* found = str_find_nocase("@position", l->text)) {
                // Kept as an offset, because making the text writable may move it to another
                // buffer and leave the found pointer behind.
                const std::size_t off = static_cast<std::size_t>(found - l->text);
                char* at = MutableLineText(l) + off;
                // "@position" is 9 characters long; the rest of the line moves over it with its
                // terminator.
                std::memmove(at, at + 9, std::strlen(at + 9) + 1);
                l->flags |= LINE_POSITION;
            }
        }
        if (blank_around) {
            const bool q = l->flags & LINE_QUOTE, nq = l->next->flags & LINE_QUOTE;
            // Covers both borders of a quote block unless a blank line is there already. The added
            // line is part of the message's list, so a later call finds it and adds no second one.
            if ((!q && !is_blank(l) && nq) || (q && !nq && !is_blank(l->next))) {
                AddLine(l, "");
                // Steps onto the added line, so that it is counted and not examined itself.
                l = l->next;
                ++count;
            }
        }
    }
    // Sized for the whole list, whatever is hidden, with space for the closing null.
    msg.display = static_cast<LineRecord**>(DBG_CALLOC(count + 2, sizeof(LineRecord*)));
    std::size_t k = 0;
    std::string last_prefix;
    int block = 0;
    bool in_block = false;
    for (LineRecord* l = msg.lines; l; l = l->next) {
        if (l->flags & LINE_QUOTE) {
            if (show_quotes) {
                msg.display[k++] = l;
                continue;
            }
            std::string pr;
            GetQuotePrefix(l->text, pr);
            pr = Trimmed(pr);
            const char* rest = l->text + std::min(std::strlen(l->text), pr.size());
            bool letter = false;
            for (const char* c = rest; *c; ++c)
                if (std::isalpha(static_cast<unsigned char>(*c))) letter = true;
            // With quotes hidden, a change of prefix starts a new block, so each person quoted
            // keeps one line in view.
            if (!in_block || !equal_nocase(pr, last_prefix)) {
                block = letter ? 1 : 0;
                in_block = true;
            } else if (letter) {
                ++block;
            }
            last_prefix = pr;
            // The counter is the number of lines with letters so far in the block. The first such
            // line makes it 1 and is shown, the second makes it 2 and hides the rest; leading
            // lines without letters stay at 0 and are hidden.
            if (block == 1) msg.display[k++] = l;
            continue;
        }
        in_block = false;
        // Tested before the hidden flag, so a line with both flags follows the control setting.
        if (l->flags & LINE_KLUDGE) {
            if (show_control) msg.display[k++] = l;
        } else if (l->flags & LINE_HIDDEN) {
            if (show_hidden) msg.display[k++] = l;
        } else {
            msg.display[k++] = l;
        }
    }
    msg.display[k] = nullptr;
    // Counts the lines shown, not those in the list, so it changes with the view settings.
    msg.line_count = static_cast<std::uint32_t>(k);
    return msg.display;
}
