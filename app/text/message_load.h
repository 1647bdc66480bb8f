// Loading messages into a record through an area's driver, the reader's load
// of the current message with its to-you and from-you decision, and the twit
// filter.
#pragma once

#include <cstdint>
#include <set>

#include "msgbase/message.h"

class Area;

// Resets the record, stores the number and loads the header; the driver's result.
int LoadMsgHeader(Area& area, MessageRecord& msg, std::uint32_t msgno);
// The header of a list row, its names and subject as the reader shows them:
// a header with bytes above 127 is read with its text, whose character-set
// line chooses the table they are translated through.
int LoadMsgListHeader(Area& area, MessageRecord& msg, std::uint32_t msgno, int width);
// Mode bits: 0x80 or 0x100 load raw (no line list); 0x100 with 0x200 still
// builds the lines of an unsent, unreceived message.
inline constexpr int kLoadRaw = 0x80, kLoadCopy = 0x100, kLoadUnsentLines = 0x200;
// Resets the record and loads header and text; 0 for number 0 or a failed load.
int LoadMsgText(Area& area, MessageRecord& msg, std::uint32_t msgno, int width, int mode);
// What LoadMsgText adds to a raw load for the reader: the line list at the
// width (a message loaded with kLoadRaw is then as a plain load leaves it).
void MakeLoadedLines(MessageRecord& msg, int width);
// Writes the header back and lets the area's unread count follow.
void SaveMsgHeader(Area& area, std::uint32_t mode, MessageRecord& msg);

// How an area treats filtered messages.
enum TwitMode : int {
    TWIT_DISPLAY = 1,
    TWIT_BLANK = 2,
    TWIT_SKIP = 3,
    TWIT_IGNORE = 4,
    TWIT_KILL = 5,
};

// The current area's settings that these routines read. The area settings
// module installs the hooks; unset, the configuration's defaults apply.
using AreaTwitModeFn = int (*)();
inline AreaTwitModeFn area_twit_mode = nullptr;
using AreaInetAddressFn = const char* (*)();
inline AreaInetAddressFn area_inet_address = nullptr;

// Reader state written by LoadMessage: 1 a message to the user, 2 one read for
// the first time; and whether a confirmation receipt is due.
extern int ToYouCount;
extern bool ReceiptPending;

// Loads the message at the current area's last-read position; always 1.
int LoadMessage(MessageRecord& msg, int width);
// 0 not a twit, else the action 1, 2, 3 or 5; the flags tell where it matched.
int CheckTwit(const MessageRecord& msg, bool& addressee, bool& subject);
// The first non-zero reply link (first reply, further replies, next reply), or 0.
std::uint32_t FindFirstReply(const MessageRecord& msg);

// The command a twit skip re-queues for the message (0: nothing), given the
// direction of the last move, the previous command and whether the message
// is the last (first) of the area. A skip that comes back to a message it
// already skipped stops, so two twit messages never bounce for ever.
class TwitSkipper {
  public:
    std::uint16_t NextCommand(const MessageRecord& msg, int direction, std::uint16_t previous,
                              bool at_end, bool reply_to_present);
    // A message was shown normally: the skip chain ends.
    void Reset() { skipped_.clear(); }
    // Set when the last NextCommand wanted the error beep.
    bool beep = false;

  private:
    std::set<std::uint32_t> skipped_;
};
