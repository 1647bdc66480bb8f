// Text utilities of the writer and the reader: ROT13 of a message's lines, a
// text file (an external editor's) read into a message's raw text, and the raw
// text rebuilt from the line list before a save.
#pragma once

#include <string>
#include <string_view>

#include "app/vemsgs.h"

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
