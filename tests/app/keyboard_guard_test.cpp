// A test whose keyboard runs dry reads Esc for every further key. A loop that
// Esc never ends would spin there for ever: past a bound the wait throws, so
// the test fails with its name instead of hanging the whole program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/pterm_in.h"
#include "vall/vkbdbase.h"

namespace {

// Far above what any finished test reads once its queued keys are used up.
constexpr int kDryReadLimit = 1000;

struct KeyboardRanDry : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const ::testing::TestInfo* dry_test = nullptr;
int dry_reads = 0;

void CountDryRead() {
    const ::testing::TestInfo* now = ::testing::UnitTest::GetInstance()->current_test_info();
    if (now != dry_test) {
        dry_test = now;
        dry_reads = 0;
    }
    if (++dry_reads < kDryReadLimit) return;
    throw KeyboardRanDry("the test's keys ran out and the program kept waiting for more (" +
                         std::to_string(kDryReadLimit) + " reads of Esc)");
}

const bool installed = [] {
    platform::term_in_set_dry_hook(CountDryRead);
    return true;
}();

TEST(KeyboardGuard, AWaitThatEscNeverEndsFailsTheTest) {
    ASSERT_TRUE(installed);
    EXPECT_THROW(
        for (;;) {
            if (kbd_read_key(0) != 0x011B) break;
        },
        KeyboardRanDry);
    // The next wait of the same test starts no new count: it throws at once.
    EXPECT_THROW(kbd_read_key(0), KeyboardRanDry);
}

}  // namespace
