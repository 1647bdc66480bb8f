// Path, file, semaphore and share-mode keywords.
#include "app/config/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/start/startup.h"
#include "lib/crc.h"

namespace {

// Feeds single configuration lines to the keyword dispatcher and looks at the fields they set.
// Each test has a fresh record of its own, which cfg points to for the length of the test. The
// reader's state lives outside the record and is therefore reset as well.
class PathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        cfg = &rec_;
        ResetCfgReader();
        CfgErrorCount = 0;
    }
    void TearDown() override { cfg = saved_; }
    // Takes the text by value because the line is split through a writable pointer into it.
    // Returns whether the keyword was recognised, which says nothing about whether its value was
    // usable.
    bool line(std::string text) {
        char* keyword = nullptr;
        char* value = text.data();
        // This call sets keyword and moves value on to the rest of the line. It must stand before
        // the dispatch, since keyword is null until then.
        const std::uint16_t hash = keyword_crc16(keyword, value);
        return DispatchKeyword(hash, keyword[0], value);
    }
    ConfigRecord rec_;
    ConfigRecord* saved_ = nullptr;
};

TEST_F(PathsTest, DirectoriesGetATrailingSeparator) {
    struct {
        const char* keyword;
        std::string CfgPaths::*field;
    } dirs[] = {{"HOMEPATH", &CfgPaths::home_path},
                {"AREAPATH", &CfgPaths::area_path},
                {"HUDSONPATH", &CfgPaths::hudson_path},
                {"JAMPATH", &CfgPaths::jam_path},
                {"NODEFRONTDOORPATH", &CfgPaths::node_fd_path},
                {"NODEFDPATH", &CfgPaths::node_fd_path},
                {"INBOUNDDIR", &CfgPaths::inbound_dir},
                {"HUDSONLISTDIR", &CfgPaths::hudson_list_dir},
                {"TEMPLATEDIR", &CfgPaths::template_dir},
                {"SQUISHUSERDIR", &CfgPaths::squish_user_dir}};
    // Backslashes become slashes, quotes are removed and one slash is added where none is there.
    // An empty value stays empty, since a slash added to it would name the root directory.
    struct {
        const char* value;
        const char* stored;
    } values[] = {{"C:\\HUDSON", "C:/HUDSON/"},
                  {"/var/fido", "/var/fido/"},
                  {"/var/fido/", "/var/fido/"},
                  {"\"/with blank\\dir\"", "/with blank/dir/"},
                  {"", ""}};
    for (const auto& d : dirs)
        for (const auto& v : values) {
            // A known old value shows that the empty value really clears the field.
            rec_.paths.*d.field = "old";
            EXPECT_TRUE(line(std::string(d.keyword) + " " + v.value));
            EXPECT_EQ(rec_.paths.*d.field, v.stored) << d.keyword << " " << v.value;
        }
    line("AREAPATH /" + std::string(400, 'a'));
    // The limit of 260 includes the separator: the 401 characters given are cut to 259 and the
    // slash follows.
    EXPECT_EQ(rec_.paths.area_path.size(), 260u);
    EXPECT_EQ(rec_.paths.area_path.back(), '/');
}

TEST_F(PathsTest, HomePathGovernsRelativeNames) {
    const std::string saved = ConfigLocation.home;
    ConfigLocation.home = "/cfg/";
    ResetCfgReader();
    // The location is put back before the check, so "/cfg/" can only come from what ResetCfgReader
    // took over. HOMEPATH then goes before it.
    ConfigLocation.home = saved;
    EXPECT_EQ(CfgHomeDir(), "/cfg/");
    line("HOMEPATH /elsewhere");
    EXPECT_EQ(CfgHomeDir(), "/elsewhere/");
}

// A start from the compiled configuration reads no text: the configuration's
// location still gives the home for relative names.
TEST_F(PathsTest, HomeWithoutTextReadIsTheConfigurationLocation) {
    const std::string saved = ConfigLocation.home;
    ConfigLocation.home.clear();
    // Resetting with an empty location leaves the reader without a home of its own, so CfgHomeDir
    // has to look at ConfigLocation at the time of the call.
    ResetCfgReader();
    ConfigLocation.home = "/compiled/";
    EXPECT_EQ(CfgHomeDir(), "/compiled/");
    ConfigLocation.home = saved;
    // Needed after putting the location back, so that the reader takes over the real one again.
    ResetCfgReader();
}

TEST_F(PathsTest, FileSharing) {
    // Numbers are read as decimal, so "0x40" stops at the x and gives 0, while "64" gives 0x40.
    // "yes" and an empty value both choose 0x40.
    struct {
        const char* value;
        int mode;
    } cases[] = {{"0x40", 0}, {"64", 0x40}, {"16", 16}, {"yes", 0x40}, {"no", 0}, {"", 0x40}};
    for (const auto& c : cases) {
        // No case expects -1, so a line that left the field alone would be noticed.
        rec_.paths.share_mode = -1;
        line(std::string("FILESHARING ") + c.value);
        EXPECT_EQ(rec_.paths.share_mode, c.mode) << c.value;
    }
}

TEST_F(PathsTest, Semaphores) {
    line("SEMAPHORE EXPORTLIST echotoss.log");
    line("semaphore leaveprogram  exit.now");
    line("SEMAPHORE INTERVAL 30");
    const CfgPaths before = rec_.paths;
    // An unknown kind still counts as handled, because the keyword itself is known, but it must
    // not touch the list.
    EXPECT_TRUE(line("SEMAPHORE NOSUCHKIND file"));
    EXPECT_EQ(rec_.paths.semaphores, before.semaphores);
    EXPECT_EQ(rec_.paths.semaphores[Sem::ExportList], "echotoss.log");
    EXPECT_EQ(rec_.paths.semaphores[Sem::LeaveProgram], "exit.now");
    EXPECT_EQ(rec_.paths.semaphore_interval, 30);
    int set = 0;
    for (const auto& s : rec_.paths.semaphores) set += !s.empty();
    // INTERVAL goes into a number of its own and takes no place among the file names.
    EXPECT_EQ(set, 2);
}

TEST_F(PathsTest, WordSettings) {
    // The cases run in order on one record. The rows marked unchanged expect the value of the row
    // before them, so they cannot be moved. A number too large for the field is held at
    // 2147483647, and a missing one gives 0.
    struct {
        const char* line;
        std::int32_t CfgPaths::*field;
        std::int32_t value;
    } cases[] = {{"LOGSTYLE bink", &CfgPaths::log_style, 2},
                 {"LOGSTYLE whatever", &CfgPaths::log_style, 2},  // unchanged
                 {"LOGSTYLE DB", &CfgPaths::log_style, 4},
                 {"FIDOMSGTYPE fts-1", &CfgPaths::fido_msg_type, 32},
                 {"FIDOMSGTYPE opus", &CfgPaths::fido_msg_type, 16},
                 {"SQUISHREUSE msgapi2", &CfgPaths::squish_reuse, 3},
                 {"SQUISHREUSE no", &CfgPaths::squish_reuse, 0},
                 {"SQUISHSCAN api", &CfgPaths::squish_scan, 1},
                 {"SQUISHSCAN fast", &CfgPaths::squish_scan, 1},  // unchanged
                 {"RECEIPTANSWER yes", &CfgPaths::receipt_answer, 1},
                 {"HUDSONUSERNUMBER -1", &CfgPaths::hudson_user_number, -1},
                 {"HUDSONSIZELIMIT 99999999999", &CfgPaths::hudson_size_limit, 2147483647},
                 {"PRINTERPAGELINES", &CfgPaths::printer_page_lines, 0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(line(c.line));
        EXPECT_EQ(rec_.paths.*c.field, c.value) << c.line;
    }
}

TEST_F(PathsTest, AliasesPrefixesAndFiles) {
    line("DIRALIAS longalias99 C:\\FILES\\IN");
    line("PATHPREFIX C:\\FIDO\\ /home/fido/");
    line("DIRALIAS");
    line("LOGNAME sub\\my.log");
    line("PRINTERSTART #27 'E'");
    // The DIRALIAS line without values adds no entry. The alias is cut to 8 characters and its
    // directory is normalised, while both parts of a path prefix are kept as written.
    ASSERT_EQ(rec_.paths.dir_aliases.size(), 1u);
    EXPECT_EQ(rec_.paths.dir_aliases[0].alias, "longalia");
    EXPECT_EQ(rec_.paths.dir_aliases[0].directory, "C:/FILES/IN/");
    ASSERT_EQ(rec_.paths.path_prefixes.size(), 1u);
    EXPECT_EQ(rec_.paths.path_prefixes[0].prefix, "C:\\FIDO\\");
    EXPECT_EQ(rec_.paths.path_prefixes[0].replacement, "/home/fido/");
    EXPECT_EQ(rec_.paths.log_name, "sub\\my.log");  // file names are kept as given
    // The first byte is the length, here 2 for ESC and E. The literal is split because E is a hex
    // digit and would otherwise be read as part of "\x1b".
    EXPECT_EQ(rec_.paths.printer_start, std::string("\x02\x1b"
                                                    "E",
                                                    3));
}

// Each of these keywords also sets the name of the compiled file: an extension is replaced by
// ".veo", as in help.txt to help.veo, and a name without one, such as rand, has it added.
TEST_F(PathsTest, OlderFileNameKeywords) {
    line("VIREHELP /etc/vireon/help.txt");
    line("VIRELANG lang.cfg");
    line("VIRERAND rand");
    line("VIREXLAT xlat.bin");
    EXPECT_EQ(rec_.paths.help_file, "/etc/vireon/help.txt");
    EXPECT_EQ(rec_.paths.help_compiled, "/etc/vireon/help.veo");
    EXPECT_EQ(rec_.paths.lang_compiled, "lang.veo");
    EXPECT_EQ(rec_.paths.group_file, "rand");
    EXPECT_EQ(rec_.paths.group_compiled, "rand.veo");
    EXPECT_EQ(rec_.paths.xlat_compiled, "xlat.veo");
    // With old names switched off the keyword is not recognised at all, and keys_file keeps its
    // default.
    CfgParse.old_names = false;
    EXPECT_FALSE(line("VIREKEYS keys.cfg"));
    EXPECT_EQ(rec_.paths.keys_file, "virekeys.cfg");
}

}  // namespace
