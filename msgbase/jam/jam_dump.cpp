// JAM driver: the hex dump of a message's header, subfields, index and
// last-read records and the base header.
#include <algorithm>
#include <cstring>

#include "lib/date.h"
#include "lib/util.h"
#include "msgbase/jam/jam.h"

namespace {

// "%04X   " with the offset, the bytes in groups of four, then the same bytes
// as characters (below 32 as '.'); the last line holds only what is left.
void add_hex_lines(LineRecord** cur, const std::uint8_t* bytes, std::size_t count) {
    // A count of zero adds no line at all. The 76 bytes of a message header give five lines, the
    // last at offset 0040 with 12 bytes.
    for (std::size_t at = 0; at < count; at += 16) {
        const std::size_t n = std::min<std::size_t>(16, count - at);
        char line[128];
        int len = std::snprintf(line, sizeof line, "%04zX   ", at);
        // Every fourth byte gets a second blank, so a full line is 7 + 52 + 16 = 75 characters and
        // fits the buffer with room for a longer offset.
        for (std::size_t i = 0; i < n; ++i)
            len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len),
                                 (i % 4 == 3) ? "%02X  " : "%02X ", bytes[at + i]);
        // Turning bytes below 32 into dots also removes zero bytes, which would otherwise end the
        // line early. Bytes from 128 up pass through unchanged.
        for (std::size_t i = 0; i < n; ++i)
            line[len++] = bytes[at + i] < 32 ? '.' : static_cast<char>(bytes[at + i]);
        line[len] = '\0';
        msgbase_add_line(cur, line);
    }
}

std::string time_text(std::uint32_t t) {
    return format_time_iso(t);
}

}  // namespace

// Collects the index record, header, subfields and text first, then prints them to a list that
// grows at its tail. A closed area or a number outside the index returns null and leaves *head
// untouched. A missing header does not stop the dump: its fields then print as zeros and the index
// and base records still follow.
LineRecord* JamArea::make_dump_msg(LineRecord** head, MessageRecord& msg) {
    vmo_track t("JamArea::make_dump_msg");
    if (!data_) return nullptr;
    // Refreshes data_->base, which is printed near the end.
    read_base_header();
    jam::index_record idx;
    if (!read_index(msg.msgno, idx)) return nullptr;
    jam::msg_header h;
    std::array<std::uint8_t, jam::kMsgHeaderSize> raw{};
    bool have_header = false;
    // The header is read directly and not through read_header, which refuses one without a
    // signature; a damaged header is just what a dump should show. An offset of kNone names no
    // header, so nothing is read for it.
    if (idx.header_offset != jam::kNone &&
        vfile_read_at(data_->jhr, idx.header_offset, raw.data(), raw.size()) == raw.size())
        have_header = h.load(raw);
    std::vector<std::uint8_t> block;
    if (have_header) block = read_subfields(idx.header_offset, h.subfield_len);

    // The stored text replaces the record's, bounded by the file and the largest load.
    RestoreStoredText(msg);
    DBG_FREE(msg.text);
    // Without a header nothing below sets a new text, so the record must not keep the freed
    // pointer.
    msg.text = nullptr;
    if (have_header) {
        const std::uint64_t size = length_of(data_->jdt);
        // Comparing the offset first keeps the unsigned subtraction from wrapping. With 1,000
        // bytes in the file, offset 900 and TxtLen 300, only 100 bytes are read; an offset at or
        // past the end gives 0.
        std::uint64_t len =
            h.offset < size ? std::min<std::uint64_t>(h.txt_len, size - h.offset) : 0;
        len = std::min<std::uint64_t>(len, msgbase_cfg.max_msg_size);
        char* text = SetMsgText(msg, static_cast<std::size_t>(len + 16));
        vfile_read_at(data_->jdt, h.offset, text, static_cast<std::size_t>(len));
    }

    // cur follows the tail as lines are added, while first keeps the head for the caller.
    LineRecord* cur = nullptr;
    LineRecord* first = msgbase_add_line(&cur, "Hexdump of JAM message header, subfields and text");
    *head = first;
    msgbase_add_line(&cur, std::string(78, '-').c_str());
    msgbase_add_line(&cur, "");
    // Casts to the type that %lu and %08lX expect, since std::uint32_t need not be unsigned long.
    const auto ul = [](std::uint32_t v) { return static_cast<unsigned long>(v); };
    // The fifth byte stays zero and ends the string, as the stored signature has no terminator.
    char sig[5] = {};
    for (int i = 0; i < 4; ++i)
        sig[i] = static_cast<char>(h.signature[static_cast<std::size_t>(i)]);
    msgbase_add_linef(&cur, "Msgbase       : %s", path());
    msgbase_add_linef(&cur, "Signature     : %s", sig);
    msgbase_add_linef(&cur, "Revision      : %u", h.revision);
    msgbase_add_linef(&cur, "ReservedWord  : %u", h.reserved_word);
    msgbase_add_linef(&cur, "SubfieldLen   : %lu", ul(h.subfield_len));
    msgbase_add_linef(&cur, "TimesRead     : %lu", ul(h.times_read));
    msgbase_add_linef(&cur, "MSGIDcrc      : %08lXh", ul(h.msgid_crc));
    msgbase_add_linef(&cur, "REPLYcrc      : %08lXh", ul(h.reply_crc));
    msgbase_add_linef(&cur, "ReplyTo       : %lu", ul(h.reply_to));
    msgbase_add_linef(&cur, "Reply1st      : %lu", ul(h.reply_1st));
    msgbase_add_linef(&cur, "ReplyNext     : %lu", ul(h.reply_next));
    msgbase_add_linef(&cur, "DateWritten   : %s (%08lXh)", time_text(h.date_written).c_str(),
                      ul(h.date_written));
    msgbase_add_linef(&cur, "DateReceived  : %s (%08lXh)", time_text(h.date_received).c_str(),
                      ul(h.date_received));
    msgbase_add_linef(&cur, "DateProcessed : %s (%08lXh)", time_text(h.date_processed).c_str(),
                      ul(h.date_processed));
    msgbase_add_linef(&cur, "MessageNumber : %lu", ul(h.message_number));
    msgbase_add_linef(&cur, "Attribute     : %08lXh (%sb)", ul(h.attribute),
                      to_binary_string(h.attribute, 0).c_str());
    msgbase_add_linef(&cur, "Attribute2    : %08lXh (%sb)", ul(h.attribute2),
                      to_binary_string(h.attribute2, 0).c_str());
    msgbase_add_linef(&cur, "Offset        : %lu", ul(h.offset));
    msgbase_add_linef(&cur, "TxtLen        : %lu", ul(h.txt_len));
    msgbase_add_linef(&cur, "PasswordCRC   : %08lXh", ul(h.password_crc));
    msgbase_add_linef(&cur, "Cost          : %lu", ul(h.cost));

    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Index Record:");
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "UserCrc       : %08lXh", ul(idx.user_crc));
    msgbase_add_linef(&cur, "HeaderOffset  : %08lXh (%lu)", ul(idx.header_offset),
                      ul(idx.header_offset));

    // These values come from the open area's memory; ".jlr" is not read again here.
    const jam::lastread_record& lr = data_->lastread;
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Lastread Record:");
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Index         : %lu", ul(data_->lastread_pos));
    msgbase_add_linef(&cur, "UserCrc       : %08lXh", ul(lr.user_crc));
    msgbase_add_linef(&cur, "UserId        : %08lXh", ul(lr.user_id));
    msgbase_add_linef(&cur, "Lastread      : %lu", ul(lr.lastread));
    msgbase_add_linef(&cur, "Highread      : %lu", ul(lr.highread));

    const jam::base_header& b = data_->base;
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Base Header:");
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "DateCreated   : %s (%08lXh)", time_text(b.date_created).c_str(),
                      ul(b.date_created));
    msgbase_add_linef(&cur, "ModCounter    : %lu", ul(b.mod_counter));
    msgbase_add_linef(&cur, "ActiveMsgs    : %lu", ul(b.active_msgs));
    msgbase_add_linef(&cur, "PasswordCRC   : %08lXh", ul(b.password_crc));
    msgbase_add_linef(&cur, "BaseMsgNum    : %lu", ul(b.base_msgnum));
    msgbase_add_linef(&cur, "HighWaterMark : %lu", ul(b.high_water));

    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Subfields:");
    msgbase_add_line(&cur, "");
    // The block is empty when no header was read, and this section then has no hex lines.
    add_hex_lines(&cur, block.data(), block.size());
    msgbase_add_line(&cur, "");
    const jam::subfield_walk walk = jam::walk_subfields(block);
    for (const jam::subfield& f : walk.fields) {
        // f.pos is where the subfield header starts, so its data begins 8 bytes later: the first
        // subfield, at 0, has its data at 8.
        const unsigned datpos = static_cast<unsigned>(f.pos + jam::kSubfieldHeaderSize);
        // The walk shortens data only where it runs past the block. In a 20-byte block, a first
        // subfield that claims 40 bytes is reported at pos 8 as cut to 12.
        if (f.data.size() < f.stored_len)
            msgbase_add_linef(&cur, "Error: SubfieldData at pos %u is too long (%u)!  Cut to %u.",
                              datpos, static_cast<unsigned>(f.stored_len),
                              static_cast<unsigned>(f.data.size()));
        // At most 60 characters are shown, while the number in brackets remains the full stored
        // length.
        const int width = static_cast<int>(std::min<std::size_t>(f.data.size(), 60));
        // The copy into a std::string supplies the terminator a string_view lacks. A zero byte in
        // the data ends the printed text early, and the minimum width then pads it with blanks.
        msgbase_add_linef(&cur, "%05u [%3u]: \"%-*.*s\"", f.loid,
                          static_cast<unsigned>(f.stored_len), width, width,
                          std::string(f.data.substr(0, static_cast<std::size_t>(width))).c_str());
    }
    if (walk.header_overrun)
        msgbase_add_linef(&cur, "Error: SubfieldHdr at pos %u exceeds SubfieldLen (%u)!",
                          static_cast<unsigned>(walk.overrun_pos),
                          static_cast<unsigned>(h.subfield_len));

    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Hexdump of message header:");
    msgbase_add_line(&cur, "");
    // Prints the bytes as read from ".jhr", not re-encoded from h, so they can be checked against
    // the decoded fields above.
    add_hex_lines(&cur, raw.data(), raw.size());
    return first;
}
