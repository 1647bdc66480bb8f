// The message record: one message in memory, as a message base stores its
// header, with the values of its control lines, its raw text and the list of
// lines built from that text. Header-only so that the message-base drivers use
// it without linking the application.
//
// The record owns its raw text (a tracked block), its line records with their
// texts, the display index and the three RFC strings; ResetMsg frees them and
// zeroes every field. Fixed text fields hold at most their size less one
// character and are always terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "ftn/address.h"
#include "ftn/attributes.h"
#include "lib/mem_pool.h"
#include "lib/memory.h"

// Flags of a line record; they fit in its 16 bits.
enum LineFlags : std::uint32_t {
    LINE_TEAR = 0x1,
    LINE_ORIGIN = 0x2,
    LINE_HIDDEN = 0x4,
    LINE_KLUDGE = 0x8,
    LINE_QUOTE = 0x10,
    LINE_HARDCR = 0x20,
    LINE_CONTINUED = 0x40,
    LINE_POSITION = 0x100,
    LINE_SEARCHHIT = 0x200,
    LINE_TAGLINE = 0x400,
    LINE_SIGNATURE = 0x800,
    LINE_WORDSPLIT = 0x1000,  // continued inside a word: joined back without a blank
};

// Kinds of control and header lines (LineRecord::kludge, 16 bits), one per line.
enum KludgeType : std::uint32_t {
    KLUDGE_INTL = 0x1,
    KLUDGE_FMPT = 0x2,
    KLUDGE_TOPT = 0x4,
    KLUDGE_FLAGS = 0x8,
    KLUDGE_AREA = 0x10,
    KLUDGE_MSGID = 0x20,
    KLUDGE_REPLY = 0x40,
    KLUDGE_PID = 0x80,
    KLUDGE_FWD = 0x100,
    KLUDGE_PATH = 0x200,
    KLUDGE_SEENBY = 0x400,
    KLUDGE_CHARSET = 0x800,
    KLUDGE_REPLYTO = 0x1000,
    KLUDGE_REPLYADDR = 0x2000,
    KLUDGE_GIF = 0x4000,
    KLUDGE_RFC = 0x8000,
};

// Codes of a save: a new message or an existing one; the copy bit marks a copy
// stored into another area and is ignored by the drivers.
enum SaveMode : std::uint32_t {
    SAVE_NEW = 16,
    SAVE_EXISTING = 32,
    SAVE_COPY = 0x8000,
};

// One line of a message, doubly linked. The text is owned (tracked block),
// or, where `borrowed` is set, a stretch of the record's raw text that ends
// where a line end was (see the split text of MessageFields). Nothing writes
// through `text`: a change takes a text of its own (MutableLineText).
// Kept small (32 bytes): a large message has a record for every 70 bytes.
struct LineRecord {
    std::uint8_t colour = 0;
    std::uint8_t borrowed = 0;  // the text lies in the record's raw text
    // Leading bytes of the text that a wrap at the width copied onto this
    // continuation of a quote (the quote's prefix): shown, never stored.
    std::uint16_t carried = 0;
    std::uint16_t flags = 0;   // LineFlags
    std::uint16_t kludge = 0;  // control-line kind bits (KludgeType)
    const char* text = nullptr;
    LineRecord* prev = nullptr;
    LineRecord* next = nullptr;
};
static_assert(sizeof(void*) != 8 || sizeof(LineRecord) == 32);

// Every field of the record, in the record's order. Plain data: a reset assigns
// a value-initialised copy of it, which zeroes everything.
struct MessageFields {
    std::uint32_t board;
    std::uint32_t msgno;
    std::uint32_t replyto;
    std::uint32_t replies[30];  // replies[0] is the first reply
    std::uint32_t nextreply;
    ftn_addr orig_stored;  // the sender address as the header holds it
    ftn_addr orig;         // the full sender address
    char orig_domain[41];
    ftn_addr dest_stored;
    ftn_addr dest;
    char dest_domain[41];
    char from[128];
    char to[128];
    char subject[1301];
    std::uint32_t written;
    std::uint32_t arrived;
    std::uint32_t received;
    ftn_attr attr;
    std::uint32_t cost;
    std::uint32_t timesread;
    ftn_addr msgid_addr;
    char msgid[201];
    char reply[201];
    char pid[80];
    // The driver's own fields; nothing above the drivers interprets them.
    std::uint32_t txtpos;
    std::uint32_t txtlen;
    std::uint32_t driver_word;
    char* text;  // raw text, tracked block, NUL-terminated, owned
    // The raw text split for its lines to borrow: the offsets where a line's
    // CR was made its terminator (tracked, owned; null when whole), and the
    // raw text's length. RestoreStoredText makes it whole again.
    std::uint32_t* split_ends;
    std::uint32_t split_count;
    std::uint32_t split_size;
    std::uint32_t subfield_len;
    std::uint8_t driver_bytes[19];
    std::uint8_t driver_value[8];
    std::uint8_t driver_flag;
    // The WildCat! header fields no other field holds; a copy or forward into
    // another WildCat! area keeps them, other formats ignore them.
    struct WildcatFields {
        char orig_title[11];
        char dest_title[11];
        std::int32_t orig_id;
        std::int32_t dest_id;
        char network[9];
        char int_attach[13];
        char ext_attach[13];
        std::uint8_t reserved[20];
    } wcat;
    // Internet and forwarding fields.
    char inet_from[128];
    char inet_to[128];
    char inet_replyto[128];
    char replyaddr[128];
    char replyto_kludge[128];
    char rfc_from[128];
    char rfc_to[512];
    char cc[512];
    char bcc[512];
    char organization[128];
    char from_display[128];
    char to_display[128];
    char to_pseudonym[128];
    char from_pseudonym[128];
    std::uint32_t name_relations;
    char fwdfrom[128];
    ftn_addr fwdorig;
    char fwdto[128];
    ftn_addr fwddest;
    char fwdsubj[128];
    char fwdarea[81];
    char fwdmsgid[201];
    std::uint32_t i51_seen;
    char charset[100];
    std::uint32_t charset_level;
    std::uint32_t mime_flags;
    char tagline[80];
    char tearline[80];
    char origin[160];
    // The parsed text names this program in its PID or a tearline; the status
    // line marks the message the reader shows by it.
    bool own_program;
    LineRecord* lines;     // first line, owned
    LineRecord** display;  // null-ended index of shown lines, owned (tracked)
    std::uint32_t line_count;
    std::uint32_t quote_percent;
    std::uint32_t search_hits;
    char gif[9];
    std::uint32_t timesread_before;
    char* message_id;   // owned (tracked) or null
    char* in_reply_to;  // owned (tracked) or null
    char* references;   // owned (tracked) or null
    int wrap_width;
    const char* echo_id;  // points into the area list, not owned
};

// Frees the line's text unless it is borrowed; the line then has none.
inline void FreeLineText(LineRecord* l) {
    if (!l->borrowed) DBG_FREE(const_cast<char*>(l->text));
    l->text = nullptr;
    l->borrowed = 0;
}

// A copy of the text as the line's own (pooled, like the line model's).
inline void OwnLineText(LineRecord* l) {
    const std::string_view t = l->text ? std::string_view(l->text) : std::string_view();
    char* own = static_cast<char*>(DBG_POOL_CALLOC(t.size() + 1, 1));
    if (!t.empty()) std::memcpy(own, t.data(), t.size());
    l->text = own;
    l->borrowed = 0;
}

// The line's text to change in place: a borrowed one is copied first, so the
// raw text stays as stored.
inline char* MutableLineText(LineRecord* l) {
    if (l->borrowed) OwnLineText(l);
    return const_cast<char*>(l->text);
}

inline void FreeLineList(LineRecord*& first) {
    LineRecord* l = first;
    while (l) {
        LineRecord* next = l->next;
        FreeLineText(l);
        DBG_FREE(l);
        l = next;
    }
    first = nullptr;
}

// Puts back the line ends of a split raw text, for lines that no longer
// borrow from it (freed, or holding copies).
inline void JoinSplitText(MessageFields& msg) {
    for (std::uint32_t i = 0; i < msg.split_count; ++i)
        if (msg.text && msg.split_ends[i] < msg.split_size) msg.text[msg.split_ends[i]] = '\r';
    DBG_FREE(msg.split_ends);
    msg.split_ends = nullptr;
    msg.split_count = 0;
    msg.split_size = 0;
}

// The raw text whole again, as stored, for whatever reads or saves it: the
// lines that borrow from it take copies. Nothing when it is whole.
inline void RestoreStoredText(MessageFields& msg) {
    if (!msg.split_ends) return;
    for (LineRecord* l = msg.lines; l; l = l->next)
        if (l->borrowed) OwnLineText(l);
    JoinSplitText(msg);
}

// A copy of the raw text whole, as stored, leaving the record as it is.
inline std::string StoredText(const MessageFields& msg) {
    if (!msg.text) return {};
    if (!msg.split_ends) return msg.text;
    std::string t(msg.text, msg.split_size);
    for (std::uint32_t i = 0; i < msg.split_count; ++i)
        if (msg.split_ends[i] < t.size()) t[msg.split_ends[i]] = '\r';
    return t;
}

// The same as a tracked block (null for a record without a raw text).
inline char* DupStoredText(const MessageFields& msg) {
    if (!msg.text) return nullptr;
    const std::string t = StoredText(msg);
    char* copy = static_cast<char*>(DBG_MALLOC(t.size() + 1));
    std::memcpy(copy, t.c_str(), t.size() + 1);
    return copy;
}

// Forgets a split that belongs to another record (after its fields were
// copied): the copy's text, if any, is whole.
inline void ForgetSplit(MessageFields& msg) {
    msg.split_ends = nullptr;
    msg.split_count = 0;
    msg.split_size = 0;
}

// The raw text's length in bytes, split or whole.
inline std::size_t StoredTextSize(const MessageFields& msg) {
    if (msg.split_ends) return msg.split_size;
    return msg.text ? std::strlen(msg.text) : 0;
}

struct MessageRecord;
inline void ResetMsg(MessageRecord& msg);

// The record itself: zeroed on construction, its owned blocks freed with it.
// Not copyable: a copy would share the owned blocks.
struct MessageRecord : MessageFields {
    MessageRecord() : MessageFields{} {}
    ~MessageRecord() { ResetMsg(*this); }
    MessageRecord(const MessageRecord&) = delete;
    MessageRecord& operator=(const MessageRecord&) = delete;

    MessageFields& fields() { return *this; }
    const MessageFields& fields() const { return *this; }
};

// Frees what the record owns (RFC strings, raw text, display index, lines) and
// zeroes every field. Safe on a zeroed record.
inline void ResetMsg(MessageRecord& msg) {
    DBG_FREE(msg.references);
    DBG_FREE(msg.in_reply_to);
    DBG_FREE(msg.message_id);
    FreeLineList(msg.lines);
    DBG_FREE(msg.split_ends);
    DBG_FREE(msg.text);
    DBG_FREE(msg.display);
    msg.fields() = MessageFields{};
}

// Copies at most room - 1 characters of the text into a fixed field and
// terminates it.
template <std::size_t N>
inline void CopyField(char (&field)[N], std::string_view text, std::size_t max_chars = N - 1) {
    std::size_t n = text.size();
    if (max_chars > N - 1) max_chars = N - 1;
    if (n > max_chars) n = max_chars;
    if (n) std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// Gives the record a new zeroed raw text of `size` bytes (tracked) and returns
// it; an earlier raw text is freed.
inline char* SetMsgText(MessageRecord& msg, std::size_t size) {
    RestoreStoredText(msg);  // lines that borrowed from it keep their texts
    DBG_FREE(msg.text);
    msg.text = static_cast<char*>(DBG_CALLOC(size ? size : 1, 1));
    return msg.text;
}

// The plain line append: a new line holding a copy of the text (hard return)
// linked behind `after`, or the first line of a new list when `after` is null.
inline LineRecord* AppendLineRecord(LineRecord* after, std::string_view text) {
    auto* l = new (DBG_CALLOC(1, sizeof(LineRecord))) LineRecord{};
    char* t = static_cast<char*>(DBG_MALLOC(text.size() + 1));
    if (!text.empty()) std::memcpy(t, text.data(), text.size());
    t[text.size()] = 0;
    l->text = t;
    l->flags = LINE_HARDCR;
    if (after) {
        l->next = after->next;
        if (after->next) after->next->prev = l;
        after->next = l;
        l->prev = after;
    }
    return l;
}
