/*
 * Cuts message text into lines and gives each a type, such as tear line, origin, control line or
 * plain text. split must come first; classify then types the collected lines by their prefixes and
 * corrects those types by position. The lines are views into the copies held in buffers_, so those
 * strings must stay in place while lines are used.
 */
#include "vall/vjamtxt.h"

namespace {

// Where the word after \x01 begins with a hex digit, as in FMPT or CHRS, the literal is split,
// since the escape would otherwise swallow that letter.
struct prefix_entry {
    std::string_view prefix;
    int type;
};

// Compared case-sensitively by the prefix's whole length; the byte 0x01 that
// begins a control line is part of the prefix.
constexpr prefix_entry kPrefixes[] = {
    {"AREA:", JLT_AREA},
    {"--- ", JLT_TEAR},
    {" * Origin: ", JLT_ORIGIN},
    {"\x01INTL ", JLT_INTL},
    {"\x01"
     "FMPT ",
     JLT_FMPT},
    {"\x01TOPT ", JLT_TOPT},
    {"\x01MSGID: ", JLT_MSGID},
    {"\x01REPLY: ", JLT_REPLY},
    {"\x01PID: ", JLT_PID},
    {"SEEN-BY: ", JLT_SEENBY},
    {"\x01SEEN-BY: ", JLT_SEENBY_KLUDGE},
    {"\x01PATH: ", JLT_PATH},
    {"\x01"
     "CHARSET: ",
     JLT_CHARSET},
    {"\x01"
     "CHRS: ",
     JLT_CHRS},
    {"\x01VIA: ", JLT_VIA},
    {"\x01"
     "FLAGS ",
     JLT_FLAGS},
};

}  // namespace

int msg_line_list::prefix_type(std::string_view text) {
    // The table's tear prefix ends in a space, so a bare "---" needs its own test; "----" matches
    // neither and is text.
    if (text == "---") return JLT_TEAR;
    for (const auto& p : kPrefixes)
        if (text.starts_with(p.prefix)) return p.type;
    if (!text.empty() && text[0] == '\x01') return JLT_OTHER_KLUDGE;
    return JLT_TEXT;
}

// Lines are added to those of earlier calls, and the total is returned. Empty lines are kept:
// "a\r\rb" gives "a", "" and "b".
int msg_line_list::split(std::string_view text) {
    const std::string& buf = buffers_.emplace_back(text);
    const std::size_t size = buf.size();
    std::size_t pos = 0;
    while (pos < size) {
        // Skip what may stand between a carriage return and the next line.
        while (pos < size) {
            const auto c = static_cast<unsigned char>(buf[pos]);
            // 0x8D is 141, the soft carriage return; it is kept when soft_cr_ is set to that
            // value. Inside a line these bytes are left alone.
            if (c == 0 || c == '\n' || (c == 0x8D && soft_cr_ != 141))
                ++pos;
            else
                break;
        }
        if (pos >= size) break;
        std::size_t end = buf.find('\r', pos);
        if (end == std::string::npos) end = size;
        lines_.push_back({std::string_view(buf).substr(pos, end - pos), JLT_TEXT});
        pos = end + 1;
    }
    return count();
}

// Works from the bottom up, so the lowest tear line and origin keep their types and earlier ones
// become text. Types are derived afresh from the text, so it can run again after another split.
std::size_t msg_line_list::classify() {
    std::size_t bytes = 0;
    bool tear_below = false;
    bool origin_below = false;
    for (std::size_t i = lines_.size(); i-- > 0;) {
        line& l = lines_[i];
        int t = prefix_type(l.text);
        switch (t) {
            case JLT_TEAR:
                if (tear_below) t = JLT_TEXT;
                tear_below = true;
                break;
            case JLT_ORIGIN:
                if (origin_below || tear_below) t = JLT_TEXT;
                origin_below = true;
                break;
            case JLT_SEENBY:
                if (origin_below || tear_below) t = JLT_TEXT;
                break;
            default:
                break;
        }
        l.type = t;
        // Relies on the numeric order of the types; the 1 counts the line's end. Changes made by
        // the second pass do not alter the sum.
        if (t <= JLT_ORIGIN) bytes += l.text.size() + 1;
    }
    // Only an AREA line ahead of all text and of any other AREA line counts.
    bool text_seen = false;
    bool area_seen = false;
    for (line& l : lines_) {
        // Control lines ahead of an AREA line do not disqualify it, as they set neither flag.
        if (l.type == JLT_AREA) {
            if (text_seen || area_seen) {
                l.type = JLT_TEXT;
                text_seen = true;
            }
            area_seen = true;
        } else if (l.type == JLT_TEXT) {
            text_seen = true;
        }
    }
    return bytes;
}
