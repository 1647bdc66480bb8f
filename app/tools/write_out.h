// Writing messages to a file, the printer, the clipboard and the quote buffer:
// the reader's write command with its plain-text header block, the line writer
// that also makes the files of external editors and utilities, and the
// reader's quote-buffer command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Area;
class vfile;
struct MessageRecord;

// Writes the message's display lines to `name`: 114 every line, 115 without
// tearline, origin and control lines, 117 the form for reading.
void WriteMsg(int mode, const char* name, MessageRecord& msg);
// The name that makes WriteMsg (mode 117) write to the print device that the
// write command opened.
inline constexpr char kPrintMarker[] = "\x01PRN";

// The form for reading (117) in a file of a UTF-8 locale: the header block
// (when asked for, `header_width` columns) and the lines laid out as the
// screen lays them out, a column a character, holding the characters of the
// stored header and text decoded by the message's set, also those the
// screen's page lacks. It is UTF-8 whatever the text; control characters are
// visible escapes. `area` (null: none) is the message's.
std::string Utf8FileText(Area* area, MessageRecord& msg, bool header_block, int header_width);

// The write command on the message, or on the marked messages.
void WriteMsgs(MessageRecord& msg);
// Reader command: WriteMsgs on the reader's message.
void ReadWriteMsgs();

// The lines of the header block of a message of `area` (null: none), `width`
// columns each, trailing blanks stripped and control characters scrubbed.
std::vector<std::string> FormatMsgHeader(const Area* area, const MessageRecord& msg, int width);
// Writes the header block, each line ended by `line_end`; false when a write failed.
bool WriteMsgHeader(const Area* area, const MessageRecord& msg, vfile& out, int width,
                    std::string_view line_end = "\n");
// Reader command: the reader's message, quoted, into the quote-buffer file.
void ReadWriteQuotebuf();

// Replaces every byte below 32 except carriage return and line feed by ".".
void ScrubControlChars(std::string& text);
