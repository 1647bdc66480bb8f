/*
 * Cuts message text into lines at carriage returns and gives each line a type and, for control and
 * SEEN-BY lines, the offset of its value. split appends records that view the list's own copies of
 * the text; classify then takes a first guess from prefix_type and corrects it by what stands
 * below or above the line. Until classify runs, new lines are plain text, so it must follow the
 * last split.
 */
#include "ftn/text_lines.h"

#include "ftn/control_words.h"

namespace {

struct prefix_entry {
    std::string_view prefix;
    int type;
};

// Lines told apart by their leading text alone, compared case-sensitively.
constexpr prefix_entry kPrefixes[] = {
    {"AREA:", JLT_AREA},
    {"--- ", JLT_TEAR},
    {" * Origin: ", JLT_ORIGIN},
    {"SEEN-BY: ", JLT_SEENBY},
};

// Control lines go by the keyword tables.
int control_type(std::uint32_t code) {
    switch (code) {
        case KC_INTL:
            return JLT_INTL;
        case KC_FMPT:
            return JLT_FMPT;
        case KC_TOPT:
            return JLT_TOPT;
        case KC_MSGID:
            return JLT_MSGID;
        case KC_REPLY:
            return JLT_REPLY;
        case KC_PID:
            return JLT_PID;
        case KC_SEENBY:
            return JLT_SEENBY_KLUDGE;
        case KC_PATH:
            return JLT_PATH;
        case KC_CHARSET:
            return JLT_CHARSET;
        case KC_CHRS:
            return JLT_CHRS;
        case KC_VIA:
            return JLT_VIA;
        case KC_FLAGS:
            return JLT_FLAGS;
        default:
            return JLT_OTHER_KLUDGE;
    }
}

}  // namespace

int msg_line_list::prefix_type(std::string_view text) {
    // A bare "---" is a tearline too, while "----" fits neither this test nor the "--- " prefix
    // and stays text.
    if (text == "---") return JLT_TEAR;
    if (!text.empty() && text[0] == '\x01') {
        const kludge_key k = KludgeFind(
            text.substr(1), kludge_mask::core | kludge_mask::extended | kludge_mask::other);
        return control_type(k.code);
    }
    for (const auto& p : kPrefixes)
        if (text.starts_with(p.prefix)) return p.type;
    return JLT_TEXT;
}

int msg_line_list::split(std::string_view text) {
    // Appending to a deque leaves its elements in place, so views taken from earlier texts stay
    // good.
    const std::string& buf = buffers_.emplace_back(text);
    const std::size_t size = buf.size();
    std::size_t pos = 0;
    while (pos < size) {
        // Skip what may stand between a carriage return and the next line.
        while (pos < size) {
            const auto c = static_cast<unsigned char>(buf[pos]);
            if (c == 0 || c == '\n')
                ++pos;
            else
                break;
        }
        if (pos >= size) break;
        std::size_t end = buf.find('\r', pos);
        if (end == std::string::npos) end = size;
        lines_.push_back({std::string_view(buf).substr(pos, end - pos), JLT_TEXT});
        // "a\r\r\nb" gives "a", an empty line and "b"; a final carriage return adds no line.
        pos = end + 1;
    }
    return count();
}

std::size_t msg_line_list::classify() {
    std::size_t bytes = 0;
    bool tear_below = false;
    bool origin_below = false;
    // Going upwards, the first tearline met is the last in the text and is the one that counts. An
    // origin or SEEN-BY line with a tearline or origin below it is quoted or typed text.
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
        l.value = 0;
        // The control byte is cut off before the look-up, so 1 is added back to make the offset
        // count from the line start.
        if (t >= JLT_INTL && t != JLT_SEENBY)
            l.value = 1 + KludgeFind(l.text.substr(1), kludge_mask::all).value;
        else if (t == JLT_SEENBY)
            l.value = 9;
        // The pass below only turns AREA lines into text, both within types 0 to 3, so this sum
        // stays right.
        if (t <= JLT_ORIGIN) bytes += l.text.size() + 1;
    }
    // Only an AREA line ahead of all text and of any other AREA line counts.
    bool text_seen = false;
    bool area_seen = false;
    for (line& l : lines_) {
        if (l.type == JLT_AREA) {
            // An empty line is text as well and disqualifies an AREA line below it; control lines
            // do not.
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
