#include "platform/ppath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pfile.h"
#include "platform/pfileat.h"

namespace fs = std::filesystem;

namespace {

class PathEnv : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* h = ::getenv("HOME")) old_home_ = h;
        ::setenv("HOME", "/home/sysop", 1);
        ::setenv("VRN_T_DIR", "d:\\t", 1);
        ::setenv("VRN_T_SELF", "<%VRN_T_SELF%>", 1);
        ::setenv("VRN_T_LONG", std::string(400, 'L').c_str(), 1);
        ::unsetenv("VRN_T_UNSET");
    }
    void TearDown() override {
        if (old_home_.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", old_home_.c_str(), 1);
    }
    std::string old_home_;
};

TEST_F(PathEnv, ToNativeTurnsSeparatorsAndMapsHomeAndDrives) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"mail\\echo\\", "mail/echo/"},
        {"/var/spool/fido", "/var/spool/fido"},
        {"~", "/home/sysop"},
        {"~/fido\\in", "/home/sysop/fido/in"},
        {"~\\fido", "/home/sysop/fido"},
        {"MSGBAS~1\\x.msg", "MSGBAS~1/x.msg"},
        {"~other/x", "~other/x"},
        {"C:\\FIDO\\MSGS\\", "/home/sysop/FIDO/MSGS/"},
        {"c:fido", "/home/sysop/fido"},
        {"C:\\", "/home/sysop"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ppath::to_native(c.in), c.out) << c.in;
}

TEST_F(PathEnv, AbsoluteTest) {
    const struct {
        const char* in;
        bool abs;
    } cases[] = {
        {"/x", true},   {"\\x", true}, {"~", true},     {"~/x", true},       {"c:\\x", true},
        {"x/y", false}, {"", false},   {"~x/y", false}, {"MSGBAS~1", false}, {"c:x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ppath::is_absolute(c.in), c.abs) << c.in;
}

TEST_F(PathEnv, ExpandEnvOnceLeftToRightBounded) {
    const struct {
        const char* in;
        const char* out;
        int count;
    } cases[] = {
        {"%VRN_T_DIR%\\x", "d:\\t\\x", 1},
        {"%VRN_T_UNSET%\\x", "\\x", 1},
        {"50% off", "50% off", 0},
        {"%VRN_T_SELF%!", "<%VRN_T_SELF%>!", 1},  // the value is not scanned again
        {"a%VRN_T_DIR%b%VRN_T_DIR%c", "ad:\\tbd:\\tc", 2},
        {"~/fido", "/home/sysop/fido", 1},
        {"MSGBAS~1\\%VRN_T_DIR%", "MSGBAS~1\\d:\\t", 1},
        {"x~/y", "x~/y", 0},
        {"plain", "plain", 0},
    };
    for (const auto& c : cases) {
        int n = -1;
        bool cut = true;
        EXPECT_EQ(ppath::expand_env(c.in, 259, &n, &cut), c.out) << c.in;
        EXPECT_EQ(n, c.count) << c.in;
        EXPECT_FALSE(cut) << c.in;
    }
    bool cut = false;
    std::string r = ppath::expand_env("ab%VRN_T_LONG%cd", 259, nullptr, &cut);
    EXPECT_EQ(r.size(), 259u);
    EXPECT_TRUE(cut);
    EXPECT_EQ(r.substr(0, 3), "abL");
}

TEST(WildMatch, DosPatternsWithoutCase) {
    const struct {
        const char* pat;
        const char* name;
        bool match;
    } cases[] = {
        {"*.msg", "1.MSG", true},
        {"*.MSG", "12.msg", true},
        {"*.msg", "1.msgx", false},
        {"?.msg", "1.msg", true},
        {"?.msg", "12.msg", false},
        {"*.*", "README", true},
        {"*", ".hidden", true},
        {"area*.j?r", "AREA12.JHR", true},
        {"area*.j?r", "area.jd", false},
        {"FOO.*", "foo", true},
        {"FOO.*", "foo.bar", true},
        {"foo", "fooo", false},
        {"*a*b", "xxaxxbxb", true},
        {"", "", true},
        {"", "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ppath::wild_match(c.pat, c.name), c.match) << c.pat << " " << c.name;
}

TEST(Resolve, EachMissingComponentLookedUpWithoutCase) {
    char tmpl[] = "/tmp/vrn_ppath_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string d = tmpl;
    fs::create_directories(d + "/Fido/MsgBase");
    std::ofstream(d + "/Fido/MsgBase/Echo.JDT") << "x";

    EXPECT_EQ(ppath::resolve(d + "/FIDO/msgbase/echo.jdt"), d + "/Fido/MsgBase/Echo.JDT");
    EXPECT_EQ(ppath::resolve(d + "\\fido\\MSGBASE\\"), d + "/Fido/MsgBase/");
    // A name that does not exist keeps its spelling after the existing part.
    EXPECT_EQ(ppath::resolve(d + "/fido/msgbase/New.Jdt"), d + "/Fido/MsgBase/New.Jdt");
    EXPECT_EQ(ppath::resolve(d + "/fido/Nope/x"), d + "/Fido/Nope/x");
    // Exact names win over case twins.
    std::ofstream(d + "/Fido/MsgBase/echo.jdt") << "y";
    EXPECT_EQ(ppath::resolve(d + "/Fido/MsgBase/echo.jdt"), d + "/Fido/MsgBase/echo.jdt");
    fs::remove_all(d);
}

// Dates the directory at a fixed second, as if its listing had been read long
// before: a change made in the same clock tick as the read would otherwise
// leave the time unchanged.
void age_dir(const std::string& d, long sec) {
    const struct timespec t[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, d.c_str(), t, 0), 0);
}

TEST(Resolve, SeesNameAnotherProgramCreatedAfterTheListing) {
    char tmpl[] = "/tmp/vrn_ppath_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string d = tmpl;
    std::ofstream(d + "/1.MSG") << "x";
    age_dir(d, 1000);
    EXPECT_EQ(ppath::resolve(d + "/2.msg"), d + "/2.msg");  // fills the listing
    std::ofstream(d + "/2.MSG") << "y";
    EXPECT_EQ(ppath::resolve(d + "/2.msg"), d + "/2.MSG");
    EXPECT_EQ(ppath::resolve(d + "/1.msg"), d + "/1.MSG");
    fs::remove_all(d);
}

// A name is found in any case in a small directory (one pass) and in a large
// one (the cached listing, also for a name made after the listing was read),
// and not found where no spelling of it exists; by its path, and through the
// directory held open.
TEST(ExistsInAnyCase, SmallAndLargeDirectories) {
    for (const bool held_open : {false, true})
        for (const int others : {2, 1000}) {
            SCOPED_TRACE(std::to_string(others) + (held_open ? " held open" : " by path"));
            char tmpl[] = "/tmp/vrn_ppath_XXXXXX";
            ASSERT_NE(::mkdtemp(tmpl), nullptr);
            const std::string d = tmpl;
            auto has = [&](const std::string& name) {
                if (!held_open) return ppath::exists_in_any_case(d + "/" + name);
                const pfile::DirAt at(d);
                return at.ok() && at.has_in_any_case(name);
            };
            for (int i = 0; i < others; ++i)
                std::ofstream(d + "/base" + std::to_string(i) + ".jhr");
            std::ofstream(d + "/AREA.JLR") << "x";
            EXPECT_TRUE(has("area.jlr"));
            EXPECT_TRUE(has("Base1.JHR"));
            EXPECT_TRUE(has("base1.jhr"));
            EXPECT_FALSE(has("base1.jlr"));
            age_dir(d, 1000);
            EXPECT_FALSE(has("other.jlr"));
            std::ofstream(d + "/Other.Jlr") << "y";
            EXPECT_TRUE(has("other.jlr"));
            fs::remove_all(d);
        }
}

// A name about to be created: its twin in any case is found in the directory's
// listing, also one another program made after the listing was read; a
// directory misspelt in case is still found, though not from a listing.
TEST(Resolve, NewNameFindsTwinsAndSaysWhetherListingIsCurrent) {
    char tmpl[] = "/tmp/vrn_ppath_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string d = tmpl;
    fs::create_directories(d + "/Area");
    std::ofstream(d + "/Area/5.MSG") << "x";
    age_dir(d + "/Area", 1000);
    EXPECT_EQ(ppath::resolve(d + "/Area/1.msg"), d + "/Area/1.msg");  // fills the listing
    std::ofstream(d + "/Area/6.MsG") << "y";
    struct Case {
        std::string asked, found;
        bool current;
    };
    const Case cases[] = {
        {"/Area/5.msg", "/Area/5.MSG", true},  {"/Area/6.msg", "/Area/6.MsG", true},
        {"/Area/7.msg", "/Area/7.msg", true},  {"/AREA/5.msg", "/Area/5.MSG", false},
        {"/Gone/5.msg", "/Gone/5.msg", false},
    };
    for (const auto& c : cases) {
        bool current = !c.current;
        EXPECT_EQ(ppath::resolve_new(d + c.asked, current), d + c.found) << c.asked;
        EXPECT_EQ(current, c.current) << c.asked;
    }
    fs::remove_all(d);
}

// Files this program creates, renames and deletes update the listing in place;
// each lookup must still find exactly what is on disk, in any case.
TEST(Resolve, ListingFollowsOwnChangesAndLaterOutsideOnes) {
    char tmpl[] = "/tmp/vrn_ppath_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string d = tmpl;
    const std::string dir = d + "/";
    std::ofstream(d + "/1.MSG") << "x";
    age_dir(d, 1000);
    EXPECT_EQ(ppath::resolve(dir + "5.msg"), dir + "5.msg");  // fills the listing

    std::string tmp;
    const int fd = pfile::make_temp(dir, ".t.", tmp);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(pfile::rename_no_replace(tmp, dir + "5.msg"), 0);
    ASSERT_EQ(pfile::rename_replace(dir + "1.MSG", dir + "3.msg"), 0);
    struct Case {
        const char* asked;
        const char* found;
    };
    const Case after_renames[] = {{"5.MSG", "5.msg"}, {"3.MSG", "3.msg"}, {"1.msg", "1.msg"}};
    for (const auto& c : after_renames)
        EXPECT_EQ(ppath::resolve(dir + c.asked), dir + c.found) << c.asked;
    // A renamed name is taken: the rename that never replaces finds its twin.
    const int fd2 = pfile::make_temp(dir, ".t.", tmp);
    ASSERT_GE(fd2, 0);
    ::close(fd2);
    EXPECT_NE(pfile::rename_no_replace(tmp, dir + "5.MSG"), 0);
    ASSERT_EQ(pfile::force_delete(tmp), 0);

    ASSERT_EQ(pfile::force_delete(dir + "5.msg"), 0);
    EXPECT_EQ(ppath::resolve(dir + "5.MSG"), dir + "5.MSG");
    // Another program's file after our changes is still seen.
    std::ofstream(d + "/7.MSG") << "z";
    age_dir(d, 2000);
    EXPECT_EQ(ppath::resolve(dir + "7.msg"), dir + "7.MSG");
    EXPECT_EQ(ppath::resolve(dir + "3.MSG"), dir + "3.msg");
    fs::remove_all(d);
}

}  // namespace
