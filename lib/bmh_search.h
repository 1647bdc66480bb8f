// Plain substring search by Boyer-Moore-Horspool, with or without case (ASCII),
// as an object (`vbmh`) and as a record the caller keeps (`bmh_record`).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class vbmh {
  public:
    vbmh() = default;
    vbmh(std::string_view pattern, bool ignore_case) { init(pattern, ignore_case); }

    void init(std::string_view pattern, bool ignore_case);
    // True when the pattern occurs in the text. An empty pattern finds nothing.
    bool find(std::string_view text) const;

  private:
    std::array<int, 256> skip_{};
    int shift_ = 0;
    std::string pattern_;
    bool ignore_case_ = false;
};

inline constexpr int kBmhRecordMaxPattern = 64;
inline constexpr int kBmhRecordLastChar = 0x7FFF;

// The same matcher in one record: a pattern of at most 64 characters (longer
// ones are cut) and its skip table; the last character's skip is 0x7FFF.
struct bmh_record {
    char pattern[kBmhRecordMaxPattern + 1] = {};
    int length = 0;
    int shift = 0;
    bool ignore_case = false;
    int skip[256] = {};
};

void bmh_record_init(std::string_view pattern, bmh_record& record, bool ignore_case);
// The first match in text[0, length), or nullptr.
const char* bmh_record_find(const char* text, std::size_t length, const bmh_record& record);
