// Identity settings: the user's names and addresses, address matches and
// macros, origins, taglines, tearline, robot names and the Internet identity;
// their keyword handlers and the entry points other modules call with a text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/address.h"
#include "ftn/attributes.h"

// Stored form of an address inside a settings record.
template <class Io>
void io_ftn_addr(Io& io, ftn_addr& a) {
    io(a.zone)(a.net)(a.node)(a.point);
}
template <class Io>
void io_ftn_attr(Io& io, ftn_attr& a) {
    io(a.word[0])(a.word[1]);
}

// One configured address (the first is the main address).
struct ConfigAka {
    static constexpr std::size_t kDomainWidth = 40;
    ftn_addr addr;
    std::string domain;
    std::uint16_t point_net = 0;  // the number after a comma in the value
    template <class Io>
    void io(Io& io) {
        io_ftn_addr(io, addr);
        io(domain)(point_net);
    }
};

struct AddrMacro {
    static constexpr std::size_t kMacroWidth = 19, kNameWidth = 127, kSubjectWidth = 127;
    std::string macro;
    std::string name;  // name or Internet address
    ftn_addr addr;
    std::string subject;
    ftn_attr attr;
    template <class Io>
    void io(Io& io) {
        io(macro)(name);
        io_ftn_addr(io, addr);
        io(subject);
        io_ftn_attr(io, attr);
    }
};

struct AkaPattern {
    ftn_addr pattern;  // parts not given are the wildcard
    ftn_addr address;
    template <class Io>
    void io(Io& io) {
        io_ftn_addr(io, pattern);
        io_ftn_addr(io, address);
    }
};

struct ConfigUser {
    static constexpr std::size_t kNameWidth = 35;
    std::string name;
    ftn_addr addr{ftn_wild_any, ftn_wild_any, ftn_wild_any, ftn_wild_any};
    template <class Io>
    void io(Io& io) {
        io(name);
        io_ftn_addr(io, addr);
    }
};

struct CfgIdentity {
    static constexpr std::size_t kOriginWidth = 63, kTaglineWidth = 75, kRobotWidth = 35,
                                 kOrganizationWidth = 259, kTearlineWidth = 75,
                                 kGatewayNameWidth = 35, kOwnInetAddrWidth = 127,
                                 kMsgIdHostWidth = 95, kInetReplyAddrWidth = 59;

    std::vector<ConfigAka> akas;
    std::vector<AddrMacro> addr_macros;
    std::vector<AkaPattern> aka_patterns;
    std::vector<ConfigUser> users;
    std::vector<std::string> origins;
    std::vector<std::string> taglines;
    std::vector<std::string> robot_names;  // SetDefaultLists puts the built-in names first

    std::string organization;
    char tagline_lead = '.';
    std::int32_t tagline_append = 1;
    std::string tearline = "@longpid @version";
    std::int32_t addrbook_collect = 1;
    std::string gateway_name;
    ftn_addr gateway_addr;
    std::string own_inet_addr;
    std::string msgid_host;
    std::string inet_reply_addr;
    std::int32_t intl_line_mode = 1;
    std::int32_t utc_offset = 0;

    template <class Io>
    void io(Io& io) {
        io(akas)(addr_macros)(aka_patterns)(users)(origins)(taglines)(robot_names);
        io(organization)(tagline_lead)(tagline_append)(tearline)(addrbook_collect)(gateway_name);
        io_ftn_addr(io, gateway_addr);
        io(own_inet_addr)(msgid_host)(inet_reply_addr)(intl_line_mode)(utc_offset);
    }
};

// The built-in robot names, in their order.
inline constexpr const char* kBuiltinRobotNames[] = {"AreaFix", "AreaMgr", "FileFix", "AreaLink",
                                                     "AllFix",  "Raid",    "GEcho"};

// Handler of ADDRESS and AKA: adds an address (a partial one takes the missing
// parts from the main address); also used by start-up, install and importers.
void CfgAddress(std::string_view text);
// Runs the USERNAME handler with the text.
void CfgUsername(std::string_view text);
// Runs the ORIGIN handler with the text.
void CfgOrigin(std::string_view text);
// An origin text as the origin list keeps it: trimmed, unquoted and cut to
// its width; empty when nothing is left.
std::string CfgOriginText(std::string_view value);
// Runs the ADDRMACRO handler with one line of the address-macro file.
void AddressMacroFromText(std::string_view text);
// Runs the ROBOTLIST handler (SetDefaultLists hands it each built-in name).
void CfgRobotList(std::string_view text);
