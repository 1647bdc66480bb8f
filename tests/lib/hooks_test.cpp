/*
 * Checks which exit status the default error exit gives for two codes.
 */
#include "lib/hooks.h"

#include <gtest/gtest.h>

TEST(Hooks, DefaultErrorExitCodes) {
    EXPECT_EXIT(vhooks::call_error_exit(9), testing::ExitedWithCode(33), "");
    EXPECT_EXIT(vhooks::call_error_exit(1), testing::ExitedWithCode(34), "");
}
