// Hudson-family bases: the message dump and the user look-up.
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/util.h"
#include "msgbase/hudson/hudson.h"

namespace {

// One dump line per 16 bytes: offset, the bytes in groups of four, the same
// bytes as characters; the last line holds only the bytes that are left.
void add_hex_lines(LineRecord** cur, const std::uint8_t* data, std::size_t size) {
    for (std::size_t off = 0; off < size; off += 16) {
        const std::size_t n = std::min<std::size_t>(16, size - off);
        // A full line comes to 75 characters: 7 for the offset and its gap, 48 for the bytes, 4
        // group gaps and 16 characters.
        char line[128];
        int at = std::snprintf(line, sizeof line, "%04X   ", static_cast<unsigned>(off));
        // Runs over all 16 columns even when fewer bytes are left and pads the missing ones with
        // three blanks, so the characters of a short last line start in the same column as those
        // above. With size 187 the last line has n = 11 and five blank columns.
        for (std::size_t i = 0; i < 16; ++i) {
            if (i < n)
                at += std::snprintf(line + at, sizeof line - at, "%02X ", data[off + i]);
            else
                at += std::snprintf(line + at, sizeof line - at, "   ");
            if (i % 4 == 3) at += std::snprintf(line + at, sizeof line - at, " ");
        }
        for (std::size_t i = 0; i < n && at + 1 < static_cast<int>(sizeof line); ++i) {
            const std::uint8_t c = data[off + i];
            // Bytes below 32 become dots, since a zero would end the line early; bytes from 127 up
            // go through unchanged.
            line[at++] = c < 32 ? '.' : static_cast<char>(c);
        }
        line[at] = 0;
        msgbase_add_line(cur, line);
    }
}

}  // namespace

// Loads the message again and builds the list from the stored header, the index data and the
// counters held in memory. *head is cleared before anything can fail, so a caller that passes head
// finds null there after a failed call.
LineRecord* HudsArea::make_dump_msg(LineRecord** head, MessageRecord& msg) {
    HudsWideData* w = wide();
    if (head) *head = nullptr;
    if (!w) return nullptr;
    vmo_track t(huds::step_name(*w, "MakeDump"));
    const HudsLayout& l = *w->layout;
    // Has to come before h.read, because load_message refills raw_header_; it also fills msg, from
    // which the From, To and Subject lines are taken.
    if (!load_message(msg, MSGIO_HEADER | MSGIO_TEXT)) return nullptr;
    HudsHeader h;
    // The result needs no test: load_message has just read the same bytes with the same layout.
    h.read(l, raw_header_.data(), raw_header_.size());
    const auto ul = [](std::uint32_t v) { return static_cast<unsigned long>(v); };

    LineRecord* cur = nullptr;
    // The list is returned by its first record, so that one is kept here while cur goes by address
    // to the later calls.
    LineRecord* first = msgbase_add_linef(&cur, "Hexdump of %s message header and text", l.word);
    msgbase_add_line(&cur, std::string(78, '-').c_str());
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Msgbase   : %s", w->base_dir.c_str());
    msgbase_add_linef(&cur, "BoardNo   : %u", static_cast<unsigned>(cfg.board));
    msgbase_add_linef(&cur, "From      : %-35.35s", msg.from);
    msgbase_add_linef(&cur, "To        : %-35.35s", msg.to);
    msgbase_add_linef(&cur, "Subject   : %-72.72s", msg.subject);
    msgbase_add_linef(&cur, "DateTime  : %8.8s %5.5s", h.date.c_str(), h.time.c_str());
    msgbase_add_linef(&cur, "OrigAddr  : %u:%u/%u", h.orig_zone, h.orig_net, h.orig_node);
    msgbase_add_linef(&cur, "DestAddr  : %u:%u/%u", h.dest_zone, h.dest_net, h.dest_node);
    msgbase_add_linef(&cur, "Reply     : %u", h.reply);
    msgbase_add_linef(&cur, "See       : %u", h.see);
    msgbase_add_linef(&cur, "TimesRead : %u", h.timesread);
    msgbase_add_linef(&cur, "Cost      : %u", h.cost);
    msgbase_add_linef(&cur, "MsgAttr   : %02Xh (%sb)", h.msgattr,
                      to_binary_string(h.msgattr, 8).c_str());
    msgbase_add_linef(&cur, "NetAttr   : %02Xh (%sb)", h.netattr,
                      to_binary_string(h.netattr, 8).c_str());
    msgbase_add_linef(&cur, "Msgno     : %lu", ul(h.msgno));
    msgbase_add_linef(&cur, "Board     : %u", h.board);
    msgbase_add_linef(&cur, "StartRec  : %lu", ul(h.startrec));
    msgbase_add_linef(&cur, "NumRecs   : %lu", ul(h.numrecs));
    msgbase_add_linef(&cur, "UserRecno : %u (%s)", static_cast<unsigned>(w->user_number),
                      msgbase_cfg.first_username());

    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Dump of msginfo%s:", l.ext);
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Total Active  : %lu (%lXh)", ul(w->total()), ul(w->total()));
    msgbase_add_linef(&cur, "Low/High Msgno: %lu (%lXh)  %lu (%lXh)", ul(w->low()), ul(w->low()),
                      ul(w->high()), ul(w->high()));
    // Ten boards to a line, counted from 1: with 200 boards the last line starts at b = 191. A
    // line asks for all ten, so l.boards must be a multiple of ten for the last one to stay in
    // range.
    for (std::uint32_t b = 1; b <= l.boards; b += 10) {
        unsigned a[10];
        for (unsigned i = 0; i < 10; ++i) a[i] = w->active(b + i);
        msgbase_add_linef(&cur, "Board %03u-%03u : %5u %5u %5u %5u %5u %5u %5u %5u %5u %5u", b,
                          b + 9, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    }
    msgbase_add_line(&cur, "");
    msgbase_add_linef(&cur, "Dump of lastread%s:", l.ext);
    msgbase_add_line(&cur, "");
    // Only five to a line here, as a 32-bit message number can take ten digits.
    for (std::uint32_t b = 1; b <= l.boards; b += 5) {
        unsigned long r[5];
        for (unsigned i = 0; i < 5; ++i) r[i] = w->lastread_of(b + i);
        msgbase_add_linef(&cur, "Board %03u-%03u : %10lu %10lu %10lu %10lu %10lu", b, b + 4, r[0],
                          r[1], r[2], r[3], r[4]);
    }
    msgbase_add_line(&cur, "");
    msgbase_add_line(&cur, "Hexdump of message header:");
    msgbase_add_line(&cur, "");
    add_hex_lines(&cur, raw_header_.data(), raw_header_.size());
    if (head) *head = first;
    return first;
}

// Hands name and its room to find_wild_into and passes the result on. Null comes back without a
// search when there is no base data, no name, no room or no user object.
char* HudsArea::user_lookup(char* name, std::size_t room) {
    HudsWideData* w = wide();
    if (!w || !name || room == 0 || !w->user) return nullptr;
    // The user file is open while an area of the base is open; otherwise only for the look-up.
    const bool opened_here = !w->files[HudsWideData::USERS].isopen();
    if (opened_here) huds::test_open(*w, HudsWideData::USERS, "users", false);
    char* result = w->user->find_wild_into(name, room);
    // Closes only what this call opened, so an open area keeps its user file. The search has to be
    // finished by then.
    if (opened_here) w->files[HudsWideData::USERS].close();
    return result;
}
