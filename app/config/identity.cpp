// Identity keywords: addresses, user names, origins, taglines, address
// macros and matches, robot names and the Internet identity.
#include "app/config/identity.h"

#include <algorithm>
#include <cstdio>

#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "lib/util.h"

namespace {

// Group item kinds of the identity keywords.
constexpr int kItemAddress = 0, kItemOwnInetAddr = 17, kItemGateway = 18, kItemOrganization = 29,
              kItemOrigin = 30, kItemTagline = 39, kItemTaglineLead = 40, kItemTaglineAppend = 42,
              kItemTearline = 43, kItemUsername = 48;

// Uses cfg without a test, so each handler checks it before coming here.
CfgIdentity& ident() {
    return cfg->ident;
}

// The first entry of akas is the main address. The handlers below copy it before parsing, as the
// starting value for parts a short address leaves out.
bool has_main_address() {
    return cfg && !cfg->ident.akas.empty();
}

// Runs the record through CfgOut to get its bytes, the form in which CfgAddress hands an address
// to the open group.
template <class T>
std::vector<std::uint8_t> stored_form(T& record) {
    std::vector<std::uint8_t> out;
    CfgOut o(out);
    o(record);
    return out;
}

// Sets a text setting, or adds it to the open group as an item.
void set_text(std::string& field, std::string_view value, std::size_t width, int item) {
    // Cut before the group test, so a group item obeys the same width as the setting. An empty
    // value is stored too and clears the setting.
    std::string v = CfgCut(value, width);
    if (CfgParse.in_group) {
        CfgAddGroupText(item, v);
        return;
    }
    field = std::move(v);
}

// The switch counterpart of set_text: inside a group the number becomes an item and the
// program-wide field is left alone.
void set_switch(std::int32_t& field, std::string_view value, int item) {
    const std::int32_t v = parse_switch_value(value);
    if (CfgParse.in_group) {
        CfgAddGroupNumber(item, v);
        return;
    }
    field = v;
}

void HandleAddress(std::string_view value) {
    CfgAddress(value);
}

// Takes a name with an optional address, after a comma or as the last word. Inside a group the
// whole text is kept as one item, with no splitting and no check for duplicates.
void HandleUsername(std::string_view value) {
    if (!cfg) return;
    std::string_view v = CfgTrim(CfgUnquote(CfgTrim(value)));
    if (v.empty()) return;
    if (CfgParse.in_group) {
        CfgAddGroupText(kItemUsername, CfgCut(v, 255));
        return;
    }
    std::string_view addr_text;
    if (const auto comma = v.find(','); comma != std::string_view::npos) {
        addr_text = CfgTrim(v.substr(comma + 1));
        v = v.substr(0, comma);
    } else if (const auto blank = v.find_last_of(" \t"); blank != std::string_view::npos) {
        // The last word counts as an address only when it parses to a net other than 0. "Test User
        // 2:5020/100" splits at the last blank, while the last word of a plain two-word name stays
        // part of the name.
        ftn_addr probe;
        probe.reset_parse(v.substr(blank + 1));
        if (probe.net != 0) {
            addr_text = v.substr(blank + 1);
            v = v.substr(0, blank);
        }
    }
    ConfigUser user;
    if (!addr_text.empty()) {
        if (has_main_address()) {
            // With a main address known, the user's address starts from it. Otherwise the user's
            // address is also offered to CfgAddress and can become the main one, even if the name
            // is then refused below.
            user.addr = ident().akas.front().addr;
            user.addr.parse(addr_text);
        } else {
            user.addr.parse(addr_text);
            CfgAddress(addr_text);
        }
    }
    user.name = CfgCut(CfgTrim(v), ConfigUser::kNameWidth);
    if (user.name.empty()) return;
    // The first entry of a name wins; a repeated one is dropped together with its address.
    for (const ConfigUser& u : ident().users)
        if (CfgSameText(u.name, user.name)) return;
    ident().users.push_back(std::move(user));
}

void HandleOrigin(std::string_view value) {
    if (!cfg) return;
    // CfgOriginText returns an empty string for a blank value, and such an origin is ignored
    // rather than stored.
    std::string text = CfgOriginText(value);
    if (text.empty()) return;
    if (CfgParse.in_group) {
        CfgAddGroupText(kItemOrigin, text);
        return;
    }
    ident().origins.push_back(std::move(text));
}

void HandleOrganization(std::string_view value) {
    if (cfg)
        set_text(ident().organization, value, CfgIdentity::kOrganizationWidth, kItemOrganization);
}

void HandleTagline(std::string_view value) {
    if (!cfg) return;
    // Quotes are not taken off here, so they remain part of the tagline. Repeated taglines are all
    // kept, in the order read.
    const std::string_view v = CfgTrim(value);
    if (v.empty()) return;
    std::string text = CfgCut(v, CfgIdentity::kTaglineWidth);
    if (CfgParse.in_group) {
        CfgAddGroupText(kItemTagline, text);
        return;
    }
    ident().taglines.push_back(std::move(text));
}

void HandleTaglineLead(std::string_view value) {
    if (!cfg) return;
    // Trimmed before the quotes come off, so a quoted blank can still be given as the lead
    // character. Only the first character counts.
    const std::string_view v = CfgUnquote(CfgTrim(value));
    if (v.empty()) return;
    if (CfgParse.in_group) {
        const std::uint8_t b[1] = {static_cast<std::uint8_t>(v.front())};
        CfgAddGroupItem(kItemTaglineLead, b);
        return;
    }
    ident().tagline_lead = v.front();
}

void HandleTaglineAppend(std::string_view value) {
    if (cfg) set_switch(ident().tagline_append, value, kItemTaglineAppend);
}

void HandleTearline(std::string_view value) {
    if (cfg)
        set_text(ident().tearline, CfgUnquote(CfgTrim(value)), CfgIdentity::kTearlineWidth,
                 kItemTearline);
}

// The fields are macro, name, address, subject and attributes. An example is
// af,Areafix,2:5020/100,"pw, list",K/S, where the quotes keep the comma inside the subject.
void HandleAddrMacro(std::string_view value) {
    if (!cfg) return;
    AddrMacro m;
    std::string_view v = CfgTrim(value);
    // Takes the text up to the next comma off the front of v. After the last comma v becomes
    // empty, so fields that were left out come back as empty views.
    auto next_part = [&v]() {
        const auto comma = v.find(',');
        std::string_view part = v.substr(0, comma);
        v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
        return part;
    };
    if (v.find(',') != std::string_view::npos) {
        m.macro = CfgCut(CfgTrim(next_part()), AddrMacro::kMacroWidth);
        m.name = CfgCut(CfgTrim(next_part()), AddrMacro::kNameWidth);
        const std::string_view addr = CfgTrim(next_part());
        // An empty address field leaves the main address in place, and one that is given is parsed
        // on top of it.
        if (has_main_address()) m.addr = ident().akas.front().addr;
        if (!addr.empty()) m.addr.parse(addr);
        // The subject may hold commas when it is quoted.
        std::string_view rest = CfgTrim(v);
        if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
            const char q = rest.front();
            const auto close = rest.find(q, 1);
            // The subject runs from position 1 to just before the closing quote, hence the length
            // close - 1. In the example close is 9 and the 8 characters "pw, list" are taken.
            // Without a closing quote the rest of the value is the subject.
            m.subject =
                CfgCut(rest.substr(1, close == std::string_view::npos ? rest.npos : close - 1),
                       AddrMacro::kSubjectWidth);
            if (close != std::string_view::npos) {
                // Attributes are looked for only behind a closed quote, after the next comma; the
                // example leaves K/S to parse.
                const std::string_view after = rest.substr(close + 1);
                if (const auto comma = after.find(','); comma != std::string_view::npos)
                    m.attr.parse(CfgTrim(after.substr(comma + 1)));
            }
        } else {
            // Without quotes everything left is the subject, commas included, and no attributes
            // are read.
            m.subject = CfgCut(rest, AddrMacro::kSubjectWidth);
        }
    }
    ident().addr_macros.push_back(std::move(m));
}

void HandleAkaPattern(std::string_view value) {
    if (!cfg) return;
    std::string_view v = CfgTrim(value);
    const auto blank = v.find_first_of(" \t");
    AkaPattern p;
    // Filled with the wildcard before parsing, so parts the pattern text does not name match
    // anything.
    p.pattern.fill(ftn_wild_any);
    p.pattern.parse(v.substr(0, blank));
    // The address after the first blank is parsed afresh and takes nothing from the main address.
    p.address.reset_parse(blank == std::string_view::npos ? std::string_view()
                                                          : CfgTrim(v.substr(blank)));
    ident().aka_patterns.push_back(p);
}

void HandleRobotList(std::string_view value) {
    CfgRobotList(value);
}

void HandleAddrBookCollect(std::string_view value) {
    if (cfg) ident().addrbook_collect = parse_switch_value(value);
}

// A name before the comma is optional. Without a comma the whole value is the address and the
// stored name becomes empty.
void HandleGatewayInet(std::string_view value) {
    if (!cfg) return;
    std::string_view v = CfgTrim(value);
    std::string name;
    if (const auto comma = v.find(','); comma != std::string_view::npos) {
        name = CfgCut(CfgTrim(v.substr(0, comma)), CfgIdentity::kGatewayNameWidth);
        v = CfgTrim(v.substr(comma + 1));
    }
    ftn_addr addr;
    if (has_main_address()) addr = ident().akas.front().addr;
    addr.parse(v);
    if (CfgParse.in_group) {
        // Item: the name in a 36-byte field, then the address's four parts.
        std::vector<std::uint8_t> b(CfgIdentity::kGatewayNameWidth + 1, 0);
        // The name was cut to one byte less than the field, so the copy fits and a zero byte
        // follows it.
        std::copy(name.begin(), name.end(), b.begin());
        for (std::uint16_t part : {addr.zone, addr.net, addr.node, addr.point}) {
            // Each part goes low byte first: node 5020, which is 0x139C, is stored as 9C 13. The
            // four parts add 8 bytes to the name field.
            b.push_back(std::uint8_t(part));
            b.push_back(std::uint8_t(part >> 8));
        }
        CfgAddGroupItem(kItemGateway, b);
        return;
    }
    ident().gateway_name = std::move(name);
    ident().gateway_addr = addr;
}

void HandleOwnInetAddr(std::string_view value) {
    if (cfg)
        set_text(ident().own_inet_addr, CfgTrim(value), CfgIdentity::kOwnInetAddrWidth,
                 kItemOwnInetAddr);
}

// This handler and the next three do not look at in_group, so they change the program-wide setting
// even between the lines of a group.
void HandleMsgIdHost(std::string_view value) {
    if (cfg) ident().msgid_host = CfgCut(CfgTrim(value), CfgIdentity::kMsgIdHostWidth);
}

void HandleInetReplyAddr(std::string_view value) {
    if (cfg) ident().inet_reply_addr = CfgCut(CfgTrim(value), CfgIdentity::kInetReplyAddrWidth);
}

void HandleIntlLineMode(std::string_view value) {
    if (cfg) ident().intl_line_mode = parse_switch_value(value);
}

void HandleUtcOffset(std::string_view value) {
    if (cfg) ident().utc_offset = CfgNumber(value);
}

// Several keywords may share a handler: ADDRESS and AKA both add to the same list, and SYSOP does
// the work of USERNAME.
constexpr CfgKeyword kIdentityKeywords[] = {
    {"ADDRESS", HandleAddress},
    {"AKA", HandleAddress},
    {"USERNAME", HandleUsername},
    {"SYSOP", HandleUsername, true},  // older name of USERNAME
    {"ORIGIN", HandleOrigin},
    {"ORGANIZATION", HandleOrganization},
    {"TAGLINE", HandleTagline},
    {"TAGLINELEAD", HandleTaglineLead},
    {"TAGLINEAPPEND", HandleTaglineAppend},
    {"TEARLINE", HandleTearline},
    {"ADDRMACRO", HandleAddrMacro},
    {"AKAPATTERN", HandleAkaPattern},
    {"ADDRBOOKCOLLECT", HandleAddrBookCollect},
    {"ROBOTLIST", HandleRobotList},
    {"GATEWAYINET", HandleGatewayInet},
    {"OWNINETADDR", HandleOwnInetAddr},
    {"MSGIDHOST", HandleMsgIdHost},
    {"INETREPLYADDR", HandleInetReplyAddr},
    {"INTLLINEMODE", HandleIntlLineMode},
    {"UTCOFFSET", HandleUtcOffset},
};

}  // namespace

std::span<const CfgKeyword> identity_keywords() {
    return kIdentityKeywords;
}

// Reached from the address keywords and from HandleUsername. The first address accepted becomes
// the main one, so the order of the configuration lines matters.
void CfgAddress(std::string_view text) {
    if (!cfg) return;
    std::string_view v = CfgTrim(text);
    if (v.empty()) return;
    // The view may not end in a zero byte, so its length is passed as the precision.
    if (CfgParse.trace) std::printf("\n  CfgAddress(%.*s)", int(v.size()), v.data());
    ConfigAka rec;
    // The number after the comma is taken off before the address is parsed: "2:5020/100,24000"
    // gives point_net 24000 and the address 2:5020/100.
    if (const auto comma = v.find(','); comma != std::string_view::npos) {
        rec.point_net = static_cast<std::uint16_t>(CfgNumber(v.substr(comma + 1)));
        v = CfgTrim(v.substr(0, comma));
    }
    // The domain is inherited as well, and the parse call receives it and may replace it. It is
    // cut only afterwards, so a replaced domain keeps to the width too.
    if (has_main_address()) {
        rec.addr = ident().akas.front().addr;
        rec.domain = ident().akas.front().domain;
    }
    rec.addr.parse(v, rec.domain);
    rec.domain = CfgCut(rec.domain, ConfigAka::kDomainWidth);
    // Net 0 is no address: a value that names none must not become the main address.
    if (rec.addr.net == 0) return;
    // Inside a group the address becomes an item and still goes on to the general list below,
    // unlike the values of the other handlers.
    if (CfgParse.in_group) {
        const auto bytes = stored_form(rec);
        CfgAddGroupItem(kItemAddress, bytes);
    }
    // Only the addresses are compared. A second entry that differs just in domain or point_net is
    // dropped and the first one stays.
    for (const ConfigAka& a : ident().akas)
        if (a.addr == rec.addr) return;
    ident().akas.push_back(std::move(rec));
}

void CfgUsername(std::string_view text) {
    // Overwrites KeywordValue, as CfgOrigin and AddressMacroFromText do too, so views into its
    // earlier content must not be used after the call.
    KeywordValue.assign(text);
    HandleUsername(KeywordValue);
}

std::string CfgOriginText(std::string_view value) {
    const std::string_view v = CfgUnquote(CfgTrim(value));
    // The blank test looks at a trimmed copy, but the result comes from v, so blanks inside the
    // quotes are kept in the origin.
    if (CfgTrim(v).empty()) return {};
    return CfgCut(v, CfgIdentity::kOriginWidth);
}

void CfgOrigin(std::string_view text) {
    KeywordValue.assign(text);
    HandleOrigin(KeywordValue);
}

void AddressMacroFromText(std::string_view text) {
    KeywordValue.assign(text);
    HandleAddrMacro(KeywordValue);
}

// Adds names separated by commas, blanks or tabs; runs of separators count as one. Groups are not
// considered.
void CfgRobotList(std::string_view text) {
    if (!cfg) return;
    std::string_view v = text;
    while (!v.empty()) {
        const auto start = v.find_first_not_of(", \t");
        if (start == std::string_view::npos) break;
        v.remove_prefix(start);
        const auto end = v.find_first_of(", \t");
        // Cut before the comparison, so that an overlong name matches the shortened form already
        // stored.
        const std::string word = CfgCut(v.substr(0, end), CfgIdentity::kRobotWidth);
        v = end == std::string_view::npos ? std::string_view() : v.substr(end);
        // With "b" known, the list "a,b,c" adds only "a". SetDefaultLists passes one name per
        // call, so a name already known does not hold back the others.
        for (const std::string& r : ident().robot_names)
            if (CfgSameText(r, word)) return;  // a known name ends the list
        ident().robot_names.push_back(word);
    }
}
