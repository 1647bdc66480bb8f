// The control lines, Internet header lines, tearline and origin line of a
// message about to be saved, made anew from its record in the order and form
// that tossers and gateways expect, and the MSGID serials that never repeat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/text/msgid.h"
#include "ftn/address.h"
#include "msgbase/message.h"

// What the generation reads of the configuration and the current area.
struct CtrlSettings {
    std::uint32_t area_type = 0;    // kTypeNet, kTypeEmail, kTypeNews, kTypeEcho, kTypeLocal bits
    std::uint32_t area_format = 0;  // kFmt* of the area
    std::string echo_id;            // of the current area
    ftn_addr area_address;          // the current area's address
    int intl_mode = 1;              // 0 never, 1 always, else between zones
    bool msgid_lines = true;        // MSGID and REPLY lines
    bool chrs_keyword = true;       // "CHRS" rather than "CHARSET"
    bool flags_line = true;         // the FLAGS line
    bool pid_always = false;        // PID even when the tearline names the program
    bool fwd_lines = true;          // FWD lines of a forwarded message
    bool inet_msgid = false;        // Internet message ids in e-mail and news areas
    bool header_block = false;      // Internet headers without the 0x01 byte
    int tz_offset = 0;              // as written in a Date header, 100 for +0100
    std::string inet_domain;        // of our Internet message ids
    std::string reply_addr;         // the default Internet reply address
    std::string gif_dir;            // where GIF pictures lie
    std::string short_id = "VRN2";  // the PID value
    std::string long_id = "Vireon/2";  // the mail or news reader header value
    std::string serial_file;           // where the last serial is kept; empty: in memory only
};

// The settings of the current area and configuration.
CtrlSettings CurrentCtrlSettings();

// Whether the writer adds the FWD control lines to a forward; the forward
// command sets it from the source area's setting before the writer runs.
extern bool ForwardWithFwdLines;

// Replaces the message's generated control lines by new ones at the top of its
// line list (only the FLAGS line with flags_only) and shows every line.
void MakeCtrlLines(int mode, MessageRecord& msg, bool flags_only, const CtrlSettings& s);
void MakeCtrlLines(int mode, MessageRecord& msg, bool flags_only);

// Adds the FLAGS line after *at (when the message has flags) and advances *at.
void AddFlagsKludge(MessageRecord& msg, LineRecord** at, const CtrlSettings& s);

// Replaces the tagline, tearline and origin line at the end of the text with
// the current area's (tokens expanded, random "@file" lines taken).
struct TearlineSettings {
    bool tagline = true;      // the area writes taglines
    char tagline_char = '.';  // written three times in front of it
    int control_info = 3;     // 1 tearline, 2 origin line
    std::string origin;       // the area's origin text
    std::string network;      // the network name
};
TearlineSettings CurrentTearlineSettings();
void AddTearlineOrigin(int mode, MessageRecord& msg, const TearlineSettings& t,
                       const CtrlSettings& s);
void AddTearlineOrigin(int mode, MessageRecord& msg);

// The record's origin: the text, the network name and the origin address, in
// an origin line that stays below 80 columns.
void MakeOrigin(MessageRecord& msg, std::string_view origin, std::string_view network,
                const CtrlSettings& s);
// "--- " and the record's tearline (a random line of an "@file" tearline).
std::string MakeTearline(const MessageRecord& msg);

// A header text as RFC 2047 encoded words where it holds 8-bit or control
// bytes, its bytes named as of the MIME character set `charset`.
std::string EncodeHeaderWord(std::string_view text, std::string_view charset);
