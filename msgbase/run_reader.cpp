// Reading one file of a base in long runs.
#include "msgbase/run_reader.h"

#include <algorithm>

// The span points into buf_ and holds until a later get() refills it. It can be shorter than len,
// or empty, at the end of the file or after a short read.
std::span<const std::uint8_t> run_reader::get(std::uint64_t offset, std::uint64_t len) {
    if (offset >= size_) return {};
    len = std::min(len, size_ - offset);
    if (offset < start_ || offset + len > start_ + held_) {
        std::uint64_t from = offset;
        if (backward_ && len < run_) {
            const std::uint64_t end = offset + len;
            // Ends the run with the request, so lower offsets then come from memory: with run_ at
            // 1000, 100 bytes at 5000 load 4100 to 5099.
            from = end > run_ ? end - run_ : 0;
        }
        const std::uint64_t want =
            std::min<std::uint64_t>(std::max<std::uint64_t>(len, run_), size_ - from);
        if (room_ < want) {
            room_ = static_cast<std::size_t>(want);
            buf_ = std::make_unique_for_overwrite<std::uint8_t[]>(room_);
        }
        start_ = from;
        held_ = vfile_read_at(f_, from, buf_.get(), static_cast<std::size_t>(want));
    }
    const std::uint64_t at = offset - start_;
    if (at >= held_) return {};
    return {buf_.get() + at, static_cast<std::size_t>(std::min(len, held_ - at))};
}
