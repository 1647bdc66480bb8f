// The @-tokens of templates, taglines, tearlines and origins: values of the
// message being written, the message being answered, the current area and the
// program. "@@" stands for one "@"; some tokens take up to two texts in braces
// that replace the value when a name relation of the new message holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "msgbase/message.h"

// What the tokens read besides the two messages.
struct TokenContext {
    std::string cur_echo, cur_desc;         // the current area
    std::string src_echo, src_desc;         // the area of the message answered
    std::string cur_addr;                   // the current area's address, no domain
    std::string cur_user;                   // the current area's user name
    std::string tagline, tearline, origin;  // the current area's settings
    std::string gif_dir;
    std::string date_format = "%d %b %y";
    std::string time_format = "%H:%M";
    std::string version = "3.0.1";
    std::string build_date = __DATE__;  // "Mmm dd yyyy"
    // Set for a command line: every inserted value goes through it (quoting
    // for the shell), so that no text of a message can change the command.
    std::string (*quote)(std::string_view value) = nullptr;
};

// The context of the current area, the configuration and the program, with
// the source area given by its number in the area list.
TokenContext CurrentTokenContext(int mode, const MessageRecord& source, int source_area);

// Replaces the tokens of text in place; the text never grows beyond room - 1
// bytes. Line feeds become CRs.
std::string& ExpandTokens(int mode, std::string& text, const MessageRecord& new_msg,
                          const MessageRecord& source, const TokenContext& ctx,
                          std::size_t room = 4096);
std::string& ExpandTokens(int mode, std::string& text, const MessageRecord& new_msg,
                          const MessageRecord& source, int source_area, std::size_t room = 4096);

// When `token` stands at pos (without regard to case): replaces it and up to n
// brace groups behind it by the value (a group's text instead when its
// condition holds) and moves pos behind the inserted text. Control bytes of
// the value (line ends, ^A) go in as blanks.
bool ReplaceToken(std::string& text, std::size_t& pos, std::string_view token, std::string value,
                  int n, const bool* conditions,
                  std::string (*quote)(std::string_view value) = nullptr);
