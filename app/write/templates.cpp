// Templates of new messages.
#include "app/write/templates.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "app/address/address_book.h"
#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/help_compiler.h"
#include "app/config/language.h"
#include "app/text/control_lines.h"
#include "app/text/quotes.h"
#include "lib/bytes.h"
#include "lib/file.h"
#include "lib/log.h"
#include "lib/str_util.h"

namespace {

using namespace WriterMode;

// Longest template line in characters. SplitLines drops what goes beyond it and does not wrap it;
// include and random files get 4095 instead.
constexpr std::size_t kLineMax = 255;
constexpr std::size_t kTextRoom = 1u << 20;  // what one template may produce

// Run through the same parser as a template file. A condition may touch the text after it:
// "@newHello @pseudo." loses "@new" and gives "Hello @pseudo." in a new message. "@message" and
// "@quote" need no condition here, since command() checks the mode itself.
constexpr const char* kBuiltin =
    "@moved* Replying to a msg in @oecho (@odesc)\n"
    "@moved\n"
    "@changed* Changed by @cname (@caddr), @cdate @ctime.\n"
    "@changed\n"
    "@forward* Forwarded from @oecho by @cname (@caddr).\n"
    "@forward* Originally by: @oname (@oaddr), @odate @otime.\n"
    "@forward* Originally to: @dname.\n"
    "@forward\n"
    "@message\n"
    "@forward\n"
    "@newHello @pseudo.\n"
    "@new\n"
    "@new@position\n"
    "@replyReplying to a msg dated @odate @otime, from @oname{I}{you} to @dname{me}{you}.\n"
    "@reply@position\n"
    "@quoted@odate @otime, @oname{I}{you} wrote to @dname{me}{you}:\n"
    "@quoted@position\n"
    "@comment@odate @otime, @oname{I}{you} wrote to @dname{me}{you}:\n"
    "@comment@position\n"
    "@quotebuf\n"
    "@quotebuf@odate @otime, @oname{I}{you} wrote to @dname{me}{you}:\n"
    "@quotebuf\n"
    "@quote\n"
    "\n"
    "@cfname\n"
    "\n";

// Indexes kKeywords, so both must keep the same order. Conditions come before KwAttrib and
// commands from it on; run() tells them apart by that comparison. As the first matching start
// wins, "quoted" and "quotebuf" must stay ahead of "quote", or "@quotebuf" would be taken as the
// command "@quote" with the argument "buf".
enum Kw {
    KwForward,
    KwChanged,
    KwNet,
    KwEcho,
    KwLocal,
    KwMoved,
    KwNew,
    KwReply,
    KwQuoted,
    KwComment,
    KwQuotebuf,
    // Commands from here on.
    KwAttrib,
    KwSpellchecker,
    KwSetsubj,
    KwSetfrom,
    KwSetto,
    KwForcesubj,
    KwForcefrom,
    KwForceto,
    KwXlatexport,
    KwLoadlanguage,
    KwRandom,
    KwQuote,
    KwInclude,
    KwMessage,
    KwCount
};

// Tried in this order against the text after an "@".
constexpr const char* kKeywords[KwCount] = {
    "forward", "changed", "net",       "echo",      "local",   "moved",        "new",
    "reply",   "quoted",  "comment",   "quotebuf",  "attrib",  "spellchecker", "setsubj",
    "setfrom", "setto",   "forcesubj", "forcefrom", "forceto", "xlatexport",   "loadlanguage",
    "random",  "quote",   "include",   "message"};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Strips control characters as well as blanks, as it cuts every byte up to the space at both ends.
std::string Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// Cuts spaces and tabs only; other control characters at the end stay, unlike with Trim.
std::string TrimRight(std::string s) {
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    return s;
}

// The display name wins when it is set; otherwise the plain sender field is used.
std::string_view Sender(const MessageRecord& m) {
    return m.from_display[0] ? m.from_display : m.from;
}

// Two empty names do not count as the same, so a missing sender or addressee does not match an
// unset user name.
bool SameName(std::string_view a, std::string_view b) {
    const std::string ta = Trim(a), tb = Trim(b);
    return !ta.empty() && equal_nocase(ta, tb);
}

// An empty start matches any text; callers that can pass one must check for it first, as
// ReplaceStart does.
bool StartsNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && equal_nocase(text.substr(0, start.size()), start);
}

// An empty part is not found in anything. Without this an empty robot name would match every
// addressee.
bool Contains(std::string_view text, std::string_view part) {
    if (part.empty()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (equal_nocase(text.substr(i, part.size()), part)) return true;
    return false;
}

// The lines of the message as shown, or all its lines without an index.
std::vector<const LineRecord*> ShownLines(const MessageRecord& m) {
    std::vector<const LineRecord*> out;
    if (m.display) {
        // The display index ends with a null pointer. The result holds pointers into the message,
        // so it is valid only while the message keeps its lines.
        for (LineRecord** p = m.display; *p; ++p) out.push_back(*p);
    } else {
        for (const LineRecord* l = m.lines; l; l = l->next) out.push_back(l);
    }
    return out;
}

// The byte 0x01 marks control lines in FidoNet messages. The "@" put in its place must not go
// through token expansion afterwards; quote() and message() therefore pass their lines to add()
// and not to add_expanded().
void ControlToAt(std::string& text) {
    std::replace(text.begin(), text.end(), '\x01', '@');
}

// The pair is the text to find and its replacement. An empty first part switches the replacement
// off; without the check it would match every line and insert the replacement at its start.
void ReplaceStart(std::string& text, const std::pair<std::string, std::string>& r) {
    if (!r.first.empty() && StartsNoCase(text, r.first)) text.replace(0, r.first.size(), r.second);
}

// The lines of a text, without their line ends; a CR alone also ends a line.
std::vector<std::string> SplitLines(std::string_view text, std::size_t max_len) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // 0x1A is the DOS end-of-file mark; the text after it is ignored, and so is an unfinished
        // line's line end.
        if (c == 0x1A) break;
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end, so "a\r\n\nb" gives "a", "" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out.push_back(std::move(cur));
            cur.clear();
            continue;
        }
        if (cur.size() < max_len) cur += c;
    }
    // A last line without a line end is kept, but a text that ends with one gets no extra empty
    // line.
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// A line the cross-post scan or the carbon copies would act on.
bool StartsCommandWord(std::string_view line) {
    return StartsNoCase(line, "XC:") || StartsNoCase(line, "XP:") || StartsNoCase(line, "CC:");
}

// Blanks collapsed to one, none at either end.
std::string CollapseBlanks(std::string_view s) {
    std::string out;
    for (const char c : s) {
        // Control characters count as blanks too. A blank is added only after other text, so "  a
        // \t b " becomes "a b".
        if (static_cast<unsigned char>(c) <= ' ') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Builds the text of one message. The handlers append to out_ and note in r_ what the caller has
// to apply; the message text itself is set once, at the end of run(). It keeps references to both
// messages and the settings, which must outlive it, and run() moves r_ out, so each object serves
// for one run.
class Filler {
  public:
    Filler(int mode, MessageRecord& n, const MessageRecord& o, const TemplateSettings& s)
        : mode_(mode), n_(n), o_(o), s_(s) {}

    TemplateResult run(std::string_view tpl);

  private:
    // Token expansion of text from the template, include and random files.
    std::string expand(std::string text) const {
        ExpandTokens(mode_, text, n_, o_, s_.tokens, kTextRoom);
        return text;
    }
    // Expansion for an argument that names a file or a command: only the
    // values of the area, the configuration and the program.
    std::string expand_safe(std::string text) const {
        // Tokens that ask for message fields find this empty record, and the source area's name
        // and description are cleared in a copy of the context. A value from the answered message
        // thus cannot become part of a file name or of an attribute list.
        static const MessageRecord empty;
        TokenContext c = s_.tokens;
        c.src_echo.clear();
        c.src_desc.clear();
        ExpandTokens(mode_, text, empty, empty, c, 1024);
        return text;
    }
    // A line of the template, an include or a random file with its tokens
    // expanded. Where a value, not the text the user wrote, put a cross-post or
    // carbon-copy word at its start, the line is the other message's text.
    void add_expanded(const std::string& line, bool trim) {
        std::string made = expand(line);
        if (trim) made = TrimRight(std::move(made));
        // Compares the line before and after expansion. If the template has "@oname" and the
        // sender's name starts with "CC:", the result is recorded as foreign; a template line that
        // itself starts with "CC:" is not.
        if (StartsCommandWord(made) && !StartsCommandWord(line))
            AddForeignText(r_.foreign_text, made);
        add(made);
    }
    void add(std::string_view line) {
        // A line that does not fit is dropped whole, while a shorter one after it may still be
        // added. The 1 is for the CR that ends each line.
        if (out_.size() + line.size() + 1 < kTextRoom) {
            out_ += line;
            out_ += '\r';
        }
    }
    // A paragraph of the message: a forwarded one is someone else's text; a
    // changed one was the user's own.
    void add_message_line(std::string_view line) {
        if (mode_ == Forward) AddForeignText(r_.foreign_text, line);
        add(line);
    }
    void command(Kw kw, std::string_view rest);
    void quote();
    void message();
    void include(const std::string& name);
    void random(const std::string& arg);
    void set_field(char* field, std::size_t room, std::string_view arg, bool force);

    int mode_;
    MessageRecord& n_;
    const MessageRecord& o_;
    const TemplateSettings& s_;
    // The message body so far, each line added by add() ending in CR.
    std::string out_;
    // What the run reports back: header changes, notices, foreign text, and the spell checker,
    // export set and language asked for.
    TemplateResult r_;
};

// Without force only an empty field is filled, so "@setsubj" keeps an existing subject and
// "@forcesubj" replaces it. One pair of enclosing quotes is removed, which lets an argument keep
// outer blanks: "\" Hi\"" gives " Hi". The value is cut to room - 1 characters, leaving a place
// for the end zero.
void Filler::set_field(char* field, std::size_t room, std::string_view arg, bool force) {
    if (!force && field[0]) return;
    std::string v = Trim(arg);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    const std::size_t n = std::min(v.size(), room - 1);
    std::memcpy(field, v.data(), n);
    field[n] = 0;
    r_.header_changed = true;
}

void Filler::command(Kw kw, std::string_view rest) {
    // When only a quote buffer is filled, the header and the other results must stay as they are.
    // Of the commands, just "@loadlanguage" and "@quote" still act in that mode.
    const bool qbuf = mode_ == QuoteBuffer;
    switch (kw) {
        case KwAttrib:
            // Attributes such as kill-file-sent act on files: not from the answered message.
            if (!qbuf) n_.attr.parse(expand_safe(std::string(rest)));
            break;
        case KwSpellchecker:
            if (!qbuf) r_.spell_checker = Trim(expand_safe(std::string(rest)));
            break;
        case KwSetsubj:
        case KwForcesubj:
            // Message values are allowed here and in the sender and addressee below, as the result
            // only goes into a header field and names no file.
            if (!qbuf)
                set_field(n_.subject, sizeof n_.subject, expand(std::string(rest)),
                          kw == KwForcesubj);
            break;
        case KwSetfrom:
        case KwForcefrom:
            if (!qbuf)
                set_field(n_.from, sizeof n_.from, expand(std::string(rest)), kw == KwForcefrom);
            break;
        case KwSetto:
        case KwForceto:
            if (!qbuf) set_field(n_.to, sizeof n_.to, expand(std::string(rest)), kw == KwForceto);
            break;
        case KwXlatexport:
            if (!qbuf) r_.xlat_export = Trim(expand_safe(std::string(rest)));
            break;
        case KwLoadlanguage:
            // Only noted; TemplateToText loads the language after the text has been built.
            r_.load_language = Trim(expand_safe(std::string(rest)));
            break;
        case KwRandom:
            if (!qbuf) random(expand_safe(std::string(rest)));
            break;
        case KwQuote:
            // In mode Reply the command does nothing: that mode answers without quoting.
            if (mode_ == QuoteReply || mode_ == QuoteBuffer || mode_ == Comment) quote();
            break;
        case KwInclude:
            if (!qbuf) include(Trim(expand_safe(std::string(rest))));
            break;
        case KwMessage:
            if (mode_ == Forward || mode_ == Change) message();
            break;
        default:
            break;
    }
}

// Writes the shown lines of the other message with the quote prefix. Lines that are quotes already
// keep their old initials and get one more ">" instead of a second prefix.
void Filler::quote() {
    const std::string prefix = QuotePrefix(s_.quote_string, Sender(o_));
    // The number of spaces in front of the prefix, reused for lines that were quoted before so
    // that both kinds line up. A prefix of spaces only counts in full.
    const std::size_t lead = prefix.find_first_not_of(' ') == std::string::npos
                                 ? prefix.size()
                                 : prefix.find_first_not_of(' ');
    const auto& [repl_origin, repl_seenby, repl_tear] = s_.replace;
    for (const LineRecord* l : ShownLines(o_)) {
        // Tear and origin lines are left out of the quote unless a replacement for their start is
        // configured, since a copy could be taken for the new message's own.
        if ((l->flags & LINE_TEAR) && repl_tear.first.empty()) continue;
        if ((l->flags & LINE_ORIGIN) && repl_origin.first.empty()) continue;
        std::string text = TrimRight(l->text ? l->text : "");
        // All three replacements are tried on every line in turn, so the second can act on what
        // the first has put there.
        for (const auto& r : s_.replace) ReplaceStart(text, r);
        ControlToAt(text);
        std::string line;
        std::string old;
        if (IsQuoteLine(text.c_str()) && GetQuotePrefix(text.c_str(), old) > 0) {
            std::string body = text.substr(std::min(old.size(), text.size()));
            body = Trim(body);
            const std::string p = Trim(old);
            // The new ">" goes in front of the last one. With a lead of 1 and the old prefix " AB>
            // ", p is "AB>" and last is 2, which gives " AB>> " and the body. A prefix without ">"
            // gets it before its last character; an empty one becomes just ">".
            std::size_t last = p.find_last_of('>');
            if (last == std::string::npos) last = p.empty() ? 0 : p.size() - 1;
            line = std::string(lead, ' ') + p.substr(0, last) + ">" + p.substr(last) + " " + body;
        } else if (text.empty() && !s_.quote_blank_lines) {
            line.clear();
        } else {
            line = prefix + text;
        }
        // Also removes the blank that the prefix leaves on a quoted empty line: " AB> " becomes "
        // AB>".
        line = TrimRight(std::move(line));
        // A quote mark keeps a quoted line from ever starting with a command;
        // without one the line is the other message's text as it stands.
        if (Trim(prefix).empty()) AddForeignText(r_.foreign_text, line);
        add(line);
    }
}

// Copies the other message for a forward or a change. Shown lines are joined into paragraphs up to
// the next hard line end, so the copy does not keep the line breaks of the screen's width.
void Filler::message() {
    const bool fwd = mode_ == Forward;
    const auto& [repl_origin, repl_seenby, repl_tear] = s_.replace;
    std::string pending;
    for (const LineRecord* l : ShownLines(o_)) {
        std::string text = l->text ? l->text : "";
        // Only a forwarded copy is altered. The third replacement has no line flag to go by and is
        // tried on every line. A changed message keeps its control bytes, as it stays the same
        // message.
        if (fwd) {
            if (l->flags & LINE_TEAR) ReplaceStart(text, repl_tear);
            if (l->flags & LINE_ORIGIN) ReplaceStart(text, repl_origin);
            ReplaceStart(text, repl_seenby);
            ControlToAt(text);
        }
        // A blank is put in only when neither side has one: "foo" and "bar" join as "foo bar",
        // while "foo " and "bar" are joined as they are.
        if (!pending.empty() && !text.empty() && pending.back() != ' ' && text.front() != ' ')
            pending += ' ';
        pending += text;
        if (l->flags & LINE_HARDCR) {
            add_message_line(pending);
            pending.clear();
        }
    }
    // The last paragraph may lack a hard line end and would otherwise be lost.
    if (!pending.empty()) add_message_line(pending);
}

// A missing name or an unreadable file adds nothing and gives no notice. The lines only get their
// tokens expanded; conditions and commands in them are not carried out, so an include file cannot
// include another.
void Filler::include(const std::string& name) {
    if (name.empty()) return;
    std::string text;
    if (!ReadWholeFile(join_path_name(s_.template_dir, name), text)) return;
    for (std::string& line : SplitLines(text, 4095)) add_expanded(line, true);
}

// Adds one paragraph of a text file, picked by number through an index file. The argument is "file
// index", both optional; a third word is ignored.
void Filler::random(const std::string& arg) {
    std::string file = "RANDOM.TXT", index;
    {
        const std::string a = Trim(arg);
        const std::size_t b = a.find_first_of(" \t");
        if (!a.empty()) file = a.substr(0, b);
        if (b != std::string::npos) {
            const std::string second = Trim(std::string_view(a).substr(b));
            index = second.substr(0, second.find_first_of(" \t"));
        }
    }
    if (index.empty()) {
        const std::size_t slash = file.find_last_of("/\\");
        const std::size_t dot = file.rfind('.');
        // The extension is replaced only if the dot belongs to the file name: "quotes.txt" gives
        // "quotes.mdx", but "a.b/quotes" gives "a.b/quotes.mdx".
        index = (dot != std::string::npos && (slash == std::string::npos || dot > slash)
                     ? file.substr(0, dot)
                     : file) +
                ".mdx";
    }
    const std::string text_path = join_path_name(s_.random_dir, file);
    const std::string index_path = join_path_name(s_.random_dir, index);
    if (!file_exists(text_path)) return;
    // An index older than its text would hold offsets into the former content, so it is built
    // anew, as is a missing one.
    if (!file_exists(index_path) || compare_file_times(index_path, text_path) < 0)
        BuildParagraphIndex(text_path, index_path);
    std::string text, raw;
    if (!ReadWholeFile(text_path, text) || !ReadWholeFile(index_path, raw)) return;
    // Each entry is a 32-bit offset into the text; leftover bytes at the end do not count. An
    // empty index must stop here, as the modulo below would divide by zero.
    const std::size_t count = raw.size() / 4;
    if (count == 0) return;
    // Without a random source the first paragraph is taken.
    const unsigned pick = s_.random ? s_.random() : 0;
    vbytes::ByteReader rd(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
    rd.skip(4 * (pick % count));
    const std::uint32_t at = rd.u32();
    // An offset at or beyond the end of the text, as from an index that does not fit it, adds
    // nothing.
    if (!rd.ok() || at >= text.size()) return;
    for (std::string& line : SplitLines(std::string_view(text).substr(at), 4095)) {
        // An empty line ends the paragraph, so a line with a single "+" stands for an empty line
        // within it. It becomes a blank here, which add_expanded() trims to nothing.
        if (line.empty()) break;
        if (line == "+") line = " ";
        add_expanded(line, true);
    }
}

// Works line by line: take out the conditions, find a command, drop the line if a condition fails,
// then run the command or expand the text. The tagline, tearline and origin follow at the end, and
// the whole text is copied into the new message.
TemplateResult Filler::run(std::string_view tpl) {
    // Must come before the first expansion, because ExpandTokens is handed this record.
    n_.name_relations = NameRelations(n_, o_, s_.user_name);
    for (std::string line : SplitLines(tpl, kLineMax)) {
        const std::size_t first = line.find_first_not_of(" \t");
        // A line whose first non-blank character is ";" is a comment.
        if (first != std::string::npos && line[first] == ';') continue;
        bool conds[KwCount] = {};
        bool ok = true;
        int cmd = -1;
        std::string rest;
        // Keywords are recognised anywhere in the line, not only at its start. After a condition
        // is erased, i stays where it is, so the next one is found at the same place: "@net@new
        // Hi" sets both and leaves " Hi".
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] != '@') {
                ++i;
                continue;
            }
            if (i + 1 < line.size() && line[i + 1] == '@') {
                // "@@" is skipped as a pair, so the "@" in "@@new" starts no keyword; the pair is
                // left for the token expansion.
                i += 2;
                continue;
            }
            const std::string_view after = std::string_view(line).substr(i + 1);
            int found = -1;
            for (int k = 0; k < KwCount; ++k)
                if (StartsNoCase(after, kKeywords[k])) {
                    found = k;
                    break;
                }
            if (found < 0) {
                ++i;
                continue;
            }
            // One more than the word, for the "@".
            const std::size_t len = std::strlen(kKeywords[found]) + 1;
            if (found >= KwAttrib) {
                cmd = found;
                // A command takes the rest of the line as its argument, so conditions must stand
                // before it: "@forward@message" is conditional, "@message@forward" is not. Text in
                // front of a command is not output.
                rest = line.substr(i + len);
                line.erase(i);
                break;
            }
            conds[found] = true;
            line.erase(i, len);
        }
        // All conditions of a line must hold. Since mode_ has a single value, two different mode
        // conditions, such as "@new@reply", rule each other out.
        if (conds[KwForward]) ok = ok && mode_ == Forward;
        if (conds[KwChanged]) ok = ok && mode_ == Change;
        if (conds[KwNet]) ok = ok && s_.net;
        if (conds[KwEcho]) ok = ok && s_.echo;
        if (conds[KwLocal]) ok = ok && s_.local;
        if (conds[KwMoved]) ok = ok && s_.moved;
        if (conds[KwNew]) ok = ok && mode_ == New;
        if (conds[KwReply]) ok = ok && mode_ == Reply;
        if (conds[KwQuoted]) ok = ok && mode_ == QuoteReply;
        if (conds[KwComment]) ok = ok && mode_ == Comment;
        if (conds[KwQuotebuf]) ok = ok && mode_ == QuoteBuffer;
        if (!ok) continue;
        // Commands come before the two mode checks below, so a plain "@message" works on a change
        // and a plain "@quote" in a quote buffer.
        if (cmd >= 0) {
            command(static_cast<Kw>(cmd), rest);
            continue;
        }
        // In these two modes plain text lines are left out; only lines that carry the mode's own
        // condition are output.
        if (mode_ == Change && !conds[KwChanged]) continue;
        if (mode_ == QuoteBuffer && !conds[KwQuotebuf]) continue;
        // A line that starts with an "@" word no one knows is kept, and reported.
        if (first != std::string::npos && line.compare(first, 1, "@") == 0 &&
            line.compare(first, 2, "@@") != 0) {
            // Erasing conditions removes nothing before first, so the position is still within the
            // line or at its end. "@foo{x} bar" gives the word "@foo"; if expansion leaves it
            // unchanged it counts as unknown. "@position" is exempt.
            std::string word = line.substr(first, line.find_first_of(" \t{", first) - first);
            std::string probe = word;
            ExpandTokens(mode_, probe, n_, o_, s_.tokens, kTextRoom);
            if (probe == word && !StartsNoCase(std::string_view(word).substr(1), "position"))
                r_.notices.push_back("Unknown template keyword " + word);
        }
        add_expanded(line, false);
    }
    // A changed message brings its own closing lines along, and a quote buffer is only a part of a
    // message.
    if (mode_ != Change && mode_ != QuoteBuffer) {
        std::string tail;
        // Trimmed at the end only: the origin line must keep its leading blank.
        auto add_tail = [&tail](std::string line) {
            line = TrimRight(std::move(line));
            if (line.find_first_not_of(' ') != std::string::npos) tail += line + "\n";
        };
        // The character is repeated three times: with '.' the line reads "... " and the tagline.
        if (s_.tagline && n_.tagline[0])
            add_tail(std::string(3, s_.tagline_char) + " " + n_.tagline);
        // Bit 1 of control_info asks for the tearline, bit 2 for the origin line.
        if (s_.control_info & 1) add_tail(MakeTearline(n_));
        if ((s_.control_info & 2) && n_.origin[0]) add_tail(std::string(" * Origin: ") + n_.origin);
        if (!tail.empty()) {
            // Taglines and origins may hold tokens as well, so the closing lines are expanded
            // before they are added.
            ExpandTokens(mode_, tail, n_, o_, s_.tokens, kTextRoom);
            out_ += tail;
        }
    }
    // The extra byte is for the end zero, which the copy takes along from c_str(). If no buffer is
    // returned, the copy is skipped and the result still goes back.
    char* t = SetMsgText(n_, out_.size() + 1);
    if (t) std::memcpy(t, out_.c_str(), out_.size() + 1);
    return std::move(r_);
}

}  // namespace

std::string_view BuiltinTemplate() {
    return kBuiltin;
}

// Bits: 1 the other message was written to the user, 2 the user wrote it, 4 the new message goes
// to the other one's addressee, 8 it goes to the other one's sender. 2 rules out 8 and 1 rules out
// 4. When Bob answers a message from Ann to Bob, the result is 1 + 8 = 9.
std::uint32_t NameRelations(const MessageRecord& n, const MessageRecord& o,
                            std::string_view user_name) {
    const std::string_view me = Sender(n);
    std::uint32_t rel = 0;
    if (SameName(Sender(o), me) || SameName(Sender(o), user_name)) rel |= 2;
    if (SameName(o.to, me) || SameName(o.to, user_name)) rel |= 1;
    if (!(rel & 2) && SameName(n.to, Sender(o))) rel |= 8;
    if (!(rel & 1) && SameName(n.to, o.to)) rel |= 4;
    return rel;
}

// Replaces F, M and L in the quote string, in either case, with the first, middle and last
// initials of the sender. " FML> " with "Ann Bea Cole" gives " ABC> ", with "Ann Cole" " AC> " and
// with "Ann" " A> ". Because these letters are replaced wherever they occur, the string cannot
// hold them as plain text.
std::string QuotePrefix(std::string_view quote_string, std::string_view sender) {
    std::string initials;
    std::size_t i = 0;
    while (i < sender.size() && IsBlank(sender[i])) ++i;
    bool stop = false;
    // At most nine initials are collected. An "@" ends the search, so the host part of an address
    // adds none: "ann@host" gives "a".
    while (i < sender.size() && !stop && initials.size() < 9) {
        // One word: its first letter, non-letters before it skipped.
        bool taken = false;
        for (; i < sender.size() && !IsBlank(sender[i]); ++i) {
            const unsigned char c = static_cast<unsigned char>(sender[i]);
            if (c == '@') {
                stop = true;
                break;
            }
            // Bytes from 0x80 up count as letters, so names that start with a national character
            // keep an initial.
            if (!taken && (std::isalpha(c) || c >= 0x80)) {
                initials += static_cast<char>(c);
                taken = true;
            }
        }
        while (i < sender.size() && IsBlank(sender[i])) ++i;
    }
    std::string out;
    for (char c : quote_string) {
        switch (c) {
            case 'F':
            case 'f':
                if (!initials.empty()) out += initials.front();
                break;
            case 'L':
            case 'l':
                if (initials.size() >= 2) out += initials.back();
                break;
            case 'M':
            case 'm':
                if (initials.size() > 2) out += initials.substr(1, initials.size() - 2);
                break;
            default:
                out += c;
        }
    }
    return out;
}

TemplateResult FillTemplate(int mode, MessageRecord& n, const MessageRecord& o,
                            std::string_view tpl, const TemplateSettings& s) {
    // A new message in a net area to a robot, meaning its addressee contains one of the robot
    // names in any case, gets the robot text alone, without template, tagline, tearline or origin.
    if (s.net && mode == New) {
        for (const std::string& robot : s.robot_names)
            if (Contains(n.to, robot)) {
                TemplateResult r;
                r.robot = true;
                std::string text = s.robot_text;
                ExpandTokens(mode, text, n, o, s.tokens, kTextRoom);
                char* t = SetMsgText(n, text.size() + 1);
                if (t) std::memcpy(t, text.c_str(), text.size() + 1);
                return r;
            }
    }
    return Filler(mode, n, o, s).run(tpl);
}

// False when there is no current area or it has no settings.
bool IsUserName(std::string_view name) {
    return CurrentArea && CurrentArea->settings && SameName(name, CurrentArea->settings->user_name);
}

namespace {

// Compares pointers, not names; -1 when the area is not in the list.
int AreaNumber(const Area* area) {
    for (std::size_t i = 0; i < Areas.count(); ++i)
        if (Areas.at(i) == area) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Gathers what a template run needs from the configuration, the language and the current area.
// Without a configuration or a current area the fields concerned keep their defaults.
TemplateSettings CurrentTemplateSettings(int mode, const MessageRecord& n, const MessageRecord& o,
                                         int source_area) {
    TemplateSettings s;
    s.tokens = CurrentTokenContext(mode, o, source_area);
    if (const char* robot = LanguageText(317); robot && *robot) s.robot_text = robot;
    // Seeded once and kept for the whole run, so later messages continue the same sequence. Being
    // static, it can be used by the lambda after this function has returned.
    static std::mt19937 gen{std::random_device{}()};
    s.random = [] { return static_cast<unsigned>(gen()); };
    if (cfg) {
        s.robot_names = cfg->ident.robot_names;
        s.quote_string = cfg->editor_kw.quote_prefix;
        s.quote_blank_lines = cfg->switches[Sw::QuoteBlankLines] != 0;
        // The order matters: Filler reads the entries as origin, seen-by and tear.
        for (std::size_t i = 0; i < 3; ++i)
            s.replace[i] = {cfg->editor_kw.neutralise[i].find,
                            cfg->editor_kw.neutralise[i].replace};
        s.template_dir = cfg->paths.template_dir;
        s.random_dir = cfg->paths.home_path;
    }
    const TearlineSettings t = CurrentTearlineSettings();
    s.tagline = t.tagline;
    s.tagline_char = t.tagline_char;
    s.control_info = t.control_info;
    Area* cur = CurrentArea;
    if (!cur) return s;
    const std::uint32_t type = cur->cfg().type;
    s.net = type & kTypeNet;
    s.echo = type & kTypeEcho;
    s.local = type & kTypeLocal;
    if (const AreaSettings* a = cur->settings) {
        s.user_name = a->user_name;
        // A quote prefix set for the area wins over the configured one.
        if (!a->quote_prefix.empty()) s.quote_string = a->quote_prefix;
    }
    Area* src = source_area >= 0 ? Areas.at(static_cast<std::size_t>(source_area)) : nullptr;
    // Moved means that the answer goes to an area other than the one the message was read in.
    // Forwards do not count, nor does a message whose fwdarea already names the current area.
    if (src && source_area != AreaNumber(cur) && mode != Forward &&
        !equal_nocase(o.fwdarea, cur->echo_id())) {
        const bool by_area_line = src->settings && src->settings->other_reply_no_ask;
        // With this switch on in the source area, a message whose own area name is that of the
        // current area is not reported as moved.
        s.moved = !(by_area_line && o.echo_id && equal_nocase(o.echo_id, cur->echo_id()));
    }
    (void)n;
    return s;
}

// Chooses and reads the template, fills the new message and then applies what the run asked for.
// Returns 1 when a header field was set or a language was loaded, otherwise 0.
int TemplateToText(int mode, MessageRecord& n, const MessageRecord& o, std::string_view file_name,
                   int source_area, std::string* foreign_text) {
    const TemplateSettings s = CurrentTemplateSettings(mode, n, o, source_area);
    std::string name(file_name);
    Area* cur = CurrentArea;
    const auto* templates = cfg ? &cfg->editor_kw.templates : nullptr;
    const int chosen = cfg ? cfg->editor_kw.template_current : -1;
    // A template picked by the destination address instead of the first one.
    if (cur && templates && !templates->empty() && chosen == 0 &&
        !(cur->cfg().type & (kTypeEmail | kTypeNews)) && cur->settings &&
        cur->settings->template_by_address &&
        !((mode == New || mode == Comment || mode == Forward) &&
          (cur->cfg().type & (kTypeEcho | kTypeLocal)))) {
        for (const TemplateEntry& e : *templates)
            if (e.addr.net && n.dest.match(e.addr)) {
                // The first entry with a net number that matches the destination wins. This
                // applies only while entry 0 is the current one, so a template picked by the user
                // is not overruled.
                name = e.file;
                break;
            }
    }
    auto in_dir = [&](const std::string& f) {
        // Empty names and names with a directory are used as they are.
        if (f.empty() || f.find_first_of("/\\") != std::string::npos || !cfg) return f;
        return join_path_name(cfg->paths.template_dir, f);
    };
    std::string text;
    std::string path = in_dir(name);
    if (path.empty() || !file_exists(path)) {
        // The named file comes first, then the configured current entry, then the built-in text.
        path.clear();
        if (templates && chosen >= 0 && static_cast<std::size_t>(chosen) < templates->size())
            path = in_dir((*templates)[static_cast<std::size_t>(chosen)].file);
    }
    if (path.empty() || !file_exists(path)) {
        // Logged only if a template was named or configured; with none at all, the built-in text
        // is the normal case.
        if (!name.empty() || (templates && !templates->empty()))
            log_printf(report_log, "! No template file found (%s); the built-in one is used",
                       name.c_str());
        path.clear();
        text = BuiltinTemplate();
    } else if (!ReadWholeFile(path, text)) {
        log_printf(report_log,
                   "! A template file could not be opened: %s; the built-in one is used",
                   path.c_str());
        text = BuiltinTemplate();
    }
    // "@pseudo" and the like: the address book's nick names.
    LookupPseudonyms(n);
    const TemplateResult r = FillTemplate(mode, n, o, text, s);
    if (foreign_text) *foreign_text = r.foreign_text;
    for (const std::string& notice : r.notices)
        log_printf(report_log, "! %s (%s)", notice.c_str(),
                   path.empty() ? "built-in" : path.c_str());
    int result = r.header_changed ? 1 : 0;
    // The robot text is meant for a program, so the wrap mark is switched off in the editor.
    if (r.robot && editor_settings) editor_settings->set_flag(EditorSettings::WrapMark, false);
    if (!r.spell_checker.empty() && editor_settings)
        editor_settings->set_spell_checker(r.spell_checker);
    // This changes the settings of the current area itself, not a copy for this message.
    if (!r.xlat_export.empty() && cur && cur->settings) cur->settings->xlat_export = r.xlat_export;
    if (!r.load_language.empty() && LoadLanguage(r.load_language)) result = 1;
    return result;
}

// Each line is stored collapsed and ended by a newline. A collapsed search text holds no newline,
// so a match cannot run across two stored lines.
void AddForeignText(std::string& foreign, std::string_view line) {
    foreign += CollapseBlanks(line);
    foreign += '\n';
}

// Finds parts of a stored line too, so a line that was wrapped into shorter ones is still
// recognised. Case matters, and an empty line is never held.
bool ForeignTextHolds(std::string_view foreign, std::string_view line) {
    const std::string l = CollapseBlanks(line);
    return !l.empty() && foreign.find(l) != std::string_view::npos;
}
