#include "vall/vatexit.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string ran;
void first() {
    ran += "1";
}
void second() {
    ran += "2";
}
// An exit routine that ends the program again (an error exit during
// shut-down) runs the list from inside itself.
void ends_again() {
    ran += "E";
    vatexit::run_exit_routines();
}
void third() {
    ran += "3";
}
}  // namespace

TEST(ExitRoutines, RunOnceEachLastRegisteredFirst) {
    ran.clear();
    for (auto fn : {first, second, ends_again, third})
        ASSERT_TRUE(vatexit::register_exit_routine(fn));
    EXPECT_FALSE(vatexit::register_exit_routine(nullptr));
    EXPECT_EQ(4, vatexit::pending_exit_routines());
    vatexit::run_exit_routines();
    EXPECT_EQ("3E21", ran);
    EXPECT_EQ(0, vatexit::pending_exit_routines());
    vatexit::run_exit_routines();
    EXPECT_EQ("3E21", ran);
}
