// Per-area settings: each open area's own copy of the settings that may differ
// per area, made from the global configuration and then overridden by the
// area's group and its mailing-list entry. The writer, the reader and the
// quote tests read the current area's record instead of the configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ftn/address.h"
#include "ftn/attributes.h"

class Area;
struct LineModelSettings;

// Group item kinds that override the fields (the same numbers the keywords
// use when they stand inside a GROUP block).
namespace SetKind {
enum : int {
    Address = 0,
    AkaMatch = 1,
    CopyMarkSource = 2,
    CopyNoAsk = 3,
    CopyTarget = 4,
    FreqNoAsk = 5,
    FreqTarget = 6,
    OtherReplyNoAsk = 7,
    OtherReplyTarget = 8,
    Attributes = 9,
    ControlInfo = 10,
    HardBreaks = 11,
    NameCase = 12,
    ReplyPrefix = 13,
    TemplateAlwaysAsk = 14,
    Gif = 15,
    ImportFromFile = 16,
    OwnInetAddr = 17,
    Gateway = 18,
    InetMsgId = 19,
    InternetToLine = 20,
    Language = 21,
    ListDateColumn = 22,
    ListHeadersOnly = 23,
    ListOnEntry = 24,
    ListShowHeader = 25,
    ListWideSubject = 26,
    NetworkName = 27,
    FirstName = 28,
    Organization = 29,
    Origin = 30,
    WriteToFile = 31,
    Play = 32,
    QuoteBufferName = 33,
    QuoteMarks = 34,
    QuotePrefix = 35,
    QuoteWrap = 36,
    SearchText = 37,
    Tagline = 39,
    TaglineLead = 40,
    TaglineFile = 41,
    TaglineAppend = 42,
    Tearline = 43,
    Template = 44,
    TemplateByAddress = 45,
    TwitAction = 46,
    UseFwdLines = 47,
    UserName = 48,
    ShowHidden = 49,
    ShowControl = 50,
    ShowQuotes = 51,
    DefaultTo = 52,
    XlatExport = 53,
    XlatImport = 54,
};
}

struct AreaSettings {
    // Room of each text field; a text holds at most one character less.
    static constexpr std::size_t kDomain = 41, kTarget = 81, kGif = 9, kInetAddr = 128,
                                 kGatewayName = 36, kPath = 260, kNetworkName = 20, kName = 36,
                                 kOrganization = 128, kOrigin = 64, kQuoteMarks = 11,
                                 kQuotePrefix = 10, kTagline = 76, kTearline = 77, kDefaultTo = 128,
                                 kXlat = 17, kSearchText = 128, kSound = 265;

    ftn_addr address;
    std::string domain;
    std::uint16_t point_net = 0;
    std::int32_t aka_match = 0;  // the area's type bit when the best own address is picked
    ftn_attr attributes;
    std::int32_t copy_mark_source = 0;
    std::int32_t copy_no_ask = 0;
    std::string copy_target;
    std::int32_t freq_no_ask = 0;
    std::string freq_target;
    std::int32_t other_reply_no_ask = 0;
    std::string other_reply_target;
    std::int32_t control_info = 0;
    std::int32_t hard_breaks = 0;
    std::int32_t name_case = 0;
    std::int32_t template_always_ask = 0;
    std::string gif;
    std::string own_inet_addr;
    std::string gateway_name;
    ftn_addr gateway_addr;
    std::int32_t inet_msgid_form = 0;
    std::int32_t internet_to_line = 0;
    std::string language_file;
    std::int32_t list_date_column = 0;
    std::int32_t list_headers_only = 0;
    std::int32_t list_on_entry = 0;
    std::int32_t list_show_header = 0;
    std::int32_t list_wide_subject = 0;
    std::string network_name;
    std::string first_name;
    std::string organization;
    std::string origin;
    std::string quote_buffer_name;
    std::string quote_marks;
    std::string quote_prefix;
    std::int32_t quote_wrap = 0;
    std::string sound;  // a sound specification as written
    std::int32_t reply_prefix = 0;
    std::string tagline;
    char tagline_lead = '.';
    std::string tagline_file;
    std::int32_t tagline_append = 0;
    std::string tearline;
    std::string template_file;
    std::int32_t template_by_address = 0;
    std::int32_t use_fwd_lines = 0;
    std::string user_name;
    ftn_addr user_address;
    std::string default_to;
    std::string xlat_export;
    std::string xlat_import;
    std::string import_file;
    std::string write_file;
    std::string search_text;
    std::int32_t twit_action = 0;
    std::int32_t show_hidden = 0;
    std::int32_t show_control = 0;
    std::int32_t show_quotes = 0;
};

// Which entry of the global USERNAME and TAGLINE lists is current (the
// ORIGIN list follows the area's own origin number, GIF and TEMPLATE their
// configured current entries).
extern std::size_t CurrentUserIndex;
extern std::size_t CurrentTaglineIndex;

// Fills the record from the global configuration, then loads the record's
// language file.
void InitAreaSettings(Area& area, AreaSettings& s);
// Makes the area's record current: made when the area has none, else its
// template renewed from the global list; then the area's group and its
// mailing-list entry applied. mode is the writer mode (0 for the reader).
void ApplyGroupSettings(Area& area, int mode);

// The record of an area being opened (made from the configuration and its
// group) and its release when the area closes.
AreaSettings* MakeAreaSettings(Area& area);
void FreeAreaSettings(AreaSettings* s);
// The configured tearline and origin switches (CtlInfo bits) of an area of
// this type, before its group has a say.
std::int32_t ConfiguredControlInfo(std::uint32_t area_type);
// What the line model, the twit filter, the writer and the quote test read of
// the current area's record (the configuration's values without one).
LineModelSettings CurrentLineModelSettings();
int CurrentTwitMode();
const char* CurrentInetAddress();
const char* CurrentQuoteMarks();

// The quote-buffer file of the current area (vireon.qbf in the home without one).
std::string MakeQuotebufName();
