// A light split of a raw FidoNet message text into lines, with each line
// classified by its leading characters (control lines, tearline, origin,
// SEEN-BY, AREA). The JAM driver uses it on save: control lines become header
// subfields, and the lines of types 0 to 3 are the text it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Line types of msg_line_list::classify. Control lines are told apart by the
// keyword tables (vkludtab.h); the other kinds by their leading text.
enum jam_line_type : int {
    JLT_TEXT = 0,
    JLT_AREA = 1,
    JLT_TEAR = 2,
    JLT_ORIGIN = 3,
    JLT_INTL = 5,
    JLT_FMPT = 6,
    JLT_TOPT = 7,
    JLT_MSGID = 8,
    JLT_REPLY = 9,
    JLT_PID = 10,
    JLT_SEENBY = 11,
    JLT_SEENBY_KLUDGE = 12,
    JLT_PATH = 13,
    JLT_CHARSET = 14,
    JLT_CHRS = 15,
    JLT_VIA = 16,
    JLT_FLAGS = 17,
    JLT_OTHER_KLUDGE = 18,
};

class msg_line_list {
  public:
    struct line {
        std::string_view text;  // points into the list's own copy of the text
        int type = JLT_TEXT;
        std::size_t value = 0;  // where a control line's value starts in text
    };

    // Splits a copy of `text` into lines ended by carriage returns and appends
    // one record per line; returns the new count. Zero bytes and line feeds
    // at a line start are skipped; every other byte is kept (0x8D is CP866's
    // capital En as often as a soft line end: the reader decides which).
    int split(std::string_view text);
    // Sets every line's type; returns the byte count of the lines of types 0
    // to 3, each counted with one byte for its line end.
    std::size_t classify();

    int count() const { return static_cast<int>(lines_.size()); }
    const std::vector<line>& lines() const { return lines_; }

    // The line type that the leading characters alone give (no context).
    static int prefix_type(std::string_view text);

  private:
    std::deque<std::string> buffers_;  // stable storage the lines point into
    std::vector<line> lines_;
};
