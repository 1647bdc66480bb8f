// Internet header lines of gated messages: RFC 2047 encoded words, the values
// of the known headers stored in the message record, RFC 822 dates and the
// split of an address text into a display name and an address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "msgbase/message.h"

// The text with its encoded words ("=?charset?Q|B?text?=") decoded; blanks
// between two encoded words are dropped; anything malformed stays as it is.
std::string DecodeEncodedWords(std::string_view source);

// Decodes a header text (name, subject) and translates it at `level` through
// the current table into dest (room bytes, always terminated); returns dest.
char* DecodeHeaderText(char* dest, std::size_t room, std::string_view source, std::uint32_t level);

// Stores an Internet header's value (codes 0x4001-0x403F); 1 for those codes.
int HandleRfcHeader(MessageRecord& msg, LineRecord* line, std::uint32_t code, const char* value,
                    int store);

// The fields of an RFC 822 date ("Mon, 5 Jan 2026 10:20:30 +0100"); false
// unless day, month, year, hour and minute were read. Two-digit years from 80
// are 19xx, below 80 20xx.
bool RfcDateFields(std::string_view value, std::tm& t);
// Sets the written time from the date; unreadable or out of range leaves it.
void ParseRfcDate(MessageRecord& msg, std::string_view value);

// The display name and address of the first address of the text.
void ParseInternetAddr(std::string_view text, std::string& name, std::string& address);
