// Installed at load time in every test program: counts the Esc a test reads
// after its keys ran out and throws once it has read too many.
#include "tests/support/keyboard_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pterm_in.h"

namespace {

const ::testing::TestInfo* dry_test = nullptr;
int dry_reads = 0;

void CountDryRead() {
    const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
    if (now != dry_test) {
        dry_test = now;
        dry_reads = 0;
    }
    if (++dry_reads < keyboard_guard::kDryReadLimit) return;
    throw keyboard_guard::KeyboardRanDry(
        "the test's keys ran out and the program kept waiting for more (" +
        std::to_string(keyboard_guard::kDryReadLimit) + " reads of Esc)");
}

[[maybe_unused]] const bool installed = [] {
    platform::term_in_set_dry_hook(CountDryRead);
    return true;
}();

}  // namespace
