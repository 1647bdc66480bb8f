/*
 * Checks the text vlog writes, byte for byte, and what it keeps in memory beside the file. A log
 * is opened with a program name, an id and a style, then fed through log_printf, whose format
 * starts with a mark character and a blank. A header block precedes the first line of a run and
 * the first line after set_header. From the first "!" line on, lines are also captured, which
 * works even when the file could not be opened. A fixed clock makes the stamps predictable.
 */
#include "lib/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/date.h"
#include "platform/pfile.h"

namespace {

std::int64_t log_fixed_clock() {
    return 1709647629;
}  // Tue 2024-03-05 14:07:09

// Gives each test a fresh directory and a path in it that does not exist yet, so open has to
// create the file. TearDown unlinks that one file first, because rmdir removes just an empty
// directory.
class LogFile : public testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/vlogtestXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        dir_ = name;
        path_ = dir_ + "/vireon.log";
    }
    void TearDown() override {
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
    std::string path_;
};

}  // namespace

TEST_F(LogFile, FiveStylesByteForByte) {
    struct Case {
        int style;
        const char* id;
        const char* expected;
    };
    // Each expected text is the blank line and header block followed by the same three messages.
    // Styles 0 to 2 keep the mark in front of the stamp; styles 3 and 4 drop it together with the
    // blank after it, and leave out the seconds.
    const Case cases[] = {
        {0, "VRN2",
         "\n----------  Tue 05 Mar 24, Vireon 2.0\n"
         "! 14:07:09  Cannot open msghdr.bbs.\n"
         ": 14:07:09  /fido/msgbase/msghdr.bbs.\n"
         "+ 14:07:09  Advice: Restart.\n"},
        {1, "VRN2",
         "\n+ 05 Mar 14:07:09 VRN2 Begin, Vireon 2.0\n"
         "! 05 Mar 14:07:09 VRN2 Cannot open msghdr.bbs.\n"
         ": 05 Mar 14:07:09 VRN2 /fido/msgbase/msghdr.bbs.\n"
         "+ 05 Mar 14:07:09 VRN2 Advice: Restart.\n"},
        {2, "VRN2",
         "\n> 05-Mar 14:07:09 VRN2 Vireon 2.0\n"
         "! 05-Mar 14:07:09 VRN2 Cannot open msghdr.bbs.\n"
         ": 05-Mar 14:07:09 VRN2 /fido/msgbase/msghdr.bbs.\n"
         "+ 05-Mar 14:07:09 VRN2 Advice: Restart.\n"},
        {3, "VRN2",
         "\n05-Mar-24 14:07  **************************************************\n"
         "05-Mar-24 14:07  Vireon 2.0\n"
         "05-Mar-24 14:07  Cannot open msghdr.bbs.\n"
         "05-Mar-24 14:07  /fido/msgbase/msghdr.bbs.\n"
         "05-Mar-24 14:07  Advice: Restart.\n"},
        {4, "VRN2",
         "\n03/05/24 14:07  Vireon 2.0\n"
         "03/05/24 14:07  Cannot open msghdr.bbs.\n"
         "03/05/24 14:07  /fido/msgbase/msghdr.bbs.\n"
         "03/05/24 14:07  Advice: Restart.\n"},
        // A short id is padded in front to four characters, a long one cut.
        {1, "VR",
         "\n+ 05 Mar 14:07:09   VR Begin, Vireon 2.0\n"
         "! 05 Mar 14:07:09   VR Cannot open msghdr.bbs.\n"
         ": 05 Mar 14:07:09   VR /fido/msgbase/msghdr.bbs.\n"
         "+ 05 Mar 14:07:09   VR Advice: Restart.\n"},
        {2, "VIREON",
         "\n> 05-Mar 14:07:09 VIRE Vireon 2.0\n"
         "! 05-Mar 14:07:09 VIRE Cannot open msghdr.bbs.\n"
         ": 05-Mar 14:07:09 VIRE /fido/msgbase/msghdr.bbs.\n"
         "+ 05-Mar 14:07:09 VIRE Advice: Restart.\n"},
        // No forms for other styles: they write as style 0.
        {7, "VRN2",
         "\n----------  Tue 05 Mar 24, Vireon 2.0\n"
         "! 14:07:09  Cannot open msghdr.bbs.\n"
         ": 14:07:09  /fido/msgbase/msghdr.bbs.\n"
         "+ 14:07:09  Advice: Restart.\n"},
    };
    for (const Case& c : cases) {
        // Opening appends to an existing file, so the text of the previous case has to go first.
        unlink(path_.c_str());
        vlog log;
        log.set_clock(log_fixed_clock);
        ASSERT_EQ(0, log.open(path_.c_str(), "Vireon 2.0", c.id, c.style, 0, 0x20));
        log_printf(&log, "! Cannot open %s.", "msghdr.bbs");
        log_printf(&log, ": %s.", "/fido/msgbase/msghdr.bbs");
        log_printf(&log, "+ Advice: Restart.");
        // Unbuffered: every line is in the file before the log closes.
        EXPECT_EQ(c.expected, contents()) << "style " << c.style << " id " << c.id;
        // The header block is not counted: three log_printf calls give 3 in every style.
        EXPECT_EQ(3, log.lines_written());
    }
}

TEST_F(LogFile, DayAndMonthNamesFollowTheLanguageOverrides) {
    // Overrides have to be in place before the header block is formatted, as it carries both
    // names.
    set_time_name(2, "Di");    // Tuesday, short
    set_time_name(16, "Mrz");  // March, short
    vlog log;
    log.set_clock(log_fixed_clock);
    ASSERT_EQ(0, log.open(path_.c_str(), "Vireon", "VRN2", 0, 0, 0x20));
    log_printf(&log, "+ x");
    // The overrides are shared by the whole process, so they are cleared before other tests format
    // a date.
    clear_time_names();
    EXPECT_EQ("\n----------  Di 05 Mrz 24, Vireon\n+ 14:07:09  x\n", contents());
}

TEST_F(LogFile, HeaderBlockOncePerRunAndAfterSetHeader) {
    {
        vlog log;
        log.set_clock(log_fixed_clock);
        ASSERT_EQ(0, log.open(path_.c_str(), "Vireon", nullptr, 2, 0, 0x20));
        log_printf(&log, "- one");
        log_printf(&log, "- two");
        // A null program name keeps "Vireon", while the style changes to 4; the next line
        // therefore starts with a second header block in the new form.
        log.set_header(nullptr, "ABCD", 4);
        log_printf(&log, "* three");
    }
    // A second run appends its own header block.
    vlog log;
    log.set_clock(log_fixed_clock);
    // Style -1 has no form of its own and writes as style 0, which shows no id.
    ASSERT_EQ(0, log.open(path_.c_str(), "Other", "ID", -1, 0, 0x20));
    log_printf(&log, "- four");
    EXPECT_EQ(
        "\n> 05-Mar 14:07:09 Vire Vireon\n"  // without an id the program name stands in
        "- 05-Mar 14:07:09 Vire one\n"
        "- 05-Mar 14:07:09 Vire two\n"
        "\n03/05/24 14:07  Vireon\n"
        "03/05/24 14:07  three\n"
        "\n----------  Tue 05 Mar 24, Other\n"
        "- 14:07:09  four\n",
        contents());
}

TEST_F(LogFile, CaptureHoldsTenLinesFromTheFirstErrorLine) {
    vlog log;
    log.set_clock(log_fixed_clock);
    ASSERT_EQ(0, log.open(path_.c_str(), "Vireon", "VRN2", 3, 0, 0x20));
    log_printf(&log, "+ before the error");
    // -1 means that no error line has been seen yet, so the line above is in the file but not in
    // the capture.
    EXPECT_EQ(-1, log.capture_index());
    log_printf(&log, "! first error");
    log_printf(&log, ": %s", std::string(100, 'x').c_str());
    for (int i = 3; i <= 11; ++i) log_printf(&log, "! line %d", i);
    EXPECT_EQ(11, log.capture_index());  // a later "!" line does not restart it
    log_printf(&log, "+ twelfth");
    EXPECT_EQ(12, log.capture_index());
    EXPECT_STREQ("05-Mar-24 14:07  first error", log.captured_line(0));
    // Captured lines are cut to 78 characters including the stamp: "05-Mar-24 14:07  " takes 17,
    // which leaves 61 of the 100 x's.
    EXPECT_EQ("05-Mar-24 14:07  " + std::string(78 - 17, 'x'), log.captured_line(1));
    EXPECT_STREQ("05-Mar-24 14:07  line 10", log.captured_line(9));
    // An index past the ten held lines gives an empty string, although capture_index has gone on
    // to 12.
    EXPECT_STREQ("", log.captured_line(10));
    // The file still has every line whole.
    EXPECT_NE(std::string::npos, contents().find(std::string(100, 'x') + "\n"));
    EXPECT_NE(std::string::npos, contents().find("05-Mar-24 14:07  twelfth\n"));
}

TEST_F(LogFile, LongMessagesAreCutAt255Characters) {
    vlog log;
    log.set_clock(log_fixed_clock);
    ASSERT_EQ(0, log.open(path_.c_str(), "V", "VRN2", 4, 0, 0x20));
    log_printf(&log, "! %s", std::string(400, 'y').c_str());
    // The limit covers the message with its mark but not the stamp: 255 less the two characters of
    // "! " leaves 253 y's.
    EXPECT_EQ("\n03/05/24 14:07  V\n03/05/24 14:07  " + std::string(253, 'y') + "\n", contents());
}

// Both logs live in one process, so the refusal has to work between two opens and not just between
// two programs. Closing the first log frees the file for the second.
TEST_F(LogFile, DenyWriteKeepsASecondWriterOut) {
    vlog first;
    ASSERT_EQ(0, first.open(path_.c_str(), "Vireon", "VRN2", 0, 0, 0x20));
    vlog second;
    EXPECT_EQ(EACCES, second.open(path_.c_str(), "Vireon", "VRN2", 0, 0, 0x20));
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(EACCES, second.open_status());
    first.close();
    EXPECT_EQ(0, second.open(path_.c_str(), "Vireon", "VRN2", 0, 0, 0x20));
}

TEST_F(LogFile, FailedOpenStillCountsAndCaptures) {
    vlog log;
    log.set_clock(log_fixed_clock);
    const std::string missing = dir_ + "/no/such/dir/vireon.log";
    // The error number comes back from open, yet the object stays usable: later lines skip the
    // file but are still formatted, counted and captured.
    EXPECT_EQ(ENOENT, log.open(missing.c_str(), "Vireon", "VRN2", 0, 0, 0x20));
    EXPECT_FALSE(log.is_open());
    log_printf(&log, "! lost but captured");
    log_printf(&log, ": detail");
    EXPECT_EQ(2, log.lines_written());
    EXPECT_EQ(2, log.capture_index());
    // Style 0 keeps its mark in the capture too.
    EXPECT_STREQ("! 14:07:09  lost but captured", log.captured_line(0));
    log_printf(nullptr, "! a null log takes nothing");
}

TEST_F(LogFile, UnwritableDirectoryReportsPermissionDenied) {
    // Permission bits do not stop root, so the open would succeed and the check would fail.
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    ASSERT_EQ(0, chmod(dir_.c_str(), 0500));
    vlog log;
    EXPECT_EQ(pfile::kNoPermission, log.open(path_.c_str(), "Vireon", "VRN2", 0, 0, 0x20));
    // Write permission is given back so that TearDown can remove entries from the directory.
    chmod(dir_.c_str(), 0700);
}

// A line quoting a foreign text reaches neither the file nor the capture (echoed
// to the terminal at exit) with a control byte in it.
TEST_F(LogFile, ControlBytesOfQuotedTextsAreWrittenAsEscapes) {
    vlog log;
    log.set_clock(log_fixed_clock);
    ASSERT_EQ(0, log.open(path_.c_str(), "Vireon", "VRN2", 0, 0, 0x20));
    // Three bytes need escaping: 0x1B, 0x07 and 0x9B, the last lying above the ASCII range. Each
    // becomes a backslash, an x and two capital hex digits, and the printable text around them is
    // unchanged.
    log_printf(&log, "! The id \"%s\" is refused", "1234,\x1b]2;PWN\x07\x9b");
    const std::string file = contents();
    EXPECT_NE(std::string::npos, file.find("1234,\\x1B]2;PWN\\x07\\x9B\" is refused\n"));
    for (const char c : file) {
        // The unsigned value makes a failing byte print as 0 to 255, even where char is signed.
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (b >= 0x20 && b < 0x7F)) << int(b);
    }
    EXPECT_STREQ("! 14:07:09  The id \"1234,\\x1B]2;PWN\\x07\\x9B\" is refused",
                 log.captured_line(0));
}
