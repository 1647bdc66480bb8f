#include "lib/exit_list.h"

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
    // Tests run before this one in the process (tracked memory) may have
    // left routines of their own.
    const auto before = vatexit::pending_exit_routines();
    for (auto fn : {first, second, ends_again, third})
        ASSERT_TRUE(vatexit::register_exit_routine(fn));
    EXPECT_FALSE(vatexit::register_exit_routine(nullptr));
    EXPECT_EQ(before + 4, vatexit::pending_exit_routines());
    vatexit::run_exit_routines();
    EXPECT_EQ("3E21", ran);
    EXPECT_EQ(0, vatexit::pending_exit_routines());
    vatexit::run_exit_routines();
    EXPECT_EQ("3E21", ran);
}

TEST(ExitRoutines, WithdrawnRoutineDoesNotRun) {
    ran.clear();
    const int before = vatexit::pending_exit_routines();
    for (auto fn : {first, second, first, third}) ASSERT_TRUE(vatexit::register_exit_routine(fn));
    // The newest registration goes; the older one keeps its place.
    EXPECT_TRUE(vatexit::unregister_exit_routine(first));
    EXPECT_TRUE(vatexit::unregister_exit_routine(third));
    EXPECT_FALSE(vatexit::unregister_exit_routine(third));
    EXPECT_FALSE(vatexit::unregister_exit_routine(ends_again));
    EXPECT_EQ(before + 2, vatexit::pending_exit_routines());
    vatexit::run_exit_routines();
    EXPECT_EQ("21", ran);
}
