// Reading one file of a base in long runs, as a bulk walk over its messages
// does: a request inside the run held is served from it, any other reads a
// new run that starts at the request (forward) or ends at its end (backward).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "lib/file.h"

class run_reader {
  public:
    run_reader(vfile& f, std::uint64_t size, std::size_t run, bool backward)
        : f_(f), size_(size), run_(run), backward_(backward) {}

    // The bytes at offset.. offset + len, cut at the end of the file; valid
    // until the next call.
    std::span<const std::uint8_t> get(std::uint64_t offset, std::uint64_t len);

  private:
    vfile& f_;
    std::uint64_t size_;
    std::size_t run_;
    bool backward_;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::size_t room_ = 0;
    std::uint64_t start_ = 0, held_ = 0;
};

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
