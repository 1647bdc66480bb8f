// Codecs for mail and news texts: base64 and quoted-printable line decoders
// and the base64 encoder, the uuencode/xxencode line decoder, and
// `uudecode_file`, which finds an encoded file in a message text and writes
// it into a directory. Every decoder writes at most `room` bytes (terminator
// included) and returns the end of what it wrote, where the terminator stands.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class code_engines {
  public:
    virtual ~code_engines() = default;
    // Decodes one line (without its line end) into out.
    virtual char* decode(char* out, std::size_t room, std::string_view line) = 0;
};

class base64_engine : public code_engines {
  public:
    // Stops at "=" or at the first character outside the alphabet.
    char* decode(char* out, std::size_t room, std::string_view line) override;
    // Four characters per three bytes; a short last group is completed with
    // "=" when pad is set and otherwise ends the text there.
    static char* encode(char* out, std::size_t room, const void* bytes, std::size_t n, bool pad);
};

class quoted_printable_engine : public code_engines {
  public:
    // "=" and two hex digits (either case) give that byte; a soft line
    // break's "=" at the end (white space may follow) is dropped; everything
    // else is copied.
    char* decode(char* out, std::size_t room, std::string_view line) override;
};

// uuencode, or xxencode once a "table" section gave the alphabet.
class uucode_engine : public code_engines {
  public:
    // "begin", "end" and "table" lines and the alphabet lines write nothing.
    char* decode(char* out, std::size_t room, std::string_view line) override;

    // Back to the default uu alphabet.
    void build_tables();
    // One line of a custom alphabet (trailing blanks cut); true once all 64
    // characters are known.
    bool add_table_line(std::string_view line);
    // The value of a character, -1 outside the alphabet.
    int value(unsigned char c) const { return alphabet_[c]; }
    // Decodes a data line (its first character the byte count) into out.
    char* decode_data(char* out, std::size_t room, std::string_view line) const;
    bool ended() const { return ended_; }

  private:
    char pad_ = ' ';
    std::array<int, 256> alphabet_{};
    bool built_ = false;
    bool reading_table_ = false;
    int table_pos_ = 0;
    bool ended_ = false;
};

// Decodes the first uu- or xxencoded file of a text file into `directory`
// (a trailing separator is added when missing). The file name comes from the
// "begin" line without any directory part, so it always lands inside the
// directory. Returns the written file's path, or empty when no complete file
// (up to its "end" line) was decoded; a partly written file stays. A hidden
// name (beginning with ".") is refused, and an existing file is replaced only
// when `may_replace` says yes for its path.
std::string uudecode_file(std::string_view input, std::string_view directory,
                          const std::function<bool(const std::string&)>& may_replace = {});
