// Template tokens (@-tokens).
#include "app/text/tokens.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/text/text_utils.h"
#include "app/ui/startup_state.h"
#include "lib/date.h"
#include "lib/file.h"
#include "lib/str_util.h"

namespace {

// Control bytes count as blanks at both ends. The unsigned comparison keeps letters from 0x80 up
// from being cut off.
std::string Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

// "one two three" gives "one". Without a blank, find returns npos and the whole name is taken.
std::string FirstWord(std::string_view name) {
    const std::string t = Trim(name);
    return t.substr(0, t.find(' '));
}

// "one two three" gives "three", and a single word is returned whole. Trimming first keeps a
// trailing blank from producing an empty word.
std::string LastWord(std::string_view name) {
    const std::string t = Trim(name);
    const std::size_t b = t.rfind(' ');
    return b == std::string::npos ? t : t.substr(b + 1);
}

// The result has exactly width bytes, for columns in a template: with width 5, "abc" gets two
// blanks and "abcdefg" becomes "abcde".
std::string Fixed(std::string v, std::size_t width) {
    if (v.size() < width)
        v.append(width - v.size(), ' ');
    else
        v.resize(width);
    return v;
}

// A null domain is passed on as an empty one.
std::string Addr(const ftn_addr& a, const char* domain) {
    return a.make_string(domain ? domain : "", 2);
}

std::string Date(const std::string& format, std::uint32_t t) {
    char buf[128];
    format_time(buf, sizeof buf, format, time_to_tm(t));
    return buf;
}

// The writer modes in which @subject is the answered message's.
bool SourceSubject(int mode) {
    return mode == 103 || mode == 109 || mode == 111 || mode == 112;
}

}  // namespace

bool ReplaceToken(std::string& text, std::size_t& pos, std::string_view token, std::string value,
                  int n, const bool* conditions, std::string (*quote)(std::string_view value)) {
    // On a mismatch text and pos stay unchanged, so the caller can try the next token at the same
    // place. pos must not be beyond the end of text, since the unsigned subtraction would wrap.
    if (text.size() - pos < token.size() || !equal_nocase(text.substr(pos, token.size()), token))
        return false;
    std::size_t end = pos + token.size();
    // The value comes from a message, a stranger's perhaps: it never ends the
    // template's line nor starts a control line.
    value = WithoutControls(value);
    // Only groups that follow the token directly, without a blank, are taken. A "{" that is never
    // closed ends the search and stays in the text.
    for (int i = 0; i < n; ++i) {
        if (end >= text.size() || text[end] != '{') break;
        const std::size_t close = text.find('}', end + 1);
        if (close == std::string::npos) break;
        // At most 199 bytes of a group are used, but the whole group is removed from the text.
        const std::string group = text.substr(end + 1, std::min<std::size_t>(close - end - 1, 199));
        // A later group whose condition holds replaces an earlier one; an empty group leaves the
        // value as it is. "@oname{you}{me}" with only the first condition true gives "you".
        if (conditions[i] && !group.empty()) value = group;
        end = close + 1;
    }
    // Quoting comes last, so that it covers a group's text as well as the value.
    if (quote) value = quote(value);
    text.replace(pos, end - pos, value);
    // The scan goes on behind the inserted text, so an "@" inside a value is not expanded in its
    // turn.
    pos += value.size();
    return true;
}

TokenContext CurrentTokenContext(int mode, const MessageRecord& source, int source_area) {
    TokenContext c;
    if (CurrentArea) {
        c.cur_echo = std::string(CurrentArea->echo_id());
        c.cur_desc = std::string(CurrentArea->description());
        // The configured address is the starting value. The settings' own address replaces it only
        // when its net is not 0.
        c.cur_addr = CurrentArea->cfg().aka.make_string();
        if (const AreaSettings* s = CurrentArea->settings) {
            c.cur_user = s->user_name;
            if (s->address.net) c.cur_addr = s->address.make_string();
            c.tagline = s->tagline;
            c.tearline = s->tearline;
            c.origin = s->origin;
        }
    }
    // A negative number means that there is no source area; src_echo and src_desc then stay empty,
    // as they do for a separator.
    Area* src = source_area >= 0 ? Areas.at(static_cast<std::size_t>(source_area)) : nullptr;
    // Answers in the area that the AREA line names, when the area asks for it.
    if ((mode == 109 || mode == 111 || mode == 112) && source.echo_id && src && src->settings &&
        src->settings->other_reply_no_ask)
        for (std::size_t i = 0; i < Areas.count(); ++i)
            if (Area* a = Areas.at(i); a && equal_nocase(a->echo_id(), source.echo_id)) src = a;
    if (src && !src->is_separator()) {
        c.src_echo = std::string(src->echo_id());
        c.src_desc = std::string(src->description());
    }
    if (cfg) c.gif_dir = cfg->editor_kw.picture_dir;
    // The language file may set both formats. A missing or empty text keeps the default of
    // TokenContext.
    const char* d = LanguageText(312);
    const char* t = LanguageText(313);
    if (d && *d) c.date_format = d;
    if (t && *t) c.time_format = t;
    // The version is what follows the first blank: "Name 1.2" gives "1.2". Without a blank the
    // default stays.
    if (const std::size_t b = ShortVersionText.find(' '); b != std::string::npos)
        c.version = ShortVersionText.substr(b + 1);
    return c;
}

std::string& ExpandTokens(int mode, std::string& text, const MessageRecord& new_msg,
                          const MessageRecord& source, int source_area, std::size_t room) {
    return ExpandTokens(mode, text, new_msg, source, CurrentTokenContext(mode, source, source_area),
                        room);
}

// n is the message being written and o the one answered. All token values are worked out once,
// before the scan, and the result is the caller's own string.
std::string& ExpandTokens(int mode, std::string& text, const MessageRecord& n,
                          const MessageRecord& o, const TokenContext& c, std::size_t room) {
    const std::uint32_t rel = n.name_relations;
    const bool b1 = rel & 1, b2 = rel & 2, b4 = rel & 4, b8 = rel & 8;
    // Each pair belongs to the first and second brace group: bits 2 and 8 for the answered
    // message's sender, bits 1 and 4 for its addressee. With relations 2 "@oname{A}{B}" gives A;
    // with 10, both bits, it gives B.
    const bool src_conds[2] = {b2, b8}, dst_conds[2] = {b1, b4};
    // The display form of a name is preferred; the header's own field serves when that form is
    // empty.
    const std::string oname = Trim(o.from_display[0] ? o.from_display : o.from);
    const std::string dname = Trim(o.to_display[0] ? o.to_display : o.to);
    const std::string tname = Trim(n.to_display[0] ? n.to_display : n.to);
    int month = 1, day = 1;
    {
        static const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
        // The offset in the list gives the month: "Mar" is found at 6, and 6 / 3 + 1 = 3. A name
        // that is not found leaves month 1.
        if (const char* m = std::strstr(kMonths, c.build_date.substr(0, 3).c_str()))
            month = static_cast<int>((m - kMonths) / 3) + 1;
        // __DATE__ pads a one-digit day with a blank, which atoi skips: "Mar  5 ..." gives day 5
        // and so "0305" for @rev. A date shorter than four characters makes substr throw.
        day = std::atoi(c.build_date.substr(4, 2).c_str());
    }
    char rev[16];
    std::snprintf(rev, sizeof rev, "%02d%02d", month, day);
    struct Token {
        const char* name;
        std::string value;
        // Null for a token without brace groups, otherwise two conditions. It points into the
        // local arrays above, which outlive the table.
        const bool* conds;
    };
    // Tried in this order: a longer token before one that begins it.
    const Token tokens[] = {
        {"@cecho", c.cur_echo, nullptr},
        {"@cdesc", c.cur_desc, nullptr},
        {"@oecho", c.src_echo, nullptr},
        {"@odesc", c.src_desc, nullptr},
        {"@oaddr", Addr(o.orig, o.orig_domain), nullptr},
        {"@_oaddr", Fixed(Addr(o.orig, o.orig_domain), 19), nullptr},
        {"@oname", oname, src_conds},
        {"@_oname", Fixed(oname, 34), nullptr},
        {"@ofname", FirstWord(oname), src_conds},
        {"@olname", LastWord(oname), nullptr},
        {"@odate", Date(c.date_format, o.written), nullptr},
        {"@otime", Date(c.time_format, o.written), nullptr},
        {"@daddr", Addr(o.dest, o.dest_domain), nullptr},
        {"@_daddr", Fixed(Addr(o.dest, o.dest_domain), 19), nullptr},
        {"@dname", dname, dst_conds},
        {"@_dname", Fixed(dname, 34), nullptr},
        {"@dfname", FirstWord(dname), dst_conds},
        {"@dlname", LastWord(dname), dst_conds},
        {"@taddr", Addr(n.dest, n.dest_domain), nullptr},
        {"@_taddr", Fixed(Addr(n.dest, n.dest_domain), 19), nullptr},
        {"@tname", tname, nullptr},
        {"@_tname", Fixed(tname, 34), nullptr},
        {"@tfname", FirstWord(tname), nullptr},
        {"@pseudo", n.to_pseudonym[0] ? std::string(n.to_pseudonym) : FirstWord(n.to), nullptr},
        {"@tlname", LastWord(tname), nullptr},
        {"@caddr", c.cur_addr, nullptr},
        {"@_caddr", Fixed(c.cur_addr, 19), nullptr},
        {"@cname", c.cur_user, nullptr},
        {"@_cname", Fixed(c.cur_user, 34), nullptr},
        {"@cfname", FirstWord(c.cur_user), nullptr},
        {"@clname", LastWord(c.cur_user), nullptr},
        {"@cdate", Date(c.date_format, n.written), nullptr},
        {"@ctime", Date(c.time_format, n.written), nullptr},
        {"@version", c.version, nullptr},
        {"@ver", c.version, nullptr},
        {"@rev", rev, nullptr},
        {"@pid", "VRN2", nullptr},
        {"@longpid", "Vireon/2", nullptr},
        {"@os2slash", "/2", nullptr},
        {"@osslash", "/2", nullptr},
        {"@subject", SourceSubject(mode) ? o.subject : n.subject, nullptr},
        {"@tagline", c.tagline, nullptr},
        {"@tearline", c.tearline, nullptr},
        {"@origin", c.origin, nullptr},
        {"@gif", n.gif[0] ? prefix_path(c.gif_dir, n.gif) : std::string(), nullptr},
        {"@ofrom", o.rfc_from, nullptr},
        {"@oto", o.rfc_to, nullptr},
        {"@omessageid", o.message_id ? o.message_id : "", nullptr},
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '\n') text[pos] = '\r';
        if (text[pos] != '@') {
            ++pos;
            continue;
        }
        // One "@" is erased and the other stepped over, so "@@oname" comes out as the plain text
        // "@oname" and is not expanded.
        if (pos + 1 < text.size() && text[pos + 1] == '@') {
            text.erase(pos, 1);
            ++pos;
            continue;
        }
        bool hit = false;
        // The first token that fits ends the search. ReplaceToken has then moved pos already; it
        // is stepped on by hand only when nothing fitted, which leaves a lone "@" in the text.
        for (const Token& t : tokens)
            if ((hit = ReplaceToken(text, pos, t.name, t.value, t.conds ? 2 : 0, t.conds, c.quote)))
                break;
        if (!hit) ++pos;
    }
    // room counts a terminating NUL: 4096 allows 4095 bytes. 0 means no limit. The cut is made
    // once, after all tokens are in.
    if (room && text.size() > room - 1) text.resize(room - 1);
    return text;
}
