// Internet header lines: encoded words, addresses, dates.
#include "app/text/internet_headers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/areas/area.h"
#include "app/text/charsets.h"
#include "app/text/line_model.h"
#include "app/text/msgid.h"
#include "ftn/attributes.h"
#include "ftn/control_words.h"
#include "lib/codec.h"
#include "lib/date.h"
#include "lib/str_util.h"
#include "msgbase/header_lines.h"

namespace {

// Turns the values of Internet headers into fields of the message record. HandleRfcHeader takes a
// header's code and value, joins folded lines where the case asks for it, and passes the text
// through the address, date, message id or encoded word helpers before storing it cut to the
// field's length. The encoded word functions decode first and translate afterwards, because the
// translation works on the real bytes and not on their encoded form. Results depend on the global
// current area and translation table, so both must fit the message at the time of the call.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The casts to unsigned matter: where char is signed, an 8-bit letter would compare as negative
// and be trimmed like a control byte. The result points into the argument, which must outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// One encoded word at the start of text: its decoded bytes and its length.
bool DecodeWord(std::string_view text, std::string& out, std::size_t& length) {
    // out and length are written on success alone, so the caller can treat a failed call as if it
    // had not happened.
    std::string encoding, encoded;
    const char* end = mime_split_encoded_word(text, nullptr, &encoding, encoded);
    if (!end || encoding.size() != 1) return false;
    // Setting bit 0x20 folds the letter to lower case, so 'Q' (0x51) becomes 'q' (0x71).
    const char e = static_cast<char>(encoding[0] | 0x20);
    if (e != 'q' && e != 'b') return false;
    // Neither encoding yields more bytes than it was given, and the extra byte keeps the buffer
    // non-empty for an empty payload.
    std::string buf(encoded.size() + 1, '\0');
    char* stop;
    if (e == 'q') {
        // An underscore stands for a blank in the Q encoding. It must be replaced before decoding,
        // since "=5F" decodes to a real underscore that has to stay.
        std::replace(encoded.begin(), encoded.end(), '_', ' ');
        stop = quoted_printable_engine().decode(buf.data(), buf.size(), encoded);
    } else {
        stop = base64_engine().decode(buf.data(), buf.size(), encoded);
    }
    out.assign(buf.data(), static_cast<std::size_t>(stop - buf.data()));
    // The length covers the whole word with its delimiters, so the caller can step over it in one
    // go.
    length = static_cast<std::size_t>(end - text.data());
    return true;
}

// Falls back to the value of the one line when there is nothing to join. The result is copied into
// a new string because the trimmed view points into the local one.
std::string Joined(const LineRecord* line, const char* value, bool with_blank) {
    std::string out;
    if (!JoinContinuationLines(line, value, with_blank, out)) out = value;
    return std::string(Trim(out));
}

template <std::size_t N>
void Store(char (&field)[N], std::string_view text, std::size_t max_chars = N - 1) {
    // N is deduced from the array, so the default limit of N - 1 leaves room for the terminator; a
    // limit passed in must be no larger.
    CopyField(field, Trim(text), max_chars);
}

// The old value is freed before the new one is copied, so text must not point into the field
// itself. The zeroed extra byte becomes the terminator.
void Replace(char*& field, std::string_view text) {
    DBG_FREE(field);
    field = static_cast<char*>(DBG_CALLOC(text.size() + 1, 1));
    if (!text.empty()) std::memcpy(field, text.data(), text.size());
}

// Commas count as blanks, so "Mon, 5" gives "Mon" and then "5". At the end of the text the word is
// empty, which Number refuses, so a date that stops early fails without a test of its own.
std::string_view Word(std::string_view& rest) {
    while (!rest.empty() && (IsBlank(rest.front()) || rest.front() == ',')) rest.remove_prefix(1);
    std::size_t e = 0;
    while (e < rest.size() && !IsBlank(rest[e]) && rest[e] != ',') ++e;
    const std::string_view w = rest.substr(0, e);
    rest.remove_prefix(e);
    return w;
}

bool Number(std::string_view w, int& out) {
    // Nine digits at most keep the sum within an int: 999999999 fits, while ten digits could
    // overflow.
    if (w.empty() || w.size() > 9) return false;
    int v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::string DecodeEncodedWords(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '=' && i + 1 < s.size() && s[i + 1] == '?') {
            std::string bytes;
            std::size_t len = 0;
            // When decoding fails, the '=' is copied below as plain text and the scan goes on with
            // the next byte, so malformed words come through unchanged.
            if (DecodeWord(s.substr(i), bytes, len)) {
                out += bytes;
                i += len;
                // Blanks up to a following encoded word are dropped.
                std::size_t j = i;
                while (j < s.size() && (IsBlank(s[j]) || s[j] == '\r' || s[j] == '\n')) ++j;
                std::string next;
                std::size_t next_len = 0;
                // The following word is decoded here just to prove that it is valid; the next
                // round decodes it again for the output. Blanks before ordinary text are therefore
                // kept.
                if (j > i && j < s.size() && DecodeWord(s.substr(j), next, next_len)) i = j;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

char* DecodeHeaderText(char* dest, std::size_t room, std::string_view source, std::uint32_t level) {
    // With no room not even a terminator can be written, and room - 1 below would wrap around.
    if (room == 0) return dest;
    // The whole room of the field: a subject may hold 1300 characters, and a
    // shorter work buffer would cut every long subject a message is loaded with.
    const std::string decoded = DecodeEncodedWords(source.substr(0, room - 1));
    XlatStr(dest, room, decoded, level, Xlat.current.get(), false, false);
    return dest;
}

bool RfcDateFields(std::string_view v, std::tm& t) {
    // Cleared before anything is read, so after a failure the caller finds zeros and not a
    // half-filled date.
    t = std::tm{};
    std::string_view rest = v;
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    if (!rest.empty() && !(rest.front() >= '0' && rest.front() <= '9')) Word(rest);  // weekday
    int day, year, hour, minute, second = 0;
    if (!Number(Word(rest), day)) return false;
    // The month by its English name; anything else is no date.
    const std::string_view mon = Word(rest);
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (mon.size() >= 3 && equal_nocase(mon.substr(0, 3), kMonths[m])) month = m + 1;
    if (month == 0) return false;
    const std::string_view y = Word(rest);
    if (!Number(y, year)) return false;
    // "26" becomes 2026 and "95" becomes 1995. The test is on the number of digits, so a year of
    // three or more digits is taken as written.
    if (y.size() <= 2) year += year >= 80 ? 1900 : 2000;
    std::string_view time = Word(rest);
    const std::size_t c1 = time.find(':');
    if (c1 == std::string_view::npos || !Number(time.substr(0, c1), hour)) return false;
    // For "10:20:30" the hour is 10 and this rest is "20:30", which the next colon splits into 20
    // and 30. Without a second colon the whole rest is the minute.
    std::string_view ms = time.substr(c1 + 1);
    const std::size_t c2 = ms.find(':');
    if (!Number(ms.substr(0, c2), minute)) return false;
    // Unreadable seconds count as 0 and do not spoil the date.
    if (c2 != std::string_view::npos && !Number(ms.substr(c2 + 1), second)) second = 0;
    t.tm_mday = day;
    // std::tm counts months from 0 and years from 1900, so January 2026 is stored as 0 and 126.
    // The zone after the time is not read: the fields hold the clock time as written.
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return true;
}

void ParseRfcDate(MessageRecord& msg, std::string_view value) {
    std::tm t;
    if (!RfcDateFields(value, t)) return;
    const std::int64_t s = tm_to_time(t);
    if (s >= 0) msg.written = static_cast<std::uint32_t>(s);
}

void ParseInternetAddr(std::string_view text, std::string& name, std::string& address) {
    // Both results are cleared first, so text must not point into either of them.
    name.clear();
    address.clear();
    // Only the first address of a list; a comma inside quotes is no separator.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ',' && !quoted) {
            text = text.substr(0, i);
            break;
        }
    }
    // Anything after the last '>' is dropped, so that the form tests below can look at the last
    // character alone.
    if (const std::size_t gt = text.rfind('>'); gt != std::string_view::npos)
        text = text.substr(0, gt + 1);
    text = Trim(text);
    std::string_view n, a;
    if (!text.empty() && text.back() == ')') {
        // Walks back from the end to the '(' that matches the last ')', so nested brackets stay in
        // the name: "a@b (Jo (x))" gives "Jo (x)".
        int depth = 0;
        std::size_t i = text.size();
        while (i-- > 0) {
            if (text[i] == ')') ++depth;
            if (text[i] == '(' && --depth == 0) break;
        }
        if (i == static_cast<std::size_t>(-1)) i = 0;  // unbalanced: all of it
        // In "a@b (Jo)" the '(' is at 4 and the size is 8, so the name is the 8 - 4 - 2 = 2
        // characters after it.
        n = Trim(text.substr(i + 1, text.size() - i - 2));
        a = Trim(text.substr(0, i));
    } else if (!text.empty() && text.back() == '>' && text.rfind('<') != std::string_view::npos) {
        const std::size_t lt = text.rfind('<');
        n = Trim(text.substr(0, lt));
        a = Trim(text.substr(lt + 1, text.size() - lt - 2));
        // Some senders put the address in front and the name in the angle brackets; the '@' tells
        // which is which.
        if (n.find('@') != std::string_view::npos && a.find('@') == std::string_view::npos)
            std::swap(n, a);
    } else {
        a = text;
    }
    // A source route ("@relay:user@host") leaves only the mailbox.
    if (!a.empty() && a.front() == '@')
        if (const std::size_t colon = a.find(':'); colon != std::string_view::npos)
            a.remove_prefix(colon + 1);
    // The size test keeps a lone quote character from being taken as both ends of a pair.
    if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
    name.assign(n);
    address.assign(a);
}

int HandleRfcHeader(MessageRecord& msg, LineRecord* line, std::uint32_t code, const char* value,
                    int store) {
    // Codes are grouped by their top four bits; 0 tells the caller that this is not an Internet
    // header and is still to be handled.
    if ((code & 0xF000) != 0x4000) return 0;
    // The line is marked even when store is 0, so a pass that stores nothing still classifies it.
    if (line) line->kludge = KludgeKindOf(code);
    std::string name, addr;
    if (code == KC_RFC_REPLY_TO) {
        // Kept even while other values are not.
        ParseInternetAddr(Joined(line, value, true), name, addr);
        if (!addr.empty()) CopyField(msg.inet_replyto, addr, 127);
        return 1;
    }
    if (!store) return 1;
    switch (code) {
        case KC_BCC:
        case KC_CC: {
            char(&field)[512] = code == KC_CC ? msg.cc : msg.bcc;
            // Further Cc or Bcc headers are added to what the field holds, parted by ", ", and the
            // whole is cut at 511 characters.
            std::string v = field;
            if (!v.empty()) v += ", ";
            v += Joined(line, value, true);
            CopyField(field, v, 511);
            break;
        }
        case KC_DATE:
            ParseRfcDate(msg, value);
            break;
        case KC_FROM: {
            char from[128];
            DecodeHeaderText(from, sizeof from, Joined(line, value, true), msg.charset_level);
            Store(msg.rfc_from, from, 127);
            // The parts are taken from the stored, already decoded text. A missing name or address
            // leaves its field as it was, so a bare address does not wipe the display name.
            ParseInternetAddr(msg.rfc_from, name, addr);
            if (!addr.empty()) CopyField(msg.inet_from, addr, 127);
            if (!name.empty()) CopyField(msg.from_display, name, 127);
            break;
        }
        case KC_IN_REPLY_TO:
            Replace(msg.in_reply_to, Joined(line, value, true));
            break;
        case KC_MESSAGE_ID: {
            // Joined without a blank, because a fold inside a message id must not put a space into
            // it.
            const std::string id = Joined(line, value, false);
            Replace(msg.message_id, id);
            const std::string echo = CurrentArea ? std::string(CurrentArea->echo_id()) : "";
            const std::string l = ConvertMessageId(id, echo, "MSGID");
            CopyField(msg.msgid, std::string_view(l).substr(8), 200);
            break;
        }
        case KC_ORGANIZATION:
            Store(msg.organization, value, 127);
            break;
        case KC_REFERENCES:
            Replace(msg.references, Joined(line, value, true));
            break;
        case KC_SUBJECT:
            // The subject of a file attach holds file names, which a Subject header must not
            // replace.
            if (!(msg.attr.word[0] & ftn_attr::w0::ATT))
                Store(msg.subject, Joined(line, value, true), 1300);
            break;
        case KC_TO:
        case KC_X_TO: {
            const std::string v = Joined(line, value, true);
            Store(msg.rfc_to, v, 511);
            ParseInternetAddr(msg.rfc_to, name, addr);
            if (!addr.empty()) CopyField(msg.inet_to, addr, 127);
            if (!name.empty()) CopyField(msg.to_display, name, 127);
            break;
        }
        case KC_X_FTN_TO:
            Store(msg.to_display, value, 127);
            break;
        case KC_X_MAILREADER:
        case KC_X_NEWSREADER: {
            // As a PID line.
            const std::string pid = std::string("PID: ") + value;
            // No line is passed, so that the header line keeps its own kind and is not marked as a
            // PID line.
            KludgeLookup(msg, nullptr, pid.c_str(), 1, kludge_mask::extended);
            if (line) line->kludge = KludgeKindOf(code);
            break;
        }
        default:
            break;
    }
    return 1;
}
