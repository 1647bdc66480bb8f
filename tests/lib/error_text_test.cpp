/*
 * Checks the two sentences of an error report: where and why the program stops, and what the
 * operating system said. The system error is stored in process-wide state, so the tests depend on
 * their order: the first keeps errno at 0 and the second starts by requiring that nothing has been
 * saved.
 */
#include "lib/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

TEST(ErrorTexts, ExitTextShowsTheSourceBaseName) {
    struct Case {
        int type;
        const char* file;
        unsigned line;
        const char* expected;
    };
    // Either kind of slash ends the directory part, also when both occur in one path. A path that
    // ends in a slash leaves an empty name.
    const Case cases[] = {
        {4, "C:\\VRN\\SRC\\VMEMDBG.CPP", 123, "Memory error exit at [VMEMDBG.CPP,123]."},
        {9, "/home/build/vireon/app/vccfgg.cpp", 7, "Config error exit at [vccfgg.cpp,7]."},
        {14, "src\\vmb3/vmojamm2.cpp", 4000, "Lock error exit at [vmojamm2.cpp,4000]."},
        {15, "vmemutil.cpp", 0, "Pointer error exit at [vmemutil.cpp,0]."},
        {0, "dir/", 1, "No error exit at [,1]."},
    };
    for (const Case& c : cases) {
        errno = 0;  // keeps the saved OS error unset for the test below
        EXPECT_STREQ(c.expected, error_exit_text(c.type, c.file, c.line));
    }
}

TEST(ErrorTexts, OsErrorIsSavedOnceAndOnlyForOsFailures) {
    ASSERT_EQ(0, saved_os_error());
    errno = ENOENT;
    error_exit_text(4, "x.cpp", 1);  // memory: not the OS's failure
    error_exit_text(9, "x.cpp", 1);
    EXPECT_EQ(0, saved_os_error());
    // An open failure comes from the system, so this report stores errno, unlike the memory and
    // configuration reports before it.
    error_exit_text(1, "x.cpp", 1);  // open
    EXPECT_EQ(ENOENT, saved_os_error());
    errno = EACCES;
    error_exit_text(14, "x.cpp", 1);  // a later report keeps the first code
    EXPECT_EQ(ENOENT, saved_os_error());
    save_os_error();  // drivers save directly
    EXPECT_EQ(EACCES, saved_os_error());
}

TEST(ErrorTexts, OsErrorTextNamesTheErrnoValue) {
    // The minor number is printed with two digits, so 6 and 1 appear as 6.01.
    set_os_version(6, 1);
    struct Case {
        int code;
        const char* expected;
    };
    const Case cases[] = {
        {EACCES, "Linux 6.01 reports error 13: EACCES (Access denied)."},
        {ENOENT, "Linux 6.01 reports error 2: ENOENT (No such file or directory)."},
        {9999, "Linux 6.01 reports error 9999: Unknown error."},
    };
    for (const Case& c : cases) {
        errno = c.code;
        // A direct save replaces the stored code, which an exit report does not do once a code is
        // there.
        save_os_error();
        EXPECT_STREQ(c.expected, os_error_text());
    }
    // Both texts can go into one report line.
    errno = EACCES;
    save_os_error();
    // The operands of + may be evaluated in either order, so neither function may overwrite the
    // text the other has returned.
    const std::string both = std::string(error_exit_text(2, "a.cpp", 5)) + " " + os_error_text();
    EXPECT_EQ("Read error exit at [a.cpp,5]. Linux 6.01 reports error 13: EACCES (Access denied).",
              both);
}
