// A configuration that uses every reader, editor, screen, sound, utility,
// nodelist-flag, Internet and QWK keyword: it compiles without an error, the
// values land where they belong, and the compiled configuration gives back
// exactly what the text gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/areas/area_list.h"
#include "app/config/compiled_cache.h"
#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "app/start/startup.h"
#include "lib/crc.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that line ends stay as they are. A file that cannot be opened gives an
// empty string, which then shows up as missing keywords in the test.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Works in a temporary directory named after the process id, so that parallel runs do not meet.
// Start and Stop imitate separate runs of the program on the same files, which lets one test write
// the compiled configuration and then read it back as a later start would.
class AllKeywords : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vrn_allkeys_" + std::to_string(::getpid()));
        // copy_file throws when its target exists, so remains of an earlier run under the same
        // process id have to go first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saved_opts_ = StartOpts;
        saved_location_ = ConfigLocation;
        StartOpts = StartupOptions{};
        StartOpts.mute = true;
        ConfigLocation.config = (dir_ / "vrn2.cfg").string();
        ConfigLocation.compiled = (dir_ / "vrn2.veo").string();
        ConfigLocation.home = dir_.string() + "/";
        fs::copy_file(fs::path(VRN_FIXTURES) / "cfg" / "allkeys.cfg", dir_ / "vrn2.cfg");
    }
    void TearDown() override {
        Stop();
        StartOpts = saved_opts_;
        ConfigLocation = saved_location_;
        fs::remove_all(dir_);
    }

    // Begins with Stop so that no values from an earlier start survive. Otherwise the second load
    // could seem right without having read anything.
    void Start() {
        Stop();
        CreateGlobals();
        // Provided here for as long as start-up does not make them itself.
        if (!editor_settings) {
            own_editor_ = std::make_unique<EditorSettings>();
            editor_settings = own_editor_.get();
        }
        if (!qwk_config) {
            own_qwk_ = std::make_unique<QwkConfig>();
            qwk_config = own_qwk_.get();
        }
        CfgErrorCount = 0;
    }
    void Stop() {
        // Only pointers to objects owned by this fixture are cleared, and this comes before the
        // owners are reset and before DeleteGlobals, so that no global is left pointing at a
        // destroyed object.
        if (own_editor_) editor_settings = nullptr;
        if (own_qwk_) qwk_config = nullptr;
        own_editor_.reset();
        own_qwk_.reset();
        if (cfg) DeleteGlobals();
        // The area list and the source list are globals of their own, emptied here so that the
        // next load fills them from nothing.
        Areas.Clear();
        CfgSources.clear();
    }
    // True means that the text was read, false that the compiled file was used instead. The test
    // relies on both answers: true at the first start and false after SaveConfig.
    bool Load() {
        int force = 0;
        return LoadConfig(force);
    }
    // Everything the keywords of these settings fill, in stored form.
    static std::vector<std::uint8_t> Snapshot() {
        std::vector<std::uint8_t> b;
        CfgOut out(b);
        out(cfg->reader)(cfg->editor_kw)(cfg->screen)(cfg->colours);
        // Writes into the same vector as the record parts above, so a single comparison covers the
        // record parts and both settings objects.
        vbytes::ByteWriter w(b);
        editor_settings->save(w);
        qwk_config->save(w);
        return b;
    }

    fs::path dir_;
    StartupOptions saved_opts_;
    ConfigPaths saved_location_;
    std::unique_ptr<EditorSettings> own_editor_;
    std::unique_ptr<QwkConfig> own_qwk_;
};

TEST_F(AllKeywords, FixtureUsesEveryKeyword) {
    const std::string text = ReadText(fs::path(VRN_FIXTURES) / "cfg" / "allkeys.cfg");
    std::set<std::string> used;
    std::istringstream lines(text);
    // The keyword is what stands before the first blank. On a line without one, find gives npos
    // and substr returns the whole line. The comparison is by exact case, so the fixture must
    // write its keywords as the tables do.
    for (std::string line; std::getline(lines, line);) used.insert(line.substr(0, line.find(' ')));
    // Old names are not skipped here, so a new entry of either kind in these tables needs a line
    // in the fixture.
    for (auto table : {reader_keywords(), editor_keywords(), screen_keywords()})
        for (const CfgKeyword& k : table) EXPECT_TRUE(used.count(k.name)) << k.name;
}

TEST_F(AllKeywords, NoTwoKeywordsShareTheirLookupKey) {
    // The dispatcher keys current names by first letter and hash: a clash
    // would silently send one keyword to the other's handler.
    std::set<std::uint32_t> keys;
    for (auto table : {identity_keywords(), paths_keywords(), area_keywords(), reader_keywords(),
                       editor_keywords(), screen_keywords()})
        for (const CfgKeyword& k : table) {
            // Old names are left out because the key checked here is the one for current names.
            if (k.old_name) continue;
            // The first letter sits above the 16 bits of the hash: a name starting with E (0x45)
            // gets 0x450000 plus its hash. Two names with equal hashes therefore clash only if
            // they also share the first letter.
            const std::uint32_t key =
                (std::uint32_t(std::uint8_t(k.name[0])) << 16) | keyword_hash(k.name);
            EXPECT_TRUE(keys.insert(key).second) << k.name;
        }
}

TEST_F(AllKeywords, CompilesAndComesBackFromTheCompiledFile) {
    Start();
    ASSERT_TRUE(Load());
    EXPECT_EQ(CfgErrorCount, 0);

    // A sample from each group of keywords, as stored.
    const CfgReader& r = cfg->reader;
    EXPECT_EQ(r.msg_size, 3);
    EXPECT_EQ(r.date_field.pos, -22);
    EXPECT_EQ(r.list_cursor, -1);
    EXPECT_EQ(r.twit_action, 5);
    ASSERT_EQ(r.twits.size(), 2u);
    EXPECT_EQ(r.twits[1].name, "Loud Mouth");
    EXPECT_EQ(r.twits[1].addr, ftn_addr(2, 201, 999, 0));
    EXPECT_EQ(r.freq_extensions.back(), ".ZST");
    EXPECT_EQ(r.freq_options, FreqOpt::Sort | FreqOpt::Fast);

    const EditorSettings& e = *editor_settings;
    // Tests for equality and not for single bits, so a default flag outside these three must have
    // been switched off by the text.
    EXPECT_EQ(e.flags,
              EditorSettings::CrLf | EditorSettings::HardBreaks | EditorSettings::NameCase);
    EXPECT_EQ(e.header_first, 5);
    EXPECT_STREQ(e.external_editor(), "vi @file");
    EXPECT_STREQ(e.editor_file(), "work.msg");
    EXPECT_STREQ(e.wrap_mark(), "<+");
    EXPECT_EQ(e.replace_triggers.count(), 1);
    EXPECT_EQ(e.save_utils.count(), 1);

    const CfgEditorKw& k = cfg->editor_kw;
    EXPECT_EQ(k.quote_prefix, "XY> ");
    EXPECT_EQ(k.control_info[CtlInfo::Netmail], CtlInfo::Tearline);  // NO, then NETTEARLINE
    EXPECT_EQ(k.control_info[CtlInfo::News], 3);
    ASSERT_EQ(k.templates.size(), 2u);
    EXPECT_EQ(k.templates[1].description, "plain.tpl");
    EXPECT_EQ(k.xlat_import, "CP 437");
    ASSERT_EQ(k.xlat_tables.size(), 1u);
    // A bare file name is resolved against ConfigLocation.home, which SetUp ends with a slash.
    EXPECT_EQ(k.xlat_tables[0].path, dir_.string() + "/437to1.chs");

    const CfgScreen& s = cfg->screen;
    EXPECT_EQ(s.blanker_delay, 300);
    EXPECT_EQ(s.blanker_black, 1);
    EXPECT_EQ(cfg->colours.palette_registers[1], 36);
    EXPECT_EQ(cfg->colours.colour_sets, kPaletteMono);
    EXPECT_EQ(s.node_flags[12], "XA,");
    EXPECT_EQ(s.utility_options, UtilOpt::Default & ~(UtilOpt::ScreenClear | UtilOpt::ReadBack));
    ASSERT_EQ(s.utilities.size(), 2u);
    // A utility starts from the general options and adds its own: the first has Pause on top, the
    // second takes them unchanged.
    EXPECT_EQ(s.utilities[0].options, s.utility_options | UtilOpt::Pause);
    EXPECT_EQ(s.utilities[1].options, s.utility_options);
    EXPECT_EQ(s.soup_mail_area, "SOUP.MAIL");

    ASSERT_EQ(qwk_config->bbs_count(), 2u);
    // Both systems are found with 1, so the result says that the id was found and not where. The
    // getters below take no id, so the search has to come before them, and it must succeed because
    // conf() is dereferenced.
    ASSERT_EQ(qwk_config->find_bbs("mybbs"), 1);
    EXPECT_EQ(qwk_config->conf()->name, "Main Board");
    EXPECT_EQ(qwk_config->maxlines(), 80);
    EXPECT_EQ(qwk_config->import_path(), "qwk/in/");

    // Has to be taken before the second Start, which deletes the objects it reads.
    const std::vector<std::uint8_t> compiled = Snapshot();
    ASSERT_TRUE(SaveConfig());

    // The next start reads the compiled file and gets the same values.
    Start();
    ASSERT_FALSE(Load());
    EXPECT_EQ(CfgErrorCount, 0);
    // Compares every stored value in the snapshot, so a field that is saved but not read back, or
    // read in another order, fails even if no sample above names it.
    EXPECT_EQ(Snapshot(), compiled);
    EXPECT_EQ(cfg->screen.soup_mail_area, "SOUP.MAIL");
    EXPECT_EQ(qwk_config->find_bbs("OTHERBBS"), 1);  // the id was cut to 8
    EXPECT_EQ(qwk_config->receipt(), 1);
}

}  // namespace
