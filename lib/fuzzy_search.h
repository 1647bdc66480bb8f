// Approximate search: finds the pattern in a text with at most k differences
// (insertions, deletions, substitutions) by dynamic programming over the text.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lib/case_fold.h"

class vfuzzy {
  public:
    vfuzzy() = default;
    vfuzzy(std::string_view pattern, int k, bool case_sensitive) {
        init(pattern, k, case_sensitive);
    }
    // Without the case of the letters given (exact for null).
    vfuzzy(std::string_view pattern, int k, const case_fold* letters) { init(pattern, k, letters); }

    // Without case sensitivity, the case of ASCII letters is ignored.
    void init(std::string_view pattern, int k, bool case_sensitive);
    void init(std::string_view pattern, int k, const case_fold* letters);
    // Restarts at the text's beginning and looks for the first occurrence. The
    // text must stay alive while findnext is used. An empty pattern finds nothing.
    bool find(std::string_view text);
    // The next occurrence, continuing after the last match's end.
    bool findnext();

    // The last match: first and last character (inclusive), and its distance
    // (-1 when there is none).
    const char* match_start() const { return start_; }
    const char* match_end() const { return end_; }
    int distance() const { return distance_; }

  private:
    std::string_view text_;
    std::string pattern_;
    int position_ = -1;
    int m_ = 0;
    int k_ = 0;
    std::vector<int> work_;  // four rows of m + 1
    int* d_prev_ = nullptr;
    int* d_cur_ = nullptr;
    int* s_prev_ = nullptr;
    int* s_cur_ = nullptr;
    std::array<unsigned char, 256> fold_{};  // each byte as compared
    const char* start_ = nullptr;
    const char* end_ = nullptr;
    int distance_ = -1;
};
