// SOUP packets: import and export.
#include "app/packets/soup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/mailer_files.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/language.h"
#include "app/packets/packet_files.h"
#include "app/text/charsets.h"
#include "app/text/internet_headers.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/msgid.h"
#include "app/text/text_utils.h"
#include "app/tools/delete_copy_move.h"
#include "lib/date.h"
#include "lib/str_util.h"
#include "lib/visible_text.h"
#include "msgbase/message.h"
#include "platform/pfile.h"

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// A header line joined with its continuation lines is kept up to this many
// characters (the scratch line with its 0x01 byte and terminator in 64 KB).
constexpr std::size_t kHeaderLineMax = 65532;
// The message formats' own length limits.
constexpr std::size_t kAreasLineMax = 2047;
// Longest queue line that ExportSoup lets LoadPacketQueue take.
constexpr std::size_t kQueueLineMax = 255;

std::string QueueName() {
    return join_path_name(CfgHomeDir(), "viresoup.lst");
}

// A negative index stands for "no area" and gives null, so results of IndexByEchoId can be passed
// in unchecked.
Area* AreaAtIndex(long index) {
    return index >= 0 ? Areas.at(static_cast<std::size_t>(index)) : nullptr;
}

// Looks at the area that is open, not at the target. The routing functions use it to leave news
// alone, and so need an area to be open already.
bool OpenIsEmail(const SoupImportRun& run) {
    const Area* a = AreaAtIndex(run.open);
    return a && (a->cfg().type & area_type::email);
}

// Switches the open area to the run's target.
void OpenTarget(SoupImportRun& run) {
    // Messages in a row for the same area do not close and reopen it. Otherwise the old area is
    // closed before the new one is opened, so one is open at a time.
    if (run.target == run.open) return;
    if (Area* open = AreaAtIndex(run.open)) ClosePacketArea(*open);
    run.open = run.target;
    if (Area* a = AreaAtIndex(run.open)) OpenPacketArea(*a);
}

// Ids found in the header wait here until it ends: converting them takes the echo id of the target
// area, which later header lines may still change.
struct PendingIds {
    std::string msgid, reply;
};

// The header keywords and what each does with its value.
void ApplyHeaderLine(std::string_view line, MessageRecord& msg, PendingIds& ids, SoupImportRun& run,
                     LineRecord*& last) {
    // The keyword length includes the colon and one blank; further blanks and control characters
    // before the value are skipped here.
    auto value_of = [&line](std::size_t keyword_len) {
        std::string_view v = line.substr(keyword_len);
        while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ') v.remove_prefix(1);
        return v;
    };
    std::string name, addr;
    if (prefix_nocase(line, "From: ")) {
        ParseInternetAddr(value_of(6), name, addr);
        // An address without a name stands in for the name, so the field is not left empty when
        // there is an address.
        CopyField(msg.from, name.empty() ? addr : name, 127);
        if (cfg && cfg->ident.gateway_addr.net != 0) {
            const std::string gate =
                cfg->ident.gateway_name.empty() ? "UUCP" : cfg->ident.gateway_name;
            const std::string replyto =
                "\x01REPLYTO " + cfg->ident.gateway_addr.make_string() + " " + gate;
            // Adds behind the current last line and moves last on. For the first line of a message
            // last is null, which is why msg.lines is set from it afterwards.
            last = AddKludgeLine(last, replyto.c_str(), 1);
            if (!msg.lines) msg.lines = last;
            const std::string replyaddr = "\x01REPLYADDR " + addr;
            last = AddKludgeLine(last, replyaddr.c_str(), 1);
        }
        // Routing takes the current target as its fallback, so an unlisted address changes
        // nothing, while a later From, Sender or X-Mailing-List line that matches overrides an
        // earlier one.
        run.target = RouteMailByAddress(addr, run.target, run);
    } else if (prefix_nocase(line, "To: ")) {
        const std::string_view v = value_of(4);
        CopyField(msg.rfc_to, v, 511);
        ParseInternetAddr(v, name, addr);
        CopyField(msg.to, name.empty() ? addr : name, 127);
    } else if (prefix_nocase(line, "Cc: ") || prefix_nocase(line, "Bcc: ")) {
        // The first letter is enough to tell the two apart, since one of the two keywords has
        // matched. Repeated lines are gathered: "a" and then "b" give "a, b", cut at 511
        // characters.
        const bool cc = line[0] == 'C' || line[0] == 'c';
        char(&field)[512] = cc ? msg.cc : msg.bcc;
        std::string v = field;
        if (!v.empty()) v += ", ";
        v += value_of(cc ? 4 : 5);
        CopyField(field, v, 511);
    } else if (prefix_nocase(line, "X-To: ")) {
        // Writes the same field as To, so the later of the two lines in the header decides the
        // recipient; rfc_to keeps the value of To.
        ParseInternetAddr(value_of(6), name, addr);
        CopyField(msg.to, name.empty() ? addr : name, 127);
    } else if (prefix_nocase(line, "Subject: ")) {
        CopyField(msg.subject, value_of(9), 1300);
    } else if (prefix_nocase(line, "Date: ")) {
        ParseRfcDate(msg, value_of(6));
    } else if (prefix_nocase(line, "Message-ID: ")) {
        const std::string_view v = value_of(12);
        if (!IsNoMsgidId(v)) ids.msgid = std::string(v.substr(0, 200));
    } else if (prefix_nocase(line, "References: ")) {
        // Each entry overwrites the one before, so the last one stays: "<a> <b>" leaves <b>, the
        // message answered directly. In-Reply-To sets the same field, and the later header line
        // wins.
        std::string_view v = value_of(12);
        std::size_t i = 0;
        while (i < v.size()) {
            while (i < v.size() && (v[i] == ' ' || v[i] == ',')) ++i;
            const std::size_t start = i;
            while (i < v.size() && v[i] != ' ' && v[i] != ',') ++i;
            const std::string_view entry = v.substr(start, i - start);
            if (!entry.empty() && !IsNoMsgidId(entry))
                ids.reply = std::string(entry.substr(0, 200));
        }
    } else if (prefix_nocase(line, "In-Reply-To: ")) {
        const std::string_view v = value_of(13);
        if (!IsNoMsgidId(v)) ids.reply = std::string(v.substr(0, 200));
    } else if (prefix_nocase(line, "Sender: ")) {
        ParseInternetAddr(value_of(8), name, addr);
        run.target = RouteMailByAddress(addr, run.target, run);
    } else if (prefix_nocase(line, "X-Mailing-List: ")) {
        ParseInternetAddr(value_of(16), name, addr);
        run.target = RouteMailByAddress(addr, run.target, run);
    }
}

// The next line of the text (up to a line feed, which is passed over); a
// carriage return before it is dropped and tabs become blanks.
bool NextLine(std::string_view text, std::size_t& pos, std::string& line) {
    // False means that the text is used up. An empty line gives true with line empty, which is how
    // ImportSoupMsg sees the end of the header.
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view l = text.substr(pos, end - pos);
    // A last line without a line feed ends at the end of the text, and there is then nothing to
    // step over.
    pos = end < text.size() ? end + 1 : end;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    line.assign(l);
    if (l.find('\t') != std::string_view::npos) std::replace(line.begin(), line.end(), '\t', ' ');
    return true;
}

}  // namespace

// Splits a line such as "0000001<tab>comp.lang.c<tab>Bn" into prefix, name and encoding. The third
// field takes the rest of the line, tabs included.
bool ParseSoupAreasLine(std::string_view line, SoupAreaLine& out) {
    std::string_view fields[3];
    std::size_t n = 0, i = 0;
    while (n < 3 && i < line.size()) {
        while (i < line.size() && line[i] == '\t') ++i;
        if (i >= line.size()) break;
        std::size_t end = n == 2 ? line.size() : line.find('\t', i);
        if (end == std::string_view::npos) end = line.size();
        fields[n++] = line.substr(i, end - i);
        i = end;
    }
    // A run of tabs counts as one separator, so an empty field cannot be expressed: with the name
    // left out, just two fields are found and the line is refused.
    if (n < 3) return false;
    out.prefix = std::string(fields[0]);
    out.name = std::string(fields[1]);
    std::string_view enc = fields[2];
    while (!enc.empty() && (enc.back() == ' ' || enc.back() == '\t')) enc.remove_suffix(1);
    out.encoding = std::string(enc);
    return !out.encoding.empty();
}

// The first letter gives the format, and for the binary one its case tells news from mail: "Bn" is
// news and "bn" is mail. 'u' is news unless the third letter is 'm'. An empty or unknown encoding
// leaves the result as constructed.
SoupKind SoupEncoding(std::string_view enc) {
    SoupKind k;
    if (enc.empty()) return k;
    switch (enc[0]) {
        case 'b':
            k.format = SoupFormat::Binary;
            break;
        case 'B':
            k.format = SoupFormat::Binary;
            k.news = true;
            break;
        case 'u':
            k.format = SoupFormat::Rnews;
            k.news = !(enc.size() > 2 && enc[2] == 'm');
            break;
        case 'm':
            k.format = SoupFormat::Mailbox;
            break;
        default:
            break;
    }
    return k;
}

SoupMessageReader::SoupMessageReader(std::string_view data, SoupFormat format)
    : data_(data), format_(format) {}

// Reads the file in pieces from its current position on. The file is not owned: it must stay open,
// and nobody else may move its position while the reader is in use. A piece of 0 is raised to 1.
SoupMessageReader::SoupMessageReader(vfile& file, SoupFormat format, std::size_t piece)
    : format_(format), file_(&file), piece_(std::max<std::size_t>(piece, 1)) {
    const long long size = file.filelength(), at = file.tell();
    unread_ = size > 0 && at >= 0 && at < size ? static_cast<std::uint64_t>(size - at) : 0;
}

// Bytes not yet handed out, both those in memory and those still in the file. Lengths are checked
// against it before a buffer is made for them.
std::uint64_t SoupMessageReader::left() const {
    return (data_.size() - pos_) + unread_;
}

// Keeps the first reason, so one that need() has set is not replaced. next() returns Damaged from
// then on.
SoupMessageReader::Result SoupMessageReader::damaged(const char* why) {
    if (problem_.empty()) problem_ = why;
    return Damaged;
}

// At least `n` bytes at hand from pos_ (false when the file has fewer or a
// read fails). Views handed out before are no longer valid.
bool SoupMessageReader::need(std::size_t n) {
    std::size_t have = data_.size() - pos_;
    if (have >= n) return true;
    // Asking for more than there is returns false without setting a problem; the caller names the
    // reason.
    if (!file_ || n - have > unread_) return false;
    // Bytes already handed out are dropped and the rest moves to the front, so memory holds about
    // one message and one piece. This move is what ends the life of earlier views.
    buf_.erase(0, pos_);
    pos_ = 0;
    while (have < n) {
        // Reads at least what is missing, a full piece if that is more, and no more than the file
        // has. With a piece of 1000, 40 bytes missing and 600 unread, the step is 600.
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::max(piece_, n - have), unread_));
        buf_.resize(have + step);
        const long got = file_->read(buf_.data() + have, step);
        // A failed read is final: the file counts as used up, and the reason makes each later
        // next() report damage. The bytes already there stay reachable through data_.
        if (got <= 0) {
            buf_.resize(have);
            data_ = buf_;
            unread_ = 0;
            problem_ = "the file could not be read";
            return false;
        }
        // A read may bring less than asked for, so the loop counts what came and goes on until n
        // bytes are there.
        have += static_cast<std::size_t>(got);
        unread_ -= static_cast<std::uint64_t>(got);
        buf_.resize(have);
    }
    // The buffer may have moved while it grew, so the view has to be taken anew.
    data_ = buf_;
    return true;
}

// Hands out the next message as a view that stays valid until the next call. End comes when all
// bytes are used up; damage comes before text is set.
SoupMessageReader::Result SoupMessageReader::next(std::string_view& text) {
    if (!problem_.empty()) return Damaged;
    if (left() == 0) return End;
    switch (format_) {
        case SoupFormat::Binary: {
            if (left() < 4) return damaged("a length field is cut short");
            if (!need(4)) return damaged("the file could not be read");
            const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
            // The length field has its high byte first: 00 00 01 2C means 300 bytes, the field
            // itself not counted.
            const std::uint64_t len = (std::uint64_t{p[0]} << 24) | (std::uint64_t{p[1]} << 16) |
                                      (std::uint64_t{p[2]} << 8) | p[3];
            // Checked before need(), so a wrong length cannot make the buffer grow. At least 4
            // bytes are left here, so the subtraction cannot wrap round.
            if (len > left() - 4)
                return damaged("a message length reaches past the end of the file");
            const std::size_t total = 4 + static_cast<std::size_t>(len);
            if (!need(total)) return damaged("the file could not be read");
            // Taken after need(), which may have moved the bytes and set pos_ to 0.
            text = data_.substr(pos_ + 4, static_cast<std::size_t>(len));
            pos_ += total;
            return Message;
        }
        case SoupFormat::Rnews: {
            // The "#! rnews <length>" line; one longer than this is none.
            constexpr std::size_t kLineMax = 4096;
            constexpr std::string_view kHead = "#! rnews ";
            std::size_t nl;
            // looked counts from pos_, not from the start of the buffer, so it still fits after
            // need() has moved the bytes, and no byte is searched twice.
            for (std::size_t looked = 0;;) {
                const std::string_view have = data_.substr(pos_);
                nl = have.find('\n', looked);
                // With the whole rest at hand and no line feed in it, the rest itself is taken as
                // the header line.
                if (nl != std::string_view::npos || have.size() >= left()) break;
                // Stops a file without line feeds from being read into memory as a whole in search
                // of one.
                if (have.size() > kLineMax) return damaged("a \"#! rnews\" line is missing");
                looked = have.size();
                if (!need(have.size() + 1)) return damaged("the file could not be read");
            }
            const std::string_view have = data_.substr(pos_);
            const std::size_t line_len = nl == std::string_view::npos ? have.size() : nl;
            const std::string_view line = have.substr(0, line_len);
            std::uint64_t len = 0;
            if (line_len > kLineMax || line.substr(0, kHead.size()) != kHead ||
                !ParsePacketNumber(line.substr(kHead.size()), 0xFFFFFFFFu, len))
                return damaged("a \"#! rnews\" line is missing");
            // Example: "#! rnews 120" and its line feed take 13 bytes, so the text starts at 13
            // and the message takes 133 bytes in all.
            const std::size_t start = nl == std::string_view::npos ? line_len : nl + 1;
            if (len > left() - start)
                return damaged("a message length reaches past the end of the file");
            const std::size_t total = start + static_cast<std::size_t>(len);
            if (!need(total)) return damaged("the file could not be read");
            text = data_.substr(pos_ + start, static_cast<std::size_t>(len));
            pos_ += total;
            return Message;
        }
        case SoupFormat::Mailbox: {
            // A message runs from its "From " line up to the next one.
            std::size_t scan = 0, end;
            // Looks for a line feed followed by "From ". The search does not test the very first
            // line, so the "From " line that opens this message does not end it at once.
            for (;;) {
                const std::string_view have = data_.substr(pos_);
                const bool all_here = have.size() >= left();
                const std::size_t nl = have.find('\n', scan);
                // A line feed needs the five bytes after it to tell.
                if (!all_here && (nl == std::string_view::npos || nl + 6 > have.size())) {
                    // A line feed too close to the end of the buffer is kept as the starting
                    // point, so that it is looked at again when more bytes are there. Without any
                    // line feed the search goes on behind what it has seen.
                    scan = nl == std::string_view::npos ? have.size() : nl;
                    if (!need(have.size() + 1)) return damaged("the file could not be read");
                    continue;
                }
                // No line feed is left, or the last byte is one: the rest of the file is the last
                // message.
                if (nl == std::string_view::npos || nl + 1 >= have.size()) {
                    end = have.size();
                    break;
                }
                // The line feed still belongs to this message, and the next one starts with its
                // own "From " line.
                if (have.compare(nl + 1, 5, "From ") == 0) {
                    end = nl + 1;
                    break;
                }
                scan = nl + 1;
            }
            text = data_.substr(pos_, end);
            pos_ += end;
            return Message;
        }
        case SoupFormat::None:
            break;
    }
    return End;
}

// Goes through the list entries of kind 0 in their order. The first that has this address and
// names a known area wins; a match with an unknown area lets the search go on. Without a result
// the given area comes back unchanged.
long RouteMailByAddress(std::string_view address, long area, const SoupImportRun& run) {
    if (!cfg || !OpenIsEmail(run)) return area;
    for (const MailListEntry& e : cfg->screen.mail_lists) {
        if (e.kind != 0 || !equal_nocase(e.list, address)) continue;
        const long index = Areas.IndexByEchoId(e.echo_id);
        if (index >= 0) return index;
    }
    return area;
}

// Works like RouteMailByAddress for entries of kind 1, which a search over the message decides.
// The search is a hook that may be unset, and then nothing is rerouted.
long RouteMailBySearch(MessageRecord& msg, long area, const SoupImportRun& run) {
    if (!cfg || !OpenIsEmail(run) || !soup_search_match) return area;
    for (const MailListEntry& e : cfg->screen.mail_lists) {
        if (e.kind != 1 || !soup_search_match(e.list, msg)) continue;
        const long index = Areas.IndexByEchoId(e.echo_id);
        if (index >= 0) return index;
    }
    return area;
}

SoupMsgResult ImportSoupMsg(std::string_view text, MessageRecord& msg, std::uint32_t& counter,
                            std::string_view area_name, bool area_line, SoupImportRun& run) {
    ++counter;
    // Header lines may send this one message elsewhere; the target is put back at the end so that
    // the next message starts from the file's own area.
    const long target_on_entry = run.target;
    ResetMsg(msg);
    const Area* open = AreaAtIndex(run.open);
    const ftn_addr area_aka = open ? open->cfg().aka : ftn_addr{};
    msg.orig = msg.orig_stored =
        (cfg && cfg->ident.gateway_addr.net != 0) ? cfg->ident.gateway_addr : area_aka;
    msg.dest = msg.dest_stored = area_aka;
    msg.arrived = time_now();

    LineRecord* last = nullptr;
    if (area_line) {
        char line[256];
        // The name is cut at 200 characters, so the line fits the buffer with its "AREA:" in
        // front.
        std::snprintf(line, sizeof line, "AREA:%.*s",
                      static_cast<int>(std::min<std::size_t>(area_name.size(), 200)),
                      area_name.data());
        last = AddLine(nullptr, line);
        msg.lines = last;
    }

    PendingIds ids;
    std::size_t pos = 0;
    std::string line, joined;
    bool in_header = true, has_body = false;
    while (NextLine(text, pos, line)) {
        // Any line after the empty one counts as body, even one that is itself empty.
        if (!in_header) {
            last = AddLine(last, line.c_str());
            if (!msg.lines) msg.lines = last;
            has_body = true;
            continue;
        }
        if (line.empty()) {
            in_header = false;
            // Runs when all header fields are filled, since the search looks at the message. It
            // comes after the routing by address, so a match here overrides that one.
            run.target = RouteMailBySearch(msg, run.target, run);
            const Area* t = AreaAtIndex(run.target);
            const std::string echo = t ? std::string(t->echo_id()) : std::string();
            // The ids go in behind the first line, MSGID and then REPLY, ahead of the other header
            // lines.
            LineRecord* after = msg.lines;
            if (after && !ids.msgid.empty()) {
                const std::string l = ConvertMessageId(ids.msgid, echo, "MSGID");
                after = AddKludgeLine(after, l.c_str(), 1);
                // If the first line was also the last, the new one is the end of the list now.
                // Without this the body would be added in front of it.
                if (last == msg.lines) last = after;
            }
            if (after && !ids.reply.empty()) {
                const std::string l = ConvertMessageId(ids.reply, echo, "REPLY");
                LineRecord* r = AddKludgeLine(after, l.c_str(), 1);
                if (last == after) last = r;
            }
            continue;
        }
        // Continuation lines join the header line before them, up to a bound.
        joined = line;
        // Looks at the raw byte after the line feed, because a blank or tab there marks a
        // continuation.
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
            NextLine(text, pos, line);
            if (line.empty()) break;
            // The line feed becomes the blank or tab that follows it.
            const std::string piece = " " + line;
            // Beyond the bound the text is dropped but the lines are still read, so that they are
            // not taken for header lines of their own.
            if (joined.size() < kHeaderLineMax)
                joined.append(piece, 0, std::min(piece.size(), kHeaderLineMax - joined.size()));
        }
        // Each header line is stored as one control line: a CR or another
        // control byte in it would start a line of its own (a forged INTL or
        // MSGID), so each such byte reads as a blank.
        for (char& c : joined)
            if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
        // Comes before the line itself is stored, so the REPLYTO and REPLYADDR lines made from a
        // From line stand in front of it.
        ApplyHeaderLine(joined, msg, ids, run, last);
        const std::string kludge = "\x01" + joined;
        last = AddKludgeLine(last, kludge.c_str(), 1);
        if (!msg.lines) msg.lines = last;
    }
    // A header that ends without an empty line gets no routing and no ids.
    if (!msg.to[0]) CopyField(msg.to, "All");

    SoupMsgResult result = SoupMsgResult::NoBody;
    // A message without a body is not saved, yet ImportSoup does not count it as lost, so it does
    // not keep the file.
    if (has_body) {
        // The area is switched here, when routing is over, and not while the header is still being
        // read.
        OpenTarget(run);
        Area* area = AreaAtIndex(run.open);
        if (area) {
            area->state |= kStateImport;
            ShowPacketProgress(area->echo_id(), counter);
            // The message was built as a list of lines; its text has to be made from them before
            // it is saved.
            LinesToText(msg);
            // Saving a new message gives it a number, so one that is still 0 afterwards shows that
            // the save failed.
            msg.msgno = 0;
            area->SaveMsg(SAVE_NEW, msg);
            result = msg.msgno ? SoupMsgResult::Saved : SoupMsgResult::NotSaved;
        } else {
            result = SoupMsgResult::NotSaved;
        }
    }
    ResetMsg(msg);
    run.target = target_on_entry;
    return result;
}

int ImportSoup() {
    if (!cfg || cfg->screen.soup_in_dir.empty()) return 0;
    const std::string dir = cfg->screen.soup_in_dir;
    const std::string areas_name = join_path_name(dir, "AREAS");
    std::string areas_text;
    if (!ReadPacketFile(areas_name, areas_text)) return 0;

    // The whole list is checked before the first message file is opened: one bad line refuses the
    // packet while nothing of it has been imported or deleted.
    std::vector<SoupAreaLine> entries;
    for (std::string_view l : PacketTextLines(areas_text)) {
        if (l.empty()) continue;
        SoupAreaLine e;
        // A prefix names files that are read and deleted: only a plain name will do.
        if (l.size() > kAreasLineMax || !ParseSoupAreasLine(l, e) || !IsBarePacketName(e.prefix)) {
            const std::string shown = visible_text(l.substr(0, 60), true);
            PacketNotice("The SOUP packet was refused: AREAS holds the line \"" + shown +
                         "\"; the packet is kept in " + dir);
            return 0;
        }
        entries.push_back(std::move(e));
    }

    LoadCharsetTable("N/A", "N/A");
    MessageRecord msg;
    int files = 0;
    bool all_done = true;
    std::vector<std::string> kept;
    for (SoupAreaLine& e : entries) {
        const std::string msg_file = join_path_name(dir, e.prefix + ".MSG");
        // An index file is expected when the encoding has a second letter. It is not read here,
        // just deleted together with its message file.
        const std::string idx_file =
            e.encoding.size() > 1 ? join_path_name(dir, e.prefix + ".IDX") : std::string();
        e.name = upper_copy_ascii(e.name);
        const SoupKind kind = SoupEncoding(e.encoding);
        // News goes by its group name, in upper case by now; all mail goes to the one configured
        // area and is spread from there by the routing functions.
        const std::string echo = kind.news ? e.name : cfg->screen.soup_mail_area;
        long index = echo.empty() ? -1 : Areas.IndexByEchoId(echo);
        bool area_line = false;
        if (index < 0) {
            index = cfg->screen.soup_unknown_area.empty()
                        ? -1
                        : Areas.IndexByEchoId(cfg->screen.soup_unknown_area);
            // Set for any entry without an area of its own, so that in the catch-all area the AREA
            // line still tells where a message came from.
            area_line = true;
        }
        // Read a piece at a time: a packet of any size takes the same memory.
        vfile data;
        // The file is opened last, when there is an area to save to and a format to read. An entry
        // that fails any of these keeps its file and its line in AREAS.
        if (index < 0 || kind.format == SoupFormat::None ||
            data.open(msg_file, VO_RDONLY | VO_BINARY, VSH_DENYNO) < 0 || !data.okay()) {
            all_done = false;
            kept.push_back(e.prefix);
            continue;
        }
        SoupImportRun run;
        run.target = index;
        SetCurrentArea(Areas, static_cast<std::size_t>(index));
        ++files;
        // Has to come before the first message: OpenIsEmail looks at the open area, and without
        // one no mail would be routed by its header.
        OpenTarget(run);
        std::uint32_t counter = 0, lost = 0;
        SoupMessageReader reader(data, kind.format);
        std::string_view text;
        SoupMessageReader::Result r;
        // text lasts until the next call of next(), so ImportSoupMsg must be done with it when it
        // returns.
        while ((r = reader.next(text)) == SoupMessageReader::Message) {
            if (ImportSoupMsg(text, msg, counter, e.name, area_line, run) ==
                SoupMsgResult::NotSaved)
                ++lost;
        }
        // Routing may have left another area open than the one this file started with, so the run
        // is asked which it is.
        if (Area* open = AreaAtIndex(run.open)) ClosePacketArea(*open);
        data.close();
        if (r == SoupMessageReader::Damaged || lost) {
            std::string why = r == SoupMessageReader::Damaged ? reader.problem() : std::string();
            if (lost) {
                if (!why.empty()) why += "; ";
                why += std::to_string(lost) + " message(s) were not saved";
            }
            PacketNotice("The SOUP file " + msg_file + " was kept: " + why);
            all_done = false;
            kept.push_back(e.prefix);
            continue;
        }
        // Reached when the walk came to a proper end and no save failed.
        force_delete(msg_file);
        if (!idx_file.empty()) force_delete(idx_file);
    }
    ResetMsg(msg);
    if (all_done) {
        force_delete(areas_name);
    } else {
        // Only the lines of the files that are still there stay in AREAS.
        std::string rest;
        // Goes back to the lines as they were read, so the names keep their own case, unlike those
        // in entries.
        for (std::string_view l : PacketTextLines(areas_text)) {
            SoupAreaLine e;
            if (ParseSoupAreasLine(l, e) &&
                std::find(kept.begin(), kept.end(), e.prefix) != kept.end())
                rest += std::string(l) + "\n";
        }
        pfile::write_file_atomic(areas_name, rest);
        PacketNotice("The SOUP packet was kept in part in " + dir + " (" +
                     std::to_string(kept.size()) + " file(s) not imported)");
    }
    std::uint32_t imported = 0;
    for (std::size_t i = 0; i < Areas.count(); ++i)
        if (Areas.at(i)->state & kStateImport) imported = 1;
    // The configured command is passed on when some area carries the import mark; otherwise an
    // empty one is given.
    FinishPacketImport(cfg->screen.soup_log_file, imported ? cfg->screen.soup_after_command : "",
                       files ? 1 : 0);
    return files;
}

// Breaks an encoded line into pieces of at most 76 characters, each broken one ending in "=",
// which tells the decoder to join it with the next. A line of exactly 76 stays whole.
std::string SoupQpSplit(std::string_view line) {
    std::string out;
    while (line.size() > 76) {
        std::size_t n = 75;
        // A cut at 75 must not fall inside an escape of three characters such as =E4. One that
        // starts at 73 or 74 would reach past the cut, so the line is cut in front of it.
        if (line[73] == '=')
            n = 73;
        else if (line[74] == '=')
            n = 74;
        out.append(line.substr(0, n));
        out += "=\n";
        line.remove_prefix(n);
    }
    out.append(line);
    out += '\n';
    return out;
}

// Appends one message with its length in front. The file is opened by the first message that needs
// it, so a run with nothing to send makes no file, and the caller's open file then serves all
// areas of that kind.
int ExportSoupMsg(Area& area, MessageRecord& msg, const char* file_name, vfile& reply) {
    if (!reply.isopen()) {
        const std::string name = join_path_name(cfg->screen.soup_out_dir, file_name);
        // The user's outgoing mail: the user's alone.
        if (reply.open(name, VO_RDWR | VO_CREAT | VO_BINARY, VSH_DENYNO,
                       VS_IREAD | VS_IWRITE | VS_IPRIVATE) < 0)
            return 0;
    }
    const std::uint32_t level = PacketExportLevel();
    std::string set;
    bool qp = false;
    if (msg.mime_flags & 4) {
        set = "MNEMONIC";
    } else if (includes_nocase(msg.charset, "LATIN1QP")) {
        set = "LATIN1QP";
        qp = true;
    } else {
        set = msg.charset;
    }
    // The bytes go out in the message's set where a table leads there, else
    // in the screen's code page; the header says which.
    std::string mime = UsePacketCharset(set) ? MimeCharsetName(set) : ScreenMimeCharset();
    if (mime.empty()) mime = "unknown-8bit";

    std::string body;
    bool skipping = false;
    for (LineRecord* l = msg.lines; l; l = l->next) {
        if (!(l->flags & (LINE_HIDDEN | LINE_KLUDGE))) continue;
        const bool continues = l->flags & LINE_CONTINUED;
        if (skipping) {
            skipping = continues;
            continue;
        }
        // Lines of known kinds other than Internet headers stay behind, along with their
        // continuation lines.
        if (l->kludge != KLUDGE_RFC && l->kludge != 0) {
            skipping = continues;
            continue;
        }
        const char* t = l->text ? l->text : "";
        if (*t == 0x01) ++t;
        // The MIME lines stored with the message are made anew below.
        if (prefix_nocase(t, "MIME-Version:") || prefix_nocase(t, "Content-Type:") ||
            prefix_nocase(t, "Content-Transfer-Encoding:")) {
            skipping = continues;
            continue;
        }
        body += t;
        // The pieces of a continued header are joined into one line again; the line feed follows
        // the last of them.
        if (!continues) body += '\n';
    }
    std::string text;
    for (LineRecord* l = msg.lines; l; l = l->next) {
        // Besides the control lines written above, the tear and origin lines are left out of the
        // text.
        if (l->flags & (LINE_TEAR | LINE_ORIGIN | LINE_HIDDEN | LINE_KLUDGE)) continue;
        const std::string t =
            XlatStr(l->text ? l->text : "", level, Xlat.current.get(), false, false);
        if (qp) {
            text += SoupQpSplit(t);
        } else {
            text += t;
            text += '\n';
        }
    }
    // Plain ASCII needs no name.
    const auto eight_bit = [](const std::string& s) {
        return std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
    };
    // Quoted-printable text is plain ASCII but still has to be announced, or its escapes would be
    // shown as they are. The test comes before the MIME lines and the text are added to body.
    if (qp || eight_bit(body) || eight_bit(text))
        body += "MIME-Version: 1.0\nContent-Type: text/plain; charset=" + mime +
                "\nContent-Transfer-Encoding: " + (qp ? "quoted-printable" : "8bit") + "\n";
    // The empty line that ends the header; it is written even if there are no header lines.
    body += '\n';
    body += text;
    if (body.size() > 0xFFFFFFFFu) return 0;
    const std::uint32_t n = static_cast<std::uint32_t>(body.size());
    // High byte first, the form in which the binary reader takes it: 300 bytes give 00 00 01 2C.
    const char len[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                         static_cast<char>(n >> 8), static_cast<char>(n)};
    // The end of the file is noted before writing, because a failed write cuts the file back to
    // this length.
    const long long end = reply.lseek(0, SEEK_END);
    if (end < 0 || reply.write(len, 4) != 4 ||
        reply.write(body.data(), body.size()) != static_cast<long>(body.size())) {
        // Nothing half-written stays behind the messages before.
        if (end >= 0) reply.chsize(end);
        return 0;
    }
    // The message was loaded under the area's lock just now: its header is current.
    msg.attr.word[0] = (msg.attr.word[0] | w0::SNT) & ~w0::UNS;
    msg.attr.word[1] |= w1::SCN;
    msg.arrived = time_now();
    SaveMsgHeader(area, SAVE_EXISTING, msg);
    // A message marked KS is deleted after its text is in the reply file and its header is saved;
    // a failed write returns earlier and leaves it in place.
    if (msg.attr.word[0] & w0::KS) DeleteMsg(area, msg, 1);
    return 1;
}

int ExportSoupArea(std::size_t area_index, const char* file_name, vfile& reply,
                   std::vector<std::uint32_t>& failed) {
    Area* area = Areas.at(area_index);
    if (!area) return 0;
    const int width = cfg && cfg->editor_kw.soup_width > 0 ? cfg->editor_kw.soup_width : 76;
    return ExportPacketArea(
        *area, width,
        [](const MessageRecord& m) {
            // Beyond being unsent, a message must carry neither the DEL nor the LOK mark;
            // otherwise it is passed over.
            const bool unsent = m.attr.word[0] & w0::UNS;
            return unsent && !(m.attr.word[1] & w1::DEL) && !(m.attr.word[0] & w0::LOK);
        },
        [&](MessageRecord& m) { return ExportSoupMsg(*area, m, file_name, reply) != 0; }, failed);
}

int ExportSoup() {
    if (!cfg || cfg->screen.soup_out_dir.empty()) return 0;
    const std::string queue_name = QueueName();
    LoadPacketQueue(queue_name, kQueueLineMax, [](const Area&) { return true; });
    // One file for mail and one for news, each shared by all areas of its kind and opened by the
    // first message written to it.
    vfile mail, news;
    int mail_total = 0, news_total = 0;
    std::vector<std::string> keep;
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area& a = *Areas.at(i);
        if (a.export_list.empty()) continue;
        std::vector<std::uint32_t> failed;
        if (a.cfg().type & area_type::email)
            mail_total += ExportSoupArea(i, "VIREMAIL.MSG", mail, failed);
        else if (a.cfg().type & area_type::news)
            news_total += ExportSoupArea(i, "VIRENEWS.MSG", news, failed);
        else {
            // Neither mail nor news: nothing goes out, and nothing is left for the next run.
            a.export_list.reset();
            continue;
        }
        // Messages that could not be written go back into the queue under their area's echo id.
        for (const std::uint32_t n : failed)
            keep.push_back(std::string(a.echo_id()) + " " + std::to_string(n));
    }
    if (mail.isopen()) mail.close();
    if (news.isopen()) news.close();

    vfile replies;
    const std::string replies_name = join_path_name(cfg->screen.soup_out_dir, "REPLIES");
    if (replies.open(replies_name, VO_RDWR | VO_CREAT | VO_BINARY, VSH_DENYNO,
                     VS_IREAD | VS_IWRITE) >= 0) {
        std::string text;
        char buf[4096];
        long got;
        while ((got = replies.read(buf, sizeof buf)) > 0)
            text.append(buf, static_cast<std::size_t>(got));
        // REPLIES may still hold lines from an earlier run. Each of the two files is to be listed
        // once, so the first fields are compared before a line is added.
        bool has_mail = false, has_news = false;
        for (std::string_view l : PacketTextLines(text)) {
            l = l.substr(0, 511);
            const std::string_view first = l.substr(0, l.find('\t'));
            has_mail = has_mail || equal_nocase(first, "VIREMAIL");
            has_news = has_news || equal_nocase(first, "VIRENEWS");
        }
        std::string add;
        add.reserve(64);
        // "bn" and "Bn" are the codes SoupEncoding reads as binary mail and binary news, the form
        // ExportSoupMsg writes. A line is added when this run has written messages of that kind.
        if (mail_total && !has_mail) add += "VIREMAIL\tmail\tbn\n";
        if (news_total && !has_news) add += "VIRENEWS\tnews\tBn\n";
        if (!add.empty()) {
            replies.lseek(0, SEEK_END);
            if (replies.write(add.data(), add.size()) != static_cast<long>(add.size()))
                PacketNotice("REPLIES could not be written in " + cfg->screen.soup_out_dir);
        }
        replies.close();
    }
    SavePacketQueue(queue_name, keep, "SOUP");
    return mail_total + news_total;
}
