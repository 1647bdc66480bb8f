/*
 * Recognises control lines and Internet header lines by keyword and stores their values in the
 * message record. KludgeLookup finds the keyword, flags the line and passes the value to
 * HandleFtnKludge or to the installed Internet header hook. HandleFtnKludge picks the field by
 * code, using small helpers that split words, trim and limit text, and join continued lines. The
 * only shared state is `kludge_hooks`; a hook that is not set is skipped.
 */
#include "msgbase/header_lines.h"

#include <cstdlib>
#include <cstring>

#include "lib/str_util.h"

namespace {

bool starts_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

// The value with its continuation lines, or the value alone.
std::string joined(const LineRecord* line, const char* value, bool with_blank) {
    std::string out;
    // A null or uncontinued line makes the join fail, and the value is then used alone.
    if (!JoinContinuationLines(line, value, with_blank, out)) out = value;
    // A value never carries the line ends of the joined parts.
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
    return out;
}

// Trailing blanks and control characters go before the copy, so they do not use up the limit. The
// default limit leaves one byte for the terminator.
template <std::size_t N>
void store_text(char (&field)[N], std::string_view text, std::size_t max_chars = N - 1) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    CopyField(field, text, max_chars);
}

// Reads digits up to the first other character; no digits give 0. The range is checked after each
// digit, so n cannot overflow: "65535" is kept, "65536" gives 0 instead of wrapping.
std::uint16_t decimal(const char* v) {
    unsigned long n = 0;
    while (*v >= '0' && *v <= '9') {
        n = n * 10 + static_cast<unsigned>(*v++ - '0');
        if (n > 0xFFFF) return 0;
    }
    return static_cast<std::uint16_t>(n);
}

// The next blank-separated word of a value.
std::string_view word(std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // At the end of the value the word is empty, which callers take as "not given".
    std::size_t e = 0;
    while (e < rest.size() && rest[e] != ' ' && rest[e] != '\t') ++e;
    std::string_view w = rest.substr(0, e);
    rest.remove_prefix(e);
    return w;
}

// Parses an address into `a` with its domain into `domain` (when it has one).
template <std::size_t N>
void parse_addr(ftn_addr& a, std::string_view text, char (&domain)[N]) {
    std::string dom;
    a.reset_parse(text, dom);
    if (!dom.empty()) CopyField(domain, dom, N - 1);
}

}  // namespace

// The flag on a line says that the next one belongs to it, so the last part is added although its
// own flag is clear. With with_blank, "abc" and "def" give "abc def", but "abcdef" when the first
// line was split inside a word.
bool JoinContinuationLines(const LineRecord* line, std::string_view text, bool with_blank,
                           std::string& out) {
    if (!line || !(line->flags & LINE_CONTINUED)) return false;
    out.assign(text);
    for (const LineRecord* l = line; l && (l->flags & LINE_CONTINUED) && l->next; l = l->next) {
        const char* part = l->next->text ? l->next->text : "";
        if (with_blank && !(l->flags & LINE_WORDSPLIT) && !out.empty() && out.back() != ' ' &&
            *part != ' ')
            out += ' ';
        out += part;
    }
    return true;
}

// The result tells whether the code belongs to a FidoNet group, not whether a value was stored: a
// code without a case still gives true. `value` must not be null when storing.
bool HandleFtnKludge(MessageRecord& msg, LineRecord* line, std::uint32_t code, const char* value,
                     int store) {
    const bool ftn =
        (code & 0xF000) == 0x1000 || (code & 0xF000) == 0x2000 || (code & 0xF000) == 0x8000;
    if (!ftn) return false;
    if (line) line->kludge = KludgeKindOf(code);
    // The I51 mark selects the escape scheme even while nothing is stored.
    if (code == KC_I51) msg.i51_seen = 1;
    if (!store) return true;
    std::string_view rest = value;
    switch (code) {
        case KC_AREA:
            if (kludge_hooks.area_by_echo_id)
                if (const char* id = kludge_hooks.area_by_echo_id(word(rest))) msg.echo_id = id;
            break;
        case KC_INTL: {
            // Destination and origin; the points come from TOPT and FMPT.
            const std::uint16_t dp = msg.dest.point, op = msg.orig.point;
            // Each call of word() consumes its part of rest, so the order of the declarations is
            // the order in the line: destination first.
            const std::string_view d = word(rest), o = word(rest);
            if (!d.empty()) msg.dest.parse(d);
            if (!o.empty()) msg.orig.parse(o);
            // Parsing an address may change its point, so the saved points go back whatever order
            // INTL, TOPT and FMPT arrive in.
            msg.dest.point = dp, msg.orig.point = op;
            break;
        }
        case KC_FMPT:
            msg.orig.point = decimal(value);
            break;
        case KC_TOPT:
            msg.dest.point = decimal(value);
            break;
        case KC_MSGID: {
            const std::string v = joined(line, value, true);
            store_text(msg.msgid, v, 200);
            std::string_view r = v;
            // Only an id that begins with an address has one.
            const std::string_view first = word(r);
            // "2:5020/1 1234abcd" gives an address, while an id that starts with a letter or "<"
            // leaves msgid_addr unchanged.
            if (!first.empty() && first[0] >= '1' && first[0] <= '9')
                parse_addr(msg.msgid_addr, first, msg.orig_domain);
            break;
        }
        case KC_REPLY:
            store_text(msg.reply, joined(line, value, true), 200);
            break;
        case KC_DOMAIN: {
            // The order is destination domain and address, then origin domain and address; missing
            // words leave their fields as they were.
            const std::string_view dd = word(rest), da = word(rest), od = word(rest),
                                   oa = word(rest);
            if (!dd.empty()) CopyField(msg.dest_domain, dd, 40);
            if (!od.empty()) CopyField(msg.orig_domain, od, 40);
            if (!da.empty()) msg.dest.parse(da);
            if (!oa.empty()) msg.orig.parse(oa);
            break;
        }
        case KC_ENCLFILE:
            store_text(msg.subject, value, 1300);
            break;
        case KC_FLAGS: {
            // Flags only ever add bits.
            ftn_attr a;
            // Parsed into a separate record, so bits already set in msg survive.
            a.parse(value);
            msg.attr.word[0] |= a.word[0];
            msg.attr.word[1] |= a.word[1];
            break;
        }
        case KC_FWDFROM:
            store_text(msg.fwdfrom, value, 127);
            break;
        case KC_FWDORIG:
            msg.fwdorig.reset_parse(word(rest));
            break;
        case KC_FWDTO:
            store_text(msg.fwdto, value, 127);
            break;
        case KC_FWDDEST:
            msg.fwddest.reset_parse(word(rest));
            break;
        case KC_FWDSUBJ:
            store_text(msg.fwdsubj, value, 127);
            break;
        case KC_FWDAREA:
            store_text(msg.fwdarea, value, 80);
            break;
        case KC_FWDMSGID:
            store_text(msg.fwdmsgid, value, 200);
            break;
        case KC_MSGTO:
        case KC_DESTADDR:
            // Only the first word is an address; anything after it is ignored.
            parse_addr(msg.dest, word(rest), msg.dest_domain);
            break;
        case KC_PID:
            store_text(msg.pid, value, 79);
            if (str_find_nocase("Vireon", msg.pid) || str_find_nocase("VRN", msg.pid))
                msg.own_program = true;
            break;
        case KC_REPLYADDR:
            store_text(msg.replyaddr, value, 127);
            break;
        case KC_REPLYTO:
            store_text(msg.replyto_kludge, value, 127);
            break;
        case KC_GIF:
            store_text(msg.gif, value, 8);
            break;
        default:
            break;
    }
    return true;
}

// The tables come first, then the configured names, then the "X-" and "Resent-" prefixes, so a
// configured name cannot replace a table entry.
std::uint32_t KludgeLookup(MessageRecord& msg, LineRecord* line, const char* text, int store,
                           std::uint32_t masks) {
    if (!text) return 0;
    const std::string_view t = text;
    const kludge_key k = KludgeFind(t, masks);
    if (k.code) {
        if (line) line->flags |= LINE_KLUDGE;
        const char* value = text + k.value;
        // Separates the FidoNet groups 0x1000, 0x2000 and 0x8000 from the Internet codes: 0x4001 &
        // 0xB000 is 0 and goes to the hook. Without a hook the line only gets its kind.
        if (k.code & 0xB000)
            HandleFtnKludge(msg, line, k.code, value, store);
        else if (kludge_hooks.rfc_header)
            kludge_hooks.rfc_header(msg, line, k.code, value, store);
        else if (line)
            line->kludge = KludgeKindOf(k.code);
        // The code is returned whatever the handler did, so a caller can recognise a line with
        // store at 0.
        return k.code;
    }
    if (const auto* names = kludge_hooks.extra_names ? kludge_hooks.extra_names() : nullptr)
        for (const std::string& name : *names)
            if (!name.empty() && starts_nocase(k.keyword, name)) {
                // Names match as case-blind prefixes: "ABC" also covers "ABCDEF". Empty names are
                // skipped because they would match every line.
                if (line) line->flags |= LINE_KLUDGE;
                return 2;
            }
    if ((masks & kludge_mask::rfc) && k.end == ':' &&
        (starts_nocase(k.keyword, "X-") || starts_nocase(k.keyword, "Resent-"))) {
        if (line) line->flags |= LINE_KLUDGE;
        return 3;
    }
    // An unknown word before ":" is reported, but its line is not flagged as a control line.
    return k.end == ':' ? 1 : 0;
}
