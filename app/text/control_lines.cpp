// Control lines, tearline and origin line of a message being saved.
#include "app/text/control_lines.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/areas/area.h"
#include "app/areas/area_settings.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/random_lines.h"
#include "app/text/charsets.h"
#include "app/text/line_model.h"
#include "app/text/msgid.h"
#include "app/text/tokens.h"
#include "app/ui/startup_state.h"
#include "lib/date.h"
#include "lib/file.h"
#include "lib/str_util.h"

// Rebuilds the lines a message carries besides its text when it is saved: control lines and mail
// or news headers above the body, and tagline, tearline and origin below it. The short overloads
// gather the current area and configuration into settings structs, and the long ones work from
// those structs and the record. MakeCtrlLines deletes the earlier generated lines by their kind
// and puts new ones behind a temporary anchor at the head of the list. AddTearlineOrigin does the
// same at the tail by line flags, expanding tokens in the record's fields first. Both also write
// back into the record, for example its msgid, pid and origin.
bool ForwardWithFwdLines = true;

namespace {

// Every generated line is cut to the work buffer's size.
constexpr std::size_t kLineRoom = 4095;

// Strips every byte up to and including the space from both ends, so tabs, CR and 0x01 go as well.
// The unsigned cast keeps bytes from 0x80 up, which would be negative in a signed char and be
// stripped too.
std::string Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A generated line behind *at, with its kind.
void Add(LineRecord** at, std::string text, std::uint32_t kind, bool control = true) {
    // The 0x01 goes in before the cut, so it counts towards kLineRoom. Each call then moves *at to
    // the new line, which keeps lines in the order of the calls.
    if (control) text.insert(text.begin(), '\x01');
    if (text.size() > kLineRoom) text.resize(kLineRoom);
    *at = AddKludgeLine(*at, text.c_str(), 1);
    (*at)->kludge = kind;
}

}  // namespace

// Takes a snapshot of the globals, so that the line makers can also run on settings filled in by
// hand. Without a current area or a configuration, the matching fields keep the defaults of
// CtrlSettings.
CtrlSettings CurrentCtrlSettings() {
    CtrlSettings s;
    if (CurrentArea) {
        s.area_type = CurrentArea->cfg().type;
        s.area_format = CurrentArea->format();
        s.echo_id = std::string(CurrentArea->echo_id());
        s.area_address = CurrentArea->cfg().aka;
        if (const AreaSettings* a = CurrentArea->settings) {
            s.inet_msgid = a->inet_msgid_form != 0;
            s.header_block = a->internet_to_line != 0;
            // The picture directory is filled in only when the area has a settings record;
            // otherwise gif_dir keeps its default.
            s.gif_dir = cfg ? cfg->editor_kw.picture_dir : std::string();
        }
    }
    if (cfg) {
        s.intl_mode = cfg->ident.intl_line_mode;
        s.msgid_lines = cfg->switches[Sw::MsgIdLine] != 0;
        s.chrs_keyword = cfg->switches[Sw::ChrsKludge] != 0;
        s.flags_line = cfg->switches[Sw::FlagsLine] != 0;
        s.tz_offset = cfg->ident.utc_offset;
        s.inet_domain = cfg->ident.msgid_host;
        s.reply_addr = cfg->ident.inet_reply_addr;
        s.serial_file = CfgHomeDir() + "virelast.sid";
    }
    s.fwd_lines = ForwardWithFwdLines;
    // An empty version text leaves the default identification in place.
    if (!ShortVersionText.empty()) s.short_id = ShortVersionText;
    if (!LongVersionText.empty()) s.long_id = LongVersionText;
    return s;
}

// Encodes only the stretch of words that needs it, in the Q form of MIME encoded words. With
// charset iso-8859-1 and the bytes "Hi Zo\xEB now", the special byte is at 5, first moves back to
// 3 and last stays at 5, giving "Hi =?iso-8859-1?Q?Zo=EB?= now". Plain words between two special
// ones are encoded along with them.
std::string EncodeHeaderWord(std::string_view text, std::string_view charset) {
    auto special = [](unsigned char c) { return c < 0x20 || c >= 0x7F; };
    std::size_t first = text.size(), last = 0;
    // A plain word that looks like an encoded word must be encoded too, or a
    // reader would decode it.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (special(static_cast<unsigned char>(text[i])) ||
            (text[i] == '=' && i + 1 < text.size() && text[i + 1] == '?'))
            first = std::min(first, i), last = i;
    // first still equals the size when nothing needs encoding, which also covers an empty text.
    // Past this point first <= last holds, so at least one character is encoded.
    if (first == text.size()) return std::string(text);
    // Encoded words are whole words: from the start of the word of the first
    // special byte to the end of the word of the last.
    while (first > 0 && text[first - 1] != ' ') --first;
    while (last + 1 < text.size() && text[last + 1] != ' ') ++last;
    std::string out(text.substr(0, first));
    // The prefix is repeated in each encoded word, so a long set name leaves less room for text.
    const std::string head = "=?" + std::string(charset.empty() ? "unknown-8bit" : charset) + "?Q?";
    // A UTF-8 character is never split between two encoded words.
    const bool utf8 = equal_nocase(charset, "utf-8");
    // The limit covers the prefix and the closing "?=". With utf-8 the prefix "=?utf-8?Q?" takes
    // 10 characters and the end 2, leaving 63 for the encoded text.
    constexpr std::size_t kMax = 75;  // the longest encoded word
    std::string word;
    auto flush = [&] {
        out += head;
        out += word;
        out += "?=";
        word.clear();
    };
    // Holds the encoded form of one character, so that the length test below accepts or moves it
    // as a whole. A two-byte UTF-8 character takes six places here.
    std::string piece;
    for (std::size_t i = first; i <= last;) {
        piece.clear();
        std::size_t n = 1;
        // Only bytes of the form 10xxxxxx join the one before, up to four bytes in all and not
        // beyond last. In other sets each byte stands alone.
        if (utf8)
            while (i + n <= last && n < 4 &&
                   (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
        for (std::size_t k = i; k < i + n; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            char hex[4];
            // In Q encoding '_' stands for a space, which is why a real underscore has to be
            // written as =5F in the next branch.
            if (c == ' ') {
                piece += '_';
            } else if (special(c) || c == '=' || c == '?' || c == '_') {
                std::snprintf(hex, sizeof hex, "=%02X", c);
                piece += hex;
            } else {
                piece += static_cast<char>(c);
            }
        }
        // The test for an empty word prevents an encoded word without content when the prefix
        // alone nearly fills the limit.
        if (!word.empty() && head.size() + word.size() + piece.size() + 2 > kMax) {
            flush();
            // The space only separates the encoded words; a reader drops white space between two
            // adjacent ones, so the text gains no blank.
            out += ' ';
        }
        word += piece;
        i += n;
    }
    flush();
    out += text.substr(last + 1);
    return out;
}

// Collects the attribute words into one line, such as "FLAGS IMM DIR", and adds it behind *at. HLD
// and FRQ are written only for net areas. Nothing is added when the setting is off or no listed
// bit is set.
void AddFlagsKludge(MessageRecord& msg, LineRecord** at, const CtrlSettings& s) {
    if (!s.flags_line) return;
    using w0 = ftn_attr::w0;
    const bool net = s.area_type & kTypeNet;
    std::string text = "FLAGS ";
    // The length of the bare prefix; a text still this long at the end means that no flag was
    // found.
    const std::size_t empty = text.size();
    const std::uint32_t a = msg.attr.word[0];
    if (net && (a & w0::HLD)) text += "HLD ";
    if (net && (a & w0::FRQ)) text += "FRQ ";
    const struct {
        std::uint32_t bit;
        const char* word;
    } kFlags[] = {{w0::IMM, "IMM "}, {w0::DIR, "DIR "}, {w0::TFS, "TFS "}, {w0::KFS, "KFS "},
                  {w0::LOK, "LOK "}, {w0::AS, "A/S "},  {w0::ZON, "ZON "}, {w0::HUB, "HUB "},
                  {w0::XMA, "XMA "}, {w0::CFM, "CFM "}, {w0::HIR, "HIR "}, {w0::COV, "COV "},
                  {w0::SIG, "SIG "}, {w0::LET, "LET "}};
    for (const auto& f : kFlags)
        if (a & f.bit) text += f.word;
    if (msg.attr.word[1] & ftn_attr::w1::FAX) text += "FAX ";
    if (text.size() == empty) return;
    // Each flag word brings its own trailing space, so the last one has to go.
    text.pop_back();
    Add(at, text, KLUDGE_FLAGS);
}

void MakeCtrlLines(int mode, MessageRecord& msg, bool flags_only) {
    MakeCtrlLines(mode, msg, flags_only, CurrentCtrlSettings());
}

// With flags_only just the FLAGS line is replaced, and only a net area gets a new one. Otherwise
// all generated kinds are removed and rebuilt, a new serial number is drawn, and msg.msgid and
// msg.pid are overwritten.
void MakeCtrlLines(int mode, MessageRecord& msg, bool flags_only, const CtrlSettings& s) {
    const bool net = s.area_type & kTypeNet;
    const bool email = s.area_type & kTypeEmail, news = s.area_type & kTypeNews;
    // The anchor: every new line goes behind it.
    LineRecord* anchor = AddKludgeLine(nullptr, "", 0);
    // Hangs the existing list behind the anchor. The first real line can then be deleted or
    // preceded by new ones without special handling of the list head.
    if (msg.lines) InsertLine(anchor, msg.lines, 0);
    msg.lines = anchor;

    // The old generated lines go, with the lines that continue them.
    std::uint32_t mask = flags_only ? KLUDGE_FLAGS : 0xC9FFu;
    // Mode 103 adds the bits 0x0400 and 0x0200 to the kinds that are removed; in the other modes
    // lines of these kinds stay.
    if (!flags_only && mode == 103) mask = 0xCFFFu;
    for (LineRecord* l = anchor->next; l;) {
        // An ENC line has no kind of its own; it is made anew like the others.
        const bool enc = !flags_only && std::strcmp(l->text,
                                                    "\x01"
                                                    "ENC: PGP") == 0;
        if (!(l->kludge & mask) && !enc) {
            l = l->next;
            continue;
        }
        // The flag on a line says that the next one continues it, so the first pass always deletes
        // and later passes follow the chain whatever kind those lines have. Both the flag and the
        // successor must be read before DeleteLine.
        bool more = true;
        while (l && more) {
            more = (l->flags & LINE_CONTINUED) != 0;
            LineRecord* next = l->next;
            DeleteLine(l);
            l = next;
        }
    }

    LineRecord* at = anchor;
    char buf[512];
    if (flags_only) {
        if (net) AddFlagsKludge(msg, &at, s);
    } else {
        // Outside net areas this is the first line, written without the leading 0x01.
        if (!net && msg.echo_id && *msg.echo_id)
            Add(&at, std::string("AREA:") + msg.echo_id, KLUDGE_AREA, false);
        if (net) {
            // A zone of 0 is replaced by the zone of the area's own address, both for the
            // comparison and in the written line.
            const std::uint16_t dz = msg.dest.zone ? msg.dest.zone : s.area_address.zone;
            const std::uint16_t oz = msg.orig.zone ? msg.orig.zone : s.area_address.zone;
            // Mode 1 writes the line every time, 0 never, and any other value only between
            // different zones. From zone 2 to zone 1 it reads "INTL 1:net/node 2:net/node",
            // destination first.
            if (s.intl_mode == 1 || (s.intl_mode != 0 && dz != oz)) {
                std::snprintf(buf, sizeof buf, "INTL %u:%u/%u %u:%u/%u", dz, msg.dest.net,
                              msg.dest.node, oz, msg.orig.net, msg.orig.node);
                Add(&at, buf, KLUDGE_INTL);
            }
            if (msg.dest.point) Add(&at, "TOPT " + std::to_string(msg.dest.point), KLUDGE_TOPT);
            // A point behind a fakenet is addressed by the header alone.
            if (msg.orig.point && msg.orig.net == msg.orig_stored.net &&
                msg.orig.node == msg.orig_stored.node)
                Add(&at, "FMPT " + std::to_string(msg.orig.point), KLUDGE_FMPT);
            AddFlagsKludge(msg, &at, s);
        }
        // Drawn once for each full rebuild, whichever form of ID follows and even when no MSGID
        // line is written.
        const std::uint32_t serial = NextMsgSerial(s.serial_file, time_now());
        if ((email || news) && s.inet_msgid && msg.inet_from[0]) {
            std::string domain = s.inet_domain;
            if (domain.empty()) {
                domain = msg.inet_from;
                // Without a configured domain the sender's address serves as one. Its '@' becomes
                // '%' so that the ID keeps a single '@'.
                std::replace(domain.begin(), domain.end(), '@', '%');
            }
            // The precision of 400 keeps the whole ID, at most 414 characters, inside buf, so the
            // closing '>' cannot be lost.
            std::snprintf(buf, sizeof buf, "<VRN%08lX@%.400s>", static_cast<unsigned long>(serial),
                          domain.c_str());
            // The record owns this string: the old one is released before the pointer is replaced.
            // The new block is zeroed and one byte longer than the text, so the copy needs no
            // terminator of its own.
            DBG_FREE(msg.message_id);
            msg.message_id = static_cast<char*>(DBG_CALLOC(std::strlen(buf) + 1, 1));
            std::memcpy(msg.message_id, buf, std::strlen(buf));
            const std::string line = ConvertMessageId(buf, s.echo_id, "MSGID");
            // Drops the first eight characters of the converted line, because "MSGID: " is put in
            // front again below. The line must be at least that long, or substr throws.
            CopyField(msg.msgid, std::string_view(line).substr(8), 200);
        } else {
            // The other form is the sender's address followed by the serial as eight lower-case
            // hex digits.
            std::snprintf(buf, sizeof buf, "%s %08lx",
                          msg.orig.make_string(msg.orig_domain, 2).c_str(),
                          static_cast<unsigned long>(serial));
            CopyField(msg.msgid, buf, 200);
        }
        // Only the line is left out for this format or by the switch; msg.msgid has been set
        // either way.
        if (s.msgid_lines && s.area_format != kFmtPcb)
            Add(&at, std::string("MSGID: ") + msg.msgid, KLUDGE_MSGID);
        if (s.msgid_lines && msg.reply[0])
            Add(&at, std::string("REPLY: ") + msg.reply, KLUDGE_REPLY);
        CopyField(msg.pid, s.short_id, 79);
        // The PID line is omitted when the tearline already contains the long identification,
        // unless pid_always asks for it.
        if (s.pid_always || !str_find_nocase(s.long_id.c_str(), msg.tearline))
            Add(&at, "PID: " + Trim(msg.pid), KLUDGE_PID);
        const std::string_view cs = msg.charset;
        // An empty set or COMPOSED gets no line, and I51 is written as a bare word without a
        // keyword.
        if (!cs.empty() && !equal_nocase(cs, "COMPOSED")) {
            if (equal_nocase(cs, "I51"))
                Add(&at, "I51", KLUDGE_CHARSET);
            else
                Add(&at, std::string(s.chrs_keyword ? "CHRS: " : "CHARSET: ") + msg.charset,
                    KLUDGE_CHARSET);
        }
        // A picture is named only if its file is present in gif_dir at the time of saving.
        if (msg.gif[0] && file_exists(prefix_path(s.gif_dir, std::string(msg.gif) + ".GIF")))
            Add(&at, std::string("GIF: ") + msg.gif, KLUDGE_GIF);
        if (s.fwd_lines) {
            if (msg.fwdfrom[0]) Add(&at, std::string("FWDFROM ") + msg.fwdfrom, KLUDGE_FWD);
            if (msg.fwdorig.net) Add(&at, "FWDORIG " + msg.fwdorig.make_string(), KLUDGE_FWD);
            if (msg.fwdto[0]) Add(&at, std::string("FWDTO ") + msg.fwdto, KLUDGE_FWD);
            if (msg.fwddest.net) Add(&at, "FWDDEST " + msg.fwddest.make_string(), KLUDGE_FWD);
            if (msg.fwdsubj[0]) Add(&at, std::string("FWDSUBJ ") + msg.fwdsubj, KLUDGE_FWD);
            if (msg.fwdarea[0]) Add(&at, std::string("FWDAREA ") + msg.fwdarea, KLUDGE_FWD);
            if (msg.fwdmsgid[0]) Add(&at, std::string("FWDMSGID ") + msg.fwdmsgid, KLUDGE_FWD);
        }
        if (email || news) {
            // The header texts go out in the set of the stored text: through
            // the table the save loaded, else in the screen's code page.
            const CharsetTable* table = msg.charset_level ? Xlat.current.get() : nullptr;
            // The name must match the bytes that encoded() produces: the table's target set when a
            // table is used, the screen's set otherwise. A set without a MIME name is declared as
            // unknown-8bit.
            std::string mime = table ? MimeCharsetName(msg.charset) : ScreenMimeCharset();
            if (mime.empty()) mime = "unknown-8bit";
            auto encoded = [&](const char* field) {
                return EncodeHeaderWord(
                    table ? XlatOwnText(field, msg.charset_level, table) : std::string(field),
                    mime);
            };
            // With header_block the headers are plain text lines, otherwise control lines starting
            // with 0x01. Both forms get the same kind, so the next rebuild finds either.
            const bool ctl = !s.header_block;
            auto header = [&](const std::string& text) { Add(&at, text, KLUDGE_RFC, ctl); };
            auto to_line = [&](const char* prefix) {
                std::string t =
                    std::string(prefix) + "To: " + (msg.inet_to[0] ? msg.inet_to : msg.to);
                // The display name follows in parentheses, but not when it merely repeats the
                // address.
                if (msg.to_display[0] && !equal_nocase(msg.to_display, msg.inet_to))
                    t += " (" + encoded(msg.to_display) + ")";
                header(t);
            };
            // Without an Internet address, the ordinary addressee counts only if it contains an
            // '@'.
            const bool has_to = msg.inet_to[0] || std::strchr(msg.to, '@');
            if (email && has_to) to_line("");
            // Stays empty without a sender address, and then both the From and the Sender line are
            // skipped.
            const std::string sender =
                msg.inet_from[0]
                    ? std::string(msg.inet_from) + " (" +
                          encoded(msg.from_display[0] ? msg.from_display : msg.from) + ")"
                    : std::string();
            if (!sender.empty()) header("From: " + sender);
            if (news) header("Newsgroups: " + Lower(s.echo_id));
            if (msg.subject[0]) header("Subject: " + encoded(msg.subject));
            {
                // Fixed English names, as mail headers require, independent of the program's
                // locale.
                static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
                static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
                const std::tm t = time_to_tm(msg.written);
                // The offset is held as hours and minutes in decimal digits: 300 prints as +0300
                // and -330 as -0330. The double modulo keeps the name indexes in range even for a
                // negative field, -1 giving 6 for the weekday.
                std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d %c%04d",
                              kDays[(t.tm_wday % 7 + 7) % 7], t.tm_mday,
                              kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_year + 1900, t.tm_hour,
                              t.tm_min, t.tm_sec, s.tz_offset < 0 ? '-' : '+',
                              std::abs(s.tz_offset) % 10000);
                header(buf);
            }
            if (msg.message_id) header(std::string("Message-ID: ") + msg.message_id);
            if (msg.references) header(std::string("References: ") + msg.references);
            if (msg.in_reply_to) header(std::string("In-Reply-To: ") + msg.in_reply_to);
            if (msg.organization[0]) header(std::string("Organization: ") + msg.organization);
            // A text marked with a set is named like the header texts.
            const char* c = msg.charset;
            if (*c) {
                const bool ascii = str_find_nocase("ASCII", c);
                const bool qp = str_find_nocase("LATIN1QP", c);
                header("MIME-Version: 1.0");
                // us-ascii and the quoted-printable set have fixed names; all others use the name
                // chosen above for the header texts.
                header("Content-Type: text/plain; charset=" + (ascii ? std::string("us-ascii")
                                                               : qp  ? std::string("iso-8859-1")
                                                                     : mime));
                header(std::string("Content-Transfer-Encoding: ") + (qp      ? "quoted-printable"
                                                                     : ascii ? "7bit"
                                                                             : "8bit"));
            }
            if (news && has_to) to_line("X-");
            if (!sender.empty()) header("Sender: " + sender);
            // The message's own reply address goes before the configured one. The line is left out
            // when it would only repeat the From address.
            const std::string reply = msg.inet_replyto[0] ? msg.inet_replyto : s.reply_addr;
            if (!reply.empty() && reply != msg.inet_from) header("Reply-To: " + reply);
            if (str_find_nocase("MNEMONIC", c)) {
                header("X-Charset: ISO_8859-1");
                header("X-Char-Esc: 29");
            }
            header(std::string("X-") + (news ? "News" : "Mail") + "reader: " + s.long_id);
            // An empty line must separate the plain header block from the text. It is not added
            // when the text already starts with an empty line or there is no text.
            if (s.header_block && at->next && at->next->text[0] != 0) {
                Add(&at, "", KLUDGE_RFC, false);
            }
        }
    }
    if (net && !flags_only) {
        // The first line below the control lines decides the ENC line.
        LineRecord* first = at->next;
        while (first && (first->kludge || first->text[0] == 0x01)) first = first->next;
        // Compares just the 27 characters of the marker, so trailing characters such as a CR do
        // not matter. The ENC line gets kind 0, which is why the removal loop above recognises it
        // by its text.
        if (first && std::strncmp(first->text, "-----BEGIN PGP MESSAGE-----", 27) == 0)
            Add(&at, "ENC: PGP", 0);
        // The gate's addressee: a plain line, made anew like the header lines.
        if (msg.replyaddr[0])
            Add(&at, std::string("To: ") + msg.replyaddr + "\r", KLUDGE_RFC, false);
    }
    // The new head has to be taken from the anchor before the anchor is deleted. The index is
    // rebuilt last, once the list is final.
    msg.lines = anchor->next;
    DeleteLine(anchor);
    MakeLineIndex(msg, 1, 1, 1);
}

// A tearline starting with '@' names a file from which a random line is taken; if that fails, the
// text stays as it is, '@' included. An empty tearline yields "---" without a trailing space.
std::string MakeTearline(const MessageRecord& msg) {
    std::string tear = msg.tearline;
    if (!tear.empty() && tear[0] == '@') {
        std::string line;
        if (GetRandomLine(line, 79, tear.substr(1))) tear = line;
    }
    std::string out = "--- " + Trim(tear);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Builds "text (network address)" in msg.origin, without the " * Origin: " lead that
// AddTearlineOrigin puts in front. The length is measured for the complete line, lead included.
void MakeOrigin(MessageRecord& msg, std::string_view origin, std::string_view network,
                const CtrlSettings& s) {
    // A net of 0 means that the message has no sender address yet, so the area's address is used.
    const ftn_addr& a = msg.orig.net ? msg.orig : s.area_address;
    const std::string addr = a.make_string();
    std::string text(origin), net = Trim(network);
    if (!net.empty()) net += ' ';
    // A random origin is taken first, so that its own length is checked.
    if (!text.empty() && text[0] == '@') {
        std::string line;
        // If no random line can be read the text becomes empty, leaving just the part in
        // parentheses.
        text = GetRandomLine(line, 99, text.substr(1)) ? line : std::string();
    }
    // The 14 are the 11 characters of " * Origin: " plus " (" and ")". A line of 80 or more first
    // loses the network name, and its text is cut to what is left of 79: an 11-character address
    // leaves 54 characters, and 54 + 11 + 14 = 79.
    if (text.size() + net.size() + addr.size() + 14 >= 80) {
        const std::size_t room = addr.size() < 65 ? 65 - addr.size() : 0;
        text = Trim(text.substr(0, room));
        net.clear();
    }
    const std::string o = text + " (" + net + addr + ")";
    CopyField(msg.origin, o, 159);
}

// Starts from the configured values for the area's type and lets the area's own record override
// them. An empty network name in the record keeps the configured one.
TearlineSettings CurrentTearlineSettings() {
    TearlineSettings t;
    if (CurrentArea) {
        if (cfg) {
            t.control_info = ConfiguredControlInfo(CurrentArea->cfg().type);
            t.network = cfg->editor_kw.network_name;
        }
        // The area's record holds the value of its kind, or its group's.
        if (const AreaSettings* a = CurrentArea->settings) {
            t.control_info = a->control_info;
            t.tagline = a->tagline_append != 0;
            t.tagline_char = a->tagline_lead;
            t.origin = a->origin;
            if (!a->network_name.empty()) t.network = a->network_name;
        }
    }
    return t;
}

void AddTearlineOrigin(int mode, MessageRecord& msg) {
    AddTearlineOrigin(mode, msg, CurrentTearlineSettings(), CurrentCtrlSettings());
}

// Replaces the closing lines of the message. The fields are prepared first, then the old lines are
// removed, and finally the tagline, tearline and origin are appended in that order.
void AddTearlineOrigin(int mode, MessageRecord& msg, const TearlineSettings& t,
                       const CtrlSettings& s) {
    const TokenContext ctx = CurrentTokenContext(mode, msg, -1);
    // Expands the tokens of a record field in place. The copy includes the terminator and checks
    // nothing itself, so the bound has to come from the room passed to ExpandTokens.
    auto expand = [&](char* field, std::size_t room) {
        std::string v = field;
        ExpandTokens(mode, v, msg, msg, ctx, room);
        std::memcpy(field, v.c_str(), v.size() + 1);
    };
    if (t.tagline) {
        if (msg.tagline[0] == '@') {
            std::string line;
            const std::string file = msg.tagline + 1;
            // When no random line is found, the '@' text stays in the field.
            if (GetRandomLine(line, 79, file)) CopyField(msg.tagline, line);
        }
        expand(msg.tagline, sizeof msg.tagline);
        CopyField(msg.tagline, Trim(msg.tagline));
    }
    expand(msg.tearline, sizeof msg.tearline);
    // An origin already in the record is kept here; only its address part is renewed further down.
    if (!msg.origin[0]) MakeOrigin(msg, t.origin, t.network, s);

    // The old lines go; a list whose first line goes starts at the next.
    const std::uint32_t drop =
        LINE_TEAR | LINE_ORIGIN | (t.tagline ? std::uint32_t{LINE_TAGLINE} : 0u);
    // Lines are recognised by their flags, not by their text, so a typed line that looks like a
    // tearline stays. The successor is read before the deletion. Old taglines remain when taglines
    // are switched off.
    for (LineRecord* l = msg.lines; l;) {
        LineRecord* next = l->next;
        if (l->flags & drop) {
            if (l == msg.lines) msg.lines = next;
            DeleteLine(l);
        }
        l = next;
    }
    LineRecord* last = LastLine(msg.lines);
    if (!last) {
        msg.lines = last = AddLine(nullptr, "");
    } else {
        // A blank line is put before the closing lines unless the last line is already blank or
        // starts with three equal characters, such as "---". The test of lt[0] stops the
        // comparison from reading beyond the end of an empty line.
        const char* lt = last->text;
        const bool blank = std::strspn(lt, " \t") == std::strlen(lt);
        const bool rule = lt[0] && lt[0] == lt[1] && lt[1] == lt[2];
        if (!blank && !rule) last = AddLine(last, "");
    }
    // The origin is made again from its parts, so that its address is current.
    if (msg.origin[0]) {
        // Splits at the last '(' and takes the network name up to the first digit or ')'. From "My
        // BBS (FidoNet 2:5020/1)" come "My BBS" and "FidoNet"; the old address is dropped and
        // MakeOrigin appends the current one. Parentheses earlier in the text survive.
        const std::string o = msg.origin;
        std::string text = o, network;
        if (const std::size_t paren = o.rfind('('); paren != std::string::npos) {
            text = Trim(o.substr(0, paren));
            const std::string inside = o.substr(paren + 1);
            const std::size_t digit = inside.find_first_of("0123456789)");
            network = Trim(inside.substr(0, digit));
        }
        msg.origin[0] = 0;
        MakeOrigin(msg, text, network, s);
    }
    expand(msg.tagline, sizeof msg.tagline);
    expand(msg.tearline, sizeof msg.tearline);
    // The origin is expanded only now, after MakeOrigin has put it together, so tokens in a
    // configured origin are resolved too.
    expand(msg.origin, sizeof msg.origin);
    if (t.tagline && msg.tagline[0]) {
        // The lead character is written three times: with '.' the line reads "... text".
        const std::string line = std::string(3, t.tagline_char) + " " + Trim(msg.tagline);
        last = AddLine(last, line.c_str());
        last->flags |= LINE_TAGLINE;
    }
    // Bit 1 of control_info asks for the tearline and bit 2 for the origin line, so 3 gives both.
    // The flag set on each new line is what lets the next save find and replace it.
    if (t.control_info & 1) {
        last = AddLine(last, MakeTearline(msg).c_str());
        last->flags |= LINE_TEAR;
    }
    if (t.control_info & 2) {
        const std::string line = std::string(" * Origin: ") + msg.origin;
        last = AddLine(last, line.c_str());
        last->flags |= LINE_ORIGIN;
    }
}
