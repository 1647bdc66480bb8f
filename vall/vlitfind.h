// Finding one literal run of bytes in a text, with or without case (ASCII),
// sixteen text positions at a time: the pre-filter that the wildcard and
// regular-expression matchers run before their full match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class literal_finder {
  public:
    literal_finder() = default;
    literal_finder(std::string_view literal, bool fold) { init(literal, fold); }

    void init(std::string_view literal, bool fold);
    bool empty() const { return lit_.empty(); }
    std::size_t size() const { return lit_.size(); }

    // The first occurrence in text, or npos. An empty literal is at 0.
    std::size_t find(std::string_view text) const;
    bool in(std::string_view text) const { return find(text) != std::string_view::npos; }

  private:
    bool equal_rest(const unsigned char* at) const;

    std::string lit_;  // lower-cased when folding
    bool fold_ = false;
    // Both cases of the first and the last byte (the same byte twice when
    // case does not apply).
    unsigned char first_[2] = {};
    unsigned char last_[2] = {};
};
