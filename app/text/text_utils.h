// Text utilities of the writer and the reader: ROT13 of a message's lines, a
// text file (an external editor's) read into a message's raw text, and the raw
// text rebuilt from the line list before a save.
#pragma once

#include <string>
#include <string_view>

#include "msgbase/message.h"

// A value taken from a message (a name, a subject, an address, an id) with
// every control byte (CR, LF, ^A, the rest below a blank, DEL) made a blank:
// such a value never starts a line, nor a control line, of the text or header
// it goes into.
std::string WithoutControls(std::string_view value);
bool IsControlByte(char c);

// The same for every text field of a header, in place: what a base or a packet
// hands over never keeps a line end or a control-line mark.
void ScrubHeaderControls(MessageFields& msg);

// ROT13 of the plain lines (not tearline, origin, hidden or control lines).
void Rot13Msg(MessageRecord& msg);

// What LoadTextFile and LinesToText read of the configuration and the area.
struct TextSettings {
    std::string marker;    // hard-return marker; empty: no verbatim blocks
    int tab_width = 4;     // at most 8
    bool crlf = false;     // lines end with CR LF
    bool hard = false;     // every line ends with a line end
    bool ezycom = false;   // soft line ends as 0x8D
    bool pcboard = false;  // PCBoard areas never take CR LF
};
TextSettings CurrentTextSettings();

// Replaces the raw text with the file's; false (nothing changed) when it
// cannot be read.
bool LoadTextFile(MessageRecord& msg, std::string_view file_name, const TextSettings& s);
bool LoadTextFile(MessageRecord& msg, std::string_view file_name);

// Rebuilds the raw text from the line list, translating the text lines and the
// name and subject fields through the current table.
void LinesToText(MessageRecord& msg, const TextSettings& s);
void LinesToText(MessageRecord& msg);
