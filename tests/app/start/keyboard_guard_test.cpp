// The guard every test program carries: a wait that the Esc of a dry keyboard
// never ends fails the test instead of hanging the program.
#include "tests/support/keyboard_guard.h"

#include <gtest/gtest.h>

#include "winkit/keyboard.h"

namespace {

using keyboard_guard::KeyboardRanDry;

TEST(KeyboardGuard, AWaitThatEscNeverEndsFailsTheTest) {
    kbd_clear_stuffed();
    int reads = 0;
    EXPECT_THROW(
        for (;;) {
            if (kbd_read_key(0) != 0x011B) break;
            ++reads;
        },
        KeyboardRanDry);
    EXPECT_EQ(reads, keyboard_guard::kDryReadLimit - 1);
    // A test that goes on waiting after that fails at once.
    EXPECT_THROW(kbd_read_key(0), KeyboardRanDry);
}

}  // namespace
