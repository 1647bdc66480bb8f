// The keyword tables of control lines (lines that begin with byte 0x01) and of
// Internet header lines, and the lookup that finds a line's keyword, its code
// and where its value starts. One table for every layer: the line model, the
// JAM driver's subfield mapping and the JAM text-line classifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One table entry; an entry with a null keyword ends the table.
struct kludge_entry {
    const char* keyword;
    std::uint32_t code;
    std::uint8_t flags;  // KLF_*
};
inline constexpr std::uint8_t KLF_COLON = 1;  // the keyword must be followed by ":"
inline constexpr std::uint8_t KLF_CASE = 2;   // compared case-sensitively

// Table selection masks (also the high bits of the codes).
namespace kludge_mask {
inline constexpr std::uint32_t core = 0x1000, extended = 0x2000, rfc = 0x4000, other = 0x8000,
                               all = 0xF000;
}

// Codes the program acts on; every other table code is only "known".
enum kludge_code : std::uint32_t {
    KC_AREA = 0x1001,
    KC_INTL,
    KC_FMPT,
    KC_TOPT,
    KC_MSGID,
    KC_REPLY,
    KC_SEENBY,
    KC_PATH,
    KC_CHARSET = 0x2001,
    KC_CHRC,
    KC_CHRS,
    KC_DOMAIN,
    KC_EID,
    KC_ENC,
    KC_ENCLFILE,
    KC_FLAGS,
    KC_FWDFROM,
    KC_FWDORIG,
    KC_FWDTO,
    KC_FWDDEST,
    KC_FWDSUBJ,
    KC_FWDAREA,
    KC_FWDMSGID,
    KC_I51,
    KC_MSGTO,
    KC_PID,
    KC_PTH,
    KC_REPLYADDR,
    KC_REPLYTO,
    KC_SPLIT,
    KC_SPTH,
    KC_TID,
    KC_DESTADDR = 0x8003,
    KC_GIF = 0x8008,
    KC_TZUTCINFO = 0x8019,
    KC_VIA = 0x801C,
    KC_BCC = 0x4006,
    KC_CC = 0x4007,
    KC_CONTENT_TRANSFER_ENCODING = 0x400E,
    KC_CONTENT_TYPE = 0x400F,
    KC_DATE = 0x4011,
    KC_FROM = 0x4019,
    KC_FROM_SEPARATOR = 0x401A,
    KC_IN_REPLY_TO = 0x401B,
    KC_MAILING_LIST = 0x401E,
    KC_MESSAGE_ID = 0x401F,
    KC_MIME_VERSION = 0x4020,
    KC_NEWSGROUPS = 0x4021,
    KC_ORGANIZATION = 0x4026,
    KC_REFERENCES = 0x402C,
    KC_RFC_REPLY_TO = 0x402D,
    KC_SENDER = 0x4031,
    KC_SUBJECT = 0x4033,
    KC_TO = 0x4036,
    KC_X_CHARSET = 0x4039,
    KC_X_CHAR_ESC = 0x403A,
    KC_X_FTN_TO = 0x403B,
    KC_X_MAILREADER = 0x403C,
    KC_X_NEWSREADER = 0x403D,
    KC_X_TO = 0x403E,
    KC_NEWS_BATCH = 0x403F,
};

extern const kludge_entry kludge_core_table[];
extern const kludge_entry kludge_extended_table[];
extern const kludge_entry kludge_other_table[];
extern const kludge_entry kludge_rfc_table[];

// The code of the first entry that matches the keyword, 0 when none. An entry
// that needs a colon is passed over unless `end` is ':'.
std::uint32_t KludgeTableLookup(const kludge_entry* table, std::string_view keyword, char end);

// A line's keyword and value. `text` is the line after its 0x01 (or a whole
// header line); "RFC-Date:" has the keyword "Date".
struct kludge_key {
    std::string_view keyword;
    char end = 0;            // ' ', ':' or 0 at the end of the text
    std::size_t value = 0;   // offset of the value in the text
    std::uint32_t code = 0;  // table code, 0 when no table knows the keyword
};
kludge_key KludgeFind(std::string_view text, std::uint32_t masks);

// The kludge-type bit of a code (0 for codes that have none).
std::uint32_t KludgeKindOf(std::uint32_t code);
