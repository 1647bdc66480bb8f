/*
 * Walks a scratch directory with vfindfile and compares the entries it yields with the files the
 * fixture made. A search here runs as set_spec, then any include switches, then first, then next
 * until it returns false. The name, size, attributes and FAT stamp belong to the entry the last
 * successful step stopped at. The fixture pins the zone to UTC so the expected clock fields hold
 * on any machine.
 */
#include "lib/find_first.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FindFile : public testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string because the setenv below may replace the text getenv points to;
        // had_tz_ tells an unset variable from an empty one.
        if (const char* tz = ::getenv("TZ")) old_tz_ = tz;
        had_tz_ = ::getenv("TZ") != nullptr;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        char tmpl[] = "/tmp/vrn_vdirff_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file("1.MSG", "abc", 999999994);  // 2001-09-09 01:46:34 UTC
        file("2.msg", "", 1000000000);
        file("readme.txt", "r", 1000000000);
        file(".hidden.msg", "h", 1000000000);
        file("ro.msg", "ro", 1000000000);
        ::chmod((dir + "/ro.msg").c_str(), 0444);
        fs::create_directory(dir + "/Sub.MSG");
    }
    void TearDown() override {
        fs::remove_all(dir);
        if (had_tz_)
            ::setenv("TZ", old_tz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    void file(const std::string& n, const std::string& text, time_t mtime) {
        const std::string p = dir + "/" + n;
        // The temporary stream closes at the end of this statement, so the stamp set below comes
        // after the last write and stays.
        std::ofstream(p, std::ios::binary) << text;
        struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
        ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
    }
    std::string dir;
    std::string old_tz_;
    bool had_tz_ = false;
};

TEST_F(FindFile, WildcardsWithoutCaseAndAttributeMask) {
    enum { kNone = 0, kHidden = 1, kDirs = 2 };
    // Names stand in byte order to match the sort below: '.' precedes the digits, and the capital
    // S of Sub.MSG precedes the r of ro.msg.
    const struct {
        std::string spec;
        int include;
        std::vector<std::string> names;
    } cases[] = {
        {"/*.msg", kNone, {"1.MSG", "2.msg", "ro.msg"}},
        {"\\*.MSG", kHidden, {".hidden.msg", "1.MSG", "2.msg", "ro.msg"}},
        {"/*.msg", kDirs, {"1.MSG", "2.msg", "Sub.MSG", "ro.msg"}},
        {"/?.Msg", kNone, {"1.MSG", "2.msg"}},
        {"/README.TXT", kNone, {"readme.txt"}},
        {"/*", kNone, {"1.MSG", "2.msg", "readme.txt", "ro.msg"}},
        {"/nothing*", kNone, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        vfindfile ff;
        ff.set_spec(dir + c.spec);
        if (c.include & kHidden) ff.include_hidden();
        if (c.include & kDirs) ff.include_directories();
        std::vector<std::string> got;
        for (bool ok = ff.first(); ok; ok = ff.next()) {
            if (ff.name() != "." && ff.name() != "..") got.push_back(ff.name());
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.names);
    }
}

TEST_F(FindFile, EntryGivesSizeAttributesAndFatStamp) {
    vfindfile ff;
    ff.set_spec(dir + "/1.msg");
    ASSERT_TRUE(ff.first());
    EXPECT_EQ(ff.name(), "1.MSG");
    EXPECT_EQ(ff.size(), 3);
    EXPECT_TRUE(ff.is_archived());
    EXPECT_FALSE(ff.is_readonly());
    EXPECT_FALSE(ff.is_directory());
    // Day in the low five bits, month from bit 5, years since 1980 from bit 9: 9 + 288 + 10752 =
    // 11049.
    EXPECT_EQ(ff.fat_date(), 9 | 9 << 5 | (2001 - 1980) << 9);
    // The low five bits count two-second steps: 34 / 2 = 17. An even second in the fixture
    // survives this halving.
    EXPECT_EQ(ff.fat_time() & 0x1F, 17);
    EXPECT_EQ(ff.year(), 2001);
    EXPECT_EQ(ff.month(), 9);
    EXPECT_EQ(ff.day(), 9);
    EXPECT_EQ(ff.hour(), 1);
    EXPECT_EQ(ff.minute(), 46);
    EXPECT_EQ(ff.second(), 34);
    EXPECT_FALSE(ff.next());

    ff.set_spec(dir + "/RO.MSG");
    ASSERT_TRUE(ff.first());
    EXPECT_TRUE(ff.is_readonly());

    ff.set_spec(dir + "/*.msg");
    ff.include_directories();
    bool saw_dir = false;
    for (bool ok = ff.first(); ok; ok = ff.next())
        if (ff.name() == "Sub.MSG") saw_dir = ff.is_directory() && ff.size() == 0;
    EXPECT_TRUE(saw_dir);

    // Closing succeeds even though next has already run to the end; a second close finds nothing
    // open and returns false.
    EXPECT_TRUE(ff.close());
    EXPECT_FALSE(ff.close());
    EXPECT_FALSE(ff.next());
    ff.set_spec(dir + "/nowhere/*.msg");
    EXPECT_FALSE(ff.first());
}

}  // namespace
