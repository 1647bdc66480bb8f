#include "app/config/compiled_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/xlat_compiler.h"
#include "app/start/startup.h"
#include "lib/bytes.h"
#include "platform/pcp437.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Sets the modification time of a file to a fixed second and nanosecond.
void SetMtime(const fs::path& p, long sec, long nsec) {
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

std::vector<std::uint8_t> RecordBytes(const ConfigRecord& r) {
    std::vector<std::uint8_t> b;
    CfgOut out(b);
    out(r);
    return b;
}

// Replaces the checksum at the end so that a patched image passes it.
void Reseal(std::vector<std::uint8_t>& image) {
    std::uint32_t crc =
        CompiledChecksum(std::span<const std::uint8_t>(image.data(), image.size() - 4));
    for (int i = 0; i < 4; ++i)
        image[image.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

class CompiledConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vrn_vcload_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saved_opts_ = StartOpts;
        saved_location_ = ConfigLocation;
        StartOpts = StartupOptions{};
        StartOpts.mute = true;
        ConfigLocation.config = (dir_ / "vrn2.cfg").string();
        ConfigLocation.compiled = (dir_ / "vrn2.veo").string();
        ConfigLocation.home = dir_.string() + "/";
        // A translation table of its own keeps the installed ones out of this
        // small configuration (and its cache).
        WriteText(dir_ / "own.chs", "");
        WriteText(dir_ / "vrn2.cfg",
                  "; main configuration\n"
                  "TEARLINE Compiled once\n"
                  "XLATTABLE LATIN-1 IBMPC own.chs\n"
                  "INCLUDE inc.cfg\n");
        WriteText(dir_ / "inc.cfg",
                  "ORGANIZATION Test Point\nHUDSONPATH " + dir_.string() + "/hudson\n");
        SetMtime(dir_ / "vrn2.cfg", 1700000000, 100);
        SetMtime(dir_ / "inc.cfg", 1700000000, 200);
    }

    void TearDown() override {
        Stop();
        StartOpts = saved_opts_;
        ConfigLocation = saved_location_;
        fs::remove_all(dir_);
    }

    // A fresh start: new globals, an empty area list and source list.
    void Start() {
        Stop();
        CreateGlobals();
        CfgErrorCount = 0;
    }
    void Stop() {
        if (cfg) DeleteGlobals();
        Areas.Clear();
        CfgSources.clear();
    }

    // Starts, loads with `force`, and returns whether the text was read.
    bool StartAndLoad(int force = 0) {
        Start();
        force_ = force;
        return LoadConfig(force_);
    }

    // A first start that reads the text and writes the compiled file.
    void Compile() {
        ASSERT_TRUE(StartAndLoad());
        ASSERT_TRUE(SaveConfig());
        ASSERT_TRUE(fs::exists(dir_ / "vrn2.veo"));
    }

    fs::path dir_;
    int force_ = 0;
    StartupOptions saved_opts_;
    ConfigPaths saved_location_;
};

TEST_F(CompiledConfig, UsedWhileNothingChangedAndHoldsWhatTheTextGave) {
    Compile();
    const auto from_text = RecordBytes(*cfg);
    EXPECT_EQ(cfg->ident.organization, "Test Point");
    EXPECT_EQ(cfg->paths.jam_path, cfg->paths.hudson_path);

    for (int run = 0; run < 2; ++run) {
        EXPECT_FALSE(StartAndLoad()) << "run " << run;
        EXPECT_EQ(force_, 0);
        EXPECT_EQ(RecordBytes(*cfg), from_text);
        // The sources stay registered, so a cache written now stays valid.
        EXPECT_FALSE(CfgSources.empty());
        ASSERT_TRUE(SaveConfig());
    }
    // Touching an unrelated file changes nothing.
    WriteText(dir_ / "unrelated.cfg", "x");
    EXPECT_FALSE(StartAndLoad());
}

TEST_F(CompiledConfig, RebuiltWhenASourceChangesOrTheRunAsksForIt) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        int force;
        int force_after;
    };
    const std::vector<Case> cases = {
        {"included file grows",
         [](const fs::path& d) { WriteText(d / "inc.cfg", "ORGANIZATION Other Point\n"); }, 0, 0},
        {"included file only gets a new time (same second)",
         [](const fs::path& d) { SetMtime(d / "inc.cfg", 1700000000, 201); }, 0, 0},
        {"included file rewritten with the same size",
         [](const fs::path& d) {
             WriteText(d / "inc.cfg",
                       "ORGANIZATION Test Pnint\nHUDSONPATH " + d.string() + "/hudson\n");
             SetMtime(d / "inc.cfg", 1700000000, 300);
         },
         0, 0},
        {"main file changes", [](const fs::path& d) { SetMtime(d / "vrn2.cfg", 1700000001, 100); },
         0, 0},
        {"registered file deleted", [](const fs::path& d) { fs::remove(d / "dep.txt"); }, 0, 0},
        {"registered missing file appears",
         [](const fs::path& d) { WriteText(d / "absent.txt", "now"); }, 0, 0},
        {"-F", [](const fs::path&) {}, 1, 1},
        {"-FF", [](const fs::path&) {}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "absent.txt");
        WriteText(dir_ / "dep.txt", "dependency");
        ASSERT_TRUE(StartAndLoad(1));
        AddCfgFile((dir_ / "dep.txt").string(), 0);
        AddCfgFile((dir_ / "absent.txt").string(), 0);
        ASSERT_TRUE(SaveConfig());
        ASSERT_FALSE(StartAndLoad());  // current before the change
        c.change(dir_);
        EXPECT_TRUE(StartAndLoad(c.force));
        EXPECT_EQ(force_, c.force_after);
        // Restore the fixture for the next case.
        WriteText(dir_ / "inc.cfg",
                  "ORGANIZATION Test Point\nHUDSONPATH " + dir_.string() + "/hudson\n");
        SetMtime(dir_ / "inc.cfg", 1700000000, 200);
        SetMtime(dir_ / "vrn2.cfg", 1700000000, 100);
    }
}

TEST_F(CompiledConfig, OtherBuildOrPlaceOrShareOptionIsNotTrusted) {
    Compile();
    const auto good = ReadBytes(dir_ / "vrn2.veo");

    // Another build: same layout, another build time.
    {
        auto image = good;
        std::string t = ProgramBuildTime();
        auto at = std::search(image.begin(), image.end(), t.begin(), t.end());
        ASSERT_NE(at, image.end());
        *at = static_cast<std::uint8_t>(*at == '0' ? '1' : '0');
        Reseal(image);
        WriteBytes(dir_ / "vrn2.veo", image);
        EXPECT_TRUE(StartAndLoad(0));
        EXPECT_EQ(force_, 2);
    }
    // The configuration moved: same files, another path.
    {
        WriteBytes(dir_ / "vrn2.veo", good);
        fs::create_directories(dir_ / "moved");
        fs::copy_file(dir_ / "vrn2.cfg", dir_ / "moved" / "vrn2.cfg");
        fs::copy_file(dir_ / "inc.cfg", dir_ / "moved" / "inc.cfg");
        fs::copy_file(dir_ / "vrn2.veo", dir_ / "moved" / "vrn2.veo");
        ConfigLocation.config = (dir_ / "moved" / "vrn2.cfg").string();
        ConfigLocation.compiled = (dir_ / "moved" / "vrn2.veo").string();
        ConfigLocation.home = (dir_ / "moved").string() + "/";
        EXPECT_TRUE(StartAndLoad(0));
        ConfigLocation.config = (dir_ / "vrn2.cfg").string();
        ConfigLocation.compiled = (dir_ / "vrn2.veo").string();
        ConfigLocation.home = dir_.string() + "/";
    }
    // Compiled without "-N", started with it: the share default differs.
    {
        WriteBytes(dir_ / "vrn2.veo", good);
        StartOpts.share_mode = 0;
        EXPECT_TRUE(StartAndLoad(0));
        EXPECT_EQ(cfg->paths.share_mode, 0);
    }
}

TEST_F(CompiledConfig, TruncatedOrGarbledCacheIsIgnored) {
    // A small cache keeps the loop short.
    Compile();
    const auto from_text = RecordBytes(*cfg);
    const auto good = ReadBytes(dir_ / "vrn2.veo");
    ASSERT_GT(good.size(), 100u);

    for (std::size_t len = 0; len < good.size(); ++len) {
        WriteBytes(dir_ / "vrn2.veo", std::vector<std::uint8_t>(good.begin(), good.begin() + len));
        ASSERT_TRUE(StartAndLoad()) << "length " << len;
        ASSERT_EQ(RecordBytes(*cfg), from_text) << "length " << len;
    }
    for (std::size_t at = 0; at < good.size(); at += 5) {
        auto image = good;
        image[at] ^= 0x5A;
        WriteBytes(dir_ / "vrn2.veo", image);
        ASSERT_TRUE(StartAndLoad()) << "byte " << at;
    }
    // A cache with bytes after its end is not ours either.
    {
        auto image = good;
        image.push_back(0);
        WriteBytes(dir_ / "vrn2.veo", image);
        EXPECT_TRUE(StartAndLoad());
    }
}

TEST_F(CompiledConfig, CountsThatDoNotFitTheFileAreNotTrusted) {
    Compile();
    const auto good = ReadBytes(dir_ / "vrn2.veo");
    // The source count follows the header, which ends with the main file's
    // record: path, time, size, flag.
    const std::string path = ConfigLocation.config;
    auto at = std::search(good.begin(), good.end(), path.begin(), path.end());
    ASSERT_NE(at, good.end());
    const std::size_t count_at =
        static_cast<std::size_t>(at - good.begin()) + path.size() + 8 + 8 + 1;
    for (std::uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 1000u}) {
        SCOPED_TRACE(count);
        auto image = good;
        for (int i = 0; i < 4; ++i)
            image[count_at + i] = static_cast<std::uint8_t>(count >> (8 * i));
        Reseal(image);
        WriteBytes(dir_ / "vrn2.veo", image);
        EXPECT_TRUE(StartAndLoad());
    }
}

TEST_F(CompiledConfig, RunTimeOptionsApplyToOneRunOnly) {
    StartOpts.sort_spec = "EU";
    StartOpts.timeout = 30;
    Compile();
    EXPECT_EQ(cfg->areas.area_order, "EU");
    EXPECT_EQ(cfg->screen.timeout, 30);

    // The next start without the options gets the configured values from the cache.
    StartOpts.sort_spec.clear();
    StartOpts.timeout = -1;
    ASSERT_FALSE(StartAndLoad());
    EXPECT_EQ(cfg->areas.area_order, "FYTUE");
    EXPECT_EQ(cfg->screen.timeout, 0);

    // And a start with them gets them again from the cache.
    StartOpts.sort_spec = "T";
    StartOpts.timeout = 5;
    ASSERT_FALSE(StartAndLoad());
    EXPECT_EQ(cfg->areas.area_order, "T");
    EXPECT_EQ(cfg->screen.timeout, 5);
}

TEST_F(CompiledConfig, TextReadFinishesDirectoriesAndFileNames) {
    const std::string d = dir_.string();
    WriteText(dir_ / "vrn2.cfg", "HUDSONPATH " + d +
                                     "/hb\n"
                                     "AREAPATH " +
                                     d +
                                     "/areas\n"
                                     "SEMAPHORE EXPORTLIST echotoss.log\n"
                                     "SEMAPHORE RESCANALL rescan.now\n");
    ASSERT_TRUE(StartAndLoad());
    const CfgPaths& p = cfg->paths;
    EXPECT_EQ(p.hudson_path, d + "/hb/");
    EXPECT_EQ(p.jam_path, d + "/hb/");
    EXPECT_EQ(p.virebase_path, d + "/hb/");
    EXPECT_EQ(p.inbound_dir, d + "/");
    EXPECT_EQ(p.semaphores[Sem::ExportList], d + "/areas/echotoss.log");
    EXPECT_EQ(p.semaphores[Sem::RescanAll], d + "/rescan.now");
    EXPECT_EQ(p.log_name, d + "/vireon.log");
    EXPECT_TRUE(p.semaphores[Sem::LeaveProgram].empty());  // not configured stays unset
    EXPECT_EQ(CfgErrorCount, 0);
}

// A configuration that names no translation tables reads with the installed
// ones of the screen's code page; one that names its own keeps only those.
TEST_F(CompiledConfig, WithoutTablesOfItsOwnTheInstalledTablesAreUsed) {
    const std::string own = "XLATTABLE LATIN-1 IBMPC " + dir_.string() + "/mine.chs\n";
    const struct {
        std::string text;
        std::size_t tables;
        std::string first_file;
    } cases[] = {
        {"USERNAME Joe\n", InstalledCharsetMaps(platform::screen_codepage()).size(),
         "/latin1_in.chs"},
        {"USERNAME Joe\n" + own, 1, "/mine.chs"},
        {"USERNAME Joe\nXLATESCAPE ESC IBMPC " + dir_.string() + "/esc.chs\n", 0, ""},
    };
    for (const auto& c : cases) {
        WriteText(dir_ / "vrn2.cfg", c.text);
        ASSERT_TRUE(StartAndLoad(2));
        const auto& tables = cfg->editor_kw.xlat_tables;
        ASSERT_EQ(tables.size(), c.tables) << c.text;
        if (c.tables == 0) continue;
        EXPECT_EQ(tables[0].import_name, "LATIN-1") << c.text;
        EXPECT_TRUE(tables[0].path.ends_with(c.first_file)) << tables[0].path;
    }
    // The installed tables are there to be read.
    WriteText(dir_ / "vrn2.cfg", "USERNAME Joe\n");
    ASSERT_TRUE(StartAndLoad(2));
    ASSERT_GE(cfg->editor_kw.xlat_tables.size(), 2u);
    for (const CharsetMap& m : cfg->editor_kw.xlat_tables)
        EXPECT_TRUE(fs::exists(m.path)) << m.path;
}

// The installed tables belong to the screen's code page: a run on another
// page (VIREON_CODEPAGE, or CODEPAGE in the configuration) reads the text and
// compiles that page's tables; the compiled file gives its page back.
TEST_F(CompiledConfig, AnotherCodePageCompilesItsOwnTables) {
    // The table from CP866 into the screen's page: byte 0x8D (capital En)
    // stays itself on page 866 and has no place on page 437.
    auto en = [] {
        const auto& maps = cfg->editor_kw.xlat_tables;
        for (std::size_t i = 0; i < maps.size(); ++i) {
            if (maps[i].import_name != "CP866") continue;
            XlatRecord r;
            if (!ReadCompiledXlat(CompiledXlatPath(), i, r)) return -1;
            return r.table[0x8D][0] == 1 ? int{r.table[0x8D][1]} : -1;
        }
        return -1;
    };
    const struct {
        const char* env;  // VIREON_CODEPAGE, or none
        const char* text;
        bool text_read;
        int page;
    } runs[] = {
        {nullptr, "USERNAME Joe\n", true, 437},
        {nullptr, "USERNAME Joe\n", false, 437},
        {"866", "USERNAME Joe\n", true, 866},
        {"866", "USERNAME Joe\n", false, 866},
        {nullptr, "USERNAME Joe\n", true, 437},
        {nullptr, "USERNAME Joe\nCODEPAGE 866\n", true, 866},
        {nullptr, "USERNAME Joe\nCODEPAGE 866\n", false, 866},
        {"437", "USERNAME Joe\nCODEPAGE 866\n", true, 437},
    };
    std::string last;
    for (const auto& r : runs) {
        const std::string what = std::string(r.env ? r.env : "-") + " " + r.text;
        if (r.env)
            ::setenv("VIREON_CODEPAGE", r.env, 1);
        else
            ::unsetenv("VIREON_CODEPAGE");
        if (r.text != last) WriteText(dir_ / "vrn2.cfg", r.text);
        last = r.text;
        // The page the last run left: a start from the compiled file sets its own.
        platform::set_screen_codepage(r.page == 437 ? 866 : 437);
        EXPECT_EQ(StartAndLoad(), r.text_read) << what;
        EXPECT_EQ(platform::screen_codepage(), r.page) << what;
        EXPECT_EQ(cfg->tables_codepage, r.page) << what;
        EXPECT_EQ(en(), r.page == 866 ? 0x8D : '?') << what;
        ASSERT_TRUE(SaveConfig());
    }
    ::unsetenv("VIREON_CODEPAGE");
    platform::set_screen_codepage(437);
}

TEST_F(CompiledConfig, ExportListNamedLikeTheJamEchomailFileIsOneError) {
    const std::string d = dir_.string();
    WriteText(dir_ / "vrn2.cfg", "JAMPATH " + d +
                                     "/jam\n"
                                     "AREAPATH " +
                                     d +
                                     "/jam\n"
                                     "SEMAPHORE EXPORTLIST EchoMail.JAM\n");
    ASSERT_TRUE(StartAndLoad());
    EXPECT_EQ(CfgErrorCount, 1);
}

// Two JAM areas, an echo and a local one, in the directory d.
std::string TwoJamAreas(const std::string& d) {
    return "ADDRESS 2:280/1\n"
           "AREADEF FIDO.TEST \"Test area\" A ECHO JAM " +
           d + "/fidotest 2:280/1 LOC\nAREADEF LOCAL.ONE \"Local\" A LOCAL JAM " + d +
           "/local 2:280/1 LOC\n";
}

TEST_F(CompiledConfig, AreasAndTheirScanMasksSurviveAsScanFlags) {
    const std::string d = dir_.string();
    WriteText(dir_ / "vrn2.cfg", TwoJamAreas(d) + "AREASCAN FIDO.*\nPERSCAN *.ONE\n");
    ASSERT_TRUE(StartAndLoad());
    ASSERT_TRUE(SaveConfig());
    EXPECT_TRUE(cfg->areas.area_scan.empty());

    ASSERT_FALSE(StartAndLoad());
    ASSERT_EQ(Areas.count(), 2u);
    struct Case {
        std::size_t index;
        const char* echo_id;
        unsigned flags;
    };
    const Case cases[] = {{0, "FIDO.TEST", 1u}, {1, "LOCAL.ONE", 8u}};
    for (const auto& c : cases) {
        EXPECT_EQ(Areas.at(c.index)->echo_id(), c.echo_id);
        EXPECT_EQ(Areas.at(c.index)->cfg().flags, c.flags) << c.echo_id;
    }
}

// The areas' texts of a start from the compiled file stay in its bytes: they
// still read right after the file was replaced under them, a changed text is
// the area's own and is what the next compiled file holds. An area list whose
// text block does not hold together, under a checksum that does, is not
// trusted: the text is read and gives the same areas.
TEST_F(CompiledConfig, AreaTextsFromTheFileOutliveItsReplacementAndChangeOnTheirOwn) {
    const std::string d = dir_.string();
    WriteText(dir_ / "vrn2.cfg", TwoJamAreas(d));
    ASSERT_TRUE(StartAndLoad());
    ASSERT_TRUE(SaveConfig());
    const auto good = ReadBytes(dir_ / "vrn2.veo");

    ASSERT_FALSE(StartAndLoad());
    ASSERT_EQ(Areas.count(), 2u);
    // Written anew and renamed over the file the areas were read from.
    ASSERT_TRUE(SaveConfig());
    fs::remove(dir_ / "vrn2.veo");
    EXPECT_EQ(Areas.at(0)->echo_id(), "FIDO.TEST");
    EXPECT_EQ(Areas.at(1)->path(), d + "/local");
    SetAreaDescByEchoId("local.one", "Changed");
    EXPECT_EQ(Areas.at(1)->description(), "Changed");
    EXPECT_EQ(Areas.at(0)->description(), "Test area");
    ASSERT_TRUE(SaveConfig());
    ASSERT_FALSE(StartAndLoad());
    ASSERT_EQ(Areas.count(), 2u);
    EXPECT_EQ(Areas.at(1)->description(), "Changed");
    EXPECT_EQ(Areas.at(1)->echo_id(), "LOCAL.ONE");

    // The NUL that ends the last area's path becomes a letter.
    const std::string path = d + "/local";
    auto image = good;
    auto at = std::search(image.begin(), image.end(), path.begin(), path.end());
    ASSERT_NE(at, image.end());
    at[static_cast<std::ptrdiff_t>(path.size())] = 'x';
    Reseal(image);
    WriteBytes(dir_ / "vrn2.veo", image);
    ASSERT_TRUE(StartAndLoad());
    ASSERT_EQ(Areas.count(), 2u);
    EXPECT_EQ(Areas.at(1)->description(), "Local");
    EXPECT_EQ(Areas.at(1)->path(), path);
}

TEST(CfgSourceStamp, ChangeIsTimeOrSizeOrPresence) {
    const fs::path dir = fs::temp_directory_path() / ("vrn_stamp_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path f = dir / "a.cfg";
    struct Case {
        const char* what;
        bool exists_before;
        std::function<void()> change;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"untouched", true, [] {}, false},
        {"nanoseconds differ", true, [&] { SetMtime(f, 1600000000, 2); }, true},
        {"size differs, time kept", true,
         [&] {
             WriteText(f, "abcd");
             SetMtime(f, 1600000000, 1);
         },
         true},
        {"deleted", true, [&] { fs::remove(f); }, true},
        {"missing and still missing", false, [] {}, false},
        {"missing, then created", false, [&] { WriteText(f, "abc"); }, true},
    };
    // A source named in another case than the file's is found all the same.
    for (const fs::path& named : {f, dir / "A.CFG"})
        for (const auto& c : cases) {
            SCOPED_TRACE(named.string() + ": " + c.what);
            fs::remove(f);
            if (c.exists_before) {
                WriteText(f, "abc");
                SetMtime(f, 1600000000, 1);
            }
            CfgSourceRecord r = StampCfgSource(named.string());
            EXPECT_EQ(r.exists(), c.exists_before);
            c.change();
            EXPECT_EQ(CfgFileChanged(r), c.changed);
        }
    fs::remove_all(dir);
}

}  // namespace
