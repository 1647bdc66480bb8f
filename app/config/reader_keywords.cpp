// Reader, message-list and header-display keywords.
#include "app/config/reader_keywords.h"

#include <algorithm>
#include <iterator>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "lib/util.h"

namespace {

// Turns the reader, list, twit and file-request keywords of the configuration into fields of
// cfg->reader. The table near the end pairs each keyword with its handler, and reader_keywords()
// hands that table out. Settings that a group can override pass through CfgSetNumber() or
// CfgSetText() with one of these item numbers, which sends the value to the group while one is
// being read; the others go straight to the field. Screen-dependent values are kept as written
// until AdjustReaderWidths() is given the column count. The text helpers at the end split and
// search keyword values.
enum GroupItem : int {
    kItemListDateColumn = 22,
    kItemListHeadersOnly = 23,
    kItemListOnEntry = 24,
    kItemListShowHeader = 25,
    kItemListWideSubject = 26,
    kItemSearchText = 37,
    kItemTwitAction = 46,
    kItemUseFwdLines = 47,
    kItemShowHidden = 49,
    kItemShowControl = 50,
    kItemShowQuotes = 51,
};

// A tab stop wider than this is no use on any screen.
constexpr std::int32_t kMaxTabSize = 255;

// Does not test cfg, so a handler has to do that before calling it.
CfgReader& rd() {
    return cfg->reader;
}

template <std::size_t N>
void set_word(std::int32_t& field, std::string_view value, const CfgWord (&table)[N]) {
    std::int32_t v;
    // An unknown word leaves the field as it was, so a misspelled value keeps the earlier setting
    // or the default.
    if (CfgWordValue(value, table, v)) field = v;
}

// Reads position and width, a missing one becoming 0: "10" gives position 10 and width 0. Negative
// numbers are kept here and counted from the right edge later, in AdjustReaderWidths().
void set_place(FieldPlace& place, std::string_view value) {
    const auto words = CfgWords(value);
    place.pos = words.size() > 0 ? CfgNumber(words[0]) : 0;
    place.width = words.size() > 1 ? CfgNumber(words[1]) : 0;
}

void HandleAttachSize(std::string_view v) {
    static constexpr CfgWord t[] = {{"NO", 0}, {"BYTES", 1}, {"KBYTES", 2}};
    if (cfg) set_word(rd().attach_size, v, t);
}

void HandleMsgSize(std::string_view v) {
    static constexpr CfgWord t[] = {{"NO", 0}, {"BYTES", 1}, {"KBYTES", 2}, {"LINES", 3}};
    if (cfg) set_word(rd().msg_size, v, t);
}

void HandleAreaNumber(std::string_view v) {
    if (cfg) rd().area_number = parse_switch_value(CfgTrim(v));
}

void HandleDateField(std::string_view v) {
    if (cfg) set_place(rd().date_field, v);
}

void HandleNameField(std::string_view v) {
    if (cfg) set_place(rd().name_field, v);
}

void HandleNodeField(std::string_view v) {
    if (cfg) set_place(rd().node_field, v);
}

void HandleListCursor(std::string_view v) {
    static constexpr CfgWord t[] = {
        {"TOP", 2}, {"NEARTOP", 1}, {"MIDDLE", 0}, {"NEARBOTTOM", -1}, {"BOTTOM", -2}};
    if (cfg) set_word(rd().list_cursor, v, t);
}

void HandleMargin(std::string_view v) {
    if (!cfg) return;
    // The number as written is kept apart from the one in use, so the margin can be worked out
    // again for another screen width.
    rd().margin_cfg = CfgNumber(v);
    rd().margin = rd().margin_cfg;
}

void HandleTabSize(std::string_view v) {
    if (!cfg) return;
    // A tab width below 1 would never reach the next stop.
    const std::int32_t n = CfgNumber(v);
    // Values below 1 are ignored and large ones limited: 0 keeps the present setting, 1000 becomes
    // 255.
    if (n >= 1) rd().tab_size = std::min(n, kMaxTabSize);
}

void HandleMarkedDefault(std::string_view v) {
    static constexpr CfgWord t[] = {{"Marked", 1}, {"Current", 0}, {"Previous", 2}};
    if (!cfg) return;
    // Unlike the set_word() keywords, an unknown word does not keep the earlier setting but stores
    // -1.
    if (!CfgWordValue(v, t, rd().marked_default)) rd().marked_default = -1;
}

void HandleListDateColumn(std::string_view v) {
    static constexpr CfgWord t[] = {{"Written", 1}, {"Arrived", 2}, {"Received", 3}};
    if (!cfg) return;
    std::int32_t n;
    // The named columns are tried first; only other texts are read as a switch or a digit.
    if (!CfgWordValue(v, t, n)) {
        const std::string_view w = CfgTrim(v);
        const int s = parse_switch_value(w);
        // A digit names the column as the list's own key counts them.
        if (!w.empty() && w[0] >= '0' && w[0] <= '9' && s <= 3)
            n = s;
        else
            n = s == 1 ? 1 : 0;
    }
    // Called once for all the ways the value can be written, so each of them respects a group.
    CfgSetNumber(rd().list_date_column, n, kItemListDateColumn);
}

void HandleListHeadersOnly(std::string_view v) {
    if (cfg)
        CfgSetNumber(rd().list_headers_only, parse_switch_value(CfgTrim(v)), kItemListHeadersOnly);
}

void HandleListOnEntry(std::string_view v) {
    if (cfg) CfgSetNumber(rd().list_on_entry, parse_switch_value(CfgTrim(v)), kItemListOnEntry);
}

void HandleListShowHeader(std::string_view v) {
    if (cfg)
        CfgSetNumber(rd().list_show_header, parse_switch_value(CfgTrim(v)), kItemListShowHeader);
}

void HandleListWideSubject(std::string_view v) {
    if (cfg)
        CfgSetNumber(rd().list_wide_subject, parse_switch_value(CfgTrim(v)), kItemListWideSubject);
}

void HandleReplyLinking(std::string_view v) {
    static constexpr CfgWord t[] = {{"Chain", 0}, {"Direct", 1}};
    if (cfg) set_word(rd().reply_linking, v, t);
}

void HandleReplyListRead(std::string_view v) {
    static constexpr CfgWord t[] = {{"Fast", 0}, {"Full", 1}};
    if (cfg) set_word(rd().reply_list_read, v, t);
}

void HandleShowHidden(std::string_view v) {
    if (cfg) CfgSetNumber(rd().show_hidden, parse_switch_value(CfgTrim(v)), kItemShowHidden);
}

void HandleShowControl(std::string_view v) {
    if (cfg) CfgSetNumber(rd().show_control, parse_switch_value(CfgTrim(v)), kItemShowControl);
}

void HandleShowQuotes(std::string_view v) {
    if (cfg) CfgSetNumber(rd().show_quotes, parse_switch_value(CfgTrim(v)), kItemShowQuotes);
}

void HandleSearchText(std::string_view v) {
    // Blanks go first, so that the quotes stand at the very ends when they are removed; blanks
    // inside the quotes are kept.
    if (cfg)
        CfgSetText(rd().search_text, CfgUnquote(CfgTrim(v)), CfgReader::kSearchTextWidth,
                   kItemSearchText);
}

void HandleUseFwdLines(std::string_view v) {
    if (cfg) CfgSetNumber(rd().use_fwd_lines, parse_switch_value(CfgTrim(v)), kItemUseFwdLines);
}

// The value is a name, an address or a name followed by an address. Only the last word can be the
// address, and only if it starts with a digit, so "John Smith" is taken whole as a name. Each
// keyword line adds one entry.
void HandleTwitSender(std::string_view value) {
    if (!cfg) return;
    TwitEntry e;
    std::string_view v = CfgTrim(value);
    const auto blank = v.find_last_of(" \t");
    // With no blank the only word is also the last one, so an address may stand alone and leaves
    // the name empty.
    const std::string_view last = blank == std::string_view::npos ? v : v.substr(blank + 1);
    if (!last.empty() && last[0] >= '0' && last[0] <= '9') {
        // Only a word that names a net is an address; otherwise it is part
        // of the name and the address stays the wildcard.
        ftn_addr probe;
        probe.reset_parse(last);
        if (probe.net != 0) {
            // The entry starts from the first own address before the word is parsed into it. The
            // probe above is left without that start, as its net would then be set whatever the
            // word says.
            if (!cfg->ident.akas.empty()) e.addr = cfg->ident.akas.front().addr;
            e.addr.parse(last);
            // `last` is the tail of `v`, so dropping its length leaves just the name, and the trim
            // removes the blank between them.
            v = CfgTrim(v.substr(0, v.size() - last.size()));
        }
    }
    e.name = CfgCut(v, TwitEntry::kNameWidth);
    rd().twits.push_back(std::move(e));
}

void HandleTwitSubject(std::string_view v) {
    if (!cfg) return;
    // Unquoting comes before the test for empty, so a pair of quotes with nothing between them is
    // dropped as well.
    const std::string_view s = CfgUnquote(CfgTrim(v));
    // An empty text occurs in every subject: it would filter every message.
    if (s.empty()) return;
    rd().twit_subjects.push_back(CfgCut(s, CfgReader::kTwitSubjectWidth));
}

void HandleTwitAction(std::string_view v) {
    static constexpr CfgWord t[] = {
        {"Show", 1}, {"Blank", 2}, {"Skip", 3}, {"Ignore", 4}, {"Kill", 5}};
    if (!cfg) return;
    std::int32_t n;
    // Older yes-or-no values still work: a switch value of 1 means Show, anything else that is not
    // in the table means Blank.
    if (!CfgWordValue(v, t, n)) n = parse_switch_value(CfgTrim(v)) == 1 ? 1 : 2;
    CfgSetNumber(rd().twit_action, n, kItemTwitAction);
}

void HandleFreqExtension(std::string_view v) {
    CfgFreqExtension(v);
}

void HandleFreqRedirect(std::string_view value) {
    if (!cfg) return;
    const auto words = CfgWords(value);
    // Both addresses are needed; a line with only one is ignored, and words after the second are
    // not looked at.
    if (words.size() < 2) return;
    FreqRedirect r;
    // Both sides start from the first own address, and then each is parsed from its own word.
    if (!cfg->ident.akas.empty()) r.from = r.to = cfg->ident.akas.front().addr;
    r.from.parse(words[0]);
    r.to.parse(words[1]);
    rd().freq_redirects.push_back(r);
}

void HandleFreqOptions(std::string_view v) {
    if (!cfg) return;
    static constexpr CfgWord t[] = {{"SORT", FreqOpt::Sort},
                                    {"FROMTOP", FreqOpt::FromTop},
                                    {"NOFILES", FreqOpt::NoFiles},
                                    {"FAST", FreqOpt::Fast},
                                    {"NOWAZOOMSG", FreqOpt::NoWazooMsg}};
    std::int32_t& o = rd().freq_options;
    // Words are searched for anywhere in the value, so their order and separators do not matter.
    // Bits are only added here, so several lines of this keyword add up.
    for (const CfgWord& w : t)
        if (CfgContains(v, w.word)) o |= w.value;
    // Has to come after the loop. "NOTFROMTOP" contains "FROMTOP", so the loop has just set the
    // bit that this line takes away; it also undoes one set by an earlier line.
    if (CfgContains(v, "NOTFROMTOP")) o &= ~FreqOpt::FromTop;
}

// A handler takes effect only through its row here, so a new keyword needs both.
constexpr CfgKeyword kReaderKeywords[] = {
    {"DISPLAYATTACHSIZE", HandleAttachSize},    {"DISPLAYMSGSIZE", HandleMsgSize},
    {"DISPLAYAREANUMBER", HandleAreaNumber},    {"DISPLAYDATEFIELD", HandleDateField},
    {"DISPLAYNAMEFIELD", HandleNameField},      {"DISPLAYNODEFIELD", HandleNodeField},
    {"DISPLAYLISTCURSOR", HandleListCursor},    {"DISPLAYMARGIN", HandleMargin},
    {"DISPLAYTABSIZE", HandleTabSize},          {"MARKEDDEFAULT", HandleMarkedDefault},
    {"LISTDATECOLUMN", HandleListDateColumn},   {"LISTHEADERSONLY", HandleListHeadersOnly},
    {"LISTONENTRY", HandleListOnEntry},         {"LISTSHOWHEADER", HandleListShowHeader},
    {"LISTWIDESUBJECT", HandleListWideSubject}, {"REPLYLINKING", HandleReplyLinking},
    {"REPLYLISTREAD", HandleReplyListRead},     {"SHOWHIDDENLINES", HandleShowHidden},
    {"SHOWCONTROLLINES", HandleShowControl},    {"SHOWQUOTES", HandleShowQuotes},
    {"SEARCHTEXT", HandleSearchText},           {"USEFWDLINES", HandleUseFwdLines},
    {"TWITSENDER", HandleTwitSender},           {"TWITSUBJECT", HandleTwitSubject},
    {"TWITACTION", HandleTwitAction},           {"FREQEXTENSION", HandleFreqExtension},
    {"FREQREDIRECT", HandleFreqRedirect},       {"FREQOPTIONS", HandleFreqOptions},
};

}  // namespace

// Returns a fresh copy, so a caller can extend its list without touching the built-in one.
std::vector<std::string> CfgReader::builtin_freq_extensions() {
    return {std::begin(kBuiltinFreqExtensions), std::end(kBuiltinFreqExtensions)};
}

std::span<const CfgKeyword> reader_keywords() {
    // The table has static lifetime, so the span stays valid for the whole run.
    return kReaderKeywords;
}

// Adds extensions separated by commas or blanks to the list. With ZIP already listed,
// "ARJ,ZIP,LZH" adds ARJ, then stops at ZIP, and LZH is not reached.
void CfgFreqExtension(std::string_view text) {
    if (!cfg) return;
    auto& list = rd().freq_extensions;
    std::size_t i = 0;
    auto sep = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    while (i < text.size()) {
        while (i < text.size() && sep(text[i])) ++i;
        std::size_t e = i;
        while (e < text.size() && !sep(text[e])) ++e;
        // Only separators were left, as after a trailing comma; without this an empty extension
        // would be added.
        if (e == i) break;
        // Cut before comparing, so that an overlong word is checked in the form in which it would
        // be stored.
        const std::string word = CfgCut(text.substr(i, e - i), CfgReader::kFreqExtWidth);
        i = e;
        for (const std::string& x : list)
            if (CfgSameText(x, word)) return;  // a listed word ends the keyword
        list.push_back(word);
    }
}

// Turns values counted from the right edge into real columns. On 80 columns a position of -20
// becomes 60.
void AdjustReaderWidths(CfgReader& r, int columns) {
    for (FieldPlace* p : {&r.date_field, &r.name_field, &r.node_field}) {
        if (p->pos < 0) p->pos += columns;
        if (p->width < 0) p->width += columns;
    }
    // Starts again from the written number each time, so calls with different widths do not build
    // on one another.
    r.margin = r.margin_cfg;
    // Zero counts as the full width: on 80 columns 0 gives 80 and -5 gives 75. The next line
    // brings a margin of 100 down to 80.
    if (r.margin <= 0) r.margin += columns;
    if (r.margin > columns) r.margin = columns;
}

void CfgSetNumber(std::int32_t& field, std::int32_t value, int item) {
    // Inside a group the value is recorded for that group and the general field stays unchanged. A
    // negative item marks a setting that no group can hold, so it is written to the field even
    // there.
    if (item >= 0 && CfgParse.in_group) {
        CfgAddGroupNumber(item, value);
        return;
    }
    field = value;
}

void CfgSetText(std::string& field, std::string_view value, std::size_t width, int item) {
    // Cut before the choice, so a group's text keeps to the same width as the general one.
    std::string v = CfgCut(value, width);
    if (item >= 0 && CfgParse.in_group) {
        CfgAddGroupText(item, v);
        return;
    }
    field = std::move(v);
}

// The words are views into the caller's text and must not outlive it. A run of blanks separates
// just once, so no empty words come out.
std::vector<std::string_view> CfgWords(std::string_view value) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        std::size_t e = i;
        while (e < value.size() && value[e] != ' ' && value[e] != '\t') ++e;
        if (e > i) words.push_back(value.substr(i, e - i));
        i = e;
    }
    return words;
}

bool CfgContains(std::string_view text, std::string_view word) {
    if (word.empty()) return true;
    // Adding on the left avoids a subtraction that would wrap when the text is shorter than the
    // word; in that case the loop does not run.
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (CfgSameText(text.substr(i, word.size()), word)) return true;
    return false;
}

// The first word of a text, a quoted one with its blanks but without its
// quotes; `rest` gets what follows, trimmed.
std::string_view CfgTakeWord(std::string_view text, std::string_view& rest) {
    text = CfgTrim(text);
    std::string_view word;
    if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
        // The closing quote must be of the same kind as the opening one, so the other kind can
        // stand inside the word.
        const auto close = text.find(text.front(), 1);
        if (close == std::string_view::npos) {
            // Without a closing quote the whole remainder is the word and nothing is left over.
            word = text.substr(1);
            rest = {};
            return word;
        }
        word = text.substr(1, close - 1);
        // For "New York" in quotes followed by 5, the word is New York and the rest is 5.
        rest = CfgTrim(text.substr(close + 1));
        return word;
    }
    const auto blank = text.find_first_of(" \t");
    word = text.substr(0, blank);
    // `text` is a copy of the caller's view, so the same variable may be passed for both arguments
    // to take word after word. An empty text gives an empty word and an empty rest.
    rest = blank == std::string_view::npos ? std::string_view() : CfgTrim(text.substr(blank));
    return word;
}
