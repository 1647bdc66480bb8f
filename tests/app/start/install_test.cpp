// Quick install: the probes, the written configuration, the kept old one, and
// the questions that complete it.
#include "app/start/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/identity.h"
#include "app/start/startup.h"
#include "platform/pcp437.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

// Runs the quick install in a directory of its own: area_ is the path that is searched, config_
// the file to be written and vars_ the environment the install sees, so variables set on the
// machine do not affect install(). A test puts files and variables in place, calls install() and
// compares what read() finds in config_.
class InstallTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart. Leftovers of an
        // earlier process with the same id are removed first.
        dir_ = fs::temp_directory_path() / ("vrn_install_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "area");
        // The closing slash is needed, because file names are put straight behind this path, here
        // and in the expected configuration lines.
        area_ = (dir_ / "area").string() + "/";
        config_ = (dir_ / "vrn2.cfg").string();
    }
    void TearDown() override {
        // An install takes the code page it chose for the screen.
        platform::set_screen_codepage(437);
        ::chmod(dir_.c_str(), 0755);
        // Depends on the write permission restored just before: entries cannot be removed from a
        // read-only directory.
        fs::remove_all(dir_);
    }
    // The content is one filler line, enough for probes that go by a file's name and place.
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x\n";
    }
    // Looks a name up at the moment of the call, so variables put into vars_ later still count. An
    // unset name gives nullopt, which is different from a set but empty one. The function holds
    // this and must not outlive the fixture.
    InstallEnv env() {
        return [this](const char* name) -> std::optional<std::string> {
            auto it = vars_.find(name);
            if (it == vars_.end()) return std::nullopt;
            return it->second;
        };
    }
    // Passes on the result of QuickInstallTo: the number of packages found, 0 when there were none
    // but a configuration was written, -1 when none could be written. gtest allows one stdout
    // capture at a time, so this must not be called inside another.
    int install(std::string* console = nullptr) {
        testing::internal::CaptureStdout();
        const int n = QuickInstallTo(config_, area_, env());
        const std::string out = testing::internal::GetCapturedStdout();
        if (console) *console = out;
        return n;
    }
    // A file that cannot be opened reads as an empty string, so comparing with exact text also
    // checks that the file is there.
    std::string read(const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    fs::path dir_;
    std::string area_, config_;
    std::map<std::string, std::string> vars_;
};

}  // namespace

TEST_F(InstallTest, ProbesFindFilesWithoutRegardToCase) {
    touch(dir_ / "area" / "fastecho.cfg");  // lower case on disk
    touch(dir_ / "area" / "Areas.Bbs");
    touch(dir_ / "ge" / "SETUP.GE");
    vars_["GE"] = (dir_ / "ge").string() + " -options";  // cut at the blank
    std::string out;
    // The lines follow the order of the probes and not that in which the files were made, so GEcho
    // comes before AREAS.BBS. The configuration gets a fixed spelling: Areas.Bbs on disk is
    // written as AREAS.BBS. The directory from GE gains a closing slash once the options are cut
    // off.
    EXPECT_EQ(install(&out), 3);
    EXPECT_EQ(read(config_), "AREAPATH " + area_ + "\n" + "AREAFILE Fastecho " + area_ + "\n" +
                                 "AREAFILE GEcho " + (dir_ / "ge").string() + "/\n" +
                                 "AREAFILE AreasBBS " + area_ + "AREAS.BBS\n");
    EXPECT_NE(out.find("\nFound Fastecho.\nFound GEcho.\nFound AREAS.BBS.\n"), std::string::npos)
        << out;
}

TEST_F(InstallTest, PackageRulesAndOrder) {
    touch(dir_ / "lora2" / "sysmsg.dat");
    // This directory is not created, so if the first variable won, LoraBBS would not be found.
    vars_["LORA"] = (dir_ / "lora1").string();
    vars_["LORABBS"] = (dir_ / "lora2").string();  // the second variable wins
    touch(dir_ / "max" / "MAX.PRM");
    touch(dir_ / "max" / "SQUISH.CFG");
    vars_["MAXIMUS"] = (dir_ / "max" / "MAX.PRM").string();  // a file: its directory
    touch(dir_ / "sq" / "squish.cfg");
    vars_["SQUISH"] = (dir_ / "sq").string();  // skipped: Squish came with Maximus
    touch(dir_ / "area" / "AREADESC.ME2");
    touch(dir_ / "area" / "AREAS.BBS");  // no line of its own after ME2
    touch(dir_ / "area" / "FD.SYS");     // FrontDoor needs FD.EXE too
    // LoraBBS, Maximus, Squish and ME2 make four. If one of the exclusions failed, the number
    // would rise and a further line would break the exact comparison below.
    EXPECT_EQ(install(), 4);
    const std::string max = (dir_ / "max").string() + "/";
    EXPECT_EQ(read(config_), "AREAPATH " + area_ + "\n" + "AREAFILE LoraBBS " +
                                 (dir_ / "lora2").string() + "/\n" + "AREAFILE Maximus " + max +
                                 "\n" + "AREAFILE Squish " + max + "\n" + "AREAFILE ME2 " + area_ +
                                 "AREADESC.ME2 " + area_ + "AREAS.BBS\n");
}

TEST_F(InstallTest, NothingFoundSaysSorry) {
    std::string out;
    EXPECT_EQ(install(&out), 0);
    EXPECT_NE(out.find("Sorry, could not find any supported software. Try another path."),
              std::string::npos);
    // The configuration is written even then, with the area path alone.
    EXPECT_EQ(read(config_), "AREAPATH " + area_ + "\n");
}

TEST_F(InstallTest, ExistingConfigurationIsKeptAsBak) {
    std::ofstream(config_) << "USERNAME Old Config\n";
    // The backup name is already taken. The rename replaces this file, so one earlier
    // configuration is kept and not a series of them.
    std::ofstream(dir_ / "vrn2.bak") << "older backup\n";
    std::string out;
    install(&out);
    EXPECT_EQ(read((dir_ / "vrn2.bak").string()), "USERNAME Old Config\n");
    EXPECT_EQ(read(config_), "AREAPATH " + area_ + "\n");
    // The warning uses fixed file names, whatever the configuration is called; here it is
    // vrn2.cfg.
    EXPECT_NE(out.find("WARNING: Existing VIREON.CFG renamed to VIREON.BAK!!!"), std::string::npos);
}

TEST_F(InstallTest, ConfigurationSurvivesWhenItCannotBeKept) {
    // Root can write in a directory of mode 0555, so the rename would succeed and the failure
    // would not arise.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
    // This file stays writable itself; the mode of its directory is what blocks the rename. An
    // install that fell back to writing into the old file would destroy this line, and the
    // comparison below would show it.
    std::ofstream(config_) << "USERNAME Precious\n";
    ::chmod(dir_.c_str(), 0555);  // no rename, no new file
    std::string out;
    EXPECT_EQ(install(&out), -1);
    ::chmod(dir_.c_str(), 0755);
    EXPECT_EQ(read(config_), "USERNAME Precious\n");
    EXPECT_FALSE(fs::exists(dir_ / "vrn2.bak"));
    EXPECT_NE(out.find("left as it is"), std::string::npos) << out;
}

// crashmail's netmail areas become area lines that read back word for word:
// quoted where they must be, from whole lines however long, words apart by
// blanks or tabs, and none from a line with other control characters.
TEST_F(InstallTest, CrashmailNetmailAreasReadBackWordForWord) {
    const std::string p = area_ + "p/";
    // Quoting follows the content of the name: a plain word stands bare, a blank or a semicolon
    // brings double quotes, and a double quote inside brings single quotes around it. The path is
    // quoted in each of these area lines. A carriage return just before the line end is dropped
    // with it, while one in the middle of a line, as in the last case, is a control character and
    // costs the whole line.
    const struct {
        std::string prefs_line, area_line;  // area_line empty: none
    } cases[] = {
        {"NETMAIL NET1 2:1/1 MSG " + p + "net1",
         "NET1 \"Netmail\" 0 Net FTS1 \"" + p + "net1\" 2:1/1"},
        {"NETMAIL \"My Net\" 2:1/2 MSG \"" + p + "my net\"",
         "\"My Net\" \"Netmail\" 0 Net FTS1 \"" + p + "my net\" 2:1/2"},
        {"NETMAIL Q\"T 2:1/3 MSG " + p + "q", "'Q\"T' \"Netmail\" 0 Net FTS1 \"" + p + "q\" 2:1/3"},
        {"NETMAIL SEMI;C 2:1/4 MSG " + p + "s;c",
         "\"SEMI;C\" \"Netmail\" 0 Net FTS1 \"" + p + "s;c\" 2:1/4"},
        {"NETMAIL DOS 2:1/5 MSG " + p + "dos\r",
         "DOS \"Netmail\" 0 Net FTS1 \"" + p + "dos\" 2:1/5"},
        {"NETMAIL\tTAB\t2:1/10 \tMSG\t" + p + "tab",
         "TAB \"Netmail\" 0 Net FTS1 \"" + p + "tab\" 2:1/10"},
        // A comment of 1023 bytes before the word: no area.
        {"; " + std::string(1020, 'x') + " NETMAIL LONG 2:1/6 MSG " + p + "long", ""},
        {"NETMAIL CTL\x01X 2:1/7 MSG " + p + "ctl", ""},
        {"NETMAIL CR 2:1/8 MSG " + p + "cr\rNETMAIL EVIL 2:1/9 MSG " + p + "evil", ""},
    };
    // The long comment is 2 + 1020 + 1 = 1023 bytes, as much as a 1024-byte buffer takes with its
    // NUL. Read in such pieces, the rest would begin with NETMAIL and pass for a line of its own.
    std::string prefs, want;
    for (const auto& c : cases) {
        // One input line per case, so a case's place in the table is its line number in
        // crashmail.prefs: the two with control characters are 8 and 9, the numbers the messages
        // must give. The wanted lines are joined in the same order, so a single search checks
        // their content, their order and that nothing stands between them.
        prefs += c.prefs_line + "\n";
        if (!c.area_line.empty()) want += "AREADEF " + c.area_line + "\n";
    }
    std::ofstream(area_ + "crashmail.prefs", std::ios::binary) << prefs;
    std::string out;
    EXPECT_EQ(install(&out), 1);
    const std::string config = read(config_);
    EXPECT_NE(config.find("\n" + want), std::string::npos) << config;
    // Six area lines and two others, AREAPATH among them, make 8. An area taken from a line that
    // should give none would raise the count.
    EXPECT_EQ(std::count(config.begin(), config.end(), '\n'), 8) << config;
    EXPECT_NE(out.find("crashmail.prefs line 8: it holds control characters"), std::string::npos)
        << out;
    EXPECT_NE(out.find("crashmail.prefs line 9: it holds control characters"), std::string::npos)
        << out;
}

// A file name from the environment or the command line that holds a line end
// adds no configuration line: its line is left out and the user told.
TEST_F(InstallTest, NamesWithControlCharactersWriteNoLine) {
    // The line end would begin a new configuration line, and the tab would part its word from the
    // value. A blank would not do in place of the tab, since the value of GE is cut at a blank.
    const std::string evil = "\nUSERNAME\tEvil";
    const struct {
        const char* name;
        // The setup is a function because it has to run after the loop has reset the fixture; done
        // while the table is built, its changes would be lost.
        std::function<void()> make;
    } cases[] = {
        {"a package directory",
         [&] {
             touch(dir_ / ("ge" + evil) / "SETUP.GE");
             vars_["GE"] = (dir_ / ("ge" + evil)).string();
         }},
        {"crashmail's configuration",
         [&] {
             const fs::path prefs = dir_ / ("cm" + evil);
             std::ofstream(prefs) << "NETMAIL NET 2:1/1 MSG " << area_ << "net\n";
             vars_["CMCONFIGFILE"] = prefs.string();
         }},
        {"the area path",
         [&] {
             area_ = (dir_ / ("area" + evil)).string() + "/";
             touch(area_ + "AREAS.BBS");
         }},
    };
    for (const auto& c : cases) {
        // The case before may have changed the variables or the area path, so both start afresh.
        // Removing the old configuration makes sure that what is read below was written in this
        // round.
        vars_.clear();
        area_ = (dir_ / "area").string() + "/";
        fs::remove(config_);
        c.make();
        std::string out;
        install(&out);
        EXPECT_EQ(read(config_).find("USERNAME"), std::string::npos) << c.name << ":\n"
                                                                     << read(config_);
        EXPECT_NE(out.find("control characters"), std::string::npos) << c.name << ":\n" << out;
    }
    // Nor does a control character typed as an answer.
    kbd_clear_stuffed();
    // The low byte of 0x240A is a line feed. It is dropped without ending the answer; Enter,
    // 0x1C0D, ends it.
    for (vkey k : {vkey{'a'}, vkey{0x240A}, vkey{'b'}, vkey{0x1C0D}}) kbd_stuff_key(k);
    std::string answer;
    testing::internal::CaptureStdout();
    EXPECT_EQ(InstallAsk("Path?", answer, 10), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, "ab");
    kbd_clear_stuffed();
}

// The configuration is written as a new file only: a link whose file is gone
// is left alone, and nothing appears where it points.
TEST_F(InstallTest, NoConfigurationIsWrittenThroughALink) {
    const fs::path elsewhere = dir_ / "elsewhere" / "vrn2.cfg";
    // The directory the link points into exists, so a write that followed the link would succeed
    // and create the file there. The -1 therefore comes from refusing the link.
    fs::create_directories(elsewhere.parent_path());
    fs::create_symlink(elsewhere, config_);
    std::string out;
    EXPECT_EQ(install(&out), -1);
    EXPECT_FALSE(fs::exists(elsewhere));
    // is_symlink() looks at the link itself, where exists() would follow it and report false.
    EXPECT_TRUE(fs::is_symlink(config_));
    EXPECT_NE(out.find("is a link to no file"), std::string::npos) << out;
}

TEST(InstallAsk, EditingKeys) {
    // A backspace takes back the b, which leaves "ac". On an empty answer it does nothing, so
    // Enter then gives 1, the result for no answer. Esc gives -1 and throws away the x already
    // typed. At the limit of 3 the fourth digit is ignored and the answer goes on until Enter.
    struct Case {
        std::vector<vkey> keys;
        int result;
        std::string answer;
    } cases[] = {
        {{'a', 'b', 0x0E08, 'c', 0x1C0D}, 0, "ac"},
        {{0x0E08, 0x1C0D}, 1, ""},
        {{'x', 0x011B}, -1, ""},
        {{'1', '2', '3', '4', 0x1C0D}, 0, "123"},  // limit 3
    };
    for (const Case& c : cases) {
        // Keys left over from a case that ended early would otherwise be read as the start of the
        // next answer.
        kbd_clear_stuffed();
        for (vkey k : c.keys) kbd_stuff_key(k);
        // The text passed in is not offered as a default: it is gone in each case, even after Esc.
        std::string answer = "junk";
        testing::internal::CaptureStdout();
        EXPECT_EQ(InstallAsk("Question?", answer, 3), c.result);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer, c.answer);
        // rfind() with position 0 tests how the text starts, so whatever is echoed after the
        // prompt does not matter.
        EXPECT_EQ(out.rfind("\nQuestion?\n> ", 0), 0u);
    }
    kbd_clear_stuffed();
}

// Begins with new globals and a file that holds the area path alone, so the user name, the
// address, the netmail path and the area list are still to be asked. The four type() calls answer
// in that order; a question added, dropped or moved would send an answer to the wrong place.
TEST_F(InstallTest, FinishInstallAppendsWhatIsMissing) {
    CreateGlobals();
    ResetCfgReader();
    Areas.Clear();
    Areas.formats_in_use = 0;
    ResetAreaDefCounters();
    // FinishInstall appends to the file named here, so this has to point into the test's directory
    // before the call.
    ConfigLocation.config = config_;
    std::ofstream(config_) << "AREAPATH " << area_ << "\n";
    // Blanks in both paths: each stays one word of its line.
    std::ofstream(dir_ / "my areas.bbs") << "My System\n"
                                         << (dir_ / "echo").string() << " ECHO 2:280/2\n";
    // Queues an answer and its Enter before the question is put. The cast keeps bytes above 127
    // from turning negative where char is signed, which would make them other key codes.
    auto type = [](const std::string& s) {
        for (char ch : s) kbd_stuff_key(static_cast<unsigned char>(ch));
        kbd_stuff_key(0x1C0D);
    };
    kbd_clear_stuffed();
    type("Joe Sysop");
    type("2:280/1");
    type((dir_ / "net mail").string());  // a blank in the path
    type((dir_ / "my areas.bbs").string());
    // A Polish locale: code page 852, and the tables shipped for it.
    const InstallEnv polish = [](const char* name) -> std::optional<std::string> {
        // Names other than LANG count as unset, so an LC_ALL on the machine that runs the test
        // cannot override it.
        if (std::string_view(name) == "LANG") return "pl_PL.UTF-8";
        return std::nullopt;
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(FinishInstall(polish), 0);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Screen code page 852 (the language of the locale pl_PL.UTF-8). To use "
                        "another, change CODEPAGE in " +
                        config_),
              std::string::npos)
        << said;
    EXPECT_EQ(read(config_), "AREAPATH " + area_ + "\n" +
                                 "USERNAME Joe Sysop\n"
                                 "ADDRESS 2:280/1\n"
                                 "AREADEF NETMAIL \"Netmail\" 0 Net Opus \"" +
                                 (dir_ / "net mail").string() + "\"\n" + "AREAFILE AreasBBS \"" +
                                 (dir_ / "my areas.bbs").string() + "\"\n" + "AREASCAN *\n" +
                                 "CODEPAGE 852\nSHOWSOFTCR Yes\n");
    // The answers take effect in the running program as well as in the file: code page, tables,
    // users and areas are checked here without the configuration being read again.
    EXPECT_EQ(platform::screen_codepage(), 852);
    EXPECT_EQ(cfg->tables_codepage, 852);
    // Stops the test if the list has another size, since the next line reads its first entry.
    ASSERT_EQ(cfg->editor_kw.xlat_tables.size(), 20u);
    EXPECT_NE(cfg->editor_kw.xlat_tables[0].path.find("/cp852/"), std::string::npos);
    ASSERT_EQ(cfg->ident.users.size(), 1u);
    EXPECT_EQ(cfg->ident.users[0].name, "Joe Sysop");
    // One area is NETMAIL, from the typed path; the other is ECHO, from the second line of the
    // area list. The first line of that list makes no area.
    ASSERT_EQ(Areas.count(), 2u);
    EXPECT_NE(Areas.AreaByEchoId("ECHO"), nullptr);
    EXPECT_NE(Areas.formats_in_use, 0u);

    // A second run has nothing to ask; Esc at a question gives up.
    EXPECT_EQ(FinishInstall(), 0);
    Areas.formats_in_use |= 1;  // a Hudson area without HUDSONPATH
    // The Hudson question needs an area of that format and an empty path. Both are forced in
    // memory, while the file stays as it was.
    cfg->paths.hudson_path.clear();
    kbd_stuff_key(0x011B);
    testing::internal::CaptureStdout();
    EXPECT_EQ(FinishInstall(), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Please enter the path to your Hudson msgbase files:"), std::string::npos);
    kbd_clear_stuffed();
    // Areas is global and outlives the test, so it is emptied for whatever runs next.
    Areas.Clear();
    Areas.formats_in_use = 0;
    DeleteGlobals();
}

// A tosser without an area list: an empty answer to that question finishes
// with the netmail area alone.
TEST_F(InstallTest, FinishInstallWithoutAreaList) {
    CreateGlobals();
    ResetCfgReader();
    Areas.Clear();
    Areas.formats_in_use = 0;
    ResetAreaDefCounters();
    ConfigLocation.config = config_;
    std::ofstream(config_) << "USERNAME Joe Sysop\nADDRESS 2:280/1\n";
    // Writing the file does not load it, so the name and address are also put into the running
    // configuration. Two questions remain, and the keys below answer just those: the netmail path
    // and an empty line.
    CfgUsername("Joe Sysop");
    CfgAddress("2:280/1");
    kbd_clear_stuffed();
    for (char ch : (dir_ / "net").string()) kbd_stuff_key(static_cast<unsigned char>(ch));
    kbd_stuff_key(0x1C0D);
    kbd_stuff_key(0x1C0D);  // no AREAS.BBS
    testing::internal::CaptureStdout();
    EXPECT_EQ(FinishInstall(), 0);
    testing::internal::GetCapturedStdout();
    const std::string written = read(config_);
    EXPECT_EQ(written.find("AREAFILE"), std::string::npos);
    // Here an ORIGIN line made from the user name is written, which the run with an area list does
    // not have. The line end at the front of the search text makes sure that it starts a line.
    EXPECT_NE(written.find("\nORIGIN Joe Sysop\n"), std::string::npos);
    ASSERT_EQ(Areas.count(), 1u);
    EXPECT_NE(Areas.AreaByEchoId("NETMAIL"), nullptr);
    kbd_clear_stuffed();
    Areas.Clear();
    Areas.formats_in_use = 0;
    DeleteGlobals();
}

// The code page an install takes: VIREON_CODEPAGE, else the locale's language,
// else what most of the areas' messages are written in, else 437.
TEST(InstallCodepage, FromTheEnvironmentTheLanguageOrTheAreas) {
    // Precedence shows where sources disagree: Russian gives 866 against LATIN-1 areas, and LC_ALL
    // beats LANG. C and POSIX name no language, so the areas decide: CP866 and KOI8-R make two for
    // 866 against one LATIN-1 for 850. UTF-8 does not count, though it appears twice there, and
    // alone it leaves 437. English settles on 437 itself, even with CP866 areas, while Japanese
    // has no page of its own and falls to the default.
    const struct {
        std::map<std::string, std::string> env;
        std::vector<std::string> sets;
        int page;
        const char* why;
    } cases[] = {
        {{{"VIREON_CODEPAGE", "852"}, {"LANG", "ru_RU.UTF-8"}}, {}, 852, "VIREON_CODEPAGE"},
        {{{"LANG", "ru_RU.UTF-8"}}, {"LATIN-1"}, 866, "ru_RU.UTF-8"},
        {{{"LC_ALL", "uk_UA.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {}, 866, "uk_UA"},
        {{{"LC_CTYPE", "be_BY.UTF-8"}}, {}, 866, "be_BY"},
        {{{"LANG", "cs_CZ.UTF-8"}}, {}, 852, "cs_CZ"},
        {{{"LANG", "hu_HU"}}, {}, 852, "hu_HU"},
        {{{"LANG", "de_DE@euro"}}, {"CP866"}, 850, "de_DE"},
        {{{"LANG", "en_GB.UTF-8"}}, {"CP866"}, 437, "en_GB"},
        {{{"LANG", "C.UTF-8"}}, {"CP866 2", "KOI8-R", "LATIN-1", "UTF-8", "UTF-8"}, 866, "areas"},
        {{{"LC_ALL", "POSIX"}}, {"LATIN-1", "ISO-8859-2", "CP850"}, 850, "areas"},
        // Names spelt with a hyphen count as those without.
        {{}, {"KOI8-R", "KOI8-R", "CP850"}, 866, "areas"},
        {{}, {"LATIN-1", "ISO-8859-1", "UTF-8"}, 850, "areas"},
        {{}, {"UTF-8"}, 437, "default"},
        {{{"LANG", "ja_JP.UTF-8"}}, {}, 437, "default"},
    };
    for (const auto& c : cases) {
        const InstallEnv env = [&](const char* name) -> std::optional<std::string> {
            const auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        std::vector<std::string> sets;
        // A set may carry a number after a blank, as "CP866 2" does, and is cut to its name.
        // Without a blank find() gives npos and substr() keeps the whole string.
        for (const std::string& s : c.sets) sets.push_back(s.substr(0, s.find(' ')));
        const InstallCodepage got = ChooseInstallCodepage(env, sets);
        EXPECT_EQ(got.page, c.page) << c.why;
        // A part of the reason is enough, since the full wording can hold more, such as the rest
        // of the locale's name.
        EXPECT_NE(got.why.find(c.why == std::string("areas") ? "areas" : c.why), std::string::npos)
            << got.why;
    }
}
