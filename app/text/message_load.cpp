// Loading messages into the reader's record.
#include "app/text/message_load.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "app/areas/area.h"
#include "app/config/globals.h"
#include "app/text/line_model.h"
#include "lib/date.h"
#include "lib/function_track.h"
#include "lib/str_util.h"
#include "winkit/search.h"

// Fills message records through an area's driver and readies them for lists and for reading.
// LoadMsgText is the common step: it resets the record, loads header and text and, unless a raw
// load is asked for, has MakeLoadedLines build the lines. LoadMessage runs it for the last-read
// position, then decides the to-you and from-you marks and writes a first reading back. CheckTwit
// reads the to-you mark in its skip mode, so that answer holds only after LoadMessage. TwitSkipper
// then picks the command that moves on from a filtered message.
int ToYouCount = 0;
bool ReceiptPending = false;

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

bool IsOwnAddress(const ftn_addr& a) {
    if (!cfg) return false;
    for (const ConfigAka& aka : cfg->ident.akas)
        if (aka.addr.compare(a) == 0) return true;
    return false;
}

// The user-name rule: a pattern of "any own address" in a netmail area asks
// that the address be one of ours.
bool IsUser(const ConfigUser& u, const ftn_addr& addr, const char* name, bool netmail) {
    if (!addr.match(u.addr) || !equal_nocase(u.name, name)) return false;
    // Without this test a namesake on another system would pass as the user, since the wildcard
    // net matches any address. An address with net 0 is not checked and counts on the name match
    // alone.
    if (u.addr.net == ftn_wild_any && addr.net != 0 && netmail) return IsOwnAddress(addr);
    return true;
}

}  // namespace

int LoadMsgHeader(Area& area, MessageRecord& msg, std::uint32_t msgno) {
    const int found = area.LoadHeader(msg, msgno);
    if (found) DecodeHeaderTexts(msg);
    return found;
}

void MakeLoadedLines(MessageRecord& msg, int width) {
    // The kind of CurrentArea decides, whichever area the record was loaded from; with no current
    // area the addresses go too. Later matches against msg.dest then see an empty address.
    if (!CurrentArea || !(CurrentArea->cfg().type & kTypeNet)) {
        msg.dest_stored.reset();
        msg.dest.reset();
    }
    // A to-you mark that came with the stored header is dropped here; LoadMessage decides it
    // afresh for the present user list.
    msg.attr.word[1] &= ~w1::TOU;
    // A message read is only shown: its lines keep their bytes where the raw
    // text holds them.
    TextToLines(msg, width, 1, false, LineTexts::borrow);
}

int LoadMsgListHeader(Area& area, MessageRecord& msg, std::uint32_t msgno, int width) {
    const int found = area.LoadHeader(msg, msgno);
    if (found != 1) return found;
    auto eight_bit = [](const char* field, std::size_t room) {
        const std::string_view f(field, strnlen(field, room));
        return std::any_of(f.begin(), f.end(), [](char c) { return (c & 0x80) != 0; });
    };
    // Plain 7-bit fields need no character-set table, so such a row is spared reading the text.
    // One byte such as 0x8D in any of the five fields (0x8D & 0x80 is not 0) leads to the full
    // load below.
    if (!eight_bit(msg.from, sizeof msg.from) && !eight_bit(msg.to, sizeof msg.to) &&
        !eight_bit(msg.from_display, sizeof msg.from_display) &&
        !eight_bit(msg.to_display, sizeof msg.to_display) &&
        !eight_bit(msg.subject, sizeof msg.subject)) {
        DecodeHeaderTexts(msg);
        return found;
    }
    if (LoadMsgText(area, msg, msgno, width, 0)) return 1;
    // The text cannot be read: the header as it is stored.
    return LoadMsgHeader(area, msg, msgno);
}

int LoadMsgText(Area& area, MessageRecord& msg, std::uint32_t msgno, int width, int mode) {
    // The number is stored again after each reset, so the record names its message even when 0 is
    // returned.
    ResetMsg(msg);
    msg.msgno = msgno;
    if (msgno == 0) return 0;
    if (!area.LoadMsg(msg, msgno)) {
        // Nothing of the failed load survives but the number.
        ResetMsg(msg);
        msg.msgno = msgno;
        return 0;
    }
    if (!(mode & (kLoadRaw | kLoadCopy))) {
        MakeLoadedLines(msg, width);
        return 1;
    }
    // Mode 0x300 gets lines only while UNS is set and RCV is clear; 0x100 alone leaves the text
    // raw. The lines are copies here, not borrowed bytes, and the destination address stays in the
    // record.
    if ((mode & kLoadCopy) && (mode & kLoadUnsentLines) && (msg.attr.word[0] & w0::UNS) &&
        !(msg.attr.word[0] & w0::RCV)) {
        msg.attr.word[1] &= ~w1::TOU;
        TextToLines(msg, width, 1);
    }
    return 1;
}

void SaveMsgHeader(Area& area, std::uint32_t mode, MessageRecord& msg) {
    area.SaveHdr(mode, msg);
    area.UpdateUnread();
}

int LoadMessage(MessageRecord& msg, int width) {
    track_function("LoadMessage");
    Area* area = CurrentArea;
    std::uint32_t msgno = 0;
    if (area) msgno = area->msgno_list.at(area->lastread_index());
    if (!area || !LoadMsgText(*area, msg, msgno, width, 0)) {
        ResetMsg(msg);
        msg.msgno = msgno;
        // A message the driver could not read says why in its body; the reader
        // steps on past it like any other.
        const std::string why = area && msgno ? area->load_failure() : std::string();
        if (!why.empty()) {
            const std::string line = "*** This message cannot be read: " + why + ".\r";
            // The copy takes the terminator along, hence size + 1, while txtlen below counts the
            // text without it.
            std::memcpy(SetMsgText(msg, line.size() + 1), line.c_str(), line.size() + 1);
            msg.txtlen = static_cast<std::uint32_t>(line.size());
            TextToLines(msg, width, 1);
        } else {
            SetMsgText(msg, 1);
            MakeLineIndex(msg, -1, -1, -1);  // shown as an empty message
        }
        track_function(nullptr);
        return 1;
    }
    // In an area with the HEX attribute the message is neither matched to the user, counted nor
    // marked as received.
    if (msgno == 0 || (area->cfg().attr.word[1] & w1::HEX)) {
        track_function(nullptr);
        return 1;
    }
    const bool netmail = (area->cfg().type & kTypeNet) != 0;
    const char* addressee = msg.to_display[0] ? msg.to_display : msg.to;
    if (cfg)
        for (const ConfigUser& u : cfg->ident.users) {
            // The loop runs through all users without a break, so a message from one configured
            // user to another gets both marks.
            if (IsUser(u, msg.dest, addressee, netmail)) msg.attr.word[1] |= w1::TOU;
            if (IsUser(u, msg.orig, msg.from, netmail)) msg.attr.word[1] |= w1::FMU;
        }
    std::string_view inet =
        area_inet_address ? area_inet_address() : (cfg ? cfg->ident.own_inet_addr.c_str() : "");
    if (!inet.empty() && (equal_nocase(inet, msg.to) || equal_nocase(inet, msg.inet_to)))
        msg.attr.word[1] |= w1::TOU;

    int count = 0;
    // The count is 0 for a message to others, 1 for one to the user already received, and 2 when
    // this reading sets the received mark. Only 2 leads to a write-back and a receipt.
    if (msg.attr.word[1] & w1::TOU) {
        count = 1;
        if (!(msg.attr.word[0] & w0::RCV)) {
            msg.received = time_now();
            msg.attr.word[0] |= w0::RCV;
            count = 2;
        }
    }
    ToYouCount = count;
    if (count > 1) msg.attr.word[1] |= w1::UPD;
    // The old count is kept beside the new one: 3 becomes timesread_before 3 and timesread 4. On a
    // repeated reading the higher count stays in this record and is not written here.
    msg.timesread_before = msg.timesread;
    ++msg.timesread;
    if (count > 1) {
        // Only the received mark, its date and the count go back; the rest of
        // the stored header may have changed since this copy was loaded.
        header_change c;
        c.set.word[0] = w0::RCV;
        c.set.word[1] = w1::UPD;
        c.received = msg.received;
        c.timesread = msg.timesread;
        area->UpdateHeader(msgno, c);
        // The unread count is refreshed after the header update, so that it sees the new received
        // mark.
        area->UpdateUnread();
    }
    msg.attr.word[1] &= ~w1::UPD;
    // The flag is only raised here, never lowered, so a receipt due from an earlier message is not
    // lost by loading the next.
    if (count > 1 && netmail && (msg.attr.word[0] & (w0::CFM | w0::RRQ))) ReceiptPending = true;
    track_function(nullptr);
    return 1;
}

int CheckTwit(const MessageRecord& msg, bool& addressee, bool& subject) {
    addressee = subject = false;
    if (!cfg) return 0;
    bool hit = false;
    const char* sender = msg.from_display[0] ? msg.from_display : msg.from;
    const char* to = msg.to_display[0] ? msg.to_display : msg.to;
    for (const TwitEntry& t : cfg->reader.twits) {
        // An entry with an empty name catches everyone at its address. The sender is tried before
        // the addressee, and the first hit ends the search, so the flags describe that hit alone.
        if (msg.orig.match(t.addr) && (t.name.empty() || wildcard_match_simple(sender, t.name))) {
            hit = true;
            break;
        }
        if (cfg->switches[Sw::TwitToAddressee] && msg.dest.match(t.addr) &&
            (t.name.empty() || wildcard_match_simple(to, t.name))) {
            addressee = hit = true;
            break;
        }
    }
    // Subjects are tried only when no entry matched, so at most one of the two flags is set.
    if (!hit)
        for (const std::string& s : cfg->reader.twit_subjects)
            if (!s.empty() && str_find_nocase(s.c_str(), msg.subject)) {
                subject = hit = true;
                break;
            }
    if (!hit) return 0;
    const int mode = area_twit_mode ? area_twit_mode() : cfg->reader.twit_action;
    // The results are action codes, not the TwitMode values: TWIT_IGNORE (4) gives 3, and
    // TWIT_SKIP (3) gives 1 for a message to the user, else 3. An unknown mode displays the
    // message.
    switch (mode) {
        case TWIT_BLANK:
            return 2;
        case TWIT_KILL:
            return 5;
        case TWIT_IGNORE:
            return 3;
        case TWIT_SKIP:
            return (msg.attr.word[1] & w1::TOU) ? 1 : 3;
        default:
            return 1;
    }
}

std::uint32_t FindFirstReply(const MessageRecord& msg) {
    for (std::uint32_t r : msg.replies)
        if (r) return r;
    // Reached when all reply slots are 0; a zero here as well tells the caller that there is no
    // reply.
    return msg.nextreply;
}

std::uint16_t TwitSkipper::NextCommand(const MessageRecord& msg, int direction,
                                       std::uint16_t previous, bool at_end, bool reply_to_present) {
    beep = false;
    if (at_end) return 0;
    // The insert fails for a number already in the set. If 5 skips to 6 and 6 leads back to 5, the
    // second visit to 5 returns 0. A message at the end returned above and is not recorded.
    if (!skipped_.insert(msg.msgno).second) return 0;  // came back: stop here
    if (direction > 0) {
        // After one of these commands the skip stays on the reply links as long as there is one;
        // at their end it beeps and turns round with 0xFF63.
        if (previous == 0xFF60 || previous == 0xFF61 || previous == 0xFF62) {
            if (FindFirstReply(msg)) return 0xFF60;
            beep = true;
            return 0xFF63;
        }
        return 0xFF5B;
    }
    // Reached for direction 0 as well as for negative ones. The mirror of the case above: 0xFF63
    // repeats while the message replied to is present, else the skip beeps and turns round.
    if (previous == 0xFF63) {
        if (reply_to_present) return 0xFF63;
        beep = true;
        return 0xFF60;
    }
    return 0xFF5E;
}
