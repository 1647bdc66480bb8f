/*
 * Recognises the keyword at the start of a control or header line and turns it into a numeric
 * code. KludgeFind() cuts the line into keyword, end character and value position, then asks
 * KludgeTableLookup() for the code in each table the caller's mask selects. The flags in the table
 * rows decide whether case counts and whether a colon must follow. KludgeKindOf() then reduces a
 * code to one bit for its kind. The tables are constant, so the functions share no changing state.
 */
#include "ftn/control_words.h"

#include <cctype>

namespace {

// Short names for the flags used in the tables: C makes the comparison exact in case, H accepts
// the word only when a colon follows.
constexpr std::uint8_t C = KLF_CASE, H = KLF_COLON;

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// The row with the null keyword ends the table and must stay last, as the lookup has no other
// bound. No keyword may have code 0, which stands for "not found".
const kludge_entry kludge_core_table[] = {
    {"AREA", 0x1001, C},    {"INTL", 0x1002, C},  {"FMPT", 0x1003, C},
    {"TOPT", 0x1004, C},    {"MSGID", 0x1005, C}, {"REPLY", 0x1006, C},
    {"SEEN-BY", 0x1007, C}, {"PATH", 0x1008, C},  {nullptr, 0, 0},
};

const kludge_entry kludge_extended_table[] = {
    {"CHARSET", 0x2001, C},  {"CHRC", 0x2002, C},      {"CHRS", 0x2003, C},
    {"DOMAIN", 0x2004, C},   {"EID", 0x2005, C},       {"ENC", 0x2006, C},
    {"ENCLFILE", 0x2007, C}, {"FLAGS", 0x2008, C},     {"FWDFROM", 0x2009, C},
    {"FWDORIG", 0x200A, C},  {"FWDTO", 0x200B, C},     {"FWDDEST", 0x200C, C},
    {"FWDSUBJ", 0x200D, C},  {"FWDAREA", 0x200E, C},   {"FWDMSGID", 0x200F, C},
    {"I51", 0x2010, C},      {"MSGTO", 0x2011, C},     {"PID", 0x2012, C},
    {"PTH", 0x2013, C},      {"REPLYADDR", 0x2014, C}, {"REPLYTO", 0x2015, C},
    {"SPLIT", 0x2016, C},    {"SPTH", 0x2017, C},      {"TID", 0x2018, C},
    {nullptr, 0, 0},
};

// Keywords are compared whole, so "TZ" cannot catch "TZUTC" and their order does not matter. The
// two rows without flags, "Original" and "Via", match in any case and before any end character.
const kludge_entry kludge_other_table[] = {
    {"ACUPDATE", 0x8001, C},   {"CODEPAGE", 0x8002, C}, {"DESTADDR", 0x8003, C},
    {"ENCRYPTION", 0x8004, C}, {"EOT", 0x8005, C},      {"GATECHK", 0x8006, C},
    {"GID", 0x8007, C},        {"GIF", 0x8008, C},      {"GMD", 0x8009, C},
    {"GROUP", 0x800A, C},      {"MOOD", 0x800B, C},     {"MSGSEQ", 0x800C, C},
    {"NOTE", 0x800D, C},       {"ORIGID", 0x800E, C},   {"Original", 0x800F, 0},
    {"ORIGREF", 0x8010, C},    {"Recd", 0x8011, C},     {"RFC", 0x8012, C},
    {"RFD", 0x8013, C},        {"RID", 0x8014, C},      {"SN", 0x8015, C},
    {"SOT", 0x8016, C},        {"TCL1", 0x8017, C},     {"TCL2", 0x8018, C},
    {"TZUTCINFO", 0x8019, C},  {"TZUTC", 0x801A, C},    {"TZ", 0x801B, C},
    {"Via", 0x801C, 0},        {"XID", 0x801D, C},      {nullptr, 0, 0},
};

// Case is ignored here, but most rows need the colon. "From" has two rows: "From:" gives 0x4019,
// while "From " skips that row and gives 0x401A. The search is linear, so the codes need not rise
// from row to row.
const kludge_entry kludge_rfc_table[] = {
    {"Also-Control", 0x4001, H},
    {"Apparently-To", 0x4002, H},
    {"Approved", 0x4003, H},
    {"Article-Names", 0x4004, H},
    {"Article-Updates", 0x4005, H},
    {"Bcc", 0x4006, H},
    {"Cc", 0x4007, H},
    {"Comment", 0x4008, H},
    {"Comments", 0x4009, H},
    {"Content-Description", 0x400A, H},
    {"Content-Disposition", 0x400B, H},
    {"Content-ID", 0x400C, H},
    {"Content-Length", 0x400D, H},
    {"Content-Transfer-Encoding", 0x400E, H},
    {"Content-Type", 0x400F, H},
    {"Control", 0x4010, H},
    {"Date", 0x4011, H},
    {"Delivered-To", 0x4012, H},
    {"Delivery-Date", 0x4013, H},
    {"Distribution", 0x4014, H},
    {"Encrypted", 0x4015, H},
    {"Errors-To", 0x4016, H},
    {"Expires", 0x4017, H},
    {"Followup-To", 0x4018, H},
    {"From", 0x4019, H},
    {"From", 0x401A, 0},  // the Unix "From " separator line
    {"In-Reply-To", 0x401B, H},
    {"Keywords", 0x401C, H},
    {"Lines", 0x401D, H},
    {"Message-ID", 0x401F, H},
    {"Mailing-List", 0x401E, H},
    {"MIME-Version", 0x4020, H},
    {"Newsgroups", 0x4021, H},
    {"News-Software", 0x4022, H},
    {"NNTP-Posting-Host", 0x4023, H},
    {"NNTP-Posting-User", 0x4024, H},
    {"Old-Date", 0x4025, H},
    {"Organization", 0x4026, H},
    {"Originator", 0x4027, H},
    {"Path", 0x4028, H},
    {"Precedence", 0x4029, H},
    {"Priority", 0x402A, H},
    {"Received", 0x402B, H},
    {"References", 0x402C, H},
    {"Reply-To", 0x402D, H},
    {"Return-Path", 0x402E, H},
    {"Return-Receipt-To", 0x402F, H},
    {"See-Also", 0x4030, H},
    {"Sender", 0x4031, H},
    {"Status", 0x4032, H},
    {"Subject", 0x4033, H},
    {"Summary", 0x4034, H},
    {"Supersedes", 0x4035, H},
    {"To", 0x4036, H},
    {"Version", 0x4037, H},
    {"Xref", 0x4038, H},
    {"X-Charset", 0x4039, H},
    {"X-Char-Esc", 0x403A, H},
    {"X-FTN-To", 0x403B, H},
    {"X-Mailreader", 0x403C, H},
    {"X-Newsreader", 0x403D, H},
    {"X-To", 0x403E, H},
    {"#!", 0x403F, 0},  // the first line of a news batch
    {nullptr, 0, 0},
};

// Returns the code of the first row that fits, or 0 when none does or the table is null. The end
// character is ':', ' ' or 0, as set by KludgeFind().
std::uint32_t KludgeTableLookup(const kludge_entry* table, std::string_view keyword, char end) {
    for (const kludge_entry* e = table; e && e->keyword; ++e) {
        if ((e->flags & KLF_COLON) && end != ':') continue;
        const std::string_view k = e->keyword;
        if ((e->flags & KLF_CASE) ? k == keyword : same_nocase(k, keyword)) return e->code;
    }
    return 0;
}

// Trace for "RFC-Date: x" with the rfc mask: start is 4, the keyword is "Date", the end character
// ':', the code 0x4011 and the value index 10.
kludge_key KludgeFind(std::string_view text, std::uint32_t masks) {
    kludge_key r;
    std::size_t start = 0;
    // "RFC-Date:" and the like carry an Internet header as a control line.
    if (text.size() >= 3 && same_nocase(text.substr(0, 3), "RFC") &&
        !(text.size() > 3 && text[3] == ':')) {
        // The prefix is dropped with or without a separator: "RFCDate:" and "RFC-Date:" both leave
        // "Date". A line beginning "RFC:" is excluded above and keeps RFC as its own keyword.
        start = 3;
        if (text.size() > 3 && !std::isalpha(static_cast<unsigned char>(text[3]))) start = 4;
    }
    std::size_t end = start;
    while (end < text.size() && !is_blank(text[end]) && text[end] != ':') ++end;
    r.keyword = text.substr(start, end - start);
    // A tab is reported as ' ' like a blank, and 0 means that the keyword runs to the end of the
    // text.
    r.end = end < text.size() ? (text[end] == ':' ? ':' : ' ') : 0;
    if (!r.keyword.empty()) {
        // The order decides when a word stands in more than one table. With core and rfc both
        // selected, "PATH:" gives 0x1008 from the core table, while "Path:" fails the exact
        // comparison there and gives 0x4028 from the rfc table.
        static const struct {
            std::uint32_t mask;
            const kludge_entry* table;
        } kOrder[] = {{kludge_mask::core, kludge_core_table},
                      {kludge_mask::extended, kludge_extended_table},
                      {kludge_mask::rfc, kludge_rfc_table},
                      {kludge_mask::other, kludge_other_table}};
        // The assignment inside the condition is intended: it stores the code and ends the loop
        // once it is not 0. After a full round without a hit the code is 0.
        for (const auto& t : kOrder)
            if ((masks & t.mask) && (r.code = KludgeTableLookup(t.table, r.keyword, r.end))) break;
    }
    // Steps over the one end character, then over blanks and control characters. The cast keeps
    // characters with the high bit set from counting as negative and being skipped. Without a
    // value the index equals the text length.
    std::size_t v = end < text.size() ? end + 1 : end;
    while (v < text.size() && static_cast<unsigned char>(text[v]) <= ' ') ++v;
    r.value = v;
    return r;
}

// Each kind is a single bit, so callers can OR the results into a set or test them against a mask.
// A new kind needs a bit not yet used here.
std::uint32_t KludgeKindOf(std::uint32_t code) {
    switch (code) {
        case KC_INTL:
            return 0x1;
        case KC_FMPT:
            return 0x2;
        case KC_TOPT:
            return 0x4;
        case KC_FLAGS:
            return 0x8;
        case KC_AREA:
            return 0x10;
        case KC_MSGID:
            return 0x20;
        case KC_REPLY:
            return 0x40;
        case KC_PID:
            return 0x80;
        // The forwarding words share one bit, so the result alone does not tell which of them it
        // was.
        case KC_FWDFROM:
        case KC_FWDORIG:
        case KC_FWDTO:
        case KC_FWDDEST:
        case KC_FWDSUBJ:
        case KC_FWDAREA:
        case KC_FWDMSGID:
            return 0x100;
        case KC_PATH:
            return 0x200;
        case KC_SEENBY:
            return 0x400;
        // Three different character set words count as one kind.
        case KC_CHARSET:
        case KC_CHRS:
        case KC_I51:
            return 0x800;
        // The control words REPLYTO and REPLYADDR have bits of their own; the Internet Reply-To
        // header falls under the common header bit below.
        case KC_REPLYTO:
            return 0x1000;
        case KC_REPLYADDR:
            return 0x2000;
        case KC_GIF:
            return 0x4000;
        // These Internet header words share one bit. The list is explicit, so a header word added
        // to the table counts here only once its code is listed too.
        case KC_BCC:
        case KC_CC:
        case KC_CONTENT_TRANSFER_ENCODING:
        case KC_CONTENT_TYPE:
        case KC_MIME_VERSION:
        case KC_NEWSGROUPS:
        case KC_SENDER:
        case KC_X_CHARSET:
        case KC_X_CHAR_ESC:
        case KC_DATE:
        case KC_FROM:
        case KC_IN_REPLY_TO:
        case KC_MESSAGE_ID:
        case KC_ORGANIZATION:
        case KC_REFERENCES:
        case KC_RFC_REPLY_TO:
        case KC_SUBJECT:
        case KC_TO:
        case KC_X_TO:
        case KC_X_FTN_TO:
        case KC_X_MAILREADER:
        case KC_X_NEWSREADER:
            return 0x8000;
        // Codes without a case, including the 0 of an unknown keyword, add no bit to a set.
        default:
            return 0;
    }
}
