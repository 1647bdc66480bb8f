// Every test program fails a test whose keys ran out while the code under test
// kept waiting for more (a headless wait reads Esc when no key is left): past
// a bound the wait throws this, so a loop that Esc never ends cannot hang the
// whole program.
#pragma once

#include <stdexcept>

namespace keyboard_guard {

// Far above what any finished test reads once its queued keys are used up.
inline constexpr int kDryReadLimit = 1000;

struct KeyboardRanDry : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace keyboard_guard
