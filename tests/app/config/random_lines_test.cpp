// Random lines drawn through the line-offset index, and when that index is
// built again.
#include "app/config/random_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/config/globals.h"

namespace {

namespace fs = std::filesystem;

class RandomLines : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        cfg = &rec_;
        dir_ = fs::temp_directory_path() /
               ("verand_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        rec_.paths.home_path = dir_.string() + "/";
    }
    void TearDown() override {
        cfg = saved_;
        fs::remove_all(dir_);
    }
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static std::vector<std::uint32_t> stored_index(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::vector<std::uint32_t> out;
        unsigned char b[4];
        while (in.read(reinterpret_cast<char*>(b), 4))
            out.push_back(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24);
        return out;
    }
    std::set<std::string> draws(const std::string& file, int n) {
        std::set<std::string> seen;
        for (int i = 0; i < n; ++i) {
            std::string t = "unchanged";
            EXPECT_TRUE(GetRandomLine(t, 600, file));
            seen.insert(t);
        }
        return seen;
    }

    ConfigRecord rec_;
    ConfigRecord* saved_ = nullptr;
    fs::path dir_;
};

TEST_F(RandomLines, IndexHoldsLineStartsAndLinesComeBackCleaned) {
    // A line longer than 511 bytes is taken in pieces, each its own line.
    const std::string longline(600, 'x');
    const std::string text = "first\n  \"Second  line\" \t\r\n" + longline + "\n\x01last\x1f";
    const std::string file = write("lines.txt", text);

    EXPECT_EQ(RandomLineIndexName(file), (dir_ / "lines.sdx").string());
    const std::set<std::string> seen = draws(file, 300);
    EXPECT_EQ(seen, (std::set<std::string>{"first", "Second  line", std::string(511, 'x'),
                                           std::string(89, 'x'), "last"}));
    EXPECT_EQ(stored_index((dir_ / "lines.sdx").string()),
              (std::vector<std::uint32_t>{0, 6, 26, 537, 627}));
}

TEST_F(RandomLines, NothingToDrawLeavesTheBufferAlone) {
    write("empty.txt", "");
    char buf[16] = "keep me";
    for (const char* name : {"empty.txt", "missing.txt", ""}) {
        GetRandomLine(buf, sizeof buf, name);
        EXPECT_STREQ(buf, "keep me") << name;
    }
    // A file name without a path is looked up in the home directory, the
    // index made beside it, and the copy cut to the room.
    write("one.txt", "a rather long single line\n");
    GetRandomLine(buf, sizeof buf, "one.txt");
    EXPECT_STREQ(buf, "a rather long s");
    EXPECT_TRUE(fs::exists(dir_ / "one.sdx"));
}

TEST_F(RandomLines, IndexIsBuiltAgainWhenTheTextsTimeOrSizeDiffer) {
    struct Case {
        const char* what;
        std::string second_text;
        int clock_step_s;  // where the second text's time lies against the first's
    };
    const Case cases[] = {
        // A copy restored from a backup: older, same size.
        {"older text of the same size", "bbbb\nccc\n", -3600},
        // Rewritten within the clock's step: same time, other size.
        {"same time, other size", "b\ncccccc\ndd\n", 0},
        {"newer text", "bb\ncccc\n", 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("text.txt", "aa\nbbbbb\n");
        const auto first_time = fs::last_write_time(file);
        ASSERT_EQ(RandomLineOffsets(file), (std::vector<std::uint32_t>{0, 3}));

        write("text.txt", c.second_text);
        fs::last_write_time(file, first_time + std::chrono::seconds(c.clock_step_s));
        std::vector<std::uint32_t> want{0};
        for (std::size_t i = 0; i + 1 < c.second_text.size(); ++i)
            if (c.second_text[i] == '\n') want.push_back(std::uint32_t(i + 1));
        EXPECT_EQ(RandomLineOffsets(file), want);
        EXPECT_EQ(stored_index((dir_ / "text.sdx").string()), want);
    }
}

TEST_F(RandomLines, IndexWithoutItsStampIsNotTrusted) {
    // An index left by another program (or damaged) is built again.
    const std::string file = write("tags.txt", "one\ntwo\n");
    write("tags.sdx", std::string("\x00\x00\x00\x00\x40\x00\x00\x00\x99\x00\x00\x00", 12));
    EXPECT_EQ(RandomLineOffsets(file), (std::vector<std::uint32_t>{0, 4}));
    EXPECT_EQ(draws(file, 100), (std::set<std::string>{"one", "two"}));
}

}  // namespace
