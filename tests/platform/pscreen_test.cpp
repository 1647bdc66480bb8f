#include "platform/pscreen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <string>

namespace {

// A terminal whose output lands in memory.
class TerminalOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
        out_ = memfd_create("screen", MFD_CLOEXEC);
        in_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(out_, 0);
        platform::screen_use_headless(25, 80);
        platform::TerminalOptions o;
        o.out_fd = out_;
        o.in_fd = in_;
        o.term = "xterm-256color";
        o.rows = 25;
        o.cols = 80;
        ASSERT_TRUE(platform::screen_open_terminal(o));
    }
    void TearDown() override {
        platform::screen_use_headless(25, 80);
        close(out_);
        close(in_);
    }
    // Everything written since the last call.
    std::string take() {
        std::string s;
        const off_t end = lseek(out_, 0, SEEK_END);
        s.resize(static_cast<std::size_t>(end - pos_));
        if (!s.empty()) {
            EXPECT_EQ(pread(out_, s.data(), s.size(), pos_), end - pos_);
        }
        pos_ = end;
        return s;
    }

    int out_ = -1, in_ = -1;
    off_t pos_ = 0;
};

TEST_F(TerminalOutput, DrawsUnicodeFramesOnTheAlternateScreenAndGivesItBack) {
    EXPECT_TRUE(platform::screen_is_terminal());
    platform::screen_write(0, 0, 0x17C9);
    platform::screen_write(0, 1, 0x17CD);
    platform::screen_write(0, 2, 0x1701);
    platform::screen_flush();
    const std::string first = take();
    EXPECT_NE(first.find("\x1b[?1049h"), std::string::npos);  // alternate screen
    EXPECT_NE(first.find("\xE2\x95\x94\xE2\x95\x90\xE2\x98\xBA"), std::string::npos);
    platform::screen_close();
    EXPECT_FALSE(platform::screen_is_terminal());
    EXPECT_NE(take().find("\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(platform::screen_read(0, 0), 0x17C9);  // the buffer stays
}

TEST_F(TerminalOutput, OnlyChangedCellsAreSent) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) platform::screen_write(r, c, 0x1E00 | ('a' + (r + c) % 26));
    platform::screen_flush();
    const std::size_t full = take().size();
    platform::screen_flush();
    EXPECT_EQ(take().size(), 0u);  // nothing changed, nothing sent
    platform::screen_write(12, 40, 0x4F58);
    platform::screen_flush();
    const std::string one = take();
    EXPECT_NE(one.find('X'), std::string::npos);
    EXPECT_LT(one.size() * 20, full);
}

TEST_F(TerminalOutput, ColoursUseSixteenForegroundsAndBrightBackgrounds) {
    platform::screen_write(1, 1, 0x9C41);  // light red on blue, bit 7 set
    platform::screen_set_bright_background(true);
    platform::screen_flush();
    const std::string s = take();
    // Light red is colour 9, a bright blue background colour 12.
    EXPECT_NE(s.find("91"), std::string::npos) << s;
    EXPECT_NE(s.find("104"), std::string::npos) << s;
}

TEST(HeadlessScreen, WritesOutsideAreDroppedAndResizeKeepsContents) {
    platform::screen_use_headless(3, 4);
    platform::screen_write(0, 4, 0x0741);
    platform::screen_write(3, 0, 0x0741);
    platform::screen_write(-1, -1, 0x0741);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(platform::screen_read(r, c), platform::kBlankCell);
    platform::screen_write(2, 3, 0x0742);
    platform::screen_set_cursor(2, 3);
    platform::screen_set_device_size(2, 2);
    EXPECT_TRUE(platform::screen_poll_resize());
    int r = 0, c = 0;
    platform::screen_get_cursor(r, c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    platform::screen_set_device_size(3, 4);
    platform::screen_sync();
    EXPECT_EQ(platform::screen_read(2, 3), platform::kBlankCell);  // cut off by the shrink
    platform::screen_use_headless(25, 80);
}

}  // namespace
