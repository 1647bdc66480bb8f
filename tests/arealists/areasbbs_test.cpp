// AREAS.BBS files read through the importer: the areas they define, the
// lines they skip and the broken lines they report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/areas/area_defs.h"
#include "arealists/importer.h"
#include "lib/crc.h"
#include "lib/hooks.h"
#include "tests/support/file_bytes.h"

namespace fs = std::filesystem;

namespace {

struct Seen {
    std::vector<AreaDef> areas;
    std::vector<std::string> errors;
    std::vector<std::string> registered;
};
Seen seen;

class AreasBbs : public ::testing::Test {
  protected:
    void SetUp() override {
        seen = Seen{};
        vhooks::add_area_def = [](AreaDef& def) {
            seen.areas.push_back(def);
            return true;
        };
        vhooks::area_origin_index = nullptr;
        vhooks::cfg_error = [](std::string_view text) { seen.errors.emplace_back(text); };
        vhooks::foreign_cfg_file = [](std::string_view path, std::string_view options) {
            seen.registered.push_back(std::string(path) + "|" + std::string(options));
        };
        dir = fs::temp_directory_path() /
              ("vrn_areasbbs_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        imp.area_path = dir.string() + "/";
        imp.fido_msg_type = 32;
    }
    void TearDown() override {
        vhooks::add_area_def = nullptr;
        vhooks::cfg_error = nullptr;
        vhooks::foreign_cfg_file = nullptr;
        fs::remove_all(dir);
    }
    void write(const char* name, const std::string& text) {
        testsupport::write_file(dir / name, text);
    }
    // Reads the line through the AreasBBS program word as the configuration does.
    void run(const std::string& rest) {
        ASSERT_EQ(imp.read_areafile(keyword_hash("AREASBBS"), rest), 1);
    }
    const AreaDef* area(std::string_view id) const {
        for (const AreaDef& a : seen.areas)
            if (a.echo_id == id) return &a;
        return nullptr;
    }

    fs::path dir;
    area_importer imp;
};

TEST_F(AreasBbs, LinesBecomeAreasOfTheirFormat) {
    write("areas.bbs",
          "Fido Origin ! John Sysop\r\n"
          "12 ECHO.A 1:2/3\r\n"
          "C:\\MSGS\\B ECHO.B 1:2/4 ; The B echo\r\n"
          "D:\\JAM\\C ECHO.C JAM 1:2/5\r\n"
          "d:\\jam\\c2 ECHO.C2 jam\r\n"
          "$D:\\SQ\\D ECHO.D\r\n"
          "!D:\\JAM\\E ECHO.E\r\n"
          "350 ECHO.F\r\n"
          "600 ECHO.G\r\n"
          "150abc ECHO.I\r\n"
          "\t  /srv/echo/h ECHO.H 2:280/1 2:280/2\r\n");
    run("areas.bbs");
    EXPECT_TRUE(seen.errors.empty());

    struct Expect {
        const char* id;
        std::uint32_t format;
        std::uint32_t board;
        const char* path;
        const char* desc;
    };
    const Expect expected[] = {
        {"ECHO.A", 1, 12, "", ""},        {"ECHO.B", 32, 0, "C:/MSGS/B/", "The B echo"},
        {"ECHO.C", 4, 0, "D:/JAM/C", ""}, {"ECHO.C2", 4, 0, "d:/jam/c2", ""},
        {"ECHO.D", 8, 0, "D:/SQ/D", ""},  {"ECHO.E", 4, 0, "D:/JAM/E", ""},
        {"ECHO.F", 2, 350, "", ""},       {"ECHO.G", 32, 600, "600", ""},
        {"ECHO.I", 32, 0, "150abc/", ""}, {"ECHO.H", 32, 0, "/srv/echo/h/", ""},
    };
    ASSERT_EQ(seen.areas.size(), std::size(expected));
    for (const Expect& e : expected) {
        const AreaDef* a = area(e.id);
        ASSERT_NE(a, nullptr) << e.id;
        EXPECT_EQ(a->format, e.format) << e.id;
        EXPECT_EQ(a->board, e.board) << e.id;
        EXPECT_EQ(a->path, e.path) << e.id;
        EXPECT_EQ(a->desc, e.desc) << e.id;
        EXPECT_EQ(a->type, 4u) << e.id;
        EXPECT_EQ(a->origin, "Fido Origin ") << e.id;
    }
    ASSERT_EQ(seen.registered.size(), 1u);
    EXPECT_EQ(seen.registered[0], (dir / "areas.bbs").string() + "|areas.bbs");
}

TEST_F(AreasBbs, FirstLineCommentsAndPassthroughDefineNothing) {
    struct Case {
        const char* text;
        const char* origin;            // of the areas defined
        std::vector<std::string> ids;  // areas defined, in order
    };
    const Case cases[] = {
        // The first line names the system even without "!".
        {"Fido Net\n/m/a A\n", "Fido Net", {"A"}},
        {"My BBS\n/m/a A\n", "My BBS", {"A"}},
        // A first line that is an area line is one.
        {"/m/a A 1:2/3\n/m/b B\n", "", {"A", "B"}},
        {"$/m/sq SQ\n", "", {"SQ"}},
        {"12 HUDSON\n", "", {"HUDSON"}},
        // Comments, blank lines and passed-through areas, around the first line.
        {"; comment\n% c\n- c\n# c\n@ c\n\n   \nSys ! Op\n/m/a A\n", "Sys ", {"A"}},
        {"Sys ! Op\nP /m/e E\npassthru /m/f F\nPASSTHRU\n  p\t/m/g G\n/m/h H\n", "Sys ", {"H"}},
        // A later "!" line replaces the origin for the areas after it... and
        // before it, since every area takes the file's last one.
        {"One ! Op\n/m/a A\nTwo!Op\n", "Two", {"A"}},
        // crashexport's stand-in where the tosser knows no origin is none.
        {"Default origin ! Pat Point\n/m/a A\n", "", {"A"}},
    };
    for (const Case& c : cases) {
        seen.areas.clear();
        imp.echoes.free_all();
        write("areas.bbs", c.text);
        run(imp.area_path + "areas.bbs");
        std::vector<std::string> ids;
        for (const AreaDef& a : seen.areas) {
            ids.push_back(a.echo_id);
            EXPECT_EQ(a.origin, c.origin) << c.text;
        }
        EXPECT_EQ(ids, c.ids) << c.text;
    }
    EXPECT_TRUE(seen.errors.empty());
}

TEST_F(AreasBbs, BrokenLinesAreSkippedAndNamedWithoutCountingAsErrors) {
    const std::string long_tag(81, 'T');
    const std::string long_path(260, 'p');
    write("AREAS.BBS",
          "Sys ! Op\n"
          "/m/a GOOD.A\n"
          "C:\\MSGS\\G\n"     // line 3: no tag
          "$ NOPATH 1:2/3\n"  // line 4
          "/m/x " +
              long_tag +
              "\n"  // line 5
              "/" +
              long_path +
              " LONGPATH\n"  // line 6
              "/m/b GOOD.B\n");
    testing::internal::CaptureStdout();
    run("areas.bbs");  // found without regard to case
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string file = (dir / "areas.bbs").string();
    const std::vector<std::string> expected = {
        file + ": Area line without an echo tag at line 3, skipped.",
        file + ": Area line without a path at line 4, skipped.",
        file + ": Echo tag longer than 80 characters at line 5, skipped.",
        file + ": Path longer than 259 characters at line 6, skipped.",
    };
    for (const std::string& line : expected)
        EXPECT_NE(out.find("* " + line), std::string::npos) << out;
    EXPECT_TRUE(seen.errors.empty());
    ASSERT_EQ(seen.areas.size(), 2u);
    EXPECT_EQ(seen.areas[0].echo_id, "GOOD.A");
    EXPECT_EQ(seen.areas[1].echo_id, "GOOD.B");
}

TEST_F(AreasBbs, LongNodeListsStayOnTheirLine) {
    std::string nodes;
    for (int i = 1; i <= 200; ++i) nodes += " 2:280/" + std::to_string(i);
    write("areas.bbs", "Sys ! Op\n/m/a A" + nodes + "\n/m/b B" + nodes + "\n");
    run("areas.bbs");
    ASSERT_EQ(seen.areas.size(), 2u);  // no area made of the nodes
    EXPECT_EQ(seen.areas[0].echo_id, "A");
    EXPECT_EQ(seen.areas[1].echo_id, "B");
    EXPECT_TRUE(seen.errors.empty());
}

TEST_F(AreasBbs, SeveralFilesOptionsAndMissingFiles) {
    write("one.bbs", "First ! Op\n/m/a A ; Alpha\n");
    write("two.bbs", "Second ! Op\n/m/b B\n");
    write("-X", "Never ! Op\n/m/x X\n");
    imp.quiet = false;
    testing::internal::CaptureStdout();
    run("one.bbs -X -NOCHK missing.bbs two.bbs");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n* Reading " + (dir / "one.bbs").string()), std::string::npos) << out;
    EXPECT_EQ(out.find("missing.bbs"), std::string::npos) << out;

    // A is defined after each file (the missing one too), the last time with
    // the second file's origin; the option word is never opened.
    std::vector<std::string> order;
    for (const AreaDef& a : seen.areas) order.push_back(a.echo_id + "/" + a.origin);
    const std::vector<std::string> expected = {"A/First ", "A/First ", "A/Second ", "B/Second "};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(seen.areas.back().desc, "");
    EXPECT_EQ(seen.areas[2].desc, "Alpha");
    ASSERT_EQ(seen.registered.size(), 2u);
    EXPECT_EQ(seen.registered[1],
              (dir / "two.bbs").string() + "|one.bbs -X -NOCHK missing.bbs two.bbs");
    EXPECT_TRUE(seen.errors.empty());
}

TEST_F(AreasBbs, LoadOnlyFillsTheEchoListForLaterAreas) {
    write("areas.bbs", "Sys ! Op\n/m/a A ; Alpha\n42 B\n");
    std::string origin = "kept";
    EXPECT_FALSE(imp.load_areas_bbs("none.bbs", origin, ""));
    EXPECT_EQ(origin, "kept");
    ASSERT_TRUE(imp.load_areas_bbs("areas.bbs", origin, ""));
    EXPECT_EQ(origin, "Sys ");
    EXPECT_TRUE(seen.areas.empty());
    std::string tag, desc;
    ASSERT_TRUE(imp.echoes.find_by_path(tag, "/M/A/", desc));
    EXPECT_EQ(tag, "A");
    EXPECT_EQ(desc, "Alpha");
    ASSERT_TRUE(imp.echoes.find_by_path(tag, "42", desc));
    EXPECT_EQ(tag, "B");

    // A name may come from the environment; it needs no area path then.
    ::setenv("VRN_AREASBBS_DIR", dir.c_str(), 1);
    imp.area_path.clear();
    imp.echoes.free_all();
    ASSERT_TRUE(imp.load_areas_bbs("%VRN_AREASBBS_DIR%/areas.bbs", origin, ""));
    EXPECT_EQ(imp.echoes.count(), 2u);
    ::unsetenv("VRN_AREASBBS_DIR");
}

}  // namespace
