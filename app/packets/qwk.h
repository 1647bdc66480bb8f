// QWK offline packets: an unpacked packet (CONTROL.DAT and MESSAGES.DAT in
// the QWK import directory) is saved into the areas of its conferences, and
// the messages written in those areas go out as one reply file per BBS
// ("%s%s.MSG" in the QWK export directory). Another program packs and unpacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/file.h"

class Area;
struct MessageRecord;

inline constexpr std::size_t kQwkBlock = 128;

// What CONTROL.DAT says: the BBS id (line 5, after the first comma; empty when
// none) and the conferences (number, name) that lines 11 onwards announce.
struct QwkControl {
    std::string bbs_id;
    std::vector<std::pair<std::uint16_t, std::string>> conferences;
};
QwkControl ParseQwkControl(std::string_view text);

// One message of MESSAGES.DAT: the header fields the import reads and the
// text blocks as they stand.
struct QwkPacketMsg {
    char status = ' ';
    std::string date;  // "MM-DD-YY"
    std::string time;  // "HH:MM"
    std::string to, from, subject;
    std::uint32_t blocks = 0;
    bool deleted = false;
    std::uint16_t conference = 0;
    std::string_view text;  // (blocks - 1) * 128 bytes
};

// Walks the messages of MESSAGES.DAT held in memory. Every count is checked
// against the bytes that are left: a short header, a block count that is not
// a number, is 0 or reaches past the end stops the walk as damaged.
class QwkPacketReader {
  public:
    enum Result { Message, End, Damaged };
    explicit QwkPacketReader(std::string_view data);
    Result next(QwkPacketMsg& out);
    // Why the walk stopped as damaged.
    const std::string& problem() const { return problem_; }

  private:
    std::string_view data_;
    std::size_t pos_ = 0;
    std::string problem_;
};

// The written time of the header's date and time (years below 80 are 2000
// and later); 0 when the fields are no date.
std::uint32_t QwkWrittenTime(std::string_view date, std::string_view time);
// Blocks of a message with this many text bytes, the header included.
std::uint32_t QwkBlockCount(std::size_t text_bytes);

// Imports the packet of the QWK import directory; the number of messages saved.
int ImportQwk();
// Writes the reply files; the number of messages written.
int ExportQwk();
// Gives the current BBS's conferences the numbers its conference list holds.
void LoadQwkConfList();
// Writes the listed messages of one area; the number written. `failed` gets
// the numbers that could not be written, so they stay queued.
int ExportQwkArea(std::size_t area_index, vfile& reply, std::uint16_t conference,
                  std::uint16_t& counter, std::vector<std::uint32_t>& failed);
// Writes one message into the reply file and marks it sent; 1, or 0 when the
// reply file refused the bytes (the message stays unsent).
int ExportQwkMsg(Area& area, MessageRecord& msg, vfile& reply, std::uint16_t conference,
                 std::uint16_t& counter);
