// QWK packets: import and export.
#include "app/packets/qwk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "app/packets/packet_files.h"
#include "app/text/charsets.h"
#include "app/text/internet_headers.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/msgid.h"
#include "lib/date.h"
#include "lib/str_util.h"
#include "lib/visible_text.h"
#include "msgbase/message.h"
#include "platform/pcp437.h"
#include "platform/pfile.h"

namespace {

// Ends a line inside a packet text. ImportQwkMsg turns it into a carriage return, and MakeQwkTexts
// puts it behind each line it writes.
constexpr unsigned char kLineEnd = 0xE3;
// Values of byte 122 of a message header. The reader takes a message as deleted when it finds 0xE2
// there and as active for any other value; the export writes 0xE1.
constexpr unsigned char kActive = 0xE1, kDeleted = 0xE2;
// A QWK BBS id names the packet's files: at most eight characters.
constexpr std::size_t kBbsIdMax = 8;

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

// Cuts blanks and tabs off the end, where fixed-width fields are padded, and leaves leading ones
// alone. The result is a view into the caller's bytes, so it must not outlive them.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The id becomes part of a file name, so callers must have passed it through IsBarePacketName
// first, as ImportQwk and LoadQwkConfList do.
std::string ConfListName(std::string_view bbs_id) {
    return join_path_name(CfgHomeDir(), std::string(bbs_id) + ".VIR");
}

std::string QueueName() {
    return join_path_name(CfgHomeDir(), "vireqwk.lst");
}

// Gives -1 for a text that is too short or holds something other than digits, so that a caller's
// range check rejects it together with real values out of range. "07" gives 7, "7 " gives -1.
int TwoDigits(std::string_view s, std::size_t at) {
    if (at + 2 > s.size()) return -1;
    const char a = s[at], b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

// Converts through the table that Xlat.current holds at the moment of the call, so
// UsePacketCharset has to run first.
std::string Translate(const char* text, std::uint32_t level) {
    return XlatStr(text ? text : "", level, Xlat.current.get(), false, false);
}

// Where a conference's messages go. A null area means they cannot be saved and count as lost;
// area_line asks ImportQwkMsg to start the text with a line that names the conference.
struct ImportTarget {
    Area* area = nullptr;
    bool area_line = false;
};

// Relies on the BBS and the conference numbers that ImportQwk has set up by find_bbs and
// LoadQwkConfList. find_confno comes before echoid(), which takes no argument and reads the
// conference the settings stand at.
ImportTarget FindTarget(std::uint16_t conference) {
    ImportTarget t;
    if (qwk_config->bbs() && qwk_config->find_confno(conference)) {
        t.area = Areas.AreaByEchoId(qwk_config->echoid());
        if (t.area) return t;
    }
    // A conference without an area of its own goes to the catch-all area,
    // tagged, so that nothing of it is lost.
    t.area = qwk_config->badmsgs().empty() ? nullptr : Areas.AreaByEchoId(qwk_config->badmsgs());
    // Without a configured catch-all area, or when its echo id is unknown, the area stays null and
    // no tag is asked for.
    t.area_line = t.area != nullptr;
    return t;
}

// The References value's entries, separated by blanks and commas.
std::vector<std::string_view> SplitReferences(std::string_view refs) {
    // The entries are views into refs, so the caller's text must stay in place while they are
    // used.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < refs.size()) {
        while (i < refs.size() && (refs[i] == ' ' || refs[i] == ',' || refs[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < refs.size() && refs[i] != ' ' && refs[i] != ',' && refs[i] != '\t') ++i;
        // Separators at the very end leave start equal to i; the test keeps that empty piece out.
        if (i > start) out.push_back(refs.substr(start, i - start));
    }
    return out;
}

// The control lines a gated message gets back from its Internet headers, in
// the order they stand at the top of the text.
std::string RecoveredControlLines(const MessageRecord& msg, std::string_view echo_id) {
    // Reads fields that the text's own Internet headers supply, so ImportQwkMsg calls it after
    // TextToLines has parsed the text.
    std::string out;
    if (msg.message_id && !IsNoMsgidId(msg.message_id))
        out += ConvertMessageId(msg.message_id, echo_id, "MSGID") + "\r";
    if (msg.in_reply_to && !IsNoMsgidId(msg.in_reply_to))
        out += ConvertMessageId(msg.in_reply_to, echo_id, "REPLY") + "\r";
    if (msg.references) {
        const auto refs = SplitReferences(msg.references);
        // References lists the oldest message first, so walking backwards puts the nearest
        // ancestor on top: "<a> <b> <c>" gives REPLY lines for c, b and a, in that order.
        for (auto it = refs.rbegin(); it != refs.rend(); ++it)
            if (!IsNoMsgidId(*it)) out += ConvertMessageId(*it, echo_id, "REPLY") + "\r";
    }
    // Both lines need a configured gateway, which a net number other than 0 shows, and a sender
    // address found in the text. Without either one, no reply route is written.
    if (msg.rfc_from[0] && cfg && cfg->ident.gateway_addr.net != 0) {
        std::string name, addr;
        ParseInternetAddr(msg.rfc_from, name, addr);
        const std::string gate = cfg->ident.gateway_name.empty() ? "UUCP" : cfg->ident.gateway_name;
        out += "\x01REPLYTO " + cfg->ident.gateway_addr.make_string() + " " + gate + "\r";
        out += "\x01REPLYADDR " + addr + "\r";
    }
    return out;
}

// Wrap width for imported texts: a margin of 80, or no configuration, gives 79; a margin of 10 is
// raised to 20 and one of 300 lowered to 250.
int ImportWidth() {
    const int margin = cfg ? cfg->reader.margin : 80;
    return std::clamp(margin - 1, 20, 250);
}

// Fills the record from one packet message and saves it; true when saved.
bool ImportQwkMsg(MessageRecord& msg, const QwkPacketMsg& m, Area& area, bool area_line,
                  std::string_view bbs_id, std::uint32_t count) {
    // One record serves the whole packet, so what the message before left in it has to go first.
    ResetMsg(msg);
    const ftn_addr aka = area.cfg().aka;
    msg.orig = msg.orig_stored = msg.dest = msg.dest_stored = aka;
    // The status byte carries two facts. '+' appears in this test and in the next one, so it marks
    // a message both private and received, while '*' makes it private alone.
    if (m.status == '*' || m.status == '+') msg.attr.word[0] |= w0::PVT;
    // strchr also finds the terminating zero of its string, so a status byte of 0 would count as
    // received without the second test.
    if (std::strchr("+-`^#", m.status) && m.status) msg.attr.word[0] |= w0::RCV;
    if (m.deleted) msg.attr.word[1] |= w1::DEL;
    CopyField(msg.from, m.from, 25);
    CopyField(msg.to, m.to, 25);
    CopyField(msg.subject, m.subject, 25);
    const std::uint32_t now = time_now();
    msg.written = QwkWrittenTime(m.date, m.time);
    // QwkWrittenTime gives 0 for fields that are no date; such a message is dated with its
    // arrival.
    if (msg.written == 0) msg.written = now;
    msg.arrived = now;

    std::string text;
    text.reserve(m.text.size() + 64);
    // Example: conference 12 of MYBBS gives "AREA:MYBBS_12". The id has at most 8 characters and
    // the number at most 5 digits, so the buffer has room to spare.
    if (area_line) {
        char line[64];
        std::snprintf(line, sizeof line, "AREA:%.*s_%u\r", static_cast<int>(bbs_id.size()),
                      bbs_id.data(), m.conference);
        text += line;
    }
    // The text fills whole 128-byte blocks, so blanks at its end are padding. The view is
    // shortened here; the packet's bytes are left as they are.
    std::string_view body = TrimBlanks(m.text);
    // Padding of a text shorter than its blocks may be zeros.
    while (!body.empty() && (body.back() == 0 || body.back() == ' ')) body.remove_suffix(1);
    // The cast is needed because char may be signed: 0xE3 would then be a negative number and not
    // equal kLineEnd.
    for (const char c : body) text += static_cast<unsigned char>(c) == kLineEnd ? '\r' : c;

    area.state |= kStateImport;
    ShowPacketProgress(area.echo_id(), count);
    std::memcpy(SetMsgText(msg, text.size() + kQwkBlock), text.data(), text.size());
    // Nothing before this fills message_id, references, rfc_from or to_display. Parsing the text
    // has to come before RecoveredControlLines and the recipient test below, which read them.
    TextToLines(msg, ImportWidth(), 1);

    const std::string echo(area.echo_id());
    const std::string recovered = RecoveredControlLines(msg, echo);
    if (!recovered.empty()) {
        // The local copy of the text is used again, and the recovered lines go in front of all of
        // it, the AREA line included.
        const std::string whole = recovered + text;
        std::memcpy(SetMsgText(msg, whole.size() + 1), whole.data(), whole.size());
    }
    // A name found in the text replaces the header's recipient when that is empty or "ALL"; any
    // other recipient from the header stands.
    if (msg.to_display[0] && (msg.to[0] == 0 || equal_nocase(msg.to, "ALL")))
        CopyField(msg.to, msg.to_display);
    // SaveMsg reports success through the number it assigns, so the number has to be 0 before the
    // call for the test after it to mean anything.
    msg.msgno = 0;
    area.SaveMsg(SAVE_NEW, msg);
    return msg.msgno != 0;
}

// Writes one line per conference, such as 12 "General", in the form LoadQwkConfList reads back:
// the number up to the first blank, then the quoted name. The fixed buffer takes just the number
// and the opening quote; the name is appended without it.
void WriteConfList(const QwkControl& control) {
    std::string text;
    for (const auto& [number, name] : control.conferences) {
        char line[64];
        std::snprintf(line, sizeof line, "%u \"", number);
        text += line;
        // Its control bytes, C1 ones such as the CSI 0x9B too, as visible
        // escapes, as the log shows them: a terminal would act on them raw
        // when the file is looked at.
        text += visible_text(name, true);
        text += "\"\n";
    }
    // The list is replaced as a whole, not merged: it holds what this packet's CONTROL.DAT
    // announced.
    pfile::write_file_atomic(ConfListName(control.bbs_id), text);
}

}  // namespace

QwkControl ParseQwkControl(std::string_view text) {
    QwkControl c;
    const auto lines = PacketTextLines(text);
    // Lines are counted from 1 here, as in the format. One that the file lacks reads as empty, so
    // short files need no checks of their own.
    auto line = [&](std::size_t n) -> std::string_view {
        if (n == 0 || n > lines.size()) return {};
        return TrimBlanks(lines[n - 1].substr(0, 255));
    };
    const std::string_view l5 = line(5);
    const std::size_t comma = l5.find(',');
    if (comma == std::string_view::npos) return c;
    std::string_view id = l5.substr(comma + 1);
    while (!id.empty() && (id.front() == ' ' || id.front() == '\t')) id.remove_prefix(1);
    c.bbs_id = std::string(id.substr(0, kBbsIdMax));
    std::uint64_t last = 0;
    if (!ParsePacketNumber(line(11), 65535, last)) return c;
    // Pairs past the end of the file are simply not there.
    for (std::uint64_t k = 0; k <= last; ++k) {
        const std::size_t at = 12 + static_cast<std::size_t>(k) * 2;
        if (at + 1 > lines.size()) break;
        std::uint64_t number = 0;
        // A bad number drops its own pair. The later pairs keep their places, because the line is
        // worked out from k.
        if (!ParsePacketNumber(line(at), 65535, number)) continue;
        c.conferences.emplace_back(static_cast<std::uint16_t>(number),
                                   std::string(line(at + 1).substr(0, 20)));
    }
    return c;
}

// Skips the first block, which is the packet's own header. The data is not copied: it must outlive
// the reader and the text views it hands out. With less than one block the problem is set here, so
// the first next() already reports damage.
QwkPacketReader::QwkPacketReader(std::string_view data) : data_(data) {
    pos_ = std::min(data_.size(), kQwkBlock);
    if (data_.size() < kQwkBlock) problem_ = "the packet header is cut short";
}

QwkPacketReader::Result QwkPacketReader::next(QwkPacketMsg& out) {
    // Damage is final: once a reason is set, each later call gives the same answer and pos_ stays
    // where it was.
    if (!problem_.empty()) return Damaged;
    const std::size_t left = data_.size() - pos_;
    if (left == 0) return End;
    if (left < kQwkBlock) {
        problem_ = "a message header is cut short";
        return Damaged;
    }
    const std::string_view h = data_.substr(pos_, kQwkBlock);
    std::uint64_t blocks = 0;
    if (!ParsePacketNumber(h.substr(116, 6), 999999, blocks)) {
        problem_ = "a block count is not a number";
        return Damaged;
    }
    // The count includes the header block, so 1 is a message without text. A 0 must stop here,
    // because blocks - 1 below would wrap round to a huge number.
    if (blocks == 0) {
        problem_ = "a block count is 0";
        return Damaged;
    }
    // The text blocks must all be in the file.
    if (blocks - 1 > (left - kQwkBlock) / kQwkBlock) {
        // Example: with 384 bytes left there is room for the header and two text blocks, so a
        // count of 3 passes and a count of 4 ends the walk.
        problem_ = "a block count reaches past the end of the packet";
        return Damaged;
    }
    // Filled only after the checks have passed, so at End or Damaged the caller's record still
    // holds the message before.
    out = QwkPacketMsg{};
    out.status = h[0];
    out.date = std::string(h.substr(8, 8));
    out.time = std::string(h.substr(16, 5));
    out.to = std::string(TrimBlanks(h.substr(21, 25)));
    out.from = std::string(TrimBlanks(h.substr(46, 25)));
    out.subject = std::string(TrimBlanks(h.substr(71, 25)));
    out.blocks = static_cast<std::uint32_t>(blocks);
    out.deleted = static_cast<unsigned char>(h[122]) == kDeleted;
    // Low byte first: 0x2C and 0x01 give conference 300. The casts keep bytes above 0x7F from
    // turning negative.
    out.conference = static_cast<std::uint16_t>(static_cast<unsigned char>(h[123]) |
                                                (static_cast<unsigned char>(h[124]) << 8));
    const std::size_t text_len = static_cast<std::size_t>(blocks - 1) * kQwkBlock;
    out.text = data_.substr(pos_ + kQwkBlock, text_len);
    pos_ += kQwkBlock + text_len;
    return Message;
}

// Reads the digits by position and does not look at the separators, so "03/15/24" works like
// "03-15-24". The time is taken as it stands, without a shift for a time zone.
std::uint32_t QwkWrittenTime(std::string_view date, std::string_view time) {
    const int month = TwoDigits(date, 0), day = TwoDigits(date, 3), yy = TwoDigits(date, 6);
    const int hour = TwoDigits(time, 0), minute = TwoDigits(time, 3);
    if (month < 1 || month > 12 || day < 1 || day > 31 || yy < 0) return 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return 0;
    // Years run from 1980 to 2079: 80 gives 1980 and 79 gives 2079.
    const int year = yy < 80 ? 2000 + yy : 1900 + yy;
    const std::int64_t days = daynum_from_date(year, month, day) - daynum_from_date(1970, 1, 1);
    const std::int64_t t = days * 86400 + hour * 3600 + minute * 60;
    if (t <= 0 || t > 0xFFFFFFFFll) return 0;
    return static_cast<std::uint32_t>(t);
}

// Rounds the text up to whole blocks and adds the header: 0 bytes give 1, 128 give 2 and 129 give
// 3.
std::uint32_t QwkBlockCount(std::size_t text_bytes) {
    return static_cast<std::uint32_t>(1 + (text_bytes + kQwkBlock - 1) / kQwkBlock);
}

void LoadQwkConfList() {
    if (!qwk_config || !qwk_config->bbs()) return;
    // Forgets the old numbers before anything can return early. A conference that the list does
    // not name, or a list that cannot be read, thus leaves -1, which ExportQwk skips.
    qwk_config->set_all_confno(-1);
    const std::string bbs_id = qwk_config->bbs()->id;
    if (!IsBarePacketName(bbs_id, kBbsIdMax)) return;
    std::string text;
    if (!ReadPacketFile(ConfListName(bbs_id), text)) return;
    for (std::string_view line : PacketTextLines(text)) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) continue;
        std::uint64_t number = 0;
        if (!ParsePacketNumber(line.substr(0, blank), 65535, number)) continue;
        std::string_view name = TrimBlanks(line.substr(blank + 1));
        std::string clean;
        for (const char c : name)
            if (c != '"') clean += c;
        // Trimmed a second time, since blanks in front of the closing quote come to the end once
        // the quotes are gone.
        const std::string_view n = TrimBlanks(clean);
        const QwkBbs* bbs = qwk_config->bbs();
        // The walk goes on after a match, so conferences that share a name all get the number.
        for (std::size_t i = 0; i < bbs->confs.size(); ++i) {
            // The list holds names as WriteConfList escaped them.
            if (!equal_nocase(visible_text(bbs->confs[i].name, true), n)) continue;
            // Walk to it so that it is the current conference.
            if (qwk_config->first_conf())
                for (std::size_t k = 0; k < i; ++k) qwk_config->next_conf();
            qwk_config->confno(static_cast<std::int32_t>(number));
        }
    }
}

// The packet's files are removed after a complete import alone. A damaged packet or a lost message
// leaves both in place, though the messages saved up to then stay in their areas.
int ImportQwk() {
    if (!qwk_config || qwk_config->import_path().empty()) return 0;
    const std::string dir = qwk_config->import_path();
    const std::string control_name = join_path_name(dir, "CONTROL.DAT");
    const std::string messages_name = join_path_name(dir, "MESSAGES.DAT");
    std::string control_text;
    if (!ReadPacketFile(control_name, control_text)) return 0;
    const QwkControl control = ParseQwkControl(control_text);
    if (control.bbs_id.empty()) return 0;
    // The id goes into the name of the list that WriteConfList writes, so it is checked before
    // that; a refused packet changes no file.
    if (!IsBarePacketName(control.bbs_id, kBbsIdMax)) {
        PacketNotice("The QWK packet was refused: its BBS id \"" +
                     visible_text(std::string_view(control.bbs_id).substr(0, 8), true) +
                     "\" is not a plain name; it is kept in " + dir);
        return 0;
    }
    WriteConfList(control);
    // The order matters: the list is on disk by now, find_bbs selects the BBS, and LoadQwkConfList
    // then reads that BBS's numbers, which FindTarget needs.
    qwk_config->find_bbs(control.bbs_id);
    LoadQwkConfList();

    std::string data;
    if (!ReadPacketFile(messages_name, data)) return 0;
    // The reader and each message's text are views into data, which therefore has to live until
    // the loop is over.
    QwkPacketReader reader(data);
    MessageRecord msg;
    QwkPacketMsg m;
    Area* open = nullptr;
    ImportTarget target;
    // Wider than a conference number so that -1 can equal none of them, and the first message
    // looks up its target.
    long last_conference = -1;
    // lost counts both messages without an area and those whose save failed; either kind keeps the
    // packet.
    std::uint32_t imported = 0, lost = 0;
    bool damaged = false;
    for (;;) {
        const auto r = reader.next(m);
        if (r == QwkPacketReader::End) break;
        if (r == QwkPacketReader::Damaged) {
            damaged = true;
            break;
        }
        if (m.conference != last_conference) {
            target = FindTarget(m.conference);
            last_conference = m.conference;
        }
        if (!target.area) {
            ++lost;
            continue;
        }
        // One area is open at a time. Conferences that share an area, as in the catch-all one,
        // follow each other without closing it.
        if (target.area != open) {
            if (open) ClosePacketArea(*open);
            open = target.area;
            OpenPacketArea(*open);
        }
        if (ImportQwkMsg(msg, m, *open, target.area_line, control.bbs_id, imported + 1))
            ++imported;
        else
            ++lost;
    }
    if (open) ClosePacketArea(*open);
    ResetMsg(msg);

    if (!damaged && lost == 0) {
        // MESSAGES.DAT goes first: should the run stop between the two, a CONTROL.DAT left alone
        // makes the next import return 0 instead of saving the messages again.
        force_delete(messages_name);
        force_delete(control_name);
    } else {
        std::string why = damaged ? reader.problem() : std::string();
        if (lost) {
            if (!why.empty()) why += "; ";
            why += std::to_string(lost) + " message(s) had no area to go to";
        }
        PacketNotice("The QWK packet was kept in " + dir + ": " + why);
    }
    FinishPacketImport(qwk_config->tosslog(), qwk_config->replylinker(), imported);
    return static_cast<int>(imported);
}

namespace {

// The CHRS line of a text in code page 437.
constexpr std::string_view kCp437Chrs =
    "\x01"
    "CHRS: CP437 2";

// A message's header texts and packet text in one set.
struct QwkTexts {
    std::string to, from, subject;
    std::string text;           // lines ended by 0xE3
    bool charset_line = false;  // a CHRS line is among them, at charset_at
    // Offset and length of the CHRS line within text. The length includes its 0xE3, so whatever
    // replaces the line must bring its own.
    std::size_t charset_at = 0, charset_size = 0;
};

// The control lines the BBS takes come first: in e-mail and news areas only
// Internet headers and lines of no known kind, elsewhere all of them when the
// BBS takes them; then the other lines. `encode` puts a text into the set.
template <class Encode>
QwkTexts MakeQwkTexts(const MessageRecord& msg, bool inet, bool kludges, const Encode& encode) {
    QwkTexts out;
    out.to = encode(msg.to);
    out.from = encode(msg.from);
    out.subject = encode(msg.subject);
    bool skipping = false;  // continuation lines of a control line left out
    for (const LineRecord* l = msg.lines; l; l = l->next) {
        if (!(l->flags & (LINE_HIDDEN | LINE_KLUDGE))) continue;
        const bool continues = l->flags & LINE_CONTINUED;
        if (skipping) {
            // LINE_CONTINUED says that the next line belongs to this one. If a control line of
            // three pieces is left out, the first two keep skipping on, the third ends it, and the
            // fourth line is judged afresh.
            skipping = continues;
            continue;
        }
        const bool take = inet ? (l->kludge == KLUDGE_RFC || l->kludge == 0) : kludges;
        if (!take) {
            skipping = continues;
            continue;
        }
        const std::size_t at = out.text.size();
        out.text += encode(l->text);
        out.text += static_cast<char>(kLineEnd);
        // The first CHRS line is the one remembered; a further one goes out as it stands.
        if (l->kludge == KLUDGE_CHARSET && !out.charset_line) {
            out.charset_line = true;
            out.charset_at = at;
            out.charset_size = out.text.size() - at;
        }
    }
    // The hook may be unset, hence the test before the call. The lone line end makes an empty line
    // between the control lines and the text.
    if (line_model_settings && line_model_settings().header_block)
        out.text += static_cast<char>(kLineEnd);
    for (const LineRecord* l = msg.lines; l; l = l->next) {
        // The reverse of the test in the first pass, so no line goes out twice.
        if (l->flags & (LINE_HIDDEN | LINE_KLUDGE)) continue;
        out.text += encode(l->text);
        out.text += static_cast<char>(kLineEnd);
    }
    return out;
}

}  // namespace

// Builds the 128-byte header and the padded text, appends both to the reply file, and marks the
// message as sent after that has worked.
int ExportQwkMsg(Area& area, MessageRecord& msg, vfile& reply, std::uint16_t conference,
                 std::uint16_t& counter) {
    const bool mixcase = qwk_config && qwk_config->mixcase();
    const bool receipt = qwk_config && qwk_config->receipt();
    const bool kludges = qwk_config && qwk_config->kludges();

    const bool inet = area.cfg().type & (area_type::email | area_type::news);
    // QWK readers take a packet's texts to be in code page 437 (MultiMail
    // reads no CHRS line in a reply). A text that set cannot hold (letters
    // without a stand-in there, such as Cyrillic) goes out in the message's
    // own set under a CHRS line that names it.
    std::size_t lost = 0;
    // Each conversion gets the same counter, names and subject included, so the choice below
    // covers the message as a whole: its texts all go out in one set.
    QwkTexts out = MakeQwkTexts(msg, inet, kludges, [&lost](const char* s) {
        return platform::screen_to_cp437(s ? s : "", &lost);
    });
    // The line names the set the message was stored in, which no longer fits the converted text.
    // When there is none, none is added here.
    if (out.charset_line)
        out.text.replace(out.charset_at, out.charset_size,
                         std::string(kCp437Chrs) + static_cast<char>(kLineEnd));
    if (lost) {
        std::string set;
        if (msg.mime_flags & 4)
            set = "MNEMONIC";
        else if (includes_nocase(msg.charset, "LATIN1QP"))
            set = "LATIN1QP";
        else
            set = msg.charset;
        // Selects the table that Translate uses, so it has to come before the second pass, which
        // builds all the texts anew from the message.
        const bool table = UsePacketCharset(set);
        const std::uint32_t level = PacketExportLevel();
        out = MakeQwkTexts(msg, inet, kludges,
                           [level](const char* s) { return Translate(s, level); });
        if (!out.charset_line) {
            const std::string name = table ? Xlat.current->value : LocalCharsetLabel() + " 2";
            out.text.insert(0,
                            "\x01"
                            "CHRS: " +
                                name + static_cast<char>(kLineEnd));
        }
    }
    std::string subject = std::move(out.subject);
    if (receipt && (msg.attr.word[0] & w0::RRQ)) {
        char buf[32];
        // The mark and the cut subject together fill the 25 characters of the subject field: 3 +
        // 22.
        std::snprintf(buf, sizeof buf, "RRR%-22.22s", subject.c_str());
        subject = buf;
    }
    const std::string to = mixcase ? out.to : upper_copy_ascii(out.to);
    const std::string from = mixcase ? out.from : upper_copy_ascii(out.from);
    std::string& text = out.text;
    // Counted before the text is padded: 300 bytes give 4 blocks, and the text then grows to 3 *
    // 128 = 384 bytes.
    const std::uint32_t blocks = QwkBlockCount(text.size());
    text.resize(static_cast<std::size_t>(blocks - 1) * kQwkBlock, ' ');

    std::string h(kQwkBlock, ' ');
    h[0] = (msg.attr.word[0] & w0::PVT) ? '*' : ' ';
    // Replaces as many characters as it puts in, so the header stays 128 bytes long and short
    // values keep the blanks behind them.
    auto put = [&h](std::size_t at, std::size_t width, std::string_view v) {
        v = v.substr(0, width);
        h.replace(at, v.size(), v);
    };
    put(1, 7, std::to_string(conference));
    const std::tm t = time_to_tm(msg.written);
    char buf[32];
    // The remainders hold each number to two digits so that the field stays 8 wide; tm_year 124
    // becomes 24, which QwkWrittenTime reads as 2024.
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                  t.tm_year % 100);
    put(8, 8, buf);
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.tm_hour % 100, t.tm_min % 100);
    put(16, 5, buf);
    put(21, 25, to);
    put(46, 25, from);
    put(71, 25, subject);
    put(116, 6, std::to_string(blocks));
    // Raised before it goes into the header and taken back if the write fails, so the numbers in
    // the file have no gap.
    ++counter;
    h[122] = static_cast<char>(kActive);
    h[123] = static_cast<char>(conference & 0xFF);
    h[124] = static_cast<char>(conference >> 8);
    h[125] = static_cast<char>(counter & 0xFF);
    h[126] = static_cast<char>(counter >> 8);

    // The old end is both where the message goes and the length the file is cut back to after a
    // failed write.
    const long long end = reply.lseek(0, SEEK_END);
    const std::string whole = h + text;
    if (end < 0 || reply.write(whole.data(), whole.size()) != static_cast<long>(whole.size())) {
        // Nothing half-written stays behind the messages before.
        if (end >= 0) reply.chsize(end);
        --counter;
        return 0;
    }
    // The message was loaded under the area's lock just now: its header is current.
    msg.attr.word[0] = (msg.attr.word[0] | w0::SNT) & ~w0::UNS;
    msg.attr.word[1] |= w1::SCN;
    // Saved after the bytes are in the reply file: a message whose write failed keeps its unsent
    // mark and can go out in a later run.
    SaveMsgHeader(area, SAVE_EXISTING, msg);
    return 1;
}

int ExportQwkArea(std::size_t area_index, vfile& reply, std::uint16_t conference,
                  std::uint16_t& counter, std::vector<std::uint32_t>& failed) {
    Area* area = Areas.at(area_index);
    if (!area) return 0;
    // A listed message that has lost its unsent mark since it was queued is passed over, so it
    // does not go out twice.
    return ExportPacketArea(
        *area, 80, [](const MessageRecord& m) { return (m.attr.word[0] & w0::UNS) != 0; },
        [&](MessageRecord& m) { return ExportQwkMsg(*area, m, reply, conference, counter) != 0; },
        failed);
}

int ExportQwk() {
    if (!qwk_config || qwk_config->export_path().empty()) return 0;
    const std::string queue_name = QueueName();
    LoadPacketQueue(queue_name, std::string_view::npos,
                    [](const Area& a) { return (a.cfg().type & area_type::qwk) != 0; });
    std::vector<std::string> keep;  // queue lines of messages that were not written
    int total = 0;
    for (int more = qwk_config->first_bbs(); more; more = qwk_config->next_bbs()) {
        // Must follow each change of BBS, since it fills in the numbers of the current one.
        LoadQwkConfList();
        const QwkBbs* bbs = qwk_config->bbs();
        if (!bbs || bbs->confs.empty()) continue;
        std::uint16_t counter = 0;
        const std::string name = join_path_name(qwk_config->export_path(), bbs->id + ".MSG");
        // Replies not yet sent off stay: new ones are added behind them.
        const bool existed =
            file_exists(name) && file_size(name) >= static_cast<long long>(kQwkBlock);
        vfile reply;
        // The user's outgoing mail: the user's alone.
        bool ok = reply.open(name, VO_RDWR | VO_CREAT | VO_BINARY | (existed ? 0 : VO_TRUNC),
                             VSH_DENYWR, VS_IREAD | VS_IWRITE | VS_IPRIVATE) >= 0 &&
                  reply.okay();
        // A new file starts with a block that holds the BBS id padded with blanks; a file that
        // already has it gets messages alone.
        if (ok && !existed) {
            std::string first(kQwkBlock, ' ');
            first.replace(0, std::min(bbs->id.size(), kQwkBlock), bbs->id);
            ok = reply.write(first.data(), first.size()) == static_cast<long>(kQwkBlock);
        }
        if (!ok)
            PacketNotice("The QWK reply file " + name +
                         " could not be written; the replies stay queued");
        int written = 0;
        for (const QwkConf& conf : bbs->confs) {
            const long index = Areas.IndexByEchoId(conf.echo_id);
            // Skipped areas keep their export list, so another BBS may still take it, or the last
            // loop puts it back into the queue.
            if (index < 0 || conf.number < 0) continue;
            Area& area = *Areas.at(static_cast<std::size_t>(index));
            if (area.export_list.empty()) continue;
            std::vector<std::uint32_t> failed;
            if (ok) {
                written += ExportQwkArea(static_cast<std::size_t>(index), reply,
                                         static_cast<std::uint16_t>(conf.number), counter, failed);
            } else {
                // The numbers are copied before the list is emptied. Emptying it keeps the last
                // loop from queueing the same messages a second time.
                failed.assign(area.export_list.numbers().begin(), area.export_list.numbers().end());
                area.export_list.reset();
            }
            for (const std::uint32_t n : failed)
                keep.push_back(conf.echo_id + " " + std::to_string(n));
        }
        if (reply.isopen()) reply.close();
        // A file made in this run that got no message is removed; one with earlier replies stays
        // even if nothing was added.
        if (!existed && written == 0) force_delete(name);
        total += written;
    }
    // Messages of areas that no BBS conference with a known number takes stay queued.
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area& a = *Areas.at(i);
        if (a.export_list.empty() || !(a.cfg().type & area_type::qwk)) continue;
        for (const std::uint32_t n : a.export_list.numbers())
            keep.push_back(std::string(a.echo_id()) + " " + std::to_string(n));
        a.export_list.reset();
    }
    // Written last, when it is known which messages of all BBSs have to stay.
    SavePacketQueue(queue_name, keep, "QWK");
    return total;
}
