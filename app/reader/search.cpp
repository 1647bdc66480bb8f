// The search manager: search texts and matching.
#include "app/reader/search.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/packets/soup.h"
#include "lib/case_fold.h"
#include "lib/evaluator.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/video.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

namespace {

// Line kinds that are not body text.
constexpr std::uint32_t kNotBody =
    LINE_TEAR | LINE_ORIGIN | LINE_HIDDEN | LINE_KLUDGE | LINE_TAGLINE | LINE_SIGNATURE;

// Bits of MessageRecord::search_hits.
enum HitBit : std::uint32_t {
    kHitFrom = 1,
    kHitTo = 2,
    kHitSubject = 4,
    kHitBody = 8,
    kHitTagline = 0x10,
    kHitTearline = 0x20,
    kHitOrigin = 0x40,
    kHitControl = 0x80,
    kHitSignature = 0x100,
};

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view SkipBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlankOrControl(s[i])) ++i;
    return s.substr(i);
}

// The hit bit of a line by its own kind.
std::uint32_t LineHitBit(std::uint32_t flags) {
    if (!(flags & kNotBody)) return kHitBody;
    if (flags & LINE_TAGLINE) return kHitTagline;
    if (flags & LINE_TEAR) return kHitTearline;
    if (flags & LINE_ORIGIN) return kHitOrigin;
    if (flags & LINE_SIGNATURE) return kHitSignature;
    return kHitControl;
}

// True when one of the term's line switches admits a line with these flags.
bool LineAdmitted(const search_item& t, std::uint32_t flags) {
    const auto& o = t.options;
    return (o[kSearchBody] && !(flags & kNotBody)) ||
           (o[kSearchTagline] && (flags & LINE_TAGLINE)) ||
           (o[kSearchTearline] && (flags & LINE_TEAR)) ||
           (o[kSearchOrigin] && (flags & LINE_ORIGIN)) ||
           (o[kSearchSignature] && (flags & LINE_SIGNATURE)) ||
           (o[kSearchControl] && (flags & (LINE_HIDDEN | LINE_KLUDGE)));
}

bool AnyLineSwitch(const search_item& t) {
    for (int p = kSearchBody; p < kSearchPartCount; ++p)
        if (t.options[static_cast<std::size_t>(p)]) return true;
    return false;
}

// Runs one term over the message; true when it is satisfied.
bool RunTerm(search_item& t, MessageRecord& msg, bool stop_at_first_hit) {
    int count = 0;
    auto done = [&] { return stop_at_first_hit && count != 0; };
    auto hit = [&](std::uint32_t bit) {
        ++count;
        msg.search_hits |= bit;
    };
    if (t.options[kSearchFrom]) {
        const char* text = msg.rfc_from[0]       ? msg.rfc_from
                           : msg.from_display[0] ? msg.from_display
                                                 : msg.from;
        if (t.search(text)) hit(kHitFrom);
    }
    if (!done() && t.options[kSearchTo]) {
        const char* text = msg.rfc_to[0] ? msg.rfc_to : msg.to;
        if (t.search(text) || (msg.cc[0] && t.search(msg.cc)) || (msg.bcc[0] && t.search(msg.bcc)))
            hit(kHitTo);
    }
    if (!done() && t.options[kSearchSubject] && t.search(msg.subject)) hit(kHitSubject);
    if (!done() && AnyLineSwitch(t)) {
        for (LineRecord* l = msg.lines; l && !done(); l = l->next) {
            if (!l->text || !LineAdmitted(t, l->flags)) continue;
            if (t.search(l->text)) {
                hit(LineHitBit(l->flags));
                l->flags |= LINE_SEARCHHIT;
            }
        }
    }
    return t.negate ? count == 0 : count != 0;
}

// Whether the line model passes this text on byte for byte, but for line
// ends, blanks and wraps: no byte it could translate (the high half), no
// character-set escape, nothing a quoted-printable or encoded-word decoding
// could turn into other bytes. A "=" at the end of the text counts as the
// start of an escape: the byte behind it is not known here.
bool CopiedAsStored(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // Eight bytes at a time while none of them is special.
    auto has_byte = [](std::uint64_t w, unsigned char b) {
        const std::uint64_t x = w ^ (0x0101010101010101ULL * b);
        return ((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) != 0;
    };
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if ((w & 0x8080808080808080ULL) || has_byte(w, 0x02) || has_byte(w, 0x1D) ||
            has_byte(w, '='))
            break;
        p += 8;
    }
    for (; p < end; ++p) {
        const unsigned char c = *p;
        if (c >= 0x80 || c == 0x02 || c == 0x1D) return false;
        if (c == '=') {
            if (p + 1 == end) return false;
            const unsigned char d = p[1];
            if (d == '?' || d == '\r' || d == '\n' || (d >= '0' && d <= '9') ||
                ((d | 0x20) >= 'a' && (d | 0x20) <= 'f'))
                return false;
        }
    }
    return true;
}

// A literal that only a copy of the same bytes can make: letters, digits and
// punctuation that no national variant of ASCII replaces, no blank (a tab or
// a joined line end becomes one), no "=" (encodings) and no ">" (a quote's
// prefix carried onto a wrapped line).
bool OnlyCopiedLiteral(std::string_view lit) {
    constexpr std::string_view kPunct = "!\"%&'()*+,-./:;<?_";
    for (const char ch : lit) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) continue;
        if (kPunct.find(ch) == std::string_view::npos) return false;
    }
    return true;
}

// Whether a term could be satisfied once the lines are made from a message
// whose header texts and stored data are `fields` and whose text is `text`.
bool TermMayMatch(search_item& t, std::span<const std::string_view> fields, std::string_view text) {
    if (t.negate) return true;
    const literal_finder* lit = t.required_literal();
    if (!lit || !OnlyCopiedLiteral(lit->literal())) return true;
    for (const std::string_view field : fields)
        if (lit->in(field)) return true;
    return lit->in(text);
}

// The test of may_match_unwrapped over any message's stored texts.
bool MayMatch(std::vector<search_item>& items, std::span<const std::string_view> fields,
              std::string_view text) {
    if (items.empty()) return false;
    for (const std::string_view field : fields)
        if (!CopiedAsStored(field)) return true;
    if (!CopiedAsStored(text)) return true;
    // Terms joined by "and" form a group; the groups are joined by "or".
    bool group = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (group && !TermMayMatch(items[i], fields, text)) group = false;
        if (i + 1 == items.size() || items[i].logic != 0) {
            if (group) return true;
            group = true;
        }
    }
    return false;
}

}  // namespace

bool vireon_search_manager::may_match_unwrapped(const MessageRecord& msg) {
    // The header fields the load filled; the ones the line model fills
    // (Internet addresses, copies) come from the text.
    const std::string_view fields[] = {msg.from, msg.from_display, msg.rfc_from,
                                       msg.to,   msg.to_display,   msg.rfc_to,
                                       msg.cc,   msg.bcc,          msg.subject};
    if (msg.split_ends) return MayMatch(items, fields, StoredText(msg));
    return MayMatch(items, fields, msg.text ? std::string_view(msg.text) : std::string_view());
}

bool vireon_search_manager::may_match_stored(const stored_message& msg) {
    return !msg.readable || MayMatch(items, msg.fields, msg.text);
}

bool SeekCandidate(Area& area, vireon_search_manager& search, std::uint32_t& pos, int direction,
                   std::uint32_t limit, std::uint32_t skip) {
    const std::uint32_t count = area.msgno_list.count();
    std::vector<std::uint32_t> numbers;
    numbers.reserve(limit);
    for (std::uint32_t p = pos; p >= 1 && p <= count && numbers.size() < limit;
         p += direction < 0 ? -1 : 1)
        numbers.push_back(area.msgno_list.at(p));
    // A walk that finds nothing gives way after a while, so that its caller
    // can show its progress; a key waiting stops it before the next message,
    // so that the caller sees each key where it would looking one by one.
    constexpr auto kSlice = std::chrono::milliseconds(20);
    constexpr std::size_t kClockEvery = 64;
    const auto until = std::chrono::steady_clock::now() + kSlice;
    bool found = false, key = false;
    std::size_t looked = 0;
    const std::size_t handed = area.WalkStored(numbers, [&](const stored_message& m) {
        const bool due = ++looked % kClockEvery == 0;
        if (looked > 1 && (kbd_has_stuffed() || (due && kbd_key_available() != 0))) {
            key = true;
            return false;
        }
        if (m.msgno != skip) found = search.invert || search.may_match_stored(m);
        if (found) return false;
        return !due || std::chrono::steady_clock::now() < until;
    });
    // A walk that stopped at a message leaves pos there.
    const std::uint32_t moved = static_cast<std::uint32_t>(found || key ? handed - 1 : handed);
    pos = direction < 0 ? pos - moved : pos + moved;
    return found;
}

vireon_search_manager::~vireon_search_manager() {
    items.clear();
}

std::string_view parse_search_options(search_item& term, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A stray "'" outside a switch's value opens a quoted pattern instead:
        // passed over, it would take the quotes off a text such as 'two words'.
        if (c == '^') {
            ++i;
            continue;
        }
        if (c == '?') {
            if (++i >= text.size()) break;
            const char kind = static_cast<char>(text[i++] | 0x20);
            if (kind == 'f') {
                term.kind = kSearchFuzzy;
                if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
                    int degree = 0;
                    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
                        if (degree < 10000) degree = degree * 10 + (text[i] - '0');
                    term.fuzzy_degree = degree;
                }
            } else if (kind == 'p') {
                term.kind = kSearchPlain;
            } else if (kind == 'r') {
                term.kind = kSearchRegex;
            } else if (kind == 'w') {
                term.kind = kSearchWildcard;
            }
            continue;
        }
        int* target = nullptr;
        switch (c) {
            case '!':
                target = &term.negate;
                break;
            case '=':
                target = &term.case_sensitive;
                break;
            case '#':
                target = &term.options[kSearchBody];
                break;
            case '.':
                target = &term.options[kSearchTagline];
                break;
            case '_':
                target = &term.options[kSearchTearline];
                break;
            case '*':
                target = &term.options[kSearchOrigin];
                break;
            case '@':
                target = &term.options[kSearchSignature];
                break;
            case '%':
                target = &term.options[kSearchControl];
                break;
            case '<':
                target = &term.options[kSearchFrom];
                break;
            case '>':
                target = &term.options[kSearchTo];
                break;
            case ':':
                target = &term.options[kSearchSubject];
                break;
            default:
                return text.substr(i);
        }
        ++i;
        if (i < text.size() && text[i] == '^') {
            *target = !*target;
            ++i;
        } else if (i < text.size() && text[i] == '\'') {
            *target = 0;
            ++i;
        } else {
            *target = 1;
        }
    }
    return text.substr(text.size());
}

void vireon_search_manager::parse_spec(std::string_view text, int mode) {
    invert = 0;
    direction = 1;
    search_item tmpl;
    // Patterns and texts meet in the screen's code page.
    tmpl.set_letters(screen_case_fold());
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        direction = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    text = parse_search_options(tmpl, text);
    if (tmpl.negate) {
        invert = 1;
        tmpl.negate = 0;
    }
    if ((mode == kSearchHeaderOnly || mode == kSearchHeaderAndText) && !tmpl.options[kSearchFrom] &&
        !tmpl.options[kSearchTo] && !tmpl.options[kSearchSubject])
        tmpl.options[kSearchFrom] = tmpl.options[kSearchTo] = tmpl.options[kSearchSubject] = 1;
    if (mode == kSearchHeaderAndText) tmpl.options[kSearchBody] = 1;

    search_item term = tmpl;
    std::string buffer;
    auto begin_term = [&] {
        term = tmpl;
        buffer.clear();
        text = parse_search_options(term, SkipBlanks(text));
    };
    // The whole pattern is kept, however long: a pattern cut short would find
    // texts that hold only its beginning.
    auto end_term = [&] {
        if (!buffer.empty()) {
            term.pattern = vstring(buffer.data(), static_cast<int>(buffer.size()));
            items.push_back(term);
        }
    };
    begin_term();
    while (!text.empty()) {
        const char c = text.front();
        text.remove_prefix(1);
        bool ends = false;
        if (c == ' ') {
            // Blanks outside quotes belong to no pattern.
        } else if (c == '\\') {
            if (!text.empty()) {
                buffer += text.front();
                text.remove_prefix(1);
            }
        } else if (c == '"' || c == '\'') {
            while (!text.empty() && text.front() != c) {
                if (text.front() == '\\') {
                    text.remove_prefix(1);
                    if (text.empty()) break;
                }
                buffer += text.front();
                text.remove_prefix(1);
            }
            if (!text.empty()) text.remove_prefix(1);
        } else if (c == '&' || c == '|') {
            term.logic = c == '&' ? 0 : 1;
            ends = true;
        } else {
            buffer += c;
        }
        if (ends || text.empty()) {
            end_term();
            if (!text.empty()) begin_term();
        }
    }
}

int vireon_search_manager::match_msg(MessageRecord& msg, int stop_at_first_hit, int short_circuit) {
    const std::size_t n = items.size();
    if (n == 0) return 0;
    const bool stop = stop_at_first_hit != 0;
    if (short_circuit) {
        std::size_t i = 0;
        while (i < n) {
            if (RunTerm(items[i], msg, stop)) {
                if (i + 1 == n || items[i].logic != 0) return 1;
                ++i;
            } else {
                // The rest of this AND group cannot match: on to the next group.
                while (i < n && items[i].logic == 0) ++i;
                ++i;
            }
        }
        return 0;
    }
    expression_evaluator eval;
    for (std::size_t i = 0; i < n; ++i) {
        items[i].score = RunTerm(items[i], msg, stop) ? 1 : 0;
        if (i) eval.push_operator(items[i - 1].logic == 0 ? kEvalAnd : kEvalOr);
        eval.push_value(items[i].score);
    }
    return eval.evaluate() != 0 ? 1 : 0;
}

// --- the dialog ---------------------------------------------------------------------

namespace {

constexpr int kDialogWidth = 77, kGridRows = 9, kFirstSetting = 100;
constexpr int kHelpSearchManager = 3017;
constexpr int kGridCol[3] = {1, 59, 67}, kGridWidth[3] = {55, 5, 7}, kGridMax[3] = {100, 5, 7};

const char* const kLogicItems[] = {"a and ", "o or"};
const char* const kOptionItems[] = {" Plain ",
                                    " Regex ",
                                    " Wildcard ",
                                    " Fuzzy ",
                                    " Success if not found ",
                                    " Case sensitive ",
                                    " Search \"from\" ",
                                    " Search \"to\" ",
                                    " Search \"subject\" ",
                                    " Search msg body ",
                                    " Search tagline ",
                                    " Search tearline ",
                                    " Search origin ",
                                    " Search signature ",
                                    " Search kludges "};
const char* const kDirectionItems[] = {"F Forward", "B Backward "};
const char* const kMessagesItems[] = {"N New", "U Unread ", "A All"};
const char* const kActionItems[] = {"R Read", "T Tag", "D Delete ", "W Write", "C Copy", "M Move"};
const char* const kAreasItems[] = {"C Current ", "A All", "T Tagged"};

template <std::size_t N>
constexpr int Count(const char* const (&)[N]) {
    return static_cast<int>(N);
}

std::string Trimmed(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlankOrControl(s[a])) ++a;
    while (b > a && IsBlankOrControl(s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}

}  // namespace

int search_mgr_form::validate() {
    if (!current) return 1;
    const int id = current->id;
    if (id < kFirstSetting) {
        if (id % 3 == 1) pick_value(*this, kLogicItems, Count(kLogicItems), "Logic");
        if (id % 3 == 2) pick_value(*this, kOptionItems, Count(kOptionItems), "Options");
        return 1;
    }
    switch (id) {
        case kFirstSetting:
            pick_value(*this, kDirectionItems, Count(kDirectionItems), "Direction");
            break;
        case kFirstSetting + 1:
            pick_value(*this, kMessagesItems, Count(kMessagesItems), "Messages");
            break;
        case kFirstSetting + 2:
            pick_value(*this, kActionItems, Count(kActionItems), "Action");
            break;
        case kFirstSetting + 3:
            pick_value(*this, kAreasItems, Count(kAreasItems), "Areas");
            break;
        default:
            break;
    }
    return 1;
}

void search_mgr_form::pick_value(search_mgr_form& form, const char* const* items, int count,
                                 const char* title) {
    input_field* f = form.current;
    win_record* w = form.owner.record();
    if (!f || !w) return;
    const bool options = f->id < kFirstSetting && f->id % 3 == 2;
    vmenu menu;
    menu.set_colors(7, 7, 7, 0x70, 8);
    menu.set_title(title, 0x0E, 2);
    menu.set_border(0, 7);
    menu.set_position(w->row1 + f->row, w->col1 + f->col - (options ? 20 : 0), 0, 0);
    menu.set_item_flags(0);
    menu.begin(ML_LIST);
    for (int i = 0; i < count; ++i) menu.add_item(i, items[i]);
    menu.end();
    const bool was_hidden = vid_cursor_hidden();
    vid_hide_cursor();
    const int tag = menu.run();
    if (!was_hidden) vid_show_cursor();
    if (tag < 0 || tag >= count || options) return;
    f->text = Trimmed(std::string_view(items[tag]).substr(1));
    f->update_length();
}

void ReadSearchManager() {
    const int left = (platform::screen_cols() - kDialogWidth) / 2;
    vwindow window;
    if (window.open(1, left < 0 ? 0 : left, 20, (left < 0 ? 0 : left) + kDialogWidth - 1, 0, 0x19,
                    0x17) != WERR_NONE)
        return;
    win_shadow_on(8);
    win_title(std::string_view(" Advanced Search Manager "), 2, 0x1E);
    win_hline(1, 0, 75, 0, 0x19);
    win_hline(11, 0, 75, 0, 0x19);
    win_vline(0, 57, 12, 0, 0x19);
    win_vline(0, 65, 12, 0, 0x19);
    win_print(0, 1, 0x1E, "Pattern");
    win_print(0, 59, 0x1E, "Logic");
    win_print(0, 67, 0x1E, "Options");
    const char* const labels[] = {"Direction   : ", "Messages    : ", "Action      : ",
                                  "Areas       : ", "Destination : ", "Identifier  : "};
    for (int i = 0; i < 6; ++i) win_print(12 + i, 1, 0x1E, labels[i]);

    // The texts the fields edit; the form only ever shows them.
    std::vector<std::unique_ptr<vstring>> texts;
    search_mgr_form form(window);
    form.setup(0x17, 0x1F, 0x1E, 176, 1);
    for (int r = 0; r < kGridRows; ++r)
        for (int c = 0; c < 3; ++c) {
            char start[16];
            std::snprintf(start, sizeof start, "%i,%i", r + 1, c + 1);
            texts.push_back(std::make_unique<vstring>(start));
            form.add_field(3 * r + c, r + 2, kGridCol[c], kGridWidth[c], texts.back().get(),
                           kGridMax[c], kCaseNone, kFieldEntered);
        }
    const char* const settings[] = {"Forward", "New", "Read", "Current", "C:\\TEMP\\DUMPFILE.TXT",
                                    "Testing"};
    for (int i = 0; i < 6; ++i) {
        texts.push_back(std::make_unique<vstring>(settings[i]));
        form.add_field(kFirstSetting + i, 12 + i, 15, 59, texts.back().get(), 59, kCaseNone,
                       i < 4 ? kFieldReadOnly : kFieldEntered);
    }
    form.run(kHelpSearchManager);
}

bool MatchesHeaderSearch(std::string_view search, MessageRecord& msg) {
    vireon_search_manager sm;
    sm.parse_spec(search, kSearchHeaderOnly);
    const bool hit = sm.match_msg(msg, 1, 1) != 0;
    return sm.invert ? !hit : hit;
}
